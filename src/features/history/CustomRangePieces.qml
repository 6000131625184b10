import QtQuick
import QtQuick.Templates as T
import Quillmere

// The custom mode's pieces: the grain picker shown while no range is chosen, and the two
// dialogs that ask for a range (days from a calendar; months or years from lists). A chosen
// range goes to `picked(grain, start, end)`.
Item {
    id: pieces

    // A chosen range: its first and last day (the first day of a month or a year for those
    // grains) as day keys, yyyymmdd.
    signal picked(int grain, int startKey, int endKey)
    // Today's local date as a day key, asked each time a picker opens; the host gives the app's
    // clock.
    property var todayKey: function () {
        const d = new Date();
        return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
    }

    function focusFirst() {
        const first = grainCards.itemAt(0);
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason);
    }

    // A day key as a local midnight, for display.
    function dateOf(key) {
        return new Date(Math.floor(key / 10000), Math.floor(key / 100) % 100 - 1, key % 100);
    }

    function ask(grain) {
        const today = pieces.todayKey();
        const year = Math.floor(today / 10000);
        const month = Math.floor(today / 100) % 100;
        if (grain === 0) {
            // Today and the seven days before it.
            const first = pieces.dateOf(today);
            first.setDate(first.getDate() - 7);
            dayDialog.lastKey = today;
            dayCalendar.setRange(dayCalendar.dayKey(first.getFullYear(), first.getMonth() + 1, first.getDate()), today);
            dayCalendar.showMonth(year, month);
            dayDialog.open();
            return;
        }
        ymDialog.grain = grain;
        ymDialog.maxYear = year;
        ymDialog.maxMonth = month;
        if (grain === 2) {
            ymDialog.fromY = year - 2; ymDialog.fromM = 1;
            ymDialog.toY = year; ymDialog.toM = 1;
        } else {
            ymDialog.fromY = year; ymDialog.fromM = 1;
            ymDialog.toY = year; ymDialog.toM = month;
        }
        ymDialog.open();
    }

    // The grain picker.
    Column {
        objectName: "customGrainPicker"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(360, parent.width - 32)
        spacing: 12
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.hint
            text: Strings.customGrainPickPrompt
        }
        Repeater {
            id: grainCards
            model: [
                { grain: 0, glyph: "calendar", title: Strings.customGrainDay, hint: Strings.customGrainDayHint },
                { grain: 1, glyph: "calendar_month", title: Strings.customGrainMonth, hint: Strings.customGrainMonthHint },
                { grain: 2, glyph: "calendar_notes", title: Strings.customGrainYear, hint: Strings.customGrainYearHint }
            ]
            delegate: AppCard {
                id: card
                required property var modelData
                objectName: "grainCard" + modelData.grain
                width: parent.width
                padding: 14
                contentItem: Item {
                    implicitHeight: 40
                    AppGlyph {
                        id: glyph
                        objectName: "grainIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        name: card.modelData.glyph
                        size: 24
                        width: 24
                        height: 24
                        color: Theme.colors.primary
                    }
                    Column {
                        anchors.left: glyph.right
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        AppText { textStyle: Theme.text.titleSmall; font.weight: Font.DemiBold; text: card.modelData.title }
                        AppText { textStyle: Theme.text.bodySmall; color: Theme.hint; text: card.modelData.hint }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.hint
                        font.pixelSize: 22
                        text: "›"
                    }
                }
                TapHandler { onTapped: pieces.ask(card.modelData.grain) }
                // A Tab stop of its own: Space or Enter asks for the range as a tap does.
                focusPolicy: Qt.TabFocus
                Keys.onSpacePressed: pieces.ask(card.modelData.grain)
                Keys.onReturnPressed: pieces.ask(card.modelData.grain)
                Keys.onEnterPressed: pieces.ask(card.modelData.grain)
                AppFocusRing { parent: card; radius: Theme.current.radiusLarge + gap }
            }
        }
    }

    // Days: a month calendar; the first tap starts a range, the second ends it.
    AppDialog {
        id: dayDialog
        objectName: "dayRangeDialog"
        parent: T.Overlay.overlay
        width: Math.min(340, (parent ? parent.width : 340) - 24)
        title: Strings.customRangePickHint
        // The keys start on the month's days.
        defaultButton: dayCalendar.dayGrid
        // The last day that can be picked: today.
        property int lastKey: 0
        readonly property int firstKey: 20000101

        contentItem: Column {
            spacing: 6
            AppText {
                objectName: "dayRangeText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textStyle: Theme.text.bodyMedium
                color: Theme.colors.primary
                text: Strings.formatDate("yMd", pieces.dateOf(dayCalendar.rangeStart)) + " \u2192 "
                      + Strings.formatDate("yMd", pieces.dateOf(dayCalendar.rangeEnd))
            }
            AppMonthCalendar {
                id: dayCalendar
                objectName: "dayRangeCalendar"
                width: parent.width
                rangeMode: true
                todayKey: dayDialog.lastKey
                isSelectable: (y, m, d) => {
                    const k = dayCalendar.dayKey(y, m, d);
                    return k >= dayDialog.firstKey && k <= dayDialog.lastKey;
                }
            }
        }
        // Drawn and walked by Tab in one order, left to right.
        footer: Item {
            implicitHeight: dayRangeActions.implicitHeight + 12
            Row {
                id: dayRangeActions
                anchors.right: parent.right
                anchors.rightMargin: 16
                spacing: 8
                AppButton {
                    objectName: "dayRangeCancel"
                    variant: "text"
                    text: Strings.cancel
                    onClicked: dayDialog.close()
                }
                AppButton {
                    objectName: "dayRangeConfirm"
                    variant: "text"
                    text: Strings.confirm
                    onClicked: {
                        dayDialog.close();
                        pieces.picked(0, dayCalendar.rangeStart, dayCalendar.rangeEnd);
                    }
                }
            }
        }
    }

    // Months or years: a start row and an end row of lists.
    AppDialog {
        id: ymDialog
        objectName: "yearMonthRangeDialog"
        parent: T.Overlay.overlay
        width: Math.min(340, (parent ? parent.width : 340) - 24)
        property int grain: 1
        property int maxYear: 2025
        property int maxMonth: 12
        property int fromY
        property int fromM
        property int toY
        property int toM
        readonly property bool valid: grain === 2 ? toY >= fromY : toY * 12 + toM >= fromY * 12 + fromM
        title: grain === 2 ? (Strings.zh ? "选择起止年份" : "Pick start & end year")
                           : (Strings.zh ? "选择起止月份" : "Pick start & end month")
        function years() { const out = []; for (let y = 2000; y <= maxYear; ++y) out.push(y); return out; }
        function monthsFor(y) { const out = []; const last = y < maxYear ? 12 : maxMonth; for (let m = 1; m <= last; ++m) out.push(m); return out; }

        Column {
            spacing: 8
            Repeater {
                model: 2
                delegate: Row {
                    id: rangeRow
                    required property int index
                    readonly property bool isStart: index === 0
                    readonly property int year: isStart ? ymDialog.fromY : ymDialog.toY
                    readonly property int month: isStart ? ymDialog.fromM : ymDialog.toM
                    spacing: 8
                    AppText {
                        width: 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: rangeRow.isStart ? (Strings.zh ? "起" : "Start") : (Strings.zh ? "止" : "End")
                    }
                    AppDropdown {
                        objectName: rangeRow.isStart ? "fromYear" : "toYear"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 104
                        fill: true
                        model: ymDialog.years().map(y => ({ value: y, text: String(y) }))
                        value: rangeRow.year
                        onActivated: y => {
                            const months = ymDialog.monthsFor(y);
                            if (rangeRow.isStart) {
                                ymDialog.fromY = y;
                                if (months.indexOf(ymDialog.fromM) < 0) ymDialog.fromM = months[months.length - 1];
                            } else {
                                ymDialog.toY = y;
                                if (months.indexOf(ymDialog.toM) < 0) ymDialog.toM = months[months.length - 1];
                            }
                        }
                    }
                    AppDropdown {
                        objectName: rangeRow.isStart ? "fromMonth" : "toMonth"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: ymDialog.grain === 1
                        width: 76
                        fill: true
                        readonly property var months: ymDialog.monthsFor(rangeRow.year)
                        model: months.map(m => ({ value: m, text: String(m) }))
                        // The row's month, or the last one offered when it is not.
                        value: Math.min(rangeRow.month, months[months.length - 1])
                        onActivated: m => {
                            if (rangeRow.isStart) ymDialog.fromM = m; else ymDialog.toM = m;
                        }
                    }
                }
            }
        }
        // Drawn and walked by Tab in one order, left to right.
        footer: Item {
            implicitHeight: yearMonthActions.implicitHeight + 12
            Row {
                id: yearMonthActions
                anchors.right: parent.right
                anchors.rightMargin: 16
                spacing: 8
                AppButton { variant: "text"; text: Strings.zh ? "取消" : "Cancel"; onClicked: ymDialog.close() }
                AppButton {
                    objectName: "yearMonthConfirm"
                    variant: "text"
                    enabled: ymDialog.valid
                    text: Strings.zh ? "确定" : "Confirm"
                    onClicked: {
                        ymDialog.close();
                        const g = ymDialog.grain;
                        pieces.picked(g, ymDialog.fromY * 10000 + (g === 1 ? ymDialog.fromM : 1) * 100 + 1,
                                      ymDialog.toY * 10000 + (g === 1 ? ymDialog.toM : 1) * 100 + 1);
                    }
                }
            }
        }
    }
}
