import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The reminder row of the task editor: a bell, "Reminder time" and, at the right, the control for
// the current case (no deadline, no reminder yet, days and hour, days and lead, or the reminder's
// date and time), scaled down to fit a narrow row. Everything it shows comes from the editor.
RowLayout {
    id: row
    objectName: "reminderRow"

    required property TaskEditSheetState editor
    readonly property int form: editor ? editor.reminderForm : 0
    readonly property bool zh: Strings.zh

    spacing: 12

    AppGlyph { name: "bell"; size: 20; color: Theme.colors.onSurfaceVariant }
    AppText {
        text: Strings.reminderTime
        textStyle: Theme.text.bodyMedium
    }
    Item {
        id: slot
        Layout.fillWidth: true
        implicitHeight: controls.implicitHeight
        clip: false

        Item {
            id: controls
            readonly property real natural: form === 4 ? summary.implicitWidth
                                           : form === 0 ? noDeadline.implicitWidth
                                           : days.implicitWidth + 8 + second.implicitWidth
            implicitHeight: 32
            width: natural
            height: implicitHeight
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            transformOrigin: Item.Right
            scale: natural > 0 ? Math.min(1, slot.width / natural) : 1

            AppCompactDropdown {
                id: noDeadline
                objectName: "reminderNoDeadline"
                visible: row.form === 0
                anchors.right: parent.right
                entries: row.editor ? row.editor.noDeadlineEntries : []
                value: row.editor ? row.editor.reminderDays : -1
                onChosen: v => row.editor.chooseNoDeadlineEntry(v)
            }

            AppCompactDropdown {
                id: days
                objectName: "reminderDays"
                visible: row.form === 1 || row.form === 2 || row.form === 3
                anchors.right: second.left
                anchors.rightMargin: 8
                entries: row.editor ? row.editor.reminderDaysEntries : []
                value: row.editor ? row.editor.reminderDays : -1
                onChosen: v => row.editor.chooseReminderDays(v)
            }
            AppCompactDropdown {
                id: second
                objectName: "reminderSecond"
                visible: days.visible
                anchors.right: parent.right
                entries: row.editor && row.form !== 1 ? row.editor.reminderSecondEntries : []
                value: row.editor ? row.editor.reminderSecond : 0
                hint: row.editor && row.editor.scheduleAllDay ? (row.zh ? "时刻" : "At") : (row.zh ? "提前" : "Lead")
                onChosen: v => row.editor.chooseReminderSecond(v)
            }

            AbstractButton {
                id: summary
                objectName: "reminderSummary"
                visible: row.form === 4
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: summaryRow.implicitWidth + 16
                implicitHeight: 32
                onClicked: row.editor.requestCustomPick()
                // Space clicks it as any button; Enter too, as on the rows and dropdowns.
                Keys.onReturnPressed: summary.clicked()
                Keys.onEnterPressed: summary.clicked()
                contentItem: RowLayout {
                    id: summaryRow
                    spacing: 4
                    AppText {
                        Layout.leftMargin: 8
                        text: row.editor ? row.editor.reminderText : ""
                        textStyle: Theme.text.bodySmall
                        color: Theme.colors.primary
                    }
                    AppIconButton {
                        objectName: "reminderSummaryClear"
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 4
                        contentItem: AppGlyph { name: "close"; size: 14; color: Theme.hint }
                        onClicked: row.editor.clearReminder()
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.primary
                    opacity: summary.down ? 0.12 : summary.hovered ? 0.06 : 0
                }
                AppFocusRing { radius: 10 }
            }
        }
    }
}
