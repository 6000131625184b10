import QtQuick
import QtQuick.Templates as T
import Quillmere

// A sheet that slides up from the bottom edge of its parent (the window's overlay unless told
// otherwise): surface colour, top corners rounded (radius 20 unless told otherwise), bottom corners
// square, no border, a drag handle unless `showHandle` is off. The sheet is never taller than its
// parent. A host may keep one sheet and open it again and again.
T.Popup {
    id: control

    property real radius: Theme.current.radiusXLarge
    property bool showHandle: true
    // How far the sheet stands below its resting place while it slides in or out. The
    // transitions move this offset, never `y`, so `y` keeps following the parent's and the
    // sheet's heights and every opening ends where the sheet belongs.
    property real slideOffset: 0

    // The greatest height: the parent's, less the room of a message shown at the bottom edge.
    readonly property real maxHeight: parent ? parent.height - MessageRoom.height : implicitHeight

    parent: T.Overlay.overlay
    width: parent ? parent.width : implicitWidth
    x: 0
    // A message shown at the bottom edge stands below the sheet, never over its controls.
    y: (parent ? parent.height - height : 0) + slideOffset - MessageRoom.height
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    height: Math.min(implicitHeight, maxHeight)
    // Counted while shown: the message bar then stands at the window's bottom edge.
    onVisibleChanged: MessageRoom.sheetsShown = Math.max(0, MessageRoom.sheetsShown + (visible ? 1 : -1))
    Component.onDestruction: if (visible) MessageRoom.sheetsShown = Math.max(0, MessageRoom.sheetsShown - 1)

    padding: 16
    topPadding: 24
    modal: true
    // Keys go to the sheet while it is open, so Escape closes the sheet on top and nothing under
    // it; the focus goes back to where it was when it closes.
    focus: true
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: control }
    // Every opening starts with the focus on this item, whatever held it when the sheet last
    // closed, its ring shown when opened by keys. Without one, a sheet opened by keys shows the
    // focus on its first Tab stop (unless a control in it has taken the focus as it opened).
    property Item initialFocus: null
    onOpened: {
        if (initialFocus && initialFocus.visible && initialFocus.enabled)
            initialFocus.forceActiveFocus(InputModality.keyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
        else
            focusReturn.showFocusInside(null);
    }
    font: Theme.text.bodyMedium.font

    background: Item {
        Rectangle {
            objectName: "sheetSurface"
            anchors.fill: parent
            radius: control.radius
            color: Theme.colors.surface
        }
        // Squares off the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height / 2, control.radius)
            color: Theme.colors.surface
        }
        // Drag handle.
        Rectangle {
            visible: control.showHandle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.withAlpha(Theme.hint, 102)
        }
    }

    enter: Transition { NumberAnimation { property: "slideOffset"; from: control.height; to: 0; duration: 200; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "slideOffset"; from: 0; to: control.height; duration: 150; easing.type: Easing.InCubic } }

    T.Overlay.modal: Rectangle { color: Theme.withAlpha("black", 138) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
