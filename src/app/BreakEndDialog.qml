import QtQuick
import QtQuick.Templates as T
import Quillmere

// Asked when a break ends: rest a bit more, or start the next pomodoro. Only its buttons close
// it.
AppDialog {
    id: dialog

    signal restAgain
    signal startNext

    parent: T.Overlay.overlay
    modal: true
    closePolicy: T.Popup.NoAutoClose
    width: Math.min(340, (parent ? parent.width : 340) - 32)
    title: Strings.zh ? "休息结束" : "Break finished"

    contentItem: AppText {
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        text: Strings.zh ? "准备好开始下一个番茄了吗?" : "Ready for the next pomodoro?"
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 24
        leftPadding: 24
        bottomPadding: 16
        AppButton {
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
