import QtQuick
import QtQuick.Templates as T
import Quillmere

// The browser could not be opened: the sign-in page's address to visit by hand, and a field for
// the callback URL the page ends on. "OK" with a blank field keeps the dialog open.
AppDialog {
    id: dialog

    property string pageUrl
    signal submitted(string url)

    function ask() {
        field.text = "";
        open();
    }
    function confirm() {
        const text = field.text.trim();
        if (text === "")
            return;
        close();
        dialog.submitted(text);
    }

    parent: T.Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 32)
    title: Strings.zh ? "登录 / 注册" : "Log in / Sign up"
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    Column {
        width: parent ? parent.width : 280
        spacing: 16
        AppText {
            objectName: "manualLoginText"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            // The address stands whole on a line of its own, not broken where its slashes
            // would let the line break.
            text: Strings.zh ? "无法打开浏览器，请手动访问\n" + dialog.pageUrl
                             : "Could not open browser — please visit\n" + dialog.pageUrl + "\nmanually"
        }
        AppTextField {
            id: field
            objectName: "manualLoginField"
            width: parent.width
            label: Strings.zh ? "登录回调 URL" : "Login callback URL"
            placeholderText: "quillmere://login-callback#..."
            onAccepted: dialog.confirm()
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
                objectName: "manualLoginCancel"
                variant: "text"
                text: Strings.zh ? "取消" : "Cancel"
                onClicked: dialog.close()
            }
            AppButton {
                objectName: "manualLoginOk"
                variant: "text"
                text: Strings.zh ? "确定" : "OK"
                onClicked: dialog.confirm()
            }
        }
    }
}
