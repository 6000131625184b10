import QtQuick
import Quillmere

// The raised surface under a dragged row of a ReorderableListView: the surface colour with corner
// radius 6 over a shadow of black at 30 % opacity, `elevation` pixels deep (0 hides it).
Item {
    property real elevation: 0

    visible: elevation > 0.01

    Rectangle {
        x: -elevation / 3
        y: elevation / 2
        width: parent.width + 2 * elevation / 3
        height: parent.height + elevation / 2
        radius: 6 + elevation / 2
        color: Qt.rgba(0, 0, 0, 0.30 * Math.min(1, elevation / 6))
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.colors.surface
    }
}
