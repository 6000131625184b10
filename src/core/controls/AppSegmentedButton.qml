import QtQuick
import QtQuick.Templates as T
import Quillmere

// A row of mutually exclusive segments inside one pill-shaped outline. `model` holds the labels;
// `glyphs` optionally a glyph name per segment, drawn before its label in the label's colour, or
// `icons` a component per segment. `currentIndex` is the selected one; a click emits
// activated(index) and leaves `currentIndex` to the owner, so that a binding to the owner's state
// stays in place (a sheet opened again shows its own state).
T.Control {
    id: control

    property var model: []
    property var icons: []
    property var glyphs: []
    property real segmentMinWidth: 48
    property int currentIndex: 0
    signal activated(int index)
    // The segment at `index` (for a sheet that hands it the focus as it opens), or null.
    function segmentAt(index) {
        return segments.itemAt(index);
    }

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    font: Theme.text.labelLarge.font

    contentItem: Row {
        id: row
        Repeater {
            id: segments
            model: control.model
            delegate: T.AbstractButton {
                id: segment
                required property int index
                required property var modelData
                readonly property bool selected: index === control.currentIndex
                readonly property bool first: index === 0
                readonly property bool last: index === control.model.length - 1
                readonly property color fill: selected ? Theme.colors.primaryContainer : Theme.background

                objectName: "segment" + index
                implicitWidth: Math.max(control.segmentMinWidth, face.implicitWidth + 32)
                height: control.height
                onClicked: control.activated(index)

                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()

                AppFocusRing { gap: -2; radius: segment.first || segment.last ? height / 2 : 4 }

                background: Item {
                    // Fill shaped like its place in the pill: rounded outer ends only. One shape,
                    // its inner rounded end cut off, so a see-through fill is laid on once.
                    clip: true
                    Rectangle {
                        readonly property real round: segment.first || segment.last ? parent.height / 2 : 0
                        x: segment.first ? 0 : -round
                        width: parent.width + (segment.first ? 0 : round) + (segment.last ? 0 : round)
                        height: parent.height
                        radius: round
                        color: segment.fill
                    }
                    Rectangle {
                        visible: !segment.first
                        width: 1
                        height: parent.height
                        color: Theme.colors.outline
                    }
                }
                contentItem: Item {
                    implicitWidth: face.implicitWidth
                    implicitHeight: face.implicitHeight
                    Row {
                        id: face
                        anchors.centerIn: parent
                        spacing: 6
                        AppGlyph {
                            objectName: "segmentGlyph"
                            readonly property string glyph: control.glyphs[segment.index] || ""
                            anchors.verticalCenter: parent.verticalCenter
                            visible: glyph !== ""
                            name: glyph
                            size: 18
                            width: visible ? 18 : 0
                            height: 18
                            color: segmentLabel.color
                        }
                        Loader {
                            readonly property Component icon: control.icons[segment.index] || null
                            anchors.verticalCenter: parent.verticalCenter
                            active: icon !== null
                            visible: active
                            sourceComponent: icon
                        }
                        AppText {
                            id: segmentLabel
                            objectName: "segmentLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData
                            textStyle: Theme.text.labelLarge
                            color: segment.selected ? Theme.colors.primary : Theme.hint
                        }
                    }
                }
            }
        }
    }

    // The outline drawn over the segments so the rounded ends stay crisp.
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.colors.outline
    }
}
