import QtQuick
import Quillmere

// A horizontal divider: one pixel of space holding a 0.6-pixel line in the outline colour.
Item {
    property real indent: 0
    property real endIndent: 0

    implicitWidth: 100
    implicitHeight: 1

    Rectangle {
        x: parent.indent
        width: parent.width - parent.indent - parent.endIndent
        height: Theme.current.dividerThickness
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.current.dividerColor
    }
}
