import QtQuick
import Quillmere

// A button of the timer tab: a painted glyph before the label; an optional tint colours the
// text, glyph and border (the cancel button is in the error colour).
AppButton {
    id: control

    property string glyph: "play"
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    readonly property color ink: tinted ? tint : foreground

    horizontalPadding: 28
    verticalPadding: 14

    contentItem: Row {
        spacing: 8
        TimerGlyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            kind: control.glyph
            color: control.ink
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textStyle: Theme.text.labelLarge
            color: control.ink
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: Theme.current.radiusMedium
        color: control.filled ? Theme.colors.primary : "transparent"
        border.width: control.outlined ? 1 : 0
        border.color: control.tinted ? control.tint : Theme.colors.outline

        // State layer: hover and press tint the button with its own ink.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.ink
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }
}
