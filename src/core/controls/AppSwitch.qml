import QtQuick
import QtQuick.Templates as T
import Quillmere

// An on/off switch: a primary thumb on a translucent primary track when on, a muted thumb on an
// outline-coloured track when off; the track has no border.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 4
    spacing: 12
    font: Theme.text.bodyMedium.font
    opacity: enabled ? 1 : 0.38

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 52
        implicitHeight: 32
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.current.switchTrackOnColor : Theme.colors.outline
        border.width: 0

        Rectangle {
            objectName: "switchThumb"
            width: control.checked || control.down ? 24 : 16
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 4 : (parent.height - height) / 2
            y: (parent.height - height) / 2
            color: control.checked ? Theme.colors.primary : Theme.hint
            Behavior on x { enabled: !control.down; NumberAnimation { duration: 120 } }
            Behavior on width { NumberAnimation { duration: 120 } }
        }
    }

    // Enter flips a focused switch, as Space does.
    Keys.onReturnPressed: { toggle(); toggled(); }
    Keys.onEnterPressed: { toggle(); toggled(); }

    AppFocusRing { gap: 0; radius: height / 2 }

    contentItem: AppText {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textStyle: Theme.text.bodyMedium
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
