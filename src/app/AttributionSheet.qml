import QtQuick
import QtQuick.Templates as T
import Quillmere

// The sheet on which a finished tomato is given to the tasks it served, to none, or discarded.
// Everything it decides lives in its controller; this file only lays out. Titles, tags and
// remarks are shown as plain text.
AppBottomSheet {
    id: sheet
    objectName: "attributionSheet"

    property AttributionSheetController controller: null
    readonly property bool zh: Strings.zh

    // Only Harvest, the discard dialog and the row menu close it; Escape asks about discarding.
    closePolicy: T.Popup.NoAutoClose
    radius: 16
    // It cannot be dragged, so it shows no handle.
    showHandle: false
    focus: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 20
    bottomPadding: 24
    height: Math.min(implicitHeight, maxHeight)

    onControllerChanged: controller ? open() : close()

    // Keeps the row `key` and what it opens (a group, a parent's subtasks) in view once the list
    // has taken the change: the rows are updated in place, so the list stays where it was and
    // only scrolls as far as that needs.
    function reveal(key) {
        Qt.callLater(() => {
            const rows = sheet.controller ? sheet.controller.rows : null;
            const i = rows ? rows.rowOf(key) : -1;
            if (i < 0)
                return;
            list.forceLayout();
            list.positionViewAtIndex(rows.groupEnd(i), ListView.Contain);
            list.positionViewAtIndex(i, ListView.Contain);
        });
    }

    // What a tap (or Space) on a list item does; `mark` is the circle of a task row (or Enter).
    function activate(loader, mark) {
        if (!loader || !sheet.controller)
            return;
        const r = loader.row;
        if (loader.kind === "unlinked") {
            sheet.controller.chooseUnlinked();
        } else if (loader.kind === "header") {
            if (r.group === "completed")
                sheet.controller.toggleCompletedExpanded();
            else
                sheet.controller.toggleFutureExpanded();
        } else if (mark) {
            // The circle of a task completed in the store does nothing.
            if (r.storedCompleted)
                return;
            sheet.controller.toggleMarkedComplete(r.id);
        } else {
            sheet.controller.toggleSelected(r.id);
        }
        sheet.reveal(loader.key);
    }

    function tapped(loader, mark) {
        list.currentIndex = loader.index;
        activate(loader, mark);
    }

    contentItem: FocusScope {
        id: content
        implicitHeight: upper.height + lower.height
        focus: true
        Keys.onEscapePressed: event => {
            event.accepted = true;
            discardDialog.open();
        }

        // The title, the question, the composer and the list.
        Column {
            id: upper
            width: parent.width
            spacing: 0

            Text {
                id: titleText
                objectName: "attributionTitle"
                width: parent.width
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.text.titleMedium.font.family
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                text: sheet.zh ? "恭喜收获一个番茄！🍅" : "You harvested a tomato! 🍅"
            }
            Item { width: 1; height: 4 }
            Text {
                id: questionText
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.text.bodyMedium.font
                color: Theme.hint
                text: sheet.zh ? "这个番茄属于哪个土豆？" : "Which todo does this tomato belong to?"
            }
            Item { width: 1; height: 12 }
            // The remarks and their remove buttons, drawn above the list and walked by Tab
            // before it.
            Item {
                id: composer
                objectName: "attributionComposer"
                width: parent.width
                readonly property int chipCount: sheet.controller ? sheet.controller.chips.count : 0
                implicitHeight: chipCount === 0 ? emptyHint.implicitHeight + 8 : chipBox.implicitHeight
                height: implicitHeight

                Text {
                    id: emptyHint
                    objectName: "attributionComposerHint"
                    visible: composer.chipCount === 0
                    y: 4
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font: Theme.text.bodyMedium.font
                    color: Theme.hint
                    text: sheet.zh ? "点击下方土豆，可在名称后加备注" : "Tap a todo below; you can add a note after its name."
                }
                Rectangle {
                    id: chipBox
                    visible: composer.chipCount > 0
                    width: parent.width
                    implicitHeight: chipFlow.implicitHeight + 20
                    height: implicitHeight
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.palette.outline
                    Flow {
                        id: chipFlow
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8
                        Repeater {
                            model: sheet.controller ? sheet.controller.chips : null
                            delegate: AttributionChip {
                                required property var row
                                task: row
                                controller: sheet.controller
                                maxWidth: chipFlow.width
                                // A chip removed from the keyboard leaves the focus with the list.
                                onRemovedByKey: (list.currentItem || list).forceActiveFocus(Qt.TabFocusReason)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 12 }

            ListView {
                id: list
                objectName: "attributionList"
                // The room the sheet leaves it under its greatest height, at most 240.
                readonly property real room: sheet.maxHeight - sheet.topPadding
                                             - sheet.bottomPadding - titleText.height - questionText.height
                                             - composer.height - 28 - lower.height
                width: parent.width
                height: Math.max(Math.min(contentHeight, 240, room), Math.min(contentHeight, 88))
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.controller ? sheet.controller.rows : null
                // One tab stop, its current row: Up and Down walk the rows and the group headers,
                // Space selects (or opens a group), Enter marks a task done, Right and Left open
                // and close a parent's subtasks, the menu key or Shift+F10 opens the row menu.
                keyNavigationEnabled: false
                function inAddRow(item) {
                    for (let at = item; at; at = at.parent)
                        if (at === list.footerItem)
                            return true;
                    return false;
                }
                Keys.onPressed: event => {
                    const k = event.key;
                    // Not for keys that come up from the add row inside the list.
                    if (list.inAddRow(list.Window.activeFocusItem))
                        return;
                    const current = list.currentItem;
                    if (k === Qt.Key_Up || k === Qt.Key_Down) {
                        const next = Math.max(0, Math.min(list.count - 1, list.currentIndex + (k === Qt.Key_Up ? -1 : 1)));
                        list.currentIndex = next;
                        list.positionViewAtIndex(next, ListView.Contain);
                    } else if (k === Qt.Key_Space) {
                        sheet.activate(current, false);
                    } else if (k === Qt.Key_Return || k === Qt.Key_Enter) {
                        sheet.activate(current, current && current.kind === "task");
                    } else if (k === Qt.Key_Menu || (k === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                        if (current && current.kind === "task" && current.item)
                            current.item.openMenu(true);
                    } else if ((k === Qt.Key_Right || k === Qt.Key_Left) && current && current.kind === "task") {
                        const r = current.row;
                        if (r.isSubtaskRow || r.childCount < 1 || r.expanded === (k === Qt.Key_Right))
                            return;
                        sheet.controller.toggleExpanded(r.id);
                        sheet.reveal(current.key);
                    } else {
                        return;
                    }
                    event.accepted = true;
                }

                delegate: Loader {
                    id: rowLoader
                    required property int index
                    required property string kind
                    required property string key
                    required property var row
                    // The current row is the list's tab stop; the list moves the focus with it.
                    activeFocusOnTab: ListView.isCurrentItem || activeFocus
                    readonly property bool keyFocus: ListView.isCurrentItem && activeFocus
                    width: ListView.view.width
                    // The row that takes the focus (Tab into the list, say) comes into view.
                    onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
                    // Drawn below the rows, the add row follows them in the Tab order too.
                    Component.onCompleted: Qt.callLater(list.addRowLast)
                    sourceComponent: kind === "header" ? headerComponent
                                                       : kind === "unlinked" ? unlinkedComponent : taskComponent
                }
                footer: AttributionAddRow {
                    objectName: "attributionAddRow"
                    width: ListView.view.width
                    controller: sheet.controller
                    zh: sheet.zh
                    Component.onCompleted: Qt.callLater(list.addRowLast)
                }
                // The Tab order follows the order of the list's items, in which the list puts its
                // footer before the rows it makes later: the add row is put back behind them
                // (taken out and put in again, which adds it at the end), while it holds no focus.
                function addRowLast() {
                    const footer = list.footerItem;
                    const box = list.contentItem;
                    if (!footer || footer.parent !== box || list.inAddRow(list.Window.activeFocusItem))
                        return;
                    const items = box.children;
                    if (items[items.length - 1] === footer)
                        return;
                    footer.parent = null;
                    footer.parent = box;
                }
                Connections {
                    target: list.Window.window
                    function onActiveFocusItemChanged() {
                        // What takes the focus in the add row ("New todo", its field) comes into
                        // view; once the focus has left it, it goes behind the rows again.
                        if (list.inAddRow(list.Window.activeFocusItem))
                            list.positionViewAtEnd();
                        else
                            Qt.callLater(list.addRowLast);
                    }
                }
            }
        }

        Column {
            id: lower
            y: upper.height
            width: parent.width
            spacing: 0

            Item { width: 1; height: 14 }
            AppButton {
                objectName: "attributionAbandonButton"
                width: parent.width
                variant: "outlined"
                enabled: sheet.controller !== null && !sheet.controller.busy
                text: sheet.zh ? "放弃番茄" : "Abandon"
                contentItem: Item {
                    implicitWidth: abandonRow.implicitWidth
                    implicitHeight: abandonRow.implicitHeight
                    Row {
                        id: abandonRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            name: "cancel"
                            size: 18
                            color: Theme.colors.error
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            font: Theme.text.labelLarge.font
                            color: Theme.colors.error
                            textFormat: Text.PlainText
                            text: sheet.zh ? "放弃番茄" : "Abandon"
                        }
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: Theme.current.radiusMedium
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.colors.error
                }
                onClicked: discardDialog.open()
            }
            Item { width: 1; height: 12 }
            AppButton {
                objectName: "attributionHarvestButton"
                width: parent.width
                variant: "filled"
                enabled: sheet.controller !== null && !sheet.controller.busy
                contentItem: Item {
                    implicitWidth: harvestRow.implicitWidth
                    implicitHeight: harvestRow.implicitHeight
                    Row {
                        id: harvestRow
                        anchors.centerIn: parent
                        spacing: 8
                        TomatoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            size: 18
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            font: Theme.text.labelLarge.font
                            color: Theme.colors.onPrimary
                            textFormat: Text.PlainText
                            text: sheet.zh ? "收获番茄" : "Harvest"
                        }
                    }
                }
                onClicked: sheet.controller.harvest()
            }
        }
    }

    Component {
        id: unlinkedComponent
        AttributionTaskTile {
            readonly property Item at: parent
            objectName: "attributionUnlinkedTile"
            label: sheet.zh ? "不属于任何土豆" : "Not linked to any todo"
            labelGlyph: "block"
            selected: at ? at.row.selected : false
            keyFocus: at ? at.keyFocus : false
            onTapped: sheet.tapped(at, false)
        }
    }

    Component {
        id: taskComponent
        AttributionTaskTile {
            readonly property Item at: parent
            readonly property var row: at ? at.row : ({})
            objectName: "attributionRow_" + row.id
            taskId: row.id || ""
            title: row.title || ""
            tags: row.tags || []
            subtaskLook: !!row.subtaskLook
            selected: !!row.selected
            marked: !!row.marked
            storedCompleted: !!row.storedCompleted
            showLineThrough: row.showLineThrough !== false
            parentTitle: row.parentTitle || ""
            parentTags: row.parentTags || []
            childCount: row.isSubtaskRow ? 0 : (row.childCount || 0)
            expanded: !!row.expanded
            menuAddSub: !row.isSubtaskRow
            keyFocus: at ? at.keyFocus : false
            zh: sheet.zh
            onTapped: sheet.tapped(at, false)
            onCircleTapped: sheet.tapped(at, true)
            onExpandTapped: {
                list.currentIndex = at.index;
                sheet.controller.toggleExpanded(row.id);
                sheet.reveal(at.key);
            }
            onEditChosen: sheet.controller.popForEdit(row.id)
            onAddSubChosen: sheet.controller.popForAddSub(row.id)
        }
    }

    Component {
        id: headerComponent
        AttributionGroupHeader {
            readonly property Item at: parent
            readonly property var row: at ? at.row : ({})
            objectName: "attributionHeader_" + row.group
            open: !!row.open
            keyFocus: at ? at.keyFocus : false
            label: row.group === "completed"
                   ? (sheet.zh ? "番茄期间完成的土豆（" + row.count + "）" : "Completed during this pomodoro (" + row.count + ")")
                   : (sheet.zh ? "未来 · " + row.count + " 个" : "Future · " + row.count)
            onTapped: sheet.tapped(at, false)
        }
    }

    AppDialog {
        id: discardDialog
        objectName: "attributionDiscardDialog"
        parent: T.Overlay.overlay
        modal: true
        // Escape goes back to the sheet, as "Back to submit" does.
        closePolicy: T.Popup.CloseOnEscape
        // The text's width comes from the same source, not from the dialog: that would loop.
        readonly property real dialogWidth: Math.max(240, Math.min(340, (parent ? parent.width : 340) - 32))
        width: dialogWidth
        title: sheet.zh ? "这个番茄还未提交" : "Tomato not yet submitted"
        defaultButton: discardBack

        AppText {
            width: discardDialog.dialogWidth - discardDialog.leftPadding - discardDialog.rightPadding
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            text: sheet.zh ? "关闭后会作废,不进入仓库" : "Closing will discard it; it won't enter the warehouse."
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
                spacing: 10
                AppButton {
                    id: discardBack
                    objectName: "attributionDiscardBack"
                    variant: "filled"
                    text: sheet.zh ? "返回提交" : "Back to submit"
                    onClicked: discardDialog.close()
                }
                // As tall as the filled button beside it, so both texts stand on one line.
                AppButton {
                    objectName: "attributionDiscardConfirm"
                    variant: "text"
                    height: Math.max(implicitHeight, discardBack.height)
                    text: sheet.zh ? "确认作废" : "Discard tomato"
                    contentItem: Text {
                        font: Theme.text.labelLarge.font
                        color: Theme.colors.error
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: sheet.zh ? "确认作废" : "Discard tomato"
                    }
                    onClicked: {
                        discardDialog.close();
                        if (sheet.controller)
                            sheet.controller.discard();
                    }
                }
            }
        }
        onClosed: content.forceActiveFocus()
    }
}
