import QtQuick
import Quillmere

// One row of the task tab, for a top-level task and for a subtask: drag handle, check circle,
// the title with its tags and badges, the meta line (deadline, reminder, subtask count), the
// repeat icon, the chevron, the pin and the row menu. The row only reports what the user did;
// the tab acts on it.
Item {
    id: tile

    property string taskId
    property string title
    property var tags: []
    property bool isPinned: false
    property bool isCompleted: false
    property bool isSubtask: false
    property bool isOverdue: false
    property bool hasChildren: false
    property bool expanded: false
    // A toggle of the subtask list exists (parent rows with subtasks).
    property bool canToggleExpand: false
    property string subtaskText
    // The count without its words, for a line too narrow for them.
    property string subtaskShortText
    property string pomodoroText
    property string deadlineText
    // "error", "warning" or "hint".
    property string deadlineTone: "hint"
    property string reminderText
    // The reminder without the words before its time, for a line too narrow for them: its date
    // stays unless it is today.
    property string reminderShortText
    property string repeatTooltip
    property bool draggable: false
    property bool zh: Strings.zh

    readonly property bool hovered: hover.hovered

    signal checkTapped()
    signal bodyTapped()
    signal toggleExpand()
    signal pinTapped()
    signal editChosen()
    signal addSubtaskChosen()
    signal deleteChosen()
    // The drag handle, with the pointer in the handle's coordinates.
    signal dragPressed(Item handle, real x, real y)
    signal dragMoved(Item handle, real x, real y)
    signal dragReleased()
    signal dragCanceled()
    // Up (-1) or Down (1) was pressed while the row had the focus.
    signal moveFocus(int step)

    function openMenu(byKey) {
        // Made on demand and dropped when closed: a menu per row is costly in long lists.
        const menu = menuComponent.createObject(tile, {byKey: byKey});
        if (!menu)
            return;
        menu.popup(menuButton, 0, menuButton.height);
        if (byKey)
            menu.currentIndex = 0;
    }

    // The tab reaches a row through its list. Space completes or reopens, Enter opens the editor,
    // the menu key or Shift+F10 opens the row menu, Right and Left open and close the subtasks.
    Keys.onPressed: event => {
        const k = event.key;
        if (k === Qt.Key_Space)
            tile.checkTapped();
        else if (k === Qt.Key_Return || k === Qt.Key_Enter)
            tile.bodyTapped();
        else if (k === Qt.Key_Menu || (k === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))
            tile.openMenu(true);
        else if (k === Qt.Key_Up || k === Qt.Key_Down)
            tile.moveFocus(k === Qt.Key_Up ? -1 : 1);
        else if (tile.canToggleExpand && ((k === Qt.Key_Right && !tile.expanded) || (k === Qt.Key_Left && tile.expanded)))
            tile.toggleExpand();
        else
            return;
        event.accepted = true;
    }

    // Made when the row first takes the focus: most rows never do. The parts below that most
    // rows do not show (badges, the meta line, icons) are likewise made only when shown.
    property Item focusRingItem: null
    readonly property bool focusSeen: activeFocus
    onFocusSeenChanged: if (focusSeen && !focusRingItem) focusRingItem = focusRingComponent.createObject(tile)
    Component {
        id: focusRingComponent
        AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
    }

    readonly property bool hasMeta: deadlineText !== "" || reminderText !== "" || hasChildren
    // The width of the repeat icon, chevron, pin and menu as their row places them.
    readonly property real trailingWidth: (repeatTooltip !== "" ? 24 : 0)
                                          + (hasChildren && canToggleExpand ? chevronSlot.width : 0)
                                          + pinButton.implicitWidth + menuButton.implicitWidth
    readonly property color deadlineColor: deadlineTone === "error" ? Theme.colors.error
                                         : deadlineTone === "warning" ? Theme.palette.warning : Theme.hint

    implicitHeight: Math.max(44, middle.implicitHeight + 16)
    implicitWidth: 300

    HoverHandler {
        id: hover
    }

    // Each part placed from the sizes of the parts before it: no layout pass, no items for gaps.
    Item {
        id: rowLayout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: tile.isSubtask ? 44 : 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(handle.height, check.height, middleBox.height, trailing.height)

        // Drag handle.
        Item {
            id: handle
            objectName: "dragHandle"
            width: 16
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            opacity: tile.hovered ? 0.6 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
            Loader {
                anchors.centerIn: parent
                // Not made while fully transparent.
                active: handle.opacity > 0
                sourceComponent: AppGlyph {
                    name: "drag_indicator"
                    size: 16
                    width: 16
                    height: 16
                    color: Theme.hint
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: tile.draggable ? Qt.OpenHandCursor : Qt.ArrowCursor
                preventStealing: true
                enabled: tile.draggable
                onPressed: mouse => tile.dragPressed(handle, mouse.x, mouse.y)
                onPositionChanged: mouse => tile.dragMoved(handle, mouse.x, mouse.y)
                onReleased: tile.dragReleased()
                onCanceled: tile.dragCanceled()
            }
        }

        // Check circle.
        Item {
            id: check
            objectName: "checkCircle"
            x: handle.width + 2
            readonly property real box: tile.isSubtask ? 20 : 24
            readonly property real circle: tile.isSubtask ? 18 : 22
            width: box
            height: box
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.centerIn: parent
                width: check.circle
                height: check.circle
                radius: check.circle / 2
                color: tile.isCompleted ? Theme.colors.primary : "transparent"
                border.width: 1.5
                border.color: tile.isCompleted ? Theme.colors.primary : Theme.hint
                Loader {
                    anchors.centerIn: parent
                    active: tile.isCompleted
                    sourceComponent: AppGlyph {
                        name: "check"
                        size: check.circle * 0.7
                        width: size
                        height: size
                        color: "white"
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.checkTapped()
            }
        }

        // Title and meta line; a tap opens the editor.
        Item {
            id: middleBox
            x: check.x + check.box + 10
            // From the sizes of the other parts, not from their positions: the title is then laid
            // out once, not again as each part is placed.
            width: rowLayout.width - x - tile.trailingWidth
            height: middle.implicitHeight
            anchors.verticalCenter: parent.verticalCenter

            MouseArea {
                objectName: "rowBody"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.bodyTapped()
            }

            Column {
                id: middle
                width: parent.width
                spacing: 2

                Row {
                    id: titleLine
                    width: parent.width
                    spacing: 0

                    // The overdue badge with the gap after it.
                    Loader {
                        id: overdueSlot
                        active: tile.isOverdue
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Item {
                            width: overdueBadge.width + 6
                            height: overdueBadge.height
                            Rectangle {
                                id: overdueBadge
                                objectName: "overdueBadge"
                                width: overdueText.implicitWidth + 8
                                height: overdueText.implicitHeight + 2
                                radius: 3
                                color: Theme.colors.error
                                Text {
                                    id: overdueText
                                    anchors.centerIn: parent
                                    text: "已过DDL"
                                    color: "white"
                                    font.family: Theme.text.bodySmall.font.family
                                    font.pixelSize: 10
                                    font.bold: true
                                }
                            }
                        }
                    }

                    TaggedTitleText {
                        id: titleText
                        objectName: "taskTitle"
                        maxWidth: titleLine.width - (overdueSlot.active ? overdueSlot.width : 0)
                                  - (pomodoroSlot.active ? pomodoroSlot.width : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        tags: tile.isSubtask ? [] : tile.tags
                        title: tile.title
                        font.family: Theme.text.bodyMedium.font.family
                        font.pixelSize: tile.isSubtask ? 13 : Theme.text.bodyMedium.font.pixelSize
                        font.weight: Theme.text.bodyMedium.font.weight
                        color: Theme.colors.onSurface
                    }

                    // The tomato badge with the gap before it.
                    Loader {
                        id: pomodoroSlot
                        active: tile.pomodoroText !== ""
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Item {
                            width: 6 + badgeText.implicitWidth + 2 + 11
                            height: badge.height
                            Row {
                                id: badge
                                objectName: "pomodoroBadge"
                                x: 6
                                spacing: 2
                                Text {
                                    id: badgeText
                                    objectName: "pomodoroBadgeText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tile.pomodoroText
                                    font.family: Theme.text.bodySmall.font.family
                                    font.pixelSize: 11
                                    color: Theme.hint
                                }
                                TomatoIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 11
                                }
                            }
                        }
                    }
                }

                Loader {
                    width: parent.width
                    active: tile.hasMeta
                    visible: active
                    sourceComponent: Item {
                        id: metaLine
                        objectName: "metaLine"
                        clip: true

                        readonly property bool hasDeadline: tile.deadlineText !== ""
                        readonly property bool hasReminder: tile.reminderText !== ""
                        readonly property bool hasCount: tile.hasChildren
                        readonly property Item deadlinePart: deadlineSlot.item
                        readonly property Item reminderPart: reminderSlot.item
                        readonly property Item countPart: countSlot.item

                        // Where the whole labels do not fit the middle part's width, the reminder
                        // drops the words before its time (keeping its date when it is not today),
                        // then the subtask count its words; where even those do not fit, the line
                        // breaks before the part that does not, so that every label stays whole.
                        // Only a part wider than the whole width is cut.
                        readonly property string reminderShort: tile.reminderShortText !== "" ? tile.reminderShortText : tile.reminderText
                        readonly property string subtaskShort: tile.subtaskShortText !== "" ? tile.subtaskShortText : tile.subtaskText
                        // Each part's width with its icon (13 pixels with the gap after it).
                        readonly property real deadlineWidth: deadlinePart ? 13 + deadlinePart.fullWidth : 0
                        readonly property real reminderFull: reminderPart ? 13 + reminderPart.fullWidth : 0
                        readonly property real reminderBrief: reminderPart ? 13 + Math.min(reminderPart.fullWidth, reminderPart.shortWidth) : 0
                        readonly property real countFull: countPart ? 13 + countPart.fullWidth : 0
                        readonly property real countBrief: countPart ? 13 + Math.min(countPart.fullWidth, countPart.shortWidth) : 0
                        readonly property real gaps: 10 * ((hasDeadline ? 1 : 0) + (hasReminder ? 1 : 0) + (hasCount ? 1 : 0) - 1)
                        readonly property bool shortReminder: deadlineWidth + reminderFull + countFull + gaps > width
                        readonly property bool shortCount: deadlineWidth + reminderBrief + countFull + gaps > width
                        readonly property real reminderShown: shortReminder ? reminderBrief : reminderFull
                        readonly property real countShown: shortCount ? countBrief : countFull
                        // The line each part stands on and where it starts.
                        readonly property int reminderLine: hasDeadline && deadlineWidth + 10 + reminderShown > width ? 1 : 0
                        readonly property real reminderX: hasDeadline && reminderLine === 0 ? deadlineWidth + 10 : 0
                        readonly property real beforeCountEnd: hasReminder ? reminderX + reminderShown : deadlineWidth
                        readonly property int beforeCountLine: hasReminder ? reminderLine : 0
                        readonly property int countLine: beforeCountEnd > 0 && beforeCountEnd + 10 + countShown > width
                                                         ? beforeCountLine + 1 : beforeCountLine
                        readonly property real countX: beforeCountEnd > 0 && countLine === beforeCountLine ? beforeCountEnd + 10 : 0
                        readonly property real lineHeight: Math.max(deadlinePart ? deadlinePart.implicitHeight : 0,
                                                                    reminderPart ? reminderPart.implicitHeight : 0,
                                                                    countPart ? countPart.implicitHeight : 0)
                        function lineY(line, part) {
                            return line * (lineHeight + 2) + Math.round((lineHeight - (part ? part.implicitHeight : 0)) / 2);
                        }
                        implicitHeight: (Math.max(hasReminder ? reminderLine : 0, hasCount ? countLine : 0) + 1) * (lineHeight + 2) - 2

                        Loader {
                            id: deadlineSlot
                            active: metaLine.hasDeadline
                            visible: active
                            y: metaLine.lineY(0, item)
                            sourceComponent: Row {
                                readonly property real fullWidth: Math.ceil(deadlineMetrics.advanceWidth)
                                spacing: 2
                                TextMetrics {
                                    id: deadlineMetrics
                                    font: deadlineLabel.font
                                    text: tile.deadlineText
                                }
                                AppGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "event"
                                    size: 11
                                    width: 11
                                    height: 11
                                    color: tile.deadlineColor
                                }
                                Text {
                                    id: deadlineLabel
                                    objectName: "deadlineLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, Math.max(0, metaLine.width - 13))
                                    elide: Text.ElideRight
                                    text: tile.deadlineText
                                    font.family: Theme.text.bodySmall.font.family
                                    font.pixelSize: 11
                                    color: tile.deadlineColor
                                }
                            }
                        }
                        Loader {
                            id: reminderSlot
                            active: metaLine.hasReminder
                            visible: active
                            x: metaLine.reminderX
                            y: metaLine.lineY(metaLine.reminderLine, item)
                            sourceComponent: Row {
                                readonly property real fullWidth: Math.ceil(reminderMetrics.advanceWidth)
                                readonly property real shortWidth: Math.ceil(reminderShortMetrics.advanceWidth)
                                spacing: 2
                                TextMetrics {
                                    id: reminderMetrics
                                    font: reminderLabel.font
                                    text: tile.reminderText
                                }
                                TextMetrics {
                                    id: reminderShortMetrics
                                    font: reminderLabel.font
                                    text: metaLine.reminderShort
                                }
                                AppGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "notifications"
                                    size: 11
                                    width: 11
                                    height: 11
                                    color: Theme.hint
                                }
                                Text {
                                    id: reminderLabel
                                    objectName: "reminderLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, Math.max(0, metaLine.width - 13))
                                    elide: Text.ElideRight
                                    text: metaLine.shortReminder && metaLine.reminderBrief < metaLine.reminderFull
                                          ? metaLine.reminderShort : tile.reminderText
                                    font.family: Theme.text.bodySmall.font.family
                                    font.pixelSize: 11
                                    color: Theme.hint
                                }
                            }
                        }
                        Loader {
                            id: countSlot
                            active: metaLine.hasCount
                            visible: active
                            x: metaLine.countX
                            y: metaLine.lineY(metaLine.countLine, item)
                            sourceComponent: Row {
                                id: subtaskCount
                                objectName: "subtaskCount"
                                readonly property real fullWidth: Math.ceil(subtaskMetrics.advanceWidth)
                                readonly property real shortWidth: Math.ceil(subtaskShortMetrics.advanceWidth)
                                spacing: 0
                                TextMetrics {
                                    id: subtaskMetrics
                                    font: subtaskCountText.font
                                    text: tile.subtaskText
                                }
                                TextMetrics {
                                    id: subtaskShortMetrics
                                    font: subtaskCountText.font
                                    text: metaLine.subtaskShort
                                }
                                AppGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: tile.expanded ? "expand_less" : "expand_more"
                                    size: 13
                                    width: 13
                                    height: 13
                                    color: Theme.hint
                                }
                                Text {
                                    id: subtaskCountText
                                    objectName: "subtaskCountText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, Math.max(0, metaLine.width - 13))
                                    elide: Text.ElideRight
                                    text: metaLine.shortCount && metaLine.countBrief < metaLine.countFull
                                          ? metaLine.subtaskShort : tile.subtaskText
                                    font.family: Theme.text.bodySmall.font.family
                                    font.pixelSize: 11
                                    color: Theme.hint
                                }
                                TapHandler {
                                    onTapped: if (tile.canToggleExpand) tile.toggleExpand()
                                }
                            }
                        }
                    }
                }
            }
        }

        // Repeat icon, chevron, pin and menu.
        Row {
            id: trailing
            x: middleBox.x + middleBox.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Loader {
                active: tile.repeatTooltip !== ""
                visible: active
                sourceComponent: Item {
                    objectName: "repeatIcon"
                    width: 24
                    height: 24
                    AppGlyph {
                        anchors.centerIn: parent
                        name: "repeat"
                        size: 16
                        width: 16
                        height: 16
                        color: Theme.hint
                    }
                    // The tooltip is made on the first hover and kept for the next.
                    HoverHandler {
                        id: repeatHover
                        onHoveredChanged: if (hovered) repeatTip.active = true
                    }
                    Loader {
                        id: repeatTip
                        active: false
                        sourceComponent: AppToolTip {
                            text: tile.repeatTooltip
                            shown: repeatHover.hovered
                        }
                    }
                }
            }
            Loader {
                id: chevronSlot
                active: tile.hasChildren && tile.canToggleExpand
                visible: active
                sourceComponent: TaskTileButton {
                    objectName: "chevronButton"
                    glyph: tile.expanded ? "expand_less" : "expand_more"
                    onClicked: tile.toggleExpand()
                }
            }
            TaskTileButton {
                id: pinButton
                objectName: "pinButton"
                glyph: tile.isPinned ? "push_pin" : "push_pin_outlined"
                glyphColor: tile.isPinned ? Theme.colors.primary : Theme.hint
                onClicked: tile.pinTapped()
            }
            TaskTileButton {
                id: menuButton
                objectName: "menuButton"
                glyph: "more_horiz"
                onClicked: tile.openMenu(false)
            }
        }
    }

    Component {
        id: menuComponent
        AppMenu {
            objectName: "taskMenu"
            // Opened from the keyboard: the first entry is highlighted.
            property bool byKey: false
            onClosed: destroy()
            AppMenuItem {
                objectName: "menuPin"
                glyph: tile.isPinned ? "push_pin_outlined" : "push_pin"
                text: tile.isPinned ? (tile.zh ? "取消置顶" : "Unpin") : (tile.zh ? "置顶" : "Pin")
                onTriggered: tile.pinTapped()
            }
            AppMenuItem {
                objectName: "menuEdit"
                glyph: "edit_outlined"
                text: tile.zh ? "编辑" : "Edit"
                // Once the menu has given the focus back to the row: the editor then returns it
                // there when it closes.
                onTriggered: Qt.callLater(tile.editChosen)
            }
            AppMenuItem {
                objectName: "menuAddSub"
                glyph: "add_task"
                text: tile.zh ? "添加小土豆" : "Add sub-todo"
                visible: !tile.isSubtask
                height: visible ? implicitHeight : 0
                onTriggered: Qt.callLater(tile.addSubtaskChosen)
            }
            AppMenuItem {
                objectName: "menuDelete"
                glyph: "delete_outlined"
                text: tile.zh ? "删除" : "Delete"
                onTriggered: tile.deleteChosen()
            }
        }
    }
}
