import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmere

// The task editor: a modal bottom sheet over the window with the title, notes, estimate, schedule
// and reminder of one new or existing task. Nothing is stored until Save; every other way of
// closing drops the edits. The working copy lives in `editor`.
AppBottomSheet {
    id: sheet
    objectName: "taskEditSheet"

    required property TaskEditSheetState editor
    property bool use12Hour: false
    readonly property bool zh: Strings.zh

    // The text item of the title, whichever form it takes.
    readonly property Item titleInput: titleLoader.item ? (titleLoader.item.editor ?? titleLoader.item) : null

    function save() {
        if (titleLoader.item)
            editor.save(titleLoader.item.text, notesField.wholeText);
    }
    function dropFocus() {
        surface.forceActiveFocus();
    }
    // A sheet kept for the next editor starts each one afresh: a new title field, the notes
    // filled anew (with nothing of the last task to undo back to), both views scrolled to the top.
    function begin(taskEditor, twelveHour) {
        use12Hour = twelveHour;
        editor = taskEditor;
        customDate.pickedDate = null;
        titleLoader.active = false;
        titleLoader.active = true;
        notesField.setWholeText(editor.initialNotes);
        editor.clearUndoHistory(notesField);
        notesFlick.contentY = 0;
        flick.contentY = 0;
    }

    radius: 16
    showHandle: false
    // The scrolling body clips; its content stands this far inside it, so that the focus rings of
    // the controls at its edges (Delete and Close at the top, Save at the foot) show whole.
    readonly property real ringRoom: 6
    padding: 16 - ringRoom
    topPadding: 20 - ringRoom
    bottomPadding: 24 - ringRoom + Qt.inputMethod.keyboardRectangle.height
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToHide: dropFocus()
    // Set by a host that makes one sheet per request.
    property bool destroyOnClose: false
    onClosed: {
        editor.close();
        if (destroyOnClose)
            destroy(400);
    }
    // The title field takes the focus, caret at the start, as it is made, so keys typed while the
    // sheet slides in land there in order; once in, the sheet only hands the focus to the title
    // when nothing in it holds it (the caret stays where the typing left it).
    onOpened: {
        if (titleInput && !sheet.activeFocus)
            titleInput.forceActiveFocus();
    }

    Connections {
        target: sheet.editor
        function onClosed() {
            sheet.close();
        }
        function onCustomPickRequested() {
            const at = sheet.editor.customPickStart();
            customDate.openAt(at.year, at.month, at.day);
        }
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: body.implicitHeight + 2 * sheet.ringRoom
        contentHeight: body.implicitHeight + 2 * sheet.ringRoom
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Keeps the focused field in view when the sheet is shorter than its content.
        function reveal(item) {
            if (!item || !item.visible)
                return;
            const p = item.mapToItem(surface, 0, 0);
            if (p.y < contentY)
                contentY = Math.max(0, p.y - 8);
            else if (p.y + item.height > contentY + height)
                contentY = Math.min(contentHeight - height, p.y + item.height - height + 8);
        }

        FocusScope {
            id: surface
            width: flick.width
            implicitHeight: body.implicitHeight + 2 * sheet.ringRoom
            height: implicitHeight

            // A tap on an empty part of the sheet takes the focus from the fields.
            TapHandler { onTapped: sheet.dropFocus() }

            ColumnLayout {
                id: body
                x: sheet.ringRoom
                y: sheet.ringRoom
                width: parent.width - 2 * sheet.ringRoom
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        objectName: "editorHeader"
                        Layout.fillWidth: true
                        text: sheet.editor.isEditing ? Strings.editPotato
                              : sheet.editor.isSubtask ? Strings.plantSubPotato : Strings.plantPotato
                        textStyle: Theme.text.titleMedium
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    AppIconButton {
                        objectName: "editorDelete"
                        visible: sheet.editor.isEditing
                        contentItem: AppGlyph { name: "delete"; size: 22; color: Theme.colors.onSurfaceVariant }
                        onClicked: deleteDialog.open()
                        AppToolTip {
                            objectName: "editorDeleteTip"
                            shown: parent.hovered
                            text: Strings["delete"]
                        }
                    }
                    AppIconButton {
                        objectName: "editorClose"
                        AppToolTip {
                            shown: parent.hovered
                            text: Strings.cancel
                        }
                        contentItem: AppGlyph { name: "close"; size: 22; color: Theme.colors.onSurfaceVariant }
                        onClicked: {
                            sheet.dropFocus();
                            sheet.close();
                        }
                    }
                }

                // A subtask's title is plain text; a top-level title carries hashtags and offers
                // the known tags while one is typed.
                Loader {
                    id: titleLoader
                    Layout.fillWidth: true
                    sourceComponent: sheet.editor.isSubtask ? plainTitle : tagTitle
                }
                Component {
                    id: plainTitle
                    // The tag field's plain form: no hashtag colours or suggestions, and a long
                    // title edited through a window around the caret.
                    TagAutocompleteField {
                        id: plainField
                        objectName: "titleField"
                        plain: true
                        initialText: sheet.editor.initialTitle
                        hintText: Strings.potatoNameHint
                        autofocus: true
                        cursorAtStart: true
                        onSubmitted: sheet.save()
                        onFieldFocusedChanged: if (fieldFocused) flick.reveal(plainField)
                    }
                }
                Component {
                    id: tagTitle
                    TagAutocompleteField {
                        id: tagField
                        objectName: "titleField"
                        initialText: sheet.editor.initialTitle
                        hintText: Strings.potatoNameHint
                        autofocus: true
                        cursorAtStart: true
                        onSubmitted: sheet.save()
                        onFieldFocusedChanged: if (fieldFocused) flick.reveal(tagField)
                    }
                }

                // Notes: 2 to 12 lines high; longer text scrolls inside.
                Flickable {
                    id: notesFlick
                    objectName: "notesScroll"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(Math.max(notesField.implicitHeight, 2 * fontMetrics.lineSpacing + 24),
                                                     12 * fontMetrics.lineSpacing + 24)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    FontMetrics { id: fontMetrics; font: Theme.text.bodyMedium.font }

                    // A long note is edited through a window around the caret.
                    T.TextArea.flickable: WindowedTextArea {
                        id: notesField
                        objectName: "notesField"
                        scroller: notesFlick
                        Component.onCompleted: setWholeText(sheet.editor.initialNotes)
                        placeholderText: Strings.notesOptional
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Theme.text.bodyMedium.font
                        color: Theme.colors.onSurface
                        selectionColor: Theme.withAlpha(Theme.colors.primary, 90)
                        padding: 12
                        onActiveFocusChanged: if (activeFocus) flick.reveal(notesFlick)
                        // Tab and Shift+Tab go on to the next control, as everywhere else in the
                        // sheet; a tab character has no place in a note.
                        Keys.onTabPressed: notesField.leave(true)
                        Keys.onBacktabPressed: notesField.leave(false)
                        function leave(forward) {
                            const next = nextItemInFocusChain(forward);
                            if (next)
                                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                        }
                        Text {
                            x: notesField.leftPadding
                            y: notesField.topPadding
                            visible: notesField.length === 0 && notesField.preeditText === ""
                            text: notesField.placeholderText
                            font: Theme.text.bodyMedium.font
                            color: Theme.hint
                        }
                        background: Rectangle {
                            radius: Theme.current.radiusMedium
                            color: Theme.current.inputFillColor
                            border.width: notesField.activeFocus ? 1.5 : 1
                            border.color: notesField.activeFocus ? Theme.colors.primary : Theme.colors.outline
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppText {
                        Layout.fillWidth: true
                        text: Strings.estimatedPomodoros
                        textStyle: Theme.text.bodyMedium
                    }
                    AppIconButton {
                        objectName: "estimateMinus"
                        enabled: sheet.editor.estimateSet
                        contentItem: AppGlyph {
                            name: "remove"
                            size: 20
                            color: parent.enabled ? Theme.colors.onSurfaceVariant : Theme.withAlpha(Theme.colors.onSurface, 97)
                        }
                        onClicked: sheet.editor.decrementEstimate()
                    }
                    Row {
                        spacing: 4
                        Layout.minimumWidth: 48
                        AppText {
                            objectName: "estimateValue"
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.editor.estimateSet ? sheet.editor.estimate : Strings.notSet
                            textStyle: sheet.editor.estimateSet ? Theme.text.bodyMedium : Theme.text.bodySmall
                            color: sheet.editor.estimateSet ? Theme.colors.onSurface : Theme.hint
                        }
                        TomatoIcon {
                            visible: sheet.editor.estimateSet
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                        }
                    }
                    AppIconButton {
                        objectName: "estimatePlus"
                        contentItem: AppGlyph { name: "add"; size: 20; color: Theme.colors.onSurfaceVariant }
                        onClicked: sheet.editor.incrementEstimate()
                    }
                }

                AbstractButton {
                    id: scheduleRow
                    objectName: "scheduleRow"
                    Layout.fillWidth: true
                    implicitHeight: Math.max(44, implicitContentHeight + 8)
                    // Room between the summary at the right end and the focus ring.
                    rightPadding: 8
                    onClicked: {
                        // The row keeps a focus it has (from the keyboard, or the click itself),
                        // so that it has it again when the schedule sheet closes.
                        if (!scheduleRow.activeFocus)
                            sheet.dropFocus();
                        scheduleSheet.openFor(sheet.editor);
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    // Outside the row, clear of the summary at its right end.
                    AppFocusRing { radius: 10 }
                    contentItem: RowLayout {
                        spacing: 12
                        AppGlyph { name: "calendar"; size: 20; color: Theme.colors.onSurfaceVariant }
                        AppText {
                            text: Strings.scheduleLabel
                            textStyle: Theme.text.bodyMedium
                        }
                        AppText {
                            objectName: "scheduleSummary"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: sheet.editor.scheduleSummary !== "" ? sheet.editor.scheduleSummary : Strings.notSet
                            textStyle: Theme.text.bodySmall
                            color: sheet.editor.scheduleSummary !== "" ? Theme.colors.primary : Theme.hint
                            // A long rule goes on to a second line, so that its end (the count or
                            // the last day, what the user set last) stays readable.
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        AppIconButton {
                            objectName: "scheduleClear"
                            visible: sheet.editor.scheduleSummary !== ""
                            implicitWidth: 28
                            implicitHeight: 28
                            padding: 6
                            contentItem: AppGlyph { name: "close"; size: 14; color: Theme.hint }
                            onClicked: sheet.editor.clearSchedule()
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: Theme.colors.onSurface
                        opacity: scheduleRow.down ? 0.1 : scheduleRow.hovered ? 0.05 : 0
                    }
                }

                ReminderRow {
                    Layout.fillWidth: true
                    editor: sheet.editor
                }

                AppButton {
                    objectName: "editorSave"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: sheet.editor.isEditing ? Strings.save : Strings.plant
                    onClicked: sheet.save()
                }
            }
        }
    }

    ScheduleSheet {
        id: scheduleSheet
        use12Hour: sheet.use12Hour
    }

    AppDatePickerDialog {
        id: customDate
        objectName: "reminderDatePicker"
        property var pickedDate: null
        isSelectable: (y, m, d) => sheet.editor.customDateSelectable(y, m, d)
        onPicked: (y, m, d) => {
            pickedDate = {year: y, month: m, day: d};
            const at = sheet.editor.customPickStart();
            customTime.openAt(at.hour, at.minute);
        }
    }
    AppTimePickerDialog {
        id: customTime
        objectName: "reminderTimePicker"
        use12Hour: sheet.use12Hour
        onPicked: (hour, minute) => {
            const d = customDate.pickedDate;
            if (d)
                sheet.editor.setCustomReminder(d.year, d.month, d.day, hour, minute);
        }
    }

    AppDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        parent: Overlay.overlay
        readonly property real dialogWidth: Math.min(320, parent ? parent.width - 48 : 320)
        width: dialogWidth
        title: sheet.zh ? "删除这个土豆？" : "Delete this todo?"
        // The message wraps to the dialog's width, taken from the same source as that width and
        // not from the laid-out content (that would loop); an item around it keeps its unwrapped
        // width out of the dialog's size.
        contentItem: Item {
            implicitHeight: deleteMessage.implicitHeight
            AppText {
                id: deleteMessage
                width: deleteDialog.dialogWidth - deleteDialog.leftPadding - deleteDialog.rightPadding
                text: sheet.zh ? "删除后可在回收逻辑里清理,子土豆也会一起删除。" : "Sub-todos will be deleted along with it."
                textStyle: Theme.text.bodyMedium
                wrapMode: Text.Wrap
            }
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            // The same text item as its neighbour, so both stand on one baseline.
            AppButton {
                objectName: "deleteCancel"
                variant: "text"
                text: sheet.zh ? "取消" : "Cancel"
                contentItem: AppText {
                    text: parent.text
                    textStyle: Theme.text.labelLarge
                    color: parent.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: deleteDialog.reject()
            }
            AppButton {
                objectName: "deleteConfirm"
                variant: "text"
                text: sheet.zh ? "删除" : "Delete"
                contentItem: AppText {
                    text: parent.text
                    textStyle: Theme.text.labelLarge
                    color: Theme.colors.error
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    deleteDialog.accept();
                    sheet.editor.remove();
                }
            }
            Item { implicitWidth: 8 }
        }
    }
}
