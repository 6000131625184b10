import QtQuick
import QtQuick.Templates as T
import Quillmere

// A labelled slider over whole numbers, with the stored value and its unit at the end. Each
// division the slider passes is reported with `moved(value)`.
Item {
    id: tile

    property string label
    property int value
    property real from
    property real to
    property int divisions
    property string unit
    readonly property alias slider: slider
    readonly property string valueText: tile.value + " " + tile.unit
    // At least 60 wide, and as wide as the value on one line; the page gives its sliders the widest
    // of theirs so every track ends at one place.
    readonly property real naturalValueWidth: Math.max(60, Math.ceil(valueLabel.implicitWidth))
    property real valueWidth: naturalValueWidth
    signal moved(real value)

    width: parent ? parent.width : implicitWidth
    implicitHeight: title.implicitHeight + slider.implicitHeight + 12

    AppText {
        id: title
        x: 16
        y: 8
        width: parent.width - 32 - valueLabel.width
        text: tile.label
        textStyle: Theme.text.bodyLarge
        color: Theme.colors.onSurface
        elide: Text.ElideRight
    }
    AppSlider {
        id: slider
        objectName: tile.objectName !== "" ? tile.objectName + "Slider" : ""
        anchors.left: parent.left
        anchors.right: valueLabel.left
        anchors.leftMargin: 6
        anchors.top: title.bottom
        from: tile.from
        to: tile.to
        stepSize: (tile.to - tile.from) / tile.divisions
        snapMode: T.Slider.SnapAlways
        value: tile.value
        onMoved: tile.moved(value)
    }
    AppText {
        id: valueLabel
        objectName: tile.objectName !== "" ? tile.objectName + "Value" : ""
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: slider.verticalCenter
        width: tile.valueWidth
        horizontalAlignment: Text.AlignRight
        text: tile.valueText
        textStyle: Theme.text.bodySmall
        color: Theme.colors.onSurfaceVariant
    }
}
