import QtQuick
import Quillmere

// A ListView whose rows can be put in another order by dragging. The rows from `reorderStart`
// to `reorderStart + reorderCount - 1` form the reorderable list (by default all rows); a
// delegate's drag handle calls startDrag(row, handle, x, y) on press, moveDrag(handle, x, y) on
// move and endDrag() on release (cancelDrag() when the press is taken away). While dragging, the
// row follows the pointer on a raised surface (see `elevation`) and the other rows of the list
// make room; near the edges of `scrollTarget` the view scrolls.
//
// A finished drag is reported as reordered(oldIndex, newIndex), both counted within the
// reorderable list and the new index counted in the list without the moved row: a drop below the
// old place is one lower than the gap it was dropped into, and a drop that leaves the row where it
// was is not reported. A handler that stores the new order calls holdDrop() inside the handler:
// the rows then keep the dropped order on screen until the model changes (or a second passes).
//
// Delegates show the drag by using shiftOf(index) as their vertical translation and
// `z: index === dragRow ? 10 : 0`.
ListView {
    id: list

    property int reorderStart: 0
    property int reorderCount: count
    // The view that scrolls while a drag nears its edges (this one when it scrolls by itself).
    property Flickable scrollTarget: interactive ? list : null

    // The dragged row (-1 when none), where it would land (within the reorderable list, counted
    // without it) and how far it is moved from its place.
    readonly property int dragRow: _row
    readonly property int dragTarget: _target
    readonly property bool dragging: _row >= 0 && !_dropping
    // 0 at rest, 1 while lifted; the raised surface's elevation is 6 times it.
    property real lift: 0
    readonly property real elevation: 6 * lift
    // True while rows animate into their new places.
    readonly property bool shifting: _row >= 0 && !_holding

    signal reordered(int oldIndex, int newIndex)

    property int _row: -1
    property int _target: -1
    property real _height: 0
    property real _dy: 0
    property real _grab: 0
    property real _pointer: 0 // in the scroll reference's coordinates
    property bool _dropping: false
    property bool _holding: false
    property bool _holdRequested: false

    function _ref() {
        return list.scrollTarget ? list.scrollTarget : list;
    }
    function _contentY() {
        return list.contentItem.mapFromItem(list._ref(), 0, list._pointer).y;
    }

    function startDrag(row, handle, x, y) {
        if (list._row >= 0 || row < list.reorderStart || row >= list.reorderStart + list.reorderCount)
            return false;
        const item = list.itemAtIndex(row);
        if (!item)
            return false;
        list._pointer = handle.mapToItem(list._ref(), x, y).y;
        list._row = row;
        list._target = row - list.reorderStart;
        list._height = item.height;
        list._grab = list._contentY() - item.y;
        list._dy = 0;
        list._dropping = false;
        list._holding = false;
        // The current item is never given back while the view scrolls.
        list.currentIndex = row;
        liftAnimation.to = 1;
        liftAnimation.restart();
        return true;
    }

    function moveDrag(handle, x, y) {
        if (!list.dragging)
            return;
        list._pointer = handle.mapToItem(list._ref(), x, y).y;
        list._update();
        const ref = list._ref();
        const edge = 48;
        autoScroll.speed = list._pointer < edge ? -(edge - list._pointer) / 3
                         : list._pointer > ref.height - edge ? (list._pointer - (ref.height - edge)) / 3 : 0;
    }

    function _update() {
        const item = list.itemAtIndex(list._row);
        if (!item)
            return;
        const top = list._contentY() - list._grab;
        list._dy = top - item.y;
        const centre = top + list._height / 2;
        const old = list._row - list.reorderStart;
        let k = old;
        for (let r = list._row + 1; r < list.reorderStart + list.reorderCount; ++r) {
            const it = list.itemAtIndex(r);
            if (!it || it.y - list._height + it.height / 2 >= centre)
                break;
            k = r - list.reorderStart;
        }
        if (k === old) {
            for (let r = list._row - 1; r >= list.reorderStart; --r) {
                const it = list.itemAtIndex(r);
                if (!it || it.y + it.height / 2 <= centre)
                    break;
                k = r - list.reorderStart;
            }
        }
        list._target = k;
    }

    // The vertical translation of the delegate at `row`.
    function shiftOf(row) {
        if (list._row < 0)
            return 0;
        if (row === list._row)
            return list._dy;
        const r = row - list.reorderStart;
        if (r < 0 || r >= list.reorderCount)
            return 0;
        const old = list._row - list.reorderStart;
        if (r > old && r <= list._target)
            return -list._height;
        if (r < old && r >= list._target)
            return list._height;
        return 0;
    }

    function endDrag() {
        if (!list.dragging)
            return;
        autoScroll.speed = 0;
        const old = list._row - list.reorderStart;
        const k = list._target;
        const item = list.itemAtIndex(list._row);
        let slot = list._dy;
        if (item && k > old) {
            const last = list.itemAtIndex(list.reorderStart + k);
            if (last)
                slot = last.y + last.height - list._height - item.y;
        } else if (item && k < old) {
            const first = list.itemAtIndex(list.reorderStart + k);
            if (first)
                slot = first.y - item.y;
        } else {
            slot = 0;
        }
        list._dropping = true;
        dropAnimation.to = slot;
        dropAnimation.restart();
        liftAnimation.to = 0;
        liftAnimation.restart();
    }

    function cancelDrag() {
        if (list._row < 0)
            return;
        autoScroll.speed = 0;
        list._target = list._row - list.reorderStart;
        list._dropping = true;
        dropAnimation.to = 0;
        dropAnimation.restart();
        liftAnimation.to = 0;
        liftAnimation.restart();
    }

    // Called by a reordered() handler that stores the new order.
    function holdDrop() {
        list._holdRequested = true;
    }

    function _landed() {
        const old = list._row - list.reorderStart;
        const k = list._target;
        if (k !== old) {
            list._holdRequested = false;
            list.reordered(old, k);
            if (list._holdRequested) {
                list._holding = true;
                holdTimer.restart();
                return;
            }
        }
        list._release();
    }

    function _release() {
        holdTimer.stop();
        list._holding = false;
        list._dropping = false;
        list._row = -1;
        list._target = -1;
        list._dy = 0;
    }

    NumberAnimation {
        id: dropAnimation
        target: list
        property: "_dy"
        duration: 150
        easing.type: Easing.OutCubic
        onFinished: list._landed()
    }
    NumberAnimation {
        id: liftAnimation
        target: list
        property: "lift"
        duration: 150
        easing.type: Easing.InOutQuad
    }
    Timer {
        id: holdTimer
        interval: 1000
        onTriggered: list._release()
    }
    Timer {
        id: autoScroll
        property real speed: 0
        interval: 16
        repeat: true
        running: speed !== 0 && list.dragging
        onTriggered: {
            const f = list._ref();
            const top = f.originY;
            const bottom = f.originY + Math.max(0, f.contentHeight - f.height);
            const next = Math.max(top, Math.min(bottom, f.contentY + speed));
            if (next !== f.contentY) {
                f.contentY = next;
                list._update();
            }
        }
    }
    // Once the model has the new order, the rows stand in their places by themselves.
    Connections {
        target: list._holding ? list.model : null
        ignoreUnknownSignals: true
        function onRowsMoved() { list._release(); }
        function onRowsInserted() { list._release(); }
        function onRowsRemoved() { list._release(); }
        function onDataChanged() { list._release(); }
        function onModelReset() { list._release(); }
    }
}
