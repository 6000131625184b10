import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A time-of-day picker in a dialog: hour and minute tumblers (an AM/PM column too on the
// 12-hour clock), Cancel and OK. picked() carries the hour (0 to 23) and minute.
AppDialog {
    id: dialog

    property bool use12Hour: false
    readonly property var dayPeriods: Qt.locale(Strings.zh ? "zh_CN" : "en_US")
    signal picked(int hour, int minute)

    function openAt(hour, minute) {
        hours.currentIndex = use12Hour ? (hour % 12 === 0 ? 11 : hour % 12 - 1) : hour;
        minutes.currentIndex = minute;
        meridiem.currentIndex = hour >= 12 ? 1 : 0;
        open();
    }
    function pickedHour() {
        if (!use12Hour)
            return hours.currentIndex;
        const h = (hours.currentIndex + 1) % 12;
        return meridiem.currentIndex === 1 ? h + 12 : h;
    }

    function confirm() {
        picked(pickedHour(), minutes.currentIndex);
        accept();
    }

    parent: Overlay.overlay
    width: Math.min(300, parent ? parent.width - 32 : 300)
    // The hours have the focus when it opens: Up and Down turn the focused column, Tab goes on to
    // the next one, Enter takes the time shown (as OK does).
    onOpened: hours.forceActiveFocus(Qt.OtherFocusReason)

    // Besides dragging and the arrow keys, a click picks the value under the pointer and each notch
    // of the mouse wheel steps one value (down: the next one), as on a desktop.
    component Wheel: Tumbler {
        id: tumbler
        implicitWidth: 64
        implicitHeight: 180
        visibleItemCount: 5
        // Enter on the column.
        signal confirmed()
        Keys.onReturnPressed: confirmed()
        Keys.onEnterPressed: confirmed()

        AppFocusRing { gap: -2 }

        function stepBy(steps) {
            if (count <= 0 || steps === 0)
                return;
            const next = currentIndex + steps;
            currentIndex = wrap ? ((next % count) + count) % count : Math.max(0, Math.min(count - 1, next));
        }

        WheelStepper {
            target: tumbler
            onStepped: steps => tumbler.stepBy(steps)
        }

        delegate: Component {
            AppText {
                id: cell
                required property var modelData
                required property int index
                text: typeof modelData === "number" ? String(modelData).padStart(2, "0") : modelData
                textStyle: Theme.text.titleMedium
                color: index === tumbler.currentIndex ? Theme.colors.primary : Theme.colors.onSurface
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (tumbler.visibleItemCount / 2)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                TapHandler {
                    onTapped: tumbler.currentIndex = cell.index
                }
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Wheel {
            id: hours
            objectName: "timePickerHours"
            onConfirmed: dialog.confirm()
            model: dialog.use12Hour ? [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12] : 24
        }
        AppText { text: ":"; textStyle: Theme.text.titleMedium }
        Wheel {
            id: minutes
            objectName: "timePickerMinutes"
            onConfirmed: dialog.confirm()
            model: 60
        }
        Wheel {
            id: meridiem
            visible: dialog.use12Hour
            objectName: "timePickerMeridiem"
            onConfirmed: dialog.confirm()
            wrap: false
            // The language's own day-period words.
            model: [dialog.dayPeriods.amText, dialog.dayPeriods.pmText]
        }
        Item { Layout.fillWidth: true }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "timePickerCancel"
            variant: "text"
            text: Strings.cancel
            onClicked: dialog.reject()
        }
        AppButton {
            objectName: "timePickerOk"
            variant: "text"
            text: Strings.confirmCap
            onClicked: dialog.confirm()
        }
        Item { implicitWidth: 8 }
    }
}
