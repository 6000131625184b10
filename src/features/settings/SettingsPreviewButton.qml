import QtQuick
import QtQuick.Templates as T
import Quillmere

// Plays a bell as a preview, or stops it while this button's own preview plays.
T.AbstractButton {
    id: button

    required property SettingsController settings
    property string sound
    property string tag
    property bool compact: false
    readonly property bool playing: settings.previewTag !== "" && settings.previewTag === tag
    readonly property string toolTipText: playing ? (Strings.zh ? "停止" : "Stop") : (Strings.zh ? "试听" : "Preview")

    implicitWidth: compact ? 32 : 40
    implicitHeight: compact ? 32 : 40
    padding: 0
    focusPolicy: Qt.StrongFocus
    onClicked: settings.previewBell(sound, tag)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    AppFocusRing { gap: 0 }

    contentItem: Item {
        SettingsGlyph {
            anchors.centerIn: parent
            width: button.compact ? 20 : 24
            height: width
            kind: button.playing ? "stopCircle" : "volumeUp"
            color: button.playing ? Theme.colors.primary : Theme.colors.onSurfaceVariant
        }
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.colors.onSurface
        opacity: button.down ? 0.12 : button.hovered || button.visualFocus ? 0.08 : 0
    }

    AppToolTip {
        shown: button.hovered
        text: button.toolTipText
    }
}
