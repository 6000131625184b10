import QtQuick
import QtQuick.Templates as T
import Quillmere

// Asked when a break ends: rest a bit more, or start the next pomodoro. Only its buttons close
// it.
AppDialog {
    id: dialog

    signal restAgain
    signal startNext
    // Width of the view the dialog is centred on.
    property real hostWidth: 340

    parent: T.Overlay.overlay
    modal: true
    closePolicy: T.Popup.NoAutoClose
    width: Math.max(240, Math.min(340, hostWidth - 32))
    title: Strings.zh ? "休息结束" : "Break finished"
    defaultButton: startNextButton

    AppText {
        // From the same source as the dialog's width, not from it: that would loop.
        width: Math.max(240, Math.min(340, dialog.hostWidth - 32)) - dialog.leftPadding - dialog.rightPadding
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        text: Strings.zh ? "准备好开始下一个番茄了吗?" : "Ready for the next pomodoro?"
    }

    footer: Item {
        implicitHeight: actions.implicitHeight + 16
        Flow {
            id: actions
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            layoutDirection: Qt.RightToLeft
            spacing: 8
            AppButton {
                id: startNextButton
                objectName: "startNextButton"
                variant: "filled"
                text: Strings.zh ? "开始下一个番茄" : "Start next pomodoro"
                onClicked: {
                    dialog.startNext();
                    dialog.close();
                }
            }
            AppButton {
                objectName: "restAgainButton"
                variant: "outlined"
                text: Strings.zh ? "再休息一会儿" : "Rest a bit more"
                onClicked: {
                    dialog.restAgain();
                    dialog.close();
                }
            }
        }
    }
}
