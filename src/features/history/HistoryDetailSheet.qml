import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Quillmere

// The detail sheet: the tomatoes and todos behind a figure of the history tab, with selection,
// bulk delete and "mark not done", a tomato's detail dialog and its note editor. The records and
// the selection live in `sheet`; every edit goes through the history tab, which reloads.
AppDraggableSheet {
    id: popup
    objectName: "historyDetailSheet"

    required property HistoryDetailModel sheet

    scrollTarget: records

    // A record row's action, by tap or by Space or Enter while it has the focus: in selection
    // mode it toggles the row; otherwise a tomato opens its dialog and a todo is reopened.
    function activate(kind, id) {
        if (sheet.selecting)
            sheet.toggle(id);
        else if (kind === "session")
            sessionDialog.show(id);
        else
            sheet.uncompleteOne(id);
    }
    function activateByKey(event, kind, id) {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return;
        event.accepted = true;
        activate(kind, id);
    }

    Binding { target: popup.sheet; property: "tagColor"; value: String(Theme.colors.primary) }

    Connections {
        target: popup.sheet
        function onCloseRequested() { popup.close(); }
    }

    Item {
        anchors.fill: parent

        Column {
            id: top
            width: parent.width
            spacing: 0

            // Title and the selection button.
            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, selectButton.implicitHeight) + 8
                AppText {
                    id: titleText
                    objectName: "sheetTitle"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32 - selectButton.width
                    textStyle: Theme.text.titleMedium
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: popup.sheet.title
                }
                AppButton {
                    id: selectButton
                    objectName: "selectButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    variant: "text"
                    text: popup.sheet.selecting ? (Strings.zh ? "取消" : "Done") : (Strings.zh ? "选择" : "Select")
                    onClicked: popup.sheet.selecting ? popup.sheet.exitSelection() : popup.sheet.enterSelection()
                }
            }

            // The two segments with their counts.
            Row {
                id: segments
                objectName: "segments"
                anchors.horizontalCenter: parent.horizontalCenter
                Repeater {
                    model: 2
                    delegate: T.AbstractButton {
                        id: seg
                        required property int index
                        readonly property bool chosen: (index === 0) === popup.sheet.showSessions
                        readonly property color fill: chosen ? Theme.colors.primaryContainer : Theme.background
                        objectName: "segment" + index
                        width: Math.max(140, segRow.implicitWidth + 24)
                        height: 36
                        onClicked: popup.sheet.showSessions = index === 0
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        AppFocusRing { radius: 20 }
                        background: Rectangle {
                            radius: 18
                            color: seg.fill
                            border.width: 1
                            border.color: Theme.colors.outline
                        }
                        contentItem: Item {
                            Row {
                                id: segRow
                                anchors.centerIn: parent
                                spacing: 6
                                Loader {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14
                                    height: 14
                                    sourceComponent: seg.index === 0 ? tomato14 : potato14
                                }
                                AppText {
                                    objectName: "segmentLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    textStyle: Theme.text.labelLarge
                                    color: seg.chosen ? Theme.colors.primary : Theme.hint
                                    text: seg.index === 0
                                          ? (Strings.zh ? "番茄" : "Tomatoes") + " (" + popup.sheet.sessionCount + ")"
                                          : (Strings.zh ? "土豆" : "Todos") + " (" + popup.sheet.taskCount + ")"
                                }
                            }
                        }
                    }
                }
            }

            // Select all, with the counter.
            Item {
                objectName: "selectAllRow"
                visible: popup.sheet.selecting
                width: parent.width
                height: visible ? 40 : 0
                AppButton {
                    objectName: "selectAllButton"
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    variant: "text"
                    enabled: popup.sheet.visibleCount > 0
                    text: (popup.sheet.allSelected ? "☑ " : "☐ ") + (Strings.zh ? "全选" : "Select all")
                    onClicked: popup.sheet.toggleSelectAll()
                }
                AppText {
                    objectName: "selectionCounter"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                    text: popup.sheet.selectedCount + " / " + popup.sheet.visibleCount
                }
            }
            Item { width: 1; height: 4 }
            AppDivider { width: parent.width }
        }

        AppText {
            objectName: "emptySegment"
            anchors.centerIn: records
            visible: popup.sheet.visibleCount === 0
            font.pixelSize: 13
            color: Theme.hint
            text: popup.sheet.showSessions ? (Strings.zh ? "暂无番茄记录" : "No pomodoro records yet")
                                           : (Strings.zh ? "暂无土豆记录" : "No todo records yet")
        }

        AppPinnedSectionList {
            id: records
            objectName: "recordList"
            anchors.top: top.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: actionRoom.visible ? actionRoom.top : parent.bottom
            visible: popup.sheet.visibleCount > 0
            rows: popup.sheet.rows
            rowDelegate: popup.sheet.showSessions ? sessionRow : taskRow
        }

        // Bulk actions on the shown selection. Their room is kept from the start of the selection
        // mode, so that the rows stay where they are when the first choice brings the buttons in
        // (a tap aimed at the bottom row then landed on a button).
        Item {
            id: actionRoom
            visible: popup.sheet.selecting
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            // From the buttons, which the hidden column does not lay out.
            height: (popup.sheet.showSessions ? 0 : uncompleteButton.implicitHeight + actions.spacing)
                    + deleteButton.implicitHeight
            Column {
                id: actions
                objectName: "bulkActions"
                visible: popup.sheet.selectedCount > 0
                width: parent.width
                spacing: 8
                AppButton {
                    id: uncompleteButton
                    objectName: "uncompleteSelectedButton"
                    visible: !popup.sheet.showSessions
                    width: parent.width
                    variant: "outlined"
                    text: "↺  " + (Strings.zh ? "取消完成 " + popup.sheet.selectedCount + " 个"
                                              : "Mark " + popup.sheet.selectedCount + " as not done")
                    onClicked: confirm.ask(popup.sheet.uncompleteConfirmMessage(), Strings.confirm, () => popup.sheet.uncompleteSelected())
                }
                AppButton {
                    id: deleteButton
                    objectName: "deleteSelectedButton"
                    width: parent.width
                    variant: "filled"
                    fillColor: Theme.colors.error
                    text: "🗑  " + (Strings.zh ? "删除选中的 " + popup.sheet.selectedCount + " 个"
                                               : "Delete " + popup.sheet.selectedCount + " selected")
                    onClicked: confirm.ask(popup.sheet.deleteConfirmMessage(), Strings.delete, () => popup.sheet.deleteSelected())
                }
            }
        }
    }

    Component { id: tomato14; TomatoIcon { size: 14 } }
    Component { id: potato14; PotatoIcon { size: 14 } }

    Component {
        id: sessionRow
        Rectangle {
            id: srow
            readonly property var row: parent ? parent.row : ({})
            objectName: "sessionRow_" + (row.id || "")
            width: records.width
            height: Math.max(44, stexts.implicitHeight + 12)
            color: row.selected ? Theme.withAlpha(Theme.colors.primary, 20) : "transparent"
            activeFocusOnTab: true
            Keys.onPressed: event => popup.activateByKey(event, "session", srow.row.id)
            AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
            Item {
                id: slead
                x: 16
                width: 20
                height: parent.height
                TomatoIcon {
                    anchors.centerIn: parent
                    visible: !popup.sheet.selecting
                    size: 18
                    width: 18
                    height: 18
                }
                Text {
                    anchors.centerIn: parent
                    visible: popup.sheet.selecting
                    font.pixelSize: 20
                    color: srow.row.selected ? Theme.colors.primary : Theme.hint
                    text: srow.row.selected ? "☑" : "☐"
                }
            }
            Column {
                id: stexts
                x: slead.x + slead.width + 14
                width: parent.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                AppText {
                    objectName: "sessionTitle"
                    width: parent.width
                    textStyle: Theme.text.bodyMedium
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: srow.row.title || ""
                }
                AppText {
                    objectName: "sessionSubtitle"
                    width: parent.width
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                    textFormat: Text.RichText
                    wrapMode: Text.NoWrap
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.0
                    clip: true
                    // One line, cut with an ellipsis (rich text cannot elide by itself).
                    text: TaggedTitle.elideRichText(srow.row.subtitle || "", font, width)
                }
            }
            TapHandler {
                onTapped: popup.activate("session", srow.row.id)
            }
        }
    }

    Component {
        id: taskRow
        Rectangle {
            id: trow
            readonly property var row: parent ? parent.row : ({})
            objectName: "taskRow_" + (row.id || "")
            width: records.width
            height: 48
            color: row.selected ? Theme.withAlpha(Theme.colors.primary, 20) : "transparent"
            activeFocusOnTab: true
            Keys.onPressed: event => popup.activateByKey(event, "task", trow.row.id)
            AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
            Item {
                id: tlead
                x: 14
                width: 24
                height: parent.height
                Text {
                    anchors.centerIn: parent
                    visible: popup.sheet.selecting
                    font.pixelSize: 20
                    color: trow.row.selected ? Theme.colors.primary : Theme.hint
                    text: trow.row.selected ? "☑" : "☐"
                }
                // Done: a filled circle with a white tick; tapping it reopens the todo.
                Rectangle {
                    objectName: "checkCircle"
                    anchors.centerIn: parent
                    visible: !popup.sheet.selecting
                    readonly property real d: trow.row.isSubtask ? 18 : 22
                    width: d
                    height: d
                    radius: d / 2
                    color: Theme.colors.primary
                    border.width: 1.5
                    border.color: Theme.colors.primary
                    Text {
                        anchors.centerIn: parent
                        color: "white"
                        font.pixelSize: trow.row.isSubtask ? 11 : 14
                        font.bold: true
                        text: "✓"
                    }
                    TapHandler {
                        onTapped: popup.sheet.uncompleteOne(trow.row.id)
                    }
                }
            }
            Column {
                x: tlead.x + tlead.width + 14
                width: parent.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                TaggedTitleText {
                    objectName: "taskTitle"
                    maxWidth: parent.width
                    font: Theme.text.bodyMedium.font
                    color: Theme.text.bodyMedium.color
                    tags: trow.row.tags || []
                    title: trow.row.plainTitle || ""
                }
                AppText {
                    objectName: "taskSubtitle"
                    width: parent.width
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                    textFormat: Text.RichText
                    wrapMode: Text.NoWrap
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.0
                    clip: true
                    // One line, cut with an ellipsis (rich text cannot elide by itself).
                    text: TaggedTitle.elideRichText(trow.row.subtitle || "", font, width)
                }
            }
            TapHandler {
                enabled: popup.sheet.selecting
                onTapped: popup.sheet.toggle(trow.row.id)
            }
        }
    }

    // The alert of the bulk actions: the message, "Cancel" first and the action second.
    AppDialog {
        id: confirm
        objectName: "confirmDialog"
        parent: T.Overlay.overlay
        width: Math.min(320, (parent ? parent.width : 320) - 32)
        defaultButton: confirmAction
        property string message
        property string actionLabel
        property var action: null
        function ask(message, label, action) {
            confirm.message = message;
            confirm.actionLabel = label;
            confirm.action = action;
            open();
        }
        AppText {
            objectName: "confirmMessage"
            width: confirm.availableWidth
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: confirm.message
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 16
            bottomPadding: 12
            AppButton {
                id: confirmAction
                objectName: "confirmAction"
                variant: "text"
                text: confirm.actionLabel
                onClicked: {
                    const act = confirm.action;
                    confirm.action = null;
                    confirm.close();
                    if (act)
                        act();
                }
            }
            AppButton {
                objectName: "confirmCancel"
                variant: "text"
                text: Strings.cancel
                onClicked: { confirm.action = null; confirm.close(); }
            }
        }
    }

    SessionDetailDialog {
        id: sessionDialog
        sheet: popup.sheet
    }
}
