import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Quillmere

// The app's push button: "filled" (primary colour, white text), "tonal" (secondary container
// colour), "outlined" (text colour with an outline border) or "text" (primary-coloured text only).
T.Button {
    id: control

    property string variant: "filled"
    // The fill of a filled button (the error colour for destructive actions).
    property color fillColor: Theme.colors.primary
    // The border of an outlined button (the error colour for destructive actions).
    property color outlineColor: Theme.colors.outline

    readonly property bool filled: variant === "filled"
    readonly property bool outlined: variant === "outlined"
    readonly property bool tonal: variant === "tonal"
    readonly property color foreground: {
        if (!enabled)
            return Theme.withAlpha(Theme.colors.onSurface, 97);
        if (filled)
            return Theme.colors.onPrimary;
        if (tonal)
            return Theme.colors.onSecondaryContainer;
        return outlined ? Theme.colors.onSurface : Theme.colors.primary;
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: variant === "text" ? 12 : 24
    verticalPadding: variant === "text" ? 8 : 14
    spacing: 8
    font: Theme.text.labelLarge.font

    icon.width: 18
    icon.height: 18
    icon.color: foreground

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
    }

    // Enter presses a focused button, as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    // A filled button's ring stands 2 pixels off its fill, which is the ring's own colour.
    AppFocusRing { gap: control.filled || control.tonal ? 4 : 2 }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: control.variant === "text" ? Theme.current.radiusSmall : Theme.current.radiusMedium
        color: {
            if (control.filled)
                return control.enabled ? control.fillColor : Theme.withAlpha(Theme.colors.onSurface, 31);
            if (control.tonal)
                return control.enabled ? Theme.colors.secondaryContainer : Theme.withAlpha(Theme.colors.onSurface, 31);
            return "transparent";
        }
        border.width: control.outlined ? 1 : 0
        border.color: control.outlineColor

        // State layer: hover and press tint the button with its own foreground.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foreground
            opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }
}
