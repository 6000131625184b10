import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Quillmere

// A list row with rounded corners (radius 8): optional leading and trailing items, a title in the
// text colour and an optional muted subtitle. Icons of the row are drawn in the muted colour.
T.ItemDelegate {
    id: control

    property string subtitle
    property Item leading: null
    property Item trailing: null

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: 16
    verticalPadding: 8
    spacing: 16
    font: Theme.text.bodyLarge.font
    icon.width: 24
    icon.height: 24
    icon.color: Theme.hint

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

    contentItem: Item {
        implicitWidth: lead.width + texts.implicitWidth + trail.width + 2 * control.spacing
        implicitHeight: Math.max(lead.height, texts.implicitHeight, trail.height)

        Item {
            id: lead
            width: control.leading ? control.leading.width : icon.visible ? icon.width : 0
            height: control.leading ? control.leading.height : icon.height
            anchors.verticalCenter: parent.verticalCenter
            data: control.leading ? [control.leading] : []
            IconImage {
                id: icon
                visible: !control.leading && control.icon.source.toString() !== ""
                source: control.icon.source
                sourceSize.width: control.icon.width
                sourceSize.height: control.icon.height
                color: control.icon.color
            }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: lead.width > 0 ? lead.width + control.spacing : 0
            width: parent.width - x - (trail.width > 0 ? trail.width + control.spacing : 0)
            // Texts that do not fit go on to further lines rather than lose their ends.
            AppText {
                objectName: "tileTitle"
                width: parent.width
                text: control.text
                textStyle: Theme.text.bodyLarge
                color: control.enabled ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                objectName: "tileSubtitle"
                width: parent.width
                visible: control.subtitle !== ""
                text: control.subtitle
                textStyle: Theme.text.bodyMedium
                color: Theme.hint
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: trail
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: control.trailing ? control.trailing.width : 0
            height: control.trailing ? control.trailing.height : 0
            data: control.trailing ? [control.trailing] : []
        }
    }

    background: Rectangle {
        implicitHeight: 56
        radius: Theme.current.radiusSmall
        color: Theme.colors.onSurface
        opacity: control.down ? 0.1 : control.hovered || control.highlighted ? 0.05 : 0
    }
}
