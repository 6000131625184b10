import QtQuick
import QtQuick.Templates as T
import Quillmere

// A linear progress bar in the primary colour on the secondary container track.
T.ProgressBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 4
        clip: true

        Rectangle {
            id: bar
            width: control.indeterminate ? parent.width * 0.3 : control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.colors.primary

            SequentialAnimation on x {
                running: control.indeterminate && control.visible
                loops: Animation.Infinite
                NumberAnimation { from: -bar.width; to: control.availableWidth; duration: 1200; easing.type: Easing.InOutQuad }
            }
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 4
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        radius: 2
        color: Theme.colors.secondaryContainer
    }
}
