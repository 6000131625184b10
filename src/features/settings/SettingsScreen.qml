import QtQuick
import Quillmere

// The settings page, pushed over the main shell. Every control stores its change at once (no
// save button); the page follows the stored settings, so changes made elsewhere show too. Its
// close button asks the navigator to pop it (`closeRequested`).
Rectangle {
    id: page
    objectName: "settingsScreen"

    readonly property alias settings: settingsModel
    readonly property alias account: accountModel
    readonly property alias list: list
    signal closeRequested

    color: Theme.background
    focus: true
    Keys.onEscapePressed: page.closeRequested()

    SettingsController {
        id: settingsModel
    }
    AccountController {
        id: accountModel
    }

    AppCircularProgress {
        objectName: "settingsLoading"
        anchors.centerIn: parent
        visible: settingsModel.loading
        indeterminate: true
    }
    AppText {
        objectName: "settingsError"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !settingsModel.loading && settingsModel.errorText !== ""
        textFormat: Text.PlainText
        text: "Error: " + settingsModel.errorText
    }

    AppAppBar {
        id: bar
        objectName: "settingsAppBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: content.visible
        title: Strings.preferencesTitle
        AppIconButton {
            objectName: "settingsCloseButton"
            contentItem: Item {
                SettingsGlyph {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    kind: "close"
                    color: Theme.colors.onSurfaceVariant
                }
            }
            onClicked: page.closeRequested()
        }
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property FocusInView focusInView: FocusInView { flickable: list }

        Column {
            id: content
            width: list.width
            visible: !settingsModel.loading && settingsModel.errorText === ""

            SettingsAccountSection {
                objectName: "accountSection"
                account: accountModel
            }
            AppDivider { objectName: "sectionDivider0"; width: parent.width }

            SettingsSection {
                id: display
                objectName: "displaySection"
                title: Strings.sectionInterfaceDisplay

                SettingsDropdownRow {
                    objectName: "themeRow"
                    width: display.width
                    text: Strings.theme
                    model: [
                        { value: "system", text: Strings.themeSystem },
                        { value: "light", text: Strings.themeLight },
                        { value: "dark", text: Strings.themeDark }
                    ]
                    value: settingsModel.themeMode
                    onActivated: value => settingsModel.setThemeMode(value)
                }
                SettingsDropdownRow {
                    objectName: "languageRow"
                    width: display.width
                    text: Strings.language
                    model: [
                        { value: "zh", text: Strings.langZh },
                        { value: "en", text: Strings.langEn }
                    ]
                    value: settingsModel.locale
                    onActivated: value => settingsModel.setLocale(value)
                }
                SettingsSwitchRow {
                    objectName: "use12HourRow"
                    width: display.width
                    text: Strings.use12Hour
                    on: settingsModel.use12HourFormat
                    onSwitched: on => settingsModel.setUse12HourFormat(on)
                }
                SettingsSwitchRow {
                    objectName: "autostartRow"
                    width: display.width
                    text: Strings.autostart
                    on: settingsModel.autostart
                    onSwitched: on => settingsModel.setAutostart(on)
                }
            }
            AppDivider { objectName: "sectionDivider1"; width: parent.width }

            SettingsSection {
                id: pomodoroEnd
                objectName: "pomodoroEndSection"
                title: Strings.sectionPomodoroEndReminder

                SettingsNotifyModeRow {
                    objectName: "pomodoroNotifyModeRow"
                    width: pomodoroEnd.width
                    value: settingsModel.pomodoroNotifyMode
                    onActivated: value => settingsModel.setPomodoroNotifyMode(value)
                }
                SettingsSwitchRow {
                    objectName: "forceFocusRow"
                    width: pomodoroEnd.width
                    visible: settingsModel.pomodoroNotifyMode === "foreground"
                    text: Strings.forceFocusLabel
                    subtitle: Strings.forceFocusSub
                    on: settingsModel.forceFocusOnPhaseEnd
                    onSwitched: on => settingsModel.setForceFocusOnPhaseEnd(on)
                }
                SettingsBellSoundTile {
                    objectName: "bellSoundTile"
                    width: pomodoroEnd.width
                    visible: settingsModel.pomodoroNotifyMode === "foreground"
                    settings: settingsModel
                }
            }
            AppDivider { objectName: "sectionDivider2"; width: parent.width }

            SettingsSection {
                id: deadline
                objectName: "deadlineSection"
                title: Strings.sectionDeadlineReminder

                SettingsNotifyModeRow {
                    objectName: "deadlineNotifyModeRow"
                    width: deadline.width
                    value: settingsModel.deadlineNotifyMode
                    onActivated: value => settingsModel.setDeadlineNotifyMode(value)
                }
                AppText {
                    objectName: "defaultReminderHeader"
                    x: 16
                    width: deadline.width - 32
                    topPadding: 12
                    text: Strings.defaultReminderTimeLabel
                    textStyle: Theme.text.labelMedium
                    font.weight: Font.DemiBold
                    color: Theme.hint
                    elide: Text.ElideRight
                }
                SettingsReminderTile {
                    objectName: "dateOnlyReminderTile"
                    width: deadline.width
                    settings: settingsModel
                    label: Strings.dateOnlyReminderLabel
                    days: settingsModel.dateOnlyReminderDaysBefore
                    secondModel: [9, 12, 18, 21].map(h => ({ value: h, text: Strings.fmt.reminderHourLabel(h) }))
                    secondValue: settingsModel.dateOnlyReminderHour
                    onDaysChosen: days => settingsModel.setDateOnlyReminderDaysBefore(days)
                    onSecondChosen: value => settingsModel.setDateOnlyReminderHour(value)
                }
                SettingsReminderTile {
                    objectName: "timedReminderTile"
                    width: deadline.width
                    settings: settingsModel
                    label: Strings.timeReminderLabel
                    days: settingsModel.timeReminderDaysBefore
                    secondModel: [
                        { value: 0, text: Strings.reminderMinutes0 },
                        { value: 15, text: Strings.reminderMinutes15 },
                        { value: 30, text: Strings.reminderMinutes30 },
                        { value: 60, text: Strings.reminderMinutes60 },
                        { value: 120, text: Strings.reminderMinutes120 }
                    ]
                    secondValue: settingsModel.timeReminderMinutesBefore
                    onDaysChosen: days => settingsModel.setTimeReminderDaysBefore(days)
                    onSecondChosen: value => settingsModel.setTimeReminderMinutesBefore(value)
                }
            }
            AppDivider { objectName: "sectionDivider3"; width: parent.width }

            SettingsSection {
                id: timer
                objectName: "timerSection"
                title: Strings.sectionTimer
                readonly property real valueWidth: Math.max(workTile.naturalValueWidth, breakTile.naturalValueWidth,
                                                            longBreakTile.naturalValueWidth,
                                                            intervalTile.naturalValueWidth)

                SettingsSliderTile {
                    id: workTile
                    valueWidth: timer.valueWidth
                    objectName: "workDurationTile"
                    label: Strings.workDuration
                    value: settingsModel.workDuration
                    from: 5; to: 60; divisions: 11
                    unit: Strings.minutesUnit
                    onMoved: value => settingsModel.setWorkDuration(value)
                }
                SettingsSliderTile {
                    id: breakTile
                    valueWidth: timer.valueWidth
                    objectName: "breakDurationTile"
                    label: Strings.breakDuration
                    value: settingsModel.breakDuration
                    from: 1; to: 30; divisions: 29
                    unit: Strings.minutesUnit
                    onMoved: value => settingsModel.setBreakDuration(value)
                }
                SettingsSliderTile {
                    id: longBreakTile
                    valueWidth: timer.valueWidth
                    objectName: "longBreakDurationTile"
                    label: Strings.longBreakDuration
                    value: settingsModel.longBreakDuration
                    from: 5; to: 60; divisions: 11
                    unit: Strings.minutesUnit
                    onMoved: value => settingsModel.setLongBreakDuration(value)
                }
                SettingsSliderTile {
                    id: intervalTile
                    valueWidth: timer.valueWidth
                    objectName: "longBreakIntervalTile"
                    label: Strings.longBreakInterval
                    value: settingsModel.longBreakInterval
                    from: 2; to: 8; divisions: 6
                    unit: Strings.pomodorosUnit
                    onMoved: value => settingsModel.setLongBreakInterval(value)
                }
                // The two pickers stand at one height, whichever bell each shows.
                SettingsSoundPickerTile {
                    id: workBellPicker
                    objectName: "workBellPicker"
                    width: timer.width
                    height: Math.max(implicitHeight, breakBellPicker.implicitHeight)
                    settings: settingsModel
                    text: Strings.workBellPicker
                    value: settingsModel.workBellSound
                    previewTag: "work"
                    onChosen: sound => settingsModel.setWorkBellSound(sound)
                }
                SettingsSoundPickerTile {
                    id: breakBellPicker
                    objectName: "breakBellPicker"
                    width: timer.width
                    height: Math.max(implicitHeight, workBellPicker.implicitHeight)
                    settings: settingsModel
                    text: Strings.breakBellPicker
                    value: settingsModel.breakBellSound
                    previewTag: "break"
                    onChosen: sound => settingsModel.setBreakBellSound(sound)
                }
            }
            Item { width: 1; height: 24 }
        }
    }
}
