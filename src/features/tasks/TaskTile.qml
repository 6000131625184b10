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
    // The reminder's time without the words before it ("Same day"), for a line too narrow for them.
    property string reminderTime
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

    AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

    readonly property bool hasMeta: deadlineText !== "" || reminderText !== "" || hasChildren
    // The width of the repeat icon, chevron, pin and menu as their row places them.
    readonly property real trailingWidth: (repeatTooltip !== "" ? 24 : 0)
                                          + (hasChildren && canToggleExpand ? chevronButton.implicitWidth : 0)
                                          + pinButton.implicitWidth + menuButton.implicitWidth
    readonly property color deadlineColor: deadlineTone === "error" ? Theme.colors.error
                                         : deadlineTone === "warning" ? Theme.palette.warning : Theme.hint

    implicitHeight: Math.max(44, middle.implicitHeight + 16)
    implicitWidth: 300

    HoverHandler {
        id: hover
    }

    Row {
        id: rowLayout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: tile.isSubtask ? 44 : 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        // Drag handle.
        Item {
            id: handle
            objectName: "dragHandle"
            width: 16
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            opacity: tile.hovered ? 0.6 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
            AppGlyph {
                anchors.centerIn: parent
                // Not painted while fully transparent.
                visible: handle.opacity > 0
                name: "drag_indicator"
                size: 16
                width: 16
                height: 16
                color: Theme.hint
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

        Item { width: 2; height: 1 }

        // Check circle.
        Item {
            id: check
            objectName: "checkCircle"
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
                AppGlyph {
                    anchors.centerIn: parent
                    visible: tile.isCompleted
                    name: "check"
                    size: check.circle * 0.7
                    width: size
                    height: size
                    color: "white"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.checkTapped()
            }
        }

        Item { width: 10; height: 1 }

        // Title and meta line; a tap opens the editor.
        Item {
            id: middleBox
            // From the sizes the row gives its other parts, not from their positions: the title is
            // then laid out once, not again as the row places each part.
            width: rowLayout.width - (16 + 2 + check.box + 10) - tile.trailingWidth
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

                    Rectangle {
                        id: overdueBadge
                        objectName: "overdueBadge"
                        visible: tile.isOverdue
                        anchors.verticalCenter: parent.verticalCenter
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
                    Item { visible: tile.isOverdue; width: 6; height: 1 }

                    TaggedTitleText {
                        id: titleText
                        objectName: "taskTitle"
                        maxWidth: titleLine.width - (tile.isOverdue ? overdueText.implicitWidth + 8 + 6 : 0)
                                  - (tile.pomodoroText !== "" ? badgeText.implicitWidth + 2 + 11 + 6 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        tags: tile.isSubtask ? [] : tile.tags
                        title: tile.title
                        font.family: Theme.text.bodyMedium.font.family
                        font.pixelSize: tile.isSubtask ? 13 : Theme.text.bodyMedium.font.pixelSize
                        font.weight: Theme.text.bodyMedium.font.weight
                        color: Theme.colors.onSurface
                    }

                    Item { visible: badge.visible; width: 6; height: 1 }

                    Row {
                        id: badge
                        objectName: "pomodoroBadge"
                        visible: tile.pomodoroText !== ""
                        anchors.verticalCenter: parent.verticalCenter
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

                Row {
                    id: metaLine
                    objectName: "metaLine"
                    visible: tile.hasMeta
                    width: parent.width
                    clip: true
                    spacing: 0

                    // The line keeps to the middle part's width. Where the whole labels do not
                    // fit, the reminder drops the words before its time, then the subtask count its
                    // words; only then is the reminder cut, and the deadline when nothing else is
                    // left.
                    readonly property real gaps: (deadlineLabel.visible && reminderLabel.visible ? 10 : 0)
                                                 + (subtaskCount.visible && (deadlineLabel.visible || reminderLabel.visible) ? 10 : 0)
                    readonly property real icons: (deadlineLabel.visible ? 13 : 0) + (reminderLabel.visible ? 13 : 0)
                                                  + (subtaskCount.visible ? 13 : 0)
                    readonly property real textRoom: width - gaps - icons
                    readonly property string reminderShort: tile.reminderTime !== "" ? tile.reminderTime : tile.reminderText
                    readonly property string subtaskShort: tile.subtaskShortText !== "" ? tile.subtaskShortText : tile.subtaskText
                    readonly property real deadlineFull: deadlineLabel.visible ? Math.ceil(deadlineMetrics.advanceWidth) : 0
                    readonly property real reminderFull: reminderLabel.visible ? Math.ceil(reminderMetrics.advanceWidth) : 0
                    readonly property real reminderShortWidth: reminderLabel.visible ? Math.ceil(reminderShortMetrics.advanceWidth) : 0
                    readonly property real subtaskFull: subtaskCount.visible ? Math.ceil(subtaskMetrics.advanceWidth) : 0
                    readonly property bool shortReminder: deadlineFull + reminderFull + subtaskFull > textRoom
                    readonly property bool shortCount: deadlineFull + (shortReminder ? reminderShortWidth : reminderFull)
                                                       + subtaskFull > textRoom
                    readonly property real subtaskWidth: subtaskCount.visible ? subtaskCount.implicitWidth : 0
                    readonly property real deadlineRoom: Math.max(0, width - gaps - subtaskWidth - 13
                                                                  - (reminderLabel.visible ? 13 : 0))
                    readonly property real deadlineShown: Math.min(deadlineLabel.implicitWidth, deadlineRoom)
                    readonly property real reminderRoom: Math.max(0, width - gaps - subtaskWidth - 13
                                                                  - (deadlineLabel.visible ? 13 + deadlineShown : 0))

                    TextMetrics {
                        id: deadlineMetrics
                        font: deadlineLabel.font
                        text: tile.deadlineText
                    }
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
                    TextMetrics {
                        id: subtaskMetrics
                        font: subtaskCountText.font
                        text: tile.subtaskText
                    }

                    Row {
                        visible: tile.deadlineText !== ""
                        spacing: 2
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
                            visible: tile.deadlineText !== ""
                            width: metaLine.deadlineShown
                            elide: Text.ElideRight
                            text: tile.deadlineText
                            font.family: Theme.text.bodySmall.font.family
                            font.pixelSize: 11
                            color: tile.deadlineColor
                        }
                    }
                    Item { visible: tile.deadlineText !== "" && tile.reminderText !== ""; width: 10; height: 1 }
                    Row {
                        visible: tile.reminderText !== ""
                        spacing: 2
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
                            visible: tile.reminderText !== ""
                            width: Math.min(implicitWidth, metaLine.reminderRoom)
                            elide: Text.ElideRight
                            text: metaLine.shortReminder ? metaLine.reminderShort : tile.reminderText
                            font.family: Theme.text.bodySmall.font.family
                            font.pixelSize: 11
                            color: Theme.hint
                        }
                    }
                    Item {
                        visible: (tile.deadlineText !== "" || tile.reminderText !== "") && tile.hasChildren
                        width: 10
                        height: 1
                    }
                    Row {
                        id: subtaskCount
                        objectName: "subtaskCount"
                        visible: tile.hasChildren
                        spacing: 0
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
                            text: metaLine.shortCount ? metaLine.subtaskShort : tile.subtaskText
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

        // Repeat icon, chevron, pin and menu.
        Row {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Item {
                objectName: "repeatIcon"
                visible: tile.repeatTooltip !== ""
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
                HoverHandler { id: repeatHover }
                Loader {
                    active: tile.repeatTooltip !== ""
                    sourceComponent: AppToolTip {
                        text: tile.repeatTooltip
                        shown: repeatHover.hovered
                    }
                }
            }
            TaskTileButton {
                id: chevronButton
                objectName: "chevronButton"
                visible: tile.hasChildren && tile.canToggleExpand
                glyph: tile.expanded ? "expand_less" : "expand_more"
                onClicked: tile.toggleExpand()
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
