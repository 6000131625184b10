import QtQuick
import QtQuick.Templates as T
import Quillmere

// The task tab: the add bar above one scrolling list of the open top-level tasks in two groups,
// current (overdue, due today, no deadline; reorderable by dragging) and future (due later; its
// header folds it). A parent row opens its subtasks beneath it; they reorder within the parent.
//
// The task editor and the settings screen are opened by whoever hosts the tab, through the
// signals below; the tab itself opens neither.
Item {
    id: screen
    objectName: "taskListScreen"

    // A row was tapped, or "Edit" chosen in its menu.
    signal editTaskRequested(string taskId)
    // "Add sub-todo" was chosen in a parent row's menu.
    signal newSubtaskRequested(string parentId)
    // The add bar's settings button.
    signal settingsRequested()

    readonly property alias viewModel: vm

    // The rows below and above the view are made ahead of scrolling. Off while the window has
    // not yet shown its first frame (the host sets it when it has): that frame then pays only for
    // the rows in view, and the rest come after it a few at a time.
    property bool buildAhead: true
    readonly property int aheadLimit: 600
    readonly property int aheadStep: 100
    property int ahead: 0
    Component.onCompleted: if (buildAhead) ahead = aheadLimit
    onBuildAheadChanged: if (buildAhead && ahead < aheadLimit) aheadGrowth.start()
    Timer {
        id: aheadGrowth
        interval: 16
        repeat: true
        onTriggered: {
            screen.ahead = Math.min(screen.aheadLimit, screen.ahead + screen.aheadStep);
            if (screen.ahead >= screen.aheadLimit)
                stop();
        }
    }

    TaskListViewModel {
        id: vm
        zh: Strings.zh
        // A title the store refused comes back to the field, unless something new was typed
        // meanwhile, so that Enter can try again.
        onAddFailed: title => {
            if (field.text !== "")
                return;
            field.setText(title);
        }
    }

    // The add bar: the title field and the settings button.
    Item {
        id: addBar
        objectName: "addBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: field.height + 16

        TagAutocompleteField {
            id: field
            objectName: "addTaskField"
            anchors.left: parent.left
            anchors.right: settingsButton.left
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            hintText: Strings.addTaskHint
            autofocus: false
            cursorAtStart: false
            onSubmitted: screen.addTask()
        }

        AppGlyphButton {
            id: settingsButton
            objectName: "settingsButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: "settings_outlined"
            glyphSize: 20
            padding: 8
            toolTip: Strings.settingsTooltip
            onClicked: screen.settingsRequested()
        }
    }

    // The field is cleared before the task is stored, so a quick second Enter finds it empty; a
    // failed add puts the title back (see the view model's addFailed).
    function addTask() {
        const title = field.text.trim();
        if (title === "")
            return;
        field.clear();
        vm.addTask(title);
    }

    // Completion from a row's check circle.
    function toggleCompletion(taskId, isCompleted, isSubtask) {
        if (isCompleted) {
            vm.uncomplete(taskId);
            return;
        }
        const open = isSubtask ? 0 : vm.openSubtaskCount(taskId);
        if (open === 0) {
            vm.complete(taskId);
            return;
        }
        completeDialog.ask(taskId, open);
    }

    // The keyboard in the list: the list is one tab stop, which gives the focus to the row that
    // had it last (or the nearest one still there); Up and Down move between the rows, subtasks
    // and the future header included.
    property int focusRow: 0
    property int focusSub: -1
    property string focusKey: ""
    function rowFocused(index, sub, key) {
        focusRow = index;
        focusSub = sub;
        focusKey = key;
    }
    // Focuses list row i: the future header, or a task row (sub -1), one of its subtasks (sub >= 0)
    // or its last subtask when they are open (sub -2). False when row i takes no focus.
    function focusAt(i, sub) {
        if (i < 0 || i >= list.count)
            return false;
        list.positionViewAtIndex(i, ListView.Contain);
        const d = list.itemAtIndex(i);
        if (!d || (d.kind !== "task" && d.kind !== "futureHeader"))
            return false;
        let target = d.kind === "task" ? d.tile : d.headerItem;
        const subs = d.subList;
        if (d.kind === "task" && subs && subs.count > 0 && sub !== -1)
            target = subs.tileAt(sub === -2 ? subs.count - 1 : Math.min(sub, subs.count - 1)) || target;
        target.forceActiveFocus(Qt.TabFocusReason);
        const y = target.mapToItem(list.contentItem, 0, 0).y;
        if (y < list.contentY)
            list.contentY = y;
        else if (y + target.height > list.contentY + list.height)
            list.contentY = y + target.height - list.height;
        return true;
    }
    function moveRowFocus(i, sub, step) {
        const d = list.itemAtIndex(i);
        const subCount = d && d.subList ? d.subList.count : 0;
        if (step > 0) {
            if (sub + 1 < subCount && focusAt(i, sub + 1))
                return;
            for (let k = i + 1; k < list.count; ++k)
                if (focusAt(k, -1))
                    return;
        } else {
            if (sub >= 0 && focusAt(i, sub - 1))
                return;
            for (let k = i - 1; k >= 0; --k)
                if (focusAt(k, -2))
                    return;
        }
    }
    function enterList() {
        const top = focusKey !== "" ? vm.rows.rowOf(focusKey) : -1;
        const from = Math.min(top >= 0 ? top : focusRow, list.count - 1);
        const sub = top >= 0 ? -1 : focusSub;
        if (focusAt(from, sub))
            return;
        for (let k = from + 1; k < list.count; ++k)
            if (focusAt(k, -1))
                return;
        for (let k = from - 1; k >= 0; --k)
            if (focusAt(k, -1))
                return;
        // No row is left (the last one was completed or deleted): the add field takes the focus,
        // ready for the next task.
        field.forceActiveFocus(Qt.OtherFocusReason);
    }
    // Whether the focus was last in the list: a focused row that goes (a save moved it to the
    // other group, say, which makes its row anew) leaves the focus with nothing.
    property bool focusWasInList: false
    function inList(item) {
        for (let it = item; it; it = it.parent)
            if (it === list)
                return true;
        return false;
    }
    // The focus fell to nothing from the list: the row that has the focused task now, or its
    // neighbour, takes it, unless something else has taken it meanwhile or the tab is away.
    function catchFallenFocus() {
        const now = screen.Window.activeFocusItem;
        if ((now && now !== screen.Window.contentItem) || !screen.visible || !screen.enabled)
            return;
        enterList();
    }
    Connections {
        target: screen.Window.window
        // Something in the list other than a row holds the focus (the list itself, a row's frame,
        // a subtask list): the focused row went (completed, deleted), or the tab has just come in.
        function onActiveFocusItemChanged() {
            const item = screen.Window.activeFocusItem;
            const wasInList = screen.focusWasInList;
            screen.focusWasInList = screen.inList(item);
            if (!item || item === screen.Window.contentItem) {
                if (wasInList)
                    Qt.callLater(screen.catchFallenFocus);
                return;
            }
            if (item.objectName === "taskTile" || item.keyRow === true)
                return;
            if (screen.focusWasInList)
                Qt.callLater(screen.enterList);
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: addBar.bottom
        anchors.bottom: parent.bottom

        AppCircularProgress {
            objectName: "taskListSpinner"
            anchors.centerIn: parent
            visible: vm.status === "loading"
            indeterminate: true
        }

        Text {
            objectName: "taskListError"
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: vm.status === "error"
            textFormat: Text.PlainText
            text: (Strings.zh ? "错误: " : "Error: ") + vm.errorText
            font: Theme.text.bodyMedium.font
            color: Theme.colors.onSurface
        }

        ReorderableListView {
            id: list
            objectName: "taskList"
            anchors.fill: parent
            visible: vm.status === "data"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: screen.ahead
            model: vm.rows
            reorderStart: Math.max(0, vm.currentFirstRow)
            // While many new rows are still coming in, only those shown.
            reorderCount: Math.max(0, Math.min(vm.currentCount, list.count - reorderStart))
            header: Item { width: 1; height: 4 }
            footer: Item { width: 1; height: 4 }
            activeFocusOnTab: vm.currentCount + vm.futureCount > 0
            keyNavigationEnabled: false
            // Shift+Tab leaves the list for the control before it (the tab would find the list
            // itself first, which gives the focus straight back to its row).
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))) {
                    event.accepted = true;
                    const before = list.nextItemInFocusChain(false);
                    if (before)
                        before.forceActiveFocus(Qt.BacktabFocusReason);
                }
            }

            onReordered: (from, to) => {
                if (vm.reorderCurrent(from, to))
                    list.holdDrop();
            }

            delegate: Item {
                id: row
                required property int index
                required property string kind
                required property string taskId
                required property string title
                required property var tags
                required property bool isPinned
                required property bool isCompleted
                required property bool isOverdue
                required property bool hasChildren
                required property bool expanded
                required property string subtaskText
                required property string subtaskShortText
                required property string pomodoroText
                required property string deadlineText
                required property string deadlineTone
                required property string reminderText
                required property string reminderShortText
                required property string repeatTooltip
                required property bool draggable
                required property bool dimmed
                required property int headerCount

                objectName: kind === "task" ? "taskRow_" + taskId : kind
                readonly property Item tile: parentTile
                readonly property Item headerItem: header.item
                readonly property var subList: subtasks.item
                width: ListView.view ? ListView.view.width : 0
                height: kind === "task" ? group.height : header.height
                z: index === list.dragRow ? 10 : 0
                transform: Translate {
                    y: list.shiftOf(row.index)
                    Behavior on y {
                        enabled: list.dragging && row.index !== list.dragRow
                        NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
                    }
                }

                // Group headers, made for the header rows only.
                Loader {
                    id: header
                    active: row.kind !== "task"
                    visible: active
                    width: parent.width
                    sourceComponent: Item {
                        readonly property bool keyRow: true
                        height: 32

                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppGlyph {
                                visible: row.kind === "futureHeader"
                                anchors.verticalCenter: parent.verticalCenter
                                name: vm.futureExpanded ? "expand_less" : "expand_more"
                                size: 16
                                width: 16
                                height: 16
                                color: Theme.hint
                            }
                            Text {
                                objectName: row.kind + "Label"
                                anchors.verticalCenter: parent.verticalCenter
                                text: (row.kind === "currentHeader" ? (Strings.zh ? "当下" : "Current")
                                                                    : (Strings.zh ? "未来" : "Future"))
                                      + " (" + row.headerCount + ")"
                                font.family: Theme.text.labelMedium.font.family
                                font.pixelSize: Theme.text.labelMedium.font.pixelSize
                                font.bold: true
                                color: Theme.hint
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: row.kind === "futureHeader"
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: vm.futureExpanded = !vm.futureExpanded
                        }
                        // The future header, reached with Up and Down: Space or Enter folds it.
                        onActiveFocusChanged: if (activeFocus) screen.rowFocused(row.index, -1, "")
                        Keys.onPressed: event => {
                            const k = event.key;
                            if (k === Qt.Key_Space || k === Qt.Key_Return || k === Qt.Key_Enter)
                                vm.futureExpanded = !vm.futureExpanded;
                            else if (k === Qt.Key_Up || k === Qt.Key_Down)
                                screen.moveRowFocus(row.index, -1, k === Qt.Key_Up ? -1 : 1);
                            else
                                return;
                            event.accepted = true;
                        }
                        AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
                    }
                }

                // One parent with its subtasks.
                Column {
                    id: group
                    visible: row.kind === "task"
                    width: parent.width
                    opacity: row.dimmed ? 0.6 : 1

                    Item {
                        width: parent.width
                        height: parentTile.height

                        // Made while the row is lifted.
                        Loader {
                            anchors.fill: parent
                            active: row.index === list.dragRow && list.elevation > 0.01
                            sourceComponent: ReorderProxySurface {
                                elevation: row.index === list.dragRow ? list.elevation : 0
                            }
                        }

                        TaskTile {
                            id: parentTile
                            objectName: "taskTile"
                            width: parent.width
                            taskId: row.taskId
                            title: row.title
                            tags: row.tags
                            isPinned: row.isPinned
                            isCompleted: row.isCompleted
                            isSubtask: false
                            isOverdue: row.isOverdue
                            hasChildren: row.hasChildren
                            expanded: row.expanded
                            canToggleExpand: row.hasChildren
                            subtaskText: row.subtaskText
                            subtaskShortText: row.subtaskShortText
                            pomodoroText: row.pomodoroText
                            deadlineText: row.deadlineText
                            deadlineTone: row.deadlineTone
                            reminderText: row.reminderText
                            reminderShortText: row.reminderShortText
                            repeatTooltip: row.repeatTooltip
                            draggable: row.draggable

                            onCheckTapped: screen.toggleCompletion(row.taskId, row.isCompleted, false)
                            onBodyTapped: screen.editTaskRequested(row.taskId)
                            onEditChosen: screen.editTaskRequested(row.taskId)
                            onAddSubtaskChosen: screen.newSubtaskRequested(row.taskId)
                            onDeleteChosen: vm.deleteTask(row.taskId)
                            onPinTapped: vm.setPinned(row.taskId, !row.isPinned)
                            onToggleExpand: vm.rows.toggleExpanded(row.taskId)
                            onDragPressed: (handle, x, y) => list.startDrag(row.index, handle, x, y)
                            onDragMoved: (handle, x, y) => list.moveDrag(handle, x, y)
                            onDragReleased: list.endDrag()
                            onDragCanceled: list.cancelDrag()
                            onMoveFocus: step => screen.moveRowFocus(row.index, -1, step)
                            onActiveFocusChanged: if (activeFocus) screen.rowFocused(row.index, -1, row.taskId)
                        }
                    }

                    Loader {
                        id: subtasks
                        width: parent.width
                        active: row.kind === "task" && row.expanded && row.hasChildren
                        visible: active
                        sourceComponent: SubtaskList {
                            id: sub
                            width: subtasks.width
                            parentId: row.taskId
                            model: vm.subtasksOf(row.taskId)
                            scrollTarget: list
                            onEditRequested: id => screen.editTaskRequested(id)
                            onCompletionRequested: (id, done) => screen.toggleCompletion(id, done, true)
                            onDeleteRequested: id => vm.deleteTask(id)
                            onPinRequested: (id, pinned) => vm.setPinned(id, pinned)
                            onMoveFocusRequested: (index, step) => screen.moveRowFocus(row.index, index, step)
                            onTileFocused: index => screen.rowFocused(row.index, index, "")
                            onReorderRequested: (from, to) => {
                                if (vm.reorderSubtasks(row.taskId, from, to))
                                    sub.holdDrop();
                            }
                        }
                    }

                    AppDivider {
                        // Between the rows of the current group; it moves with its row.
                        visible: row.draggable && row.index < list.reorderStart + vm.currentCount - 1
                        width: parent.width
                        indent: 44
                        endIndent: 12
                    }
                }
            }
        }
    }

    AppDialog {
        id: completeDialog
        objectName: "completeSubtasksDialog"
        property string taskId
        property int openCount: 0
        parent: T.Overlay.overlay
        modal: true
        width: Math.max(240, Math.min(340, screen.width - 32))
        title: Strings.zh ? "还有未完成的子土豆" : "Unfinished sub-todos"
        defaultButton: completeAll

        // Asked from a row with the keyboard focus: the list has it again once the dialog closes,
        // also when that row has gone meanwhile.
        property bool fromList: false
        onClosed: {
            const now = screen.Window.activeFocusItem;
            if (fromList && (!now || now === screen.Window.contentItem))
                Qt.callLater(screen.enterList);
        }

        function ask(id, k) {
            taskId = id;
            openCount = k;
            fromList = list.activeFocus;
            open();
        }

        AppText {
            objectName: "completeSubtasksText"
            // From the same source as the dialog's width, not from it: that would loop.
            width: Math.max(240, Math.min(340, screen.width - 32)) - completeDialog.leftPadding
                   - completeDialog.rightPadding
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            text: Strings.zh ? "这个土豆下还有 " + completeDialog.openCount + " 个子土豆未完成，是否一起标记完成？"
                 : completeDialog.openCount === 1 ? "This todo has 1 unfinished sub-todo. Mark it complete too?"
                 : "This todo has " + completeDialog.openCount + " unfinished sub-todos. Mark them complete too?"
        }

        footer: Item {
            implicitHeight: actions.implicitHeight + 16
            Flow {
                id: actions
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                layoutDirection: Qt.RightToLeft
                spacing: 8
                AppButton {
                    id: completeAll
                    objectName: "completeAllButton"
                    variant: "filled"
                    text: Strings.zh ? "一起完成" : "Complete all"
                    onClicked: {
                        const id = completeDialog.taskId;
                        completeDialog.close();
                        vm.completeWithChildren(id);
                    }
                }
                // As tall as the filled button beside it, so both texts stand on one line.
                AppButton {
                    objectName: "notYetButton"
                    variant: "text"
                    height: Math.max(implicitHeight, completeAll.height)
                    text: Strings.zh ? "先不完成" : "Not yet"
                    onClicked: completeDialog.close()
                }
            }
        }
    }
}
