import QtQuick
import QtQuick.Templates as T
import Quillmere

// A card: the surface colour with corner radius 16, raised by a soft shadow in the light theme
// and flat in the dark one. No margin of its own.
T.Pane {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    padding: 16
    font: Theme.text.bodyMedium.font

    background: Item {
        // Elevation 1 drawn as two offset layers of the shadow colour, no blur being available.
        Rectangle {
            visible: Theme.current.cardElevation > 0
            x: -0.5
            y: 1
            width: parent.width + 1
            height: parent.height + 0.5
            radius: Theme.current.radiusLarge + 0.5
            color: Theme.current.cardShadowColor
        }
        Rectangle {
            visible: Theme.current.cardElevation > 0
            y: 0.5
            width: parent.width
            height: parent.height
            radius: Theme.current.radiusLarge
            color: Theme.current.cardShadowColor
        }
        Rectangle {
            objectName: "cardSurface"
            anchors.fill: parent
            radius: Theme.current.radiusLarge
            color: Theme.colors.surface
        }
    }
}
