import QtQuick
import QtQuick.Templates as T
import Quillmere

// A row of mutually exclusive segments inside one pill-shaped outline. `model` holds the labels;
// `currentIndex` is the selected one and changes on a click (activated(index) follows).
T.Control {
    id: control

    property var model: []
    property int currentIndex: 0
    signal activated(int index)

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    font: Theme.text.labelLarge.font

    contentItem: Row {
        id: row
        Repeater {
            model: control.model
            delegate: T.AbstractButton {
                id: segment
                required property int index
                required property var modelData
                readonly property bool selected: index === control.currentIndex
                readonly property bool first: index === 0
                readonly property bool last: index === control.model.length - 1

                objectName: "segment" + index
                implicitWidth: Math.max(48, label.implicitWidth + 32)
                height: control.height
                onClicked: {
                    control.currentIndex = index;
                    control.activated(index);
                }

                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()

                AppFocusRing { gap: -2; radius: segment.first || segment.last ? height / 2 : 4 }

                background: Item {
                    // Fill shaped like its place in the pill: rounded outer ends only.
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.first || segment.last ? height / 2 : 0
                        color: segment.selected ? Theme.colors.primaryContainer : Theme.background
                    }
                    Rectangle {
                        visible: segment.first !== segment.last
                        x: segment.first ? parent.width / 2 : 0
                        width: parent.width / 2
                        height: parent.height
                        color: segment.selected ? Theme.colors.primaryContainer : Theme.background
                    }
                    Rectangle {
                        visible: !segment.first
                        width: 1
                        height: parent.height
                        color: Theme.colors.outline
                    }
                }
                contentItem: AppText {
                    id: label
                    text: segment.modelData
                    textStyle: Theme.text.labelLarge
                    color: segment.selected ? Theme.colors.primary : Theme.hint
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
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
