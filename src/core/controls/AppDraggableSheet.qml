import QtQuick
import QtQuick.Templates as T
import Quillmere

// A modal bottom sheet whose height the user drags between `minFraction` and `maxFraction` of
// the window; dragging it down to the smallest size closes it. The drag starts on the handle at
// the top, or on `scrollTarget` (a Flickable inside) when it is pulled down at its top. Top
// corners rounded with radius 16. Put the content in `content`.
T.Popup {
    id: sheet

    property real initialFraction: 0.6
    property real minFraction: 0.25
    property real maxFraction: 0.9
    property real fraction: initialFraction
    property Flickable scrollTarget: null
    default property alias content: body.data

    readonly property real hostHeight: parent ? parent.height : 0

    parent: T.Overlay.overlay
    x: 0
    width: parent ? parent.width : 0
    height: Math.round(hostHeight * fraction)
    // A message shown at the bottom edge stands below the sheet, never over its controls.
    y: hostHeight - height - MessageRoom.height
    // Counted while shown: the message bar then stands at the window's bottom edge.
    onVisibleChanged: MessageRoom.sheetsShown = Math.max(0, MessageRoom.sheetsShown + (visible ? 1 : -1))
    Component.onDestruction: if (visible) MessageRoom.sheetsShown = Math.max(0, MessageRoom.sheetsShown - 1)
    modal: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0
    // Keys go to the sheet while it is open (Escape closes it); the focus goes back to where it
    // was when it closes.
    focus: true
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: sheet }
    // Opened by keys, the sheet shows the focus at once: on this item, else on its first Tab stop.
    property Item initialFocus: null
    onOpened: focusReturn.showFocusInside(initialFocus)

    // Moves the top edge by dy pixels (down is positive).
    function dragBy(dy) {
        if (hostHeight <= 0)
            return;
        fraction = Math.max(minFraction, Math.min(maxFraction, fraction - dy / hostHeight));
    }
    // The end of a drag: at the smallest size the sheet closes.
    function release() {
        if (fraction <= minFraction + 0.005)
            close();
    }

    onAboutToShow: fraction = initialFraction

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.colors.surface
        }
        // Square bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: Theme.colors.surface
        }
    }

    contentItem: Item {
        // The handle.
        Item {
            id: handle
            objectName: "sheetHandle"
            anchors.left: parent.left
            anchors.right: parent.right
            height: 20
            z: 2
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: Theme.withAlpha(Theme.hint, 120)
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                property real lastY: 0
                onPressed: mouse => lastY = mapToItem(null, mouse.x, mouse.y).y
                onPositionChanged: mouse => {
                    const y = mapToItem(null, mouse.x, mouse.y).y;
                    sheet.dragBy(y - lastY);
                    lastY = y;
                }
                onReleased: sheet.release()
            }
        }
        Item {
            id: body
            anchors.fill: parent
            anchors.topMargin: handle.height
        }
    }

    // Pulling the scrolled content down at its top drags the sheet instead.
    Connections {
        target: sheet.scrollTarget
        property real lastOvershoot: 0
        function onVerticalOvershootChanged() {
            const f = sheet.scrollTarget;
            if (f.dragging && f.verticalOvershoot < 0)
                sheet.dragBy(lastOvershoot - f.verticalOvershoot);
            lastOvershoot = f.verticalOvershoot;
        }
        function onDraggingChanged() {
            if (!sheet.scrollTarget.dragging) {
                lastOvershoot = 0;
                sheet.release();
            }
        }
    }

    T.Overlay.modal: Rectangle { color: Theme.withAlpha("black", 110) }
}
