import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Quillmere

// A circular progress indicator: a primary arc over a faint primary ring. Indeterminate, a
// quarter arc turns round.
T.ProgressBar {
    id: control

    property real strokeWidth: 4

    implicitWidth: 40
    implicitHeight: 40

    contentItem: Shape {
        id: shape
        readonly property real r: (Math.min(width, height) - control.strokeWidth) / 2
        implicitWidth: 40
        implicitHeight: 40
        antialiasing: true

        ShapePath {
            strokeColor: Theme.current.progressTrackColor
            strokeWidth: control.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: shape.r
                radiusY: shape.r
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: Theme.colors.primary
            strokeWidth: control.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: shape.r
                radiusY: shape.r
                startAngle: -90 + (control.indeterminate ? spin.angle : 0)
                sweepAngle: control.indeterminate ? 90 : 360 * control.position
            }
        }

        QtObject {
            id: spin
            property real angle: 0
        }
        NumberAnimation {
            target: spin
            property: "angle"
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: control.indeterminate && control.visible
        }
    }
}
