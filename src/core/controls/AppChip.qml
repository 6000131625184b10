import QtQuick
import QtQuick.Templates as T
import Quillmere

// A pill-shaped chip without border; checkable, a checked chip takes the translucent primary
// container colour.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    checkable: true
    horizontalPadding: 12
    verticalPadding: 6
    font: Theme.text.labelMedium.font

    contentItem: AppText {
        text: control.text
        textStyle: Theme.text.labelMedium
        color: control.checked ? Theme.colors.primary : Theme.colors.onSurface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // Tab reaches a chip and Space toggles it: it shows where the keys are, as every control does.
    AppFocusRing {}

    background: Rectangle {
        objectName: "chipBackground"
        implicitHeight: 32
        radius: Math.min(height / 2, Theme.current.radiusPill)
        color: control.checked ? Theme.colors.primaryContainer : Theme.current.chipBackgroundColor
        border.width: 0

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.onSurface
            opacity: control.down ? 0.1 : control.hovered ? 0.05 : 0
        }
    }
}
