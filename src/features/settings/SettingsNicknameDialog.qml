import QtQuick
import QtQuick.Templates as T
import Quillmere

// Edits the nickname: at most 20 UTF-16 units of whole characters, with a counter. "Save" hands the text on as typed.
AppDialog {
    id: dialog

    signal saved(string text)

    function ask(nickname) {
        field.text = nickname;
        open();
    }

    parent: T.Overlay.overlay
    width: Math.min(340, (parent ? parent.width : 340) - 32)
    title: Strings.zh ? "设置昵称" : "Set nickname"
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    Column {
        width: parent ? parent.width : 260
        spacing: 4
        AppTextField {
            id: field
            objectName: "nicknameField"
            width: parent.width
            placeholderText: Strings.zh ? "展示在排行榜上" : "Shown on the leaderboard"
            // 20 UTF-16 units of whole characters: one that does not fit is refused whole.
            validator: NicknameValidator { objectName: "nicknameLimit" }
            onAccepted: saveButton.clicked()
        }
        AppText {
            objectName: "nicknameCounter"
            width: parent.width
            horizontalAlignment: Text.AlignRight
            text: field.length + "/" + field.validator.maximumUnits
            textStyle: Theme.text.bodySmall
            color: Theme.hint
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
                objectName: "nicknameCancel"
                variant: "text"
                text: Strings.zh ? "取消" : "Cancel"
                onClicked: dialog.close()
            }
            AppButton {
                id: saveButton
                objectName: "nicknameSave"
                variant: "text"
                text: Strings.zh ? "保存" : "Save"
                onClicked: {
                    const text = field.text;
                    dialog.close();
                    dialog.saved(text);
                }
            }
        }
    }
}
