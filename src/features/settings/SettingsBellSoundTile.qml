import QtQuick
import QtQuick.Templates as T
import Quillmere

// Whether the bell rings at the end of a period, with a preview of the work bell. Tapping the row
// outside its switch and its preview button flips the setting.
T.ItemDelegate {
    id: tile

    required property SettingsController settings

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(56, texts.implicitHeight + topPadding + bottomPadding)
    horizontalPadding: 16
    verticalPadding: 8
    onClicked: settings.toggleBellSoundEnabled()
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

    contentItem: Item {
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            AppText {
                width: parent.width
                text: Strings.zh ? "提醒铃声" : "Reminder bell"
                textStyle: Theme.text.bodyLarge
                color: Theme.colors.onSurface
                elide: Text.ElideRight
            }
            Row {
                spacing: 4
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, texts.width - preview.width - 4)
                    text: Strings.zh ? "默认音色:机械铃声" : "Default timbre: mechanical bell"
                    textStyle: Theme.text.bodyMedium
                    color: Theme.hint
                    elide: Text.ElideRight
                }
                SettingsPreviewButton {
                    id: preview
                    objectName: "bellTilePreview"
                    anchors.verticalCenter: parent.verticalCenter
                    settings: tile.settings
                    compact: true
                    sound: tile.settings.workBellSound
                    tag: "reminderBell"
                }
            }
        }
        AppSwitch {
            id: toggle
            objectName: "bellSoundSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: tile.settings.bellSoundEnabled
            onToggled: tile.settings.setBellSoundEnabled(checked)
            focusPolicy: Qt.NoFocus
        }
    }

    background: Rectangle {
        radius: Theme.current.radiusSmall
        color: Theme.colors.onSurface
        opacity: tile.down ? 0.1 : tile.hovered ? 0.05 : 0
    }
}
