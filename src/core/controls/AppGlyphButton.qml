import QtQuick
import QtQuick.Templates as T
import Quillmere

// A compact round button showing one AppGlyph; `toolTip` (optional) shows on hover. The tap area
// is at least 24 x 24 pixels.
T.Button {
    id: control

    property string glyph
    property real glyphSize: 16
    property color glyphColor: Theme.hint
    property string toolTip: ""

    implicitWidth: Math.max(24, glyphSize + leftPadding + rightPadding)
    implicitHeight: Math.max(24, glyphSize + topPadding + bottomPadding)
    padding: 4
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    contentItem: Item {
        AppGlyph {
            anchors.centerIn: parent
            name: control.glyph
            size: control.glyphSize
            width: control.glyphSize
            height: control.glyphSize
            color: control.glyphColor
        }
    }

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    AppFocusRing {}

    background: Rectangle {
        radius: Math.min(width, height) / 2
        color: Theme.colors.onSurface
        opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.06 : 0
    }

    // Made only for buttons that have a tooltip: a popup per button is costly in long lists.
    Loader {
        active: control.toolTip !== ""
        sourceComponent: AppToolTip {
            parent: control
            text: control.toolTip
            shown: control.hovered
        }
    }
}
