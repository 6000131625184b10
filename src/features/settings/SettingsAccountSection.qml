import QtQuick
import Quillmere

// The account section: the sign-in tile and the profile rows, under a header that starts closed.
SettingsSection {
    id: section

    required property AccountController account

    title: Strings.sectionAccount
    accent: true

    SettingsAccountTile {
        objectName: "accountTile"
        width: section.width
        account: section.account
        onSignInRequested: {
            if (!section.account.openAuthPage())
                manualDialog.ask();
        }
    }
    SettingsProfileRows {
        objectName: "profileRows"
        width: section.width
        account: section.account
        onEditNicknameRequested: nicknameDialog.ask(section.account.nickname)
        onPickCountryRequested: countrySheet.ask()
    }

    SettingsManualLoginDialog {
        id: manualDialog
        objectName: "manualLoginDialog"
        pageUrl: section.account.authPageUrl
        onSubmitted: url => section.account.manualLogin(url)
    }
    SettingsNicknameDialog {
        id: nicknameDialog
        objectName: "nicknameDialog"
        onSaved: text => section.account.saveNickname(text)
    }
    SettingsCountrySheet {
        id: countrySheet
        objectName: "countrySheet"
        account: section.account
        onChosen: code => section.account.setCountry(code)
    }
}
