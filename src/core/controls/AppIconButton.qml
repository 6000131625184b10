import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Quillmere

// A round, borderless button showing an icon (or a short text) in the muted colour.
T.Button {
    id: control

    property color foreground: enabled ? Theme.colors.onSurfaceVariant : Theme.withAlpha(Theme.colors.onSurface, 97)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 8
    display: T.AbstractButton.IconOnly
    font: Theme.text.labelLarge.font
    icon.width: 24
    icon.height: 24
    icon.color: foreground

    contentItem: IconLabel {
        mirrored: control.mirrored
        display: control.icon.source.toString() !== "" || control.icon.name !== "" ? control.display
                                                                                   : T.AbstractButton.TextOnly
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
    }

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    AppFocusRing {}

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: Math.min(width, height) / 2
        color: control.foreground
        opacity: control.down ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
    }
}
