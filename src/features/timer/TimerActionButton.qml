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

    // The label's letters, not its line box, are centred on the glyph's middle: a Chinese label
    // sits lower in its line than a Latin one, and would leave the glyph above it.
    contentItem: Item {
        implicitWidth: glyph.width + 8 + label.implicitWidth
        implicitHeight: Math.max(glyph.height, label.implicitHeight)

        // The middle of the label's letters below its baseline (negative: above it): from the top
        // of their ink to the baseline, or to the ink's foot for Chinese, whose characters stand
        // on the baseline's line box rather than on it. Descenders do not count.
        readonly property real inkMiddle: {
            const r = metrics.tightBoundingRect(label.text);
            const foot = /[\u3000-\u9fff\uff00-\uffef]/.test(label.text) ? r.y + r.height : Math.min(r.y + r.height, 0);
            return (r.y + foot) / 2;
        }
        FontMetrics {
            id: metrics
            font: label.font
        }

        TimerGlyph {
            id: glyph
            objectName: "actionGlyph"
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            kind: control.glyph
            color: control.ink
        }
        AppText {
            id: label
            objectName: "actionLabel"
            x: glyph.width + 8
            y: Math.round(parent.height / 2 - label.baselineOffset - parent.inkMiddle)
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
