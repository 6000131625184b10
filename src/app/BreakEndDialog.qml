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
    // It opens as the break ends, by itself.
    ringOnDefault: true

    AppText {
        // From the same source as the dialog's width, not from it: that would loop.
        width: Math.max(240, Math.min(340, dialog.hostWidth - 32)) - dialog.leftPadding - dialog.rightPadding
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        text: Strings.zh ? "准备好开始下一个番茄了吗?" : "Ready for the next pomodoro?"
    }

    // "Rest a bit more" (outlined) comes first: left of "Start next pomodoro" when both fit one
    // line at the right, above it when they stack.
    footer: Item {
        id: footerBox
        readonly property real room: width - 48
        readonly property bool stacked: restAgainButton.implicitWidth + 8 + startNextButton.implicitWidth > room
        implicitHeight: (stacked ? restAgainButton.implicitHeight + 8 + startNextButton.implicitHeight
                                 : Math.max(restAgainButton.implicitHeight, startNextButton.implicitHeight)) + 16
        AppButton {
            id: restAgainButton
            objectName: "restAgainButton"
            variant: "outlined"
            x: footerBox.width - 24 - width - (footerBox.stacked ? 0 : 8 + startNextButton.width)
            y: 0
            width: Math.min(implicitWidth, footerBox.room)
            text: Strings.zh ? "再休息一会儿" : "Rest a bit more"
            onClicked: {
                dialog.restAgain();
                dialog.close();
            }
        }
        AppButton {
            id: startNextButton
            objectName: "startNextButton"
            variant: "filled"
            x: footerBox.width - 24 - width
            y: footerBox.stacked ? restAgainButton.height + 8 : 0
            width: Math.min(implicitWidth, footerBox.room)
            text: Strings.zh ? "开始下一个番茄" : "Start next pomodoro"
            onClicked: {
                dialog.startNext();
                dialog.close();
            }
        }
    }
}
