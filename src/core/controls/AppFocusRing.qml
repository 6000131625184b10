import QtQuick
import Quillmere

// The keyboard focus ring: a 2-pixel outline in the primary colour just outside its parent,
// shown while `shown` holds (for controls, focus reached by keyboard).
Rectangle {
    objectName: "focusRing"
    property bool shown: parent ? parent.visualFocus === true : false
    // Distance of the ring outside the parent's edges.
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -gap
    radius: parent ? Math.min(parent.height / 2 + gap, Theme.current.radiusMedium + gap) : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    visible: shown
    z: 100
}
