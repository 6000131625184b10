import QtQuick
import Quillmere

// Who is signed in: not configured (no backend), signed out with the sign-in button, or signed
// in with the user's address and the sign-out button. Addresses are shown as plain text.
Item {
    id: tile

    required property AccountController account
    signal signInRequested

    readonly property string form: !account.configured ? "notConfigured" : account.signedIn ? "signedIn" : "signedOut"
    readonly property string titleText: form === "signedIn"
        ? (account.email !== "" ? account.email : (Strings.zh ? "已登录" : "Logged in"))
        : (Strings.zh ? "账号与同步" : "Account & Sync")
    readonly property string subtitleText: form === "notConfigured"
        ? (Strings.zh ? "未配置 Supabase，当前为本地离线模式" : "Supabase not configured — running in local offline mode")
        : form === "signedOut" ? (Strings.zh ? "未登录 · 同步关闭" : "Not logged in · sync disabled")
                               : (Strings.zh ? "已登录 · 自动同步" : "Logged in · auto sync")

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(56, texts.implicitHeight + 16)

    SettingsGlyph {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        kind: tile.form === "notConfigured" ? "cloudOff" : tile.form === "signedIn" ? "verifiedUser" : "accountCircle"
        color: Theme.hint
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 16
        anchors.right: action.visible ? action.left : parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        SettingsAccountTitle {
            objectName: "accountTitle"
            width: parent.width
            text: tile.titleText
        }
        AppText {
            objectName: "accountSubtitle"
            width: parent.width
            text: tile.subtitleText
            textStyle: Theme.text.bodyMedium
            color: Theme.hint
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.form !== "notConfigured"
        width: tile.form === "signedIn" ? signOutButton.implicitWidth : signInButton.implicitWidth
        height: Math.max(signInButton.implicitHeight, signOutButton.implicitHeight)
        AppButton {
            id: signInButton
            objectName: "signInButton"
            anchors.centerIn: parent
            visible: tile.form === "signedOut"
            variant: "tonal"
            horizontalPadding: 16
            text: Strings.zh ? "登录 / 注册" : "Log in / Sign up"
            onClicked: tile.signInRequested()
        }
        AppButton {
            id: signOutButton
            objectName: "signOutButton"
            anchors.centerIn: parent
            visible: tile.form === "signedIn"
            variant: "text"
            text: Strings.zh ? "退出登录" : "Log out"
            onClicked: tile.account.signOut()
        }
    }
}
