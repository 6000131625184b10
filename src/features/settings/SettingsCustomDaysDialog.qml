import QtQuick
import QtQuick.Templates as T
import Quillmere

// Asks for a number of days from 1 to 60. "OK" with anything else keeps the dialog open.
AppDialog {
    id: dialog

    required property SettingsController settings
    property int answer: 0

    function ask(initial) {
        field.text = initial >= 1 ? String(initial) : "";
        open();
    }
    function confirm() {
        const days = settings.parseCustomDays(field.text);
        if (days < 0)
            return;
        answer = days;
        accept();
    }

    parent: T.Overlay.overlay
    width: Math.min(320, (parent ? parent.width : 320) - 32)
    title: Strings.zh ? "自定义提前天数" : "Custom days before"
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    AppTextField {
        id: field
        objectName: dialog.objectName !== "" ? dialog.objectName + "Field" : ""
        width: parent ? parent.width : 240
        placeholderText: Strings.zh ? "提前几天 (1–60)" : "Days before (1–60)"
        inputMethodHints: Qt.ImhDigitsOnly
        onAccepted: dialog.confirm()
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
