import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The schedule sheet: a one-off day (all day or at a time) or a repeat rule with its time and end
// condition. openFor(editor) fills it from the editor's working copy; OK hands the result back to
// the editor; Cancel, the close button and dismissing change nothing.
AppBottomSheet {
    id: sheet
    objectName: "scheduleSheet"

    property TaskEditSheetState editor: null
    property bool use12Hour: false
    readonly property alias scheduleModel: schedule
    readonly property bool zh: Strings.zh

    function openFor(taskEditor) {
        editor = taskEditor;
        taskEditor.prepareSchedule(schedule);
        countField.text = schedule.initialCountText;
        calendar.selectedYear = schedule.oneOffYear;
        calendar.selectedMonth = schedule.oneOffMonth;
        calendar.selectedDay = schedule.oneOffDay;
        calendar.showMonth(schedule.oneOffYear, schedule.oneOffMonth);
        // The focus starts on the chosen mode, or on the month's days for a subtask.
        initialFocus = schedule.isSubtask ? calendar.dayGrid : modeSwitch.segmentAt(schedule.mode);
        open();
    }
    function confirm() {
        if (!schedule.canConfirm)
            return;
        if (editor)
            editor.applySchedule(schedule);
        close();
    }

    radius: 16
    showHandle: false
    // The scrolling body clips; its content stands this far inside it, so that the focus rings of
    // the controls at its edges (the close button, Cancel and OK) show whole.
    readonly property real ringRoom: 6
    padding: 16 - ringRoom
    topPadding: 16 - ringRoom
    bottomPadding: 16 - ringRoom + Qt.inputMethod.keyboardRectangle.height
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ScheduleSheetModel { id: schedule }

    contentItem: Flickable {
        id: flick
        implicitHeight: body.implicitHeight + 2 * sheet.ringRoom
        contentHeight: body.implicitHeight + 2 * sheet.ringRoom
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            x: sheet.ringRoom
            y: sheet.ringRoom
            width: flick.width - 2 * sheet.ringRoom
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                AppText {
                    Layout.fillWidth: true
                    text: Strings.scheduleLabel
                    textStyle: Theme.text.titleMedium
                    font.weight: Font.Bold
                }
                AppIconButton {
                    objectName: "scheduleClose"
                    contentItem: AppGlyph { name: "close"; size: 22; color: Theme.colors.onSurfaceVariant }
                    onClicked: sheet.close()
                }
            }

            AppSegmentedButton {
                id: modeSwitch
                objectName: "scheduleMode"
                glyphs: ["event", "repeat"]
                visible: !schedule.isSubtask
                model: [Strings.scheduleModeOneOff, Strings.scheduleModeRepeat]
                currentIndex: schedule.mode
                onActivated: index => schedule.mode = index
            }

            // One-off: the month calendar.
            Rectangle {
                visible: schedule.mode === 0
                Layout.fillWidth: true
                implicitHeight: calendar.implicitHeight + 16
                radius: Theme.current.radiusMedium
                color: Theme.withAlpha(Theme.colors.surfaceContainerHighest, 102)
                AppMonthCalendar {
                    id: calendar
                    objectName: "scheduleCalendar"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    isSelectable: (y, m, d) => schedule.oneOffSelectable(y, m, d)
                    onPicked: (y, m, d) => schedule.setOneOffDate(y, m, d)
                }
            }

            // Repeat: the type chips and the days.
            ColumnLayout {
                visible: schedule.mode === 1
                Layout.fillWidth: true
                spacing: 8
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: [["daily", "Daily", "每天"], ["weekly", "Weekly", "每周"],
                                ["monthly", "Monthly", "每月"], ["yearly", "Yearly", "每年"]]
                        delegate: AppChip {
                            required property var modelData
                            objectName: "typeChip-" + modelData[0]
                            text: sheet.zh ? modelData[2] : modelData[1]
                            checkable: false
                            checked: schedule.repeatType === modelData[0]
                            onClicked: schedule.chooseType(modelData[0])
                        }
                    }
                }
                AppText {
                    visible: schedule.repeatType === "weekly"
                    text: sheet.zh ? "选择每周几重复" : "Select days of the week"
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                }
                Flow {
                    visible: schedule.repeatType === "weekly"
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: 7
                        delegate: AppChip {
                            required property int index
                            objectName: "weekdayChip-" + (index + 1)
                            text: Strings.fmt.weekdayLabel(index + 1)
                            checkable: false
                            checked: schedule.repeatDays.indexOf(index + 1) >= 0
                            onClicked: schedule.toggleDay(index + 1)
                        }
                    }
                }
                AppText {
                    visible: schedule.repeatType === "monthly"
                    text: sheet.zh ? "选择重复日期" : "Select repeat days"
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                }
                Flow {
                    visible: schedule.repeatType === "monthly"
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: 31
                        delegate: AppChip {
                            required property int index
                            objectName: "monthDayChip-" + (index + 1)
                            width: 40
                            horizontalPadding: 4
                            text: index + 1
                            checkable: false
                            checked: schedule.repeatDays.indexOf(index + 1) >= 0
                            onClicked: schedule.toggleDay(index + 1)
                        }
                    }
                }
            }

            AppDivider { Layout.fillWidth: true }

            // Time: all day, or a time of day.
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppGlyph { name: "schedule"; size: 20; color: Theme.colors.onSurfaceVariant }
                AppText {
                    Layout.fillWidth: true
                    text: sheet.zh ? "全天" : "All day"
                    textStyle: Theme.text.bodyMedium
                }
                AppSwitch {
                    objectName: "allDaySwitch"
                    checked: schedule.isAllDay
                    onToggled: schedule.isAllDay = checked
                }
            }
            AbstractButton {
                id: timeRow
                objectName: "timeRow"
                visible: !schedule.isAllDay
                Layout.fillWidth: true
                implicitHeight: 40
                onClicked: timePicker.openAt(schedule.hour, schedule.minute)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
                contentItem: RowLayout {
                    spacing: 8
                    Item { implicitWidth: 20 }
                    AppText {
                        Layout.fillWidth: true
                        text: sheet.zh ? "时刻" : "Time"
                        textStyle: Theme.text.bodyMedium
                    }
                    AppText {
                        objectName: "timeText"
                        text: Strings.fmt.timeOfDay(schedule.hour, schedule.minute, sheet.use12Hour)
                        textStyle: Theme.text.bodyMedium
                        font.weight: Font.Medium
                    }
                    AppGlyph { name: "chevron_right"; size: 18; color: Theme.hint }
                }
                background: Rectangle {
                    radius: Theme.current.radiusSmall
                    color: Theme.colors.onSurface
                    opacity: timeRow.down ? 0.1 : timeRow.hovered ? 0.05 : 0
                }
            }

            // End condition of a rule.
            AppDivider { visible: schedule.mode === 1; Layout.fillWidth: true }
            ColumnLayout {
                visible: schedule.mode === 1
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    text: sheet.zh ? "结束条件" : "Ends"
                    textStyle: Theme.text.bodyMedium
                    font.weight: Font.Medium
                }
                EndRow {
                    sheetModel: schedule
                    objectName: "endNever"
                    mode: 0
                    label: sheet.zh ? "永不" : "Never"
                }
                EndRow {
                    sheetModel: schedule
                    objectName: "endCount"
                    mode: 1
                    label: sheet.zh ? "重复次数" : "After N times"
                    AppTextField {
                        id: countField
                        objectName: "countField"
                        implicitWidth: 60
                        topPadding: 4
                        bottomPadding: 4
                        leftPadding: 6
                        rightPadding: 6
                        horizontalAlignment: TextInput.AlignHCenter
                        inputMethodHints: Qt.ImhDigitsOnly
                        font: Theme.text.bodySmall.font
                        background: Rectangle {
                            implicitHeight: 30
                            radius: Theme.current.radiusSmall
                            color: Theme.current.inputFillColor
                            border.width: 1
                            border.color: countField.activeFocus ? Theme.colors.primary : Theme.colors.outline
                        }
                        onTextEdited: schedule.setCountText(text)
                        onActiveFocusChanged: if (activeFocus) schedule.endMode = 1
                    }
                    AppText {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: sheet.zh ? "次" : "times"
                        textStyle: Theme.text.bodySmall
                    }
                }
                EndRow {
                    sheetModel: schedule
                    objectName: "endUntil"
                    mode: 2
                    label: sheet.zh ? "直到日期" : "On date"
                    AppButton {
                        objectName: "endDateButton"
                        variant: "text"
                        text: schedule.endDateText
                        onClicked: {
                            schedule.endMode = 2;
                            endDatePicker.openAt(schedule.endYear, schedule.endMonth, schedule.endDay);
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12
                AppButton {
                    objectName: "scheduleCancel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    variant: "outlined"
                    text: Strings.scheduleCancel
                    onClicked: sheet.close()
                }
                AppButton {
                    objectName: "scheduleOk"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: Strings.confirmCap
                    enabled: schedule.canConfirm
                    onClicked: sheet.confirm()
                }
            }
        }
    }

    // One radio row of the end condition, with optional controls after its label.
    component EndRow: AbstractButton {
        id: endRow
        property ScheduleSheetModel sheetModel: null
        property int mode
        property string label
        default property alias extras: extraRow.data
        Layout.fillWidth: true
        implicitHeight: 40
        onClicked: sheetModel.endMode = mode
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }
        contentItem: RowLayout {
            spacing: 8
            Rectangle {
                implicitWidth: 18
                implicitHeight: 18
                radius: 9
                color: "transparent"
                border.width: 2
                border.color: endRow.sheetModel && endRow.sheetModel.endMode === endRow.mode ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                Rectangle {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    visible: endRow.sheetModel && endRow.sheetModel.endMode === endRow.mode
                    color: Theme.colors.primary
                }
            }
            AppText { text: endRow.label; textStyle: Theme.text.bodyMedium }
            Row {
                id: extraRow
                spacing: 8
                Layout.alignment: Qt.AlignVCenter
            }
            Item { Layout.fillWidth: true }
        }
        background: Item {}
    }

    AppTimePickerDialog {
        id: timePicker
        objectName: "scheduleTimePicker"
        use12Hour: sheet.use12Hour
        onPicked: (hour, minute) => schedule.setTime(hour, minute)
    }
    AppDatePickerDialog {
        id: endDatePicker
        objectName: "endDatePicker"
        isSelectable: (y, m, d) => schedule.endDateSelectable(y, m, d)
        onPicked: (y, m, d) => schedule.setEndDate(y, m, d)
    }
}
