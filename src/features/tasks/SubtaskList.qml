import QtQuick
import Quillmere

// A parent's subtasks beneath its row: a reorderable list that takes its full height inside the
// tab's list (the tab scrolls, this does not).
ReorderableListView {
    id: list
    objectName: "subtaskList_" + parentId

    property string parentId

    signal editRequested(string taskId)
    signal completionRequested(string taskId, bool isCompleted)
    signal reorderRequested(int from, int to)
    signal deleteRequested(string taskId)
    signal pinRequested(string taskId, bool pinned)
    // The keyboard: a subtask row took the focus, or Up (-1) or Down (1) was pressed on one.
    signal tileFocused(int index)
    signal moveFocusRequested(int index, int step)

    function tileAt(index) {
        const row = itemAtIndex(index);
        return row ? row.rowTile : null;
    }

    height: contentHeight
    interactive: false
    onReordered: (from, to) => list.reorderRequested(from, to)

    delegate: Item {
        id: row
        required property int index
        required property string taskId
        required property string title
        required property bool isPinned
        required property bool isCompleted
        required property string pomodoroText
        required property string deadlineText
        required property string deadlineTone
        required property string reminderText
        required property string reminderShortText
        required property bool draggable

        objectName: "subtaskRow_" + taskId
        readonly property Item rowTile: tile
        width: ListView.view ? ListView.view.width : 0
        height: tile.height
        z: index === list.dragRow ? 10 : 0
        transform: Translate {
            y: list.shiftOf(row.index)
            Behavior on y {
                enabled: list.dragging && row.index !== list.dragRow
                NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
            }
        }

        ReorderProxySurface {
            anchors.fill: parent
            elevation: row.index === list.dragRow ? list.elevation : 0
        }

        TaskTile {
            id: tile
            objectName: "taskTile"
            width: parent.width
            taskId: row.taskId
            title: row.title
            isPinned: row.isPinned
            isCompleted: row.isCompleted
            isSubtask: true
            pomodoroText: row.pomodoroText
            deadlineText: row.deadlineText
            deadlineTone: row.deadlineTone
            reminderText: row.reminderText
            reminderShortText: row.reminderShortText
            draggable: row.draggable

            onCheckTapped: list.completionRequested(row.taskId, row.isCompleted)
            onBodyTapped: list.editRequested(row.taskId)
            onEditChosen: list.editRequested(row.taskId)
            onDeleteChosen: list.deleteRequested(row.taskId)
            onPinTapped: list.pinRequested(row.taskId, !row.isPinned)
            onDragPressed: (handle, x, y) => list.startDrag(row.index, handle, x, y)
            onDragMoved: (handle, x, y) => list.moveDrag(handle, x, y)
            onDragReleased: list.endDrag()
            onDragCanceled: list.cancelDrag()
            onMoveFocus: step => list.moveFocusRequested(row.index, step)
            onActiveFocusChanged: if (activeFocus) list.tileFocused(row.index)
        }
    }
}
