import QtQuick
import Quillmere

// The header of the completed or the future group of the attribution sheet: a chevron that turns
// down while the group is open, and the label.
Item {
    id: header

    property string label: ""
    property bool open: false
    // The list's keyboard focus is on this header.
    property bool keyFocus: false
    signal tapped

    implicitHeight: row.implicitHeight + 16
    height: implicitHeight

    Rectangle {
        id: tapArea
        x: 0
        width: row.implicitWidth + 8
        height: parent.height
        radius: 6
        color: tap.pressed ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
        AppFocusRing { shown: header.keyFocus; gap: 0; radius: 6 }
    }
    Row {
        id: row
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppGlyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            size: 18
            name: "chevron_right"
            color: Theme.hint
            rotation: header.open ? 90 : 0
            Behavior on rotation { NumberAnimation { duration: 150 } }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.family: Theme.text.bodySmall.font.family
            font.pixelSize: Theme.text.bodySmall.size
            font.weight: Font.Medium
            color: Theme.hint
            text: header.label
        }
    }
    TapHandler {
        id: tap
        onTapped: header.tapped()
    }
}
