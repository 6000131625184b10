import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Quillmere

// One tomato's details: time, duration, type, status, its todos and its note, with the note
// editor. A saved note shows at once here and in the sheet's row.
AppDialog {
    id: dialog
    objectName: "sessionDetailDialog"

    required property HistoryDetailModel sheet
    property string sessionId
    readonly property var detail: sessionId !== "" && sheet ? (sheet.rows, sheet.sessionDetail(sessionId)) : ({})

    function show(id) {
        sessionId = id;
        open();
    }

    parent: T.Overlay.overlay
    width: Math.min(340, (parent ? parent.width : 340) - 32)

    header: Row {
        leftPadding: 24
        topPadding: 20
        spacing: 8
        TomatoIcon { size: 20; width: 20; height: 20; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            textStyle: Theme.text.titleLarge
            text: Strings.pomodoroDetailTitle
        }
    }

    Flickable {
        implicitWidth: dialog.availableWidth
        implicitHeight: Math.min(lines.implicitHeight, 420)
        contentHeight: lines.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: lines
            width: parent.width
            Repeater {
                model: [
                    { name: "time", label: Strings.timeLabel, value: dialog.detail.time || "", rich: false },
                    { name: "duration", label: Strings.durationLabel, value: dialog.detail.duration || "", rich: false },
                    { name: "type", label: Strings.typeLabel, value: dialog.detail.type || "", rich: false },
                    { name: "status", label: Strings.statusLabel, value: dialog.detail.status || "", rich: false },
                    { name: "tasks", label: Strings.attributedPotatoLabel, value: dialog.detail.tasks || "", rich: !!dialog.detail.hasTasks },
                    { name: "note", label: Strings.noteLabel, value: dialog.detail.note || "", rich: false }
                ]
                delegate: Row {
                    required property var modelData
                    width: lines.width
                    topPadding: 4
                    bottomPadding: 4
                    AppText {
                        objectName: "detailLabel_" + parent.modelData.name
                        // A label longer than its column wraps inside it.
                        width: 76
                        rightPadding: 8
                        textStyle: Theme.text.bodySmall
                        color: Theme.hint
                        wrapMode: Text.Wrap
                        text: parent.modelData.label
                    }
                    AppText {
                        objectName: "detail_" + parent.modelData.name
                        width: parent.width - 76
                        textStyle: Theme.text.bodyMedium
                        wrapMode: Text.Wrap
                        textFormat: parent.modelData.rich ? Text.RichText : Text.PlainText
                        text: parent.modelData.value
                    }
                }
            }
        }
    }

    // Drawn and walked by Tab in one order, left to right.
    footer: Item {
        implicitHeight: detailActions.implicitHeight + 12
        Row {
            id: detailActions
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            AppButton {
                objectName: "editNote"
                variant: "text"
                text: Strings.editNoteTitle
                onClicked: editor.edit(dialog.sessionId, dialog.sheet.noteOf(dialog.sessionId))
            }
            AppButton {
                objectName: "closeDetail"
                variant: "text"
                text: Strings.close
                onClicked: dialog.close()
            }
        }
    }

    // The note editor: several lines, Enter breaks the line; "Save" stores the trimmed text.
    AppDialog {
        id: editor
        objectName: "noteEditor"
        parent: T.Overlay.overlay
        width: Math.min(340, (parent ? parent.width : 340) - 32)
        title: Strings.editNoteTitle
        property string sessionId
        function edit(id, text) {
            sessionId = id;
            area.setWholeText(text);
            open();
        }
        onOpened: area.forceActiveFocus()
        onClosed: area.setWholeText("")

        B.ScrollView {
            id: noteScroll
            implicitWidth: editor.availableWidth
            // At least three lines, growing to eight before it scrolls.
            implicitHeight: Math.max(3, Math.min(8, area.lineCount)) * area.lineHeightPx + area.topPadding + area.bottomPadding
            // A long note is edited through a window around the caret.
            WindowedTextArea {
                id: area
                objectName: "noteField"
                readonly property real lineHeightPx: font.pixelSize * 1.4
                scroller: noteScroll.contentItem
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                padding: 6
                leftPadding: 10
                placeholderText: Strings.zh ? "备注内容" : "Note content"
                color: Theme.colors.onSurface
                selectionColor: Theme.withAlpha(Theme.colors.primary, 90)
                selectedTextColor: Theme.colors.onSurface
                font: Theme.text.bodyMedium.font
                Text {
                    x: area.leftPadding
                    y: area.topPadding
                    visible: area.length === 0 && area.preeditText === ""
                    text: area.placeholderText
                    font: area.font
                    color: Theme.hint
                }
                // Tab and Shift+Tab go on to the dialog's buttons; a tab character has no place
                // in a note.
                Keys.onTabPressed: area.leave(true)
                Keys.onBacktabPressed: area.leave(false)
                function leave(forward) {
                    const next = nextItemInFocusChain(forward);
                    if (next)
                        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                }
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: area.activeFocus ? Theme.colors.primary : Theme.colors.outline
                }
            }
        }
        // Drawn and walked by Tab in one order, left to right.
        footer: Item {
            implicitHeight: noteActions.implicitHeight + 12
            Row {
                id: noteActions
                anchors.right: parent.right
                anchors.rightMargin: 16
                spacing: 8
                AppButton {
                    objectName: "cancelNote"
                    variant: "text"
                    text: Strings.cancel
                    onClicked: editor.close()
                }
                AppButton {
                    objectName: "saveNote"
                    variant: "text"
                    text: Strings.save
                    onClicked: {
                        const id = editor.sessionId;
                        // The editor closes once the note is stored; a failed save leaves it open.
                        dialog.sheet.saveNote(id, area.wholeText).then(saved => {
                            if (saved)
                                editor.close();
                        });
                    }
                }
            }
        }
    }
}
