import QtQuick
import QtQuick.Templates as T
import Quillmere

// Asks for a number of days from 1 to 60. "OK" with anything else keeps the dialog open, gives the
// field the focus back with its text selected, and marks the allowed range under it; the range
// stays in sight while the field holds text (its hint then no longer shows).
AppDialog {
    id: dialog

    required property SettingsController settings
    property int answer: 0
    // The last "OK" was refused, until the text changes.
    property bool refused: false
    readonly property string rangeText: Strings.zh ? "提前几天 (1–60)" : "Days before (1–60)"

    function ask(initial) {
        field.text = initial >= 1 ? String(initial) : "";
        refused = false;
        open();
    }
    function confirm() {
        const days = settings.parseCustomDays(field.text);
        if (days < 0) {
            refused = true;
            field.forceActiveFocus(Qt.OtherFocusReason);
            field.selectAll();
            return;
        }
        answer = days;
        accept();
    }

    parent: T.Overlay.overlay
    width: Math.min(320, (parent ? parent.width : 320) - 32)
    title: Strings.zh ? "自定义提前天数" : "Custom days before"
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    Column {
        width: parent ? parent.width : 240
        spacing: 4
        AppTextField {
            id: field
            objectName: dialog.objectName !== "" ? dialog.objectName + "Field" : ""
            width: parent.width
            placeholderText: dialog.rangeText
            inputMethodHints: Qt.ImhDigitsOnly
            onAccepted: dialog.confirm()
            onTextEdited: dialog.refused = false
        }
        AppText {
            objectName: dialog.objectName !== "" ? dialog.objectName + "Range" : ""
            width: parent.width
            leftPadding: 4
            // Kept in the layout while hidden, so that the dialog does not jump as it shows.
            opacity: field.text !== "" || dialog.refused ? 1 : 0
            text: dialog.rangeText
            textStyle: Theme.text.bodySmall
            color: dialog.refused ? Theme.colors.error : Theme.hint
            wrapMode: Text.Wrap
        }
    }

    footer: Item {
        implicitHeight: row.implicitHeight + 16
        Row {
            id: row
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 4
            AppButton {
                objectName: dialog.objectName !== "" ? dialog.objectName + "Cancel" : ""
                variant: "text"
                text: Strings.zh ? "取消" : "Cancel"
                onClicked: dialog.reject()
            }
            AppButton {
                objectName: dialog.objectName !== "" ? dialog.objectName + "Ok" : ""
                variant: "text"
                text: Strings.zh ? "确定" : "OK"
                onClicked: dialog.confirm()
            }
        }
    }
}
