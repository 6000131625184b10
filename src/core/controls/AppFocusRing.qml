import QtQuick
import Quillmere

// The keyboard focus ring: a 2-pixel outline in the primary colour just outside its parent. It
// shows while `target` (the parent unless told otherwise) has the active focus and the focus came
// by keyboard: by Tab, or handed on while the user works by keys (a tab switch, a sheet or dialog
// closed with Escape, a dropdown choice made with Enter). After a click it shows none.
Rectangle {
    objectName: "focusRing"
    property Item target: parent
    // InputModality is read first, so that it watches the keys from the first ring on.
    property bool shown: (InputModality.keyboard || (target !== null && target.visualFocus === true))
                         && target !== null && target.activeFocus
    // Distance of the ring's outer edge outside the parent's edges.
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -gap
    radius: parent ? Math.min(parent.height / 2 + gap, Theme.current.radiusMedium + gap) : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    visible: shown
    z: 100
}
