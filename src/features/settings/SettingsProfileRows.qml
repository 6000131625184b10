import QtQuick
import Quillmere

// The signed-in user's public profile: nickname, country and leaderboard anonymity, each stored
// locally and pushed to the backend. Signed out, the rows are off and a hint follows.
Column {
    id: rows

    required property AccountController account
    signal editNicknameRequested
    signal pickCountryRequested

    width: parent ? parent.width : implicitWidth

    AppListTile {
        objectName: "nicknameRow"
        width: parent.width
        enabled: rows.account.signedIn
        text: Strings.zh ? "昵称" : "Nickname"
        subtitle: rows.account.nickname !== "" ? TextFit.display(rows.account.nickname) : (Strings.zh ? "匿名" : "Anonymous")
        leading: SettingsGlyph { width: 24; height: 24; kind: "badge"; color: Theme.hint }
        trailing: SettingsGlyph { width: 20; height: 20; kind: "edit"; color: Theme.hint }
        focusPolicy: Qt.StrongFocus
        onClicked: rows.editNicknameRequested()
    }
    AppListTile {
        objectName: "countryRow"
        width: parent.width
        enabled: rows.account.signedIn
        text: Strings.zh ? "国家 / 地区" : "Country / Region"
        subtitle: rows.account.country !== "" ? rows.account.countryLabel(rows.account.country) : (Strings.zh ? "未设置" : "Not set")
        leading: SettingsGlyph { width: 24; height: 24; kind: "globe"; color: Theme.hint }
        trailing: SettingsGlyph { width: 24; height: 24; kind: "arrowDropDown"; color: Theme.hint }
        focusPolicy: Qt.StrongFocus
        onClicked: rows.pickCountryRequested()
    }
    AppListTile {
        id: anonymityRow
        objectName: "anonymityRow"
        width: parent.width
        enabled: rows.account.signedIn
        readonly property bool anonymousOn: rows.account.signedIn && rows.account.anonymous
        text: Strings.zh ? "在排行榜匿名" : "Anonymous on leaderboard"
        leading: SettingsGlyph { width: 24; height: 24; kind: "visibilityOff"; color: Theme.hint }
        trailing: AppSwitch {
            objectName: "anonymitySwitch"
            checked: anonymityRow.anonymousOn
            enabled: rows.account.signedIn
            onToggled: rows.account.setAnonymous(checked)
            focusPolicy: Qt.NoFocus
        }
        focusPolicy: Qt.StrongFocus
        onClicked: rows.account.setAnonymous(!anonymousOn)
    }
    AppText {
        objectName: "anonymitySubtitle"
        x: 56
        width: parent.width - 56 - 16
        bottomPadding: 8
        text: Strings.zh ? "开启后，排行榜中你的昵称显示为「匿名用户」；你自己看到的行会带「(你)」标注"
                         : "When on, your nickname appears as \"Anonymous\" on the leaderboard; your own row is marked with \"(you)\"."
        textStyle: Theme.text.bodySmall
        color: Theme.hint
        wrapMode: Text.Wrap
    }
    AppText {
        objectName: "signedOutHint"
        visible: !rows.account.signedIn
        x: 16
        width: parent.width - 32
        topPadding: 4
        bottomPadding: 8
        text: Strings.zh ? "登录后将同步并参与排行榜" : "Log in to sync and join the leaderboard"
        font.pixelSize: 12
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
