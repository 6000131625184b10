import QtQuick
import Quillmere

// A round glyph button of a task row, taking no focus (the row itself is reached by keys): it
// looks and answers the pointer as an AppGlyphButton without focus does, built from a few plain
// items, for a list makes its rows many at a time and these come three to a row.
Item {
    id: control

    property string glyph
    property real glyphSize: 16
    property color glyphColor: Theme.hint
    readonly property bool hovered: area.containsMouse
    readonly property bool down: area.pressed

    signal clicked()

    implicitWidth: Math.max(24, glyphSize + 8)
    implicitHeight: Math.max(24, glyphSize + 8)

    // The hover and press shade, made only while it shows: nothing to draw while fully
    // transparent.
    Loader {
        anchors.fill: parent
        active: control.down || control.hovered
        sourceComponent: Rectangle {
            radius: Math.min(width, height) / 2
            color: Theme.colors.onSurface
            opacity: control.down ? 0.12 : 0.06
        }
    }

    AppGlyph {
        anchors.centerIn: parent
        name: control.glyph
        size: control.glyphSize
        width: control.glyphSize
        height: control.glyphSize
        color: control.glyphColor
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
