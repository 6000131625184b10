import QtQuick
import Quillmere

// A horizontal divider: one pixel of space holding a 0.6-pixel line in the outline colour. The
// line is never thinner than one device pixel: a thinner one can fall between two pixel rows and
// not be drawn at all.
Item {
    property real indent: 0
    property real endIndent: 0

    implicitWidth: 100
    implicitHeight: 1

    Rectangle {
        readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        x: parent.indent
        width: parent.width - parent.indent - parent.endIndent
        height: Math.max(Theme.current.dividerThickness, 1 / pixelRatio)
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.current.dividerColor
    }
}
