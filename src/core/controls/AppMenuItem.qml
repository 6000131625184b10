import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Quillmere

// One entry of an AppMenu: an optional 16-pixel icon (an image, or an AppGlyph named by `glyph`),
// an 8-pixel gap and the text in bodyMedium.
T.MenuItem {
    id: control

    property string glyph: ""

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: 12
    verticalPadding: 10
    spacing: 8
    font: Theme.text.bodyMedium.font
    icon.width: 16
    icon.height: 16
    icon.color: Theme.colors.onSurface

    contentItem: control.glyph !== "" ? glyphLabel : iconLabel

    // Both labels are the item's children: only the one that is its content shows (an entry that
    // brings a content item of its own shows neither).
    Row {
        id: glyphLabel
        visible: control.contentItem === glyphLabel
        spacing: control.spacing
        AppGlyph {
            anchors.verticalCenter: parent.verticalCenter
            name: control.glyph
            size: control.icon.width
            width: control.icon.width
            height: control.icon.height
            color: control.icon.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.enabled ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
        }
    }

    IconLabel {
        id: iconLabel
        visible: control.contentItem === iconLabel
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.enabled ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
    }

    // The entry the keys are on (the first one as a menu opens by keys) shows its ring, as any
    // control the keys reach does: the highlight's faint tint alone went unseen. Inside the
    // entry, as the menu clips its list.
    AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 40
        color: Theme.colors.onSurface
        opacity: control.down ? 0.12 : control.highlighted || control.hovered ? 0.08 : 0
    }
}
