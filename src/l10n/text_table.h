#pragma once

// The plain texts of both languages, one entry per key: X(name, getter, English, Chinese), in UTF-8.
// The getter differs from the name only where the name is a C++ keyword. Grouped by where the
// texts are used: common actions, app and tabs, timer, tasks, reminders, settings, history,
// leaderboard. Every list built from this one (keys, getters, QML properties) follows its order.
// clang-format off
#define QLM_PLAIN_TEXTS(X) \
    X(cancel, cancel, "Cancel", "取消") \
    X(confirm, confirm, "Confirm", "确定") \
    X(confirmCap, confirmCap, "OK", "确定") \
    X(save, save, "Save", "保存") \
    X(delete, delete_, "Delete", "删除") \
    X(close, close, "Close", "关闭") \
    X(plant, plant, "Plant", "埋下") \
    X(start, start, "Start", "开始") \
    X(pause, pause, "Pause", "暂停") \
    X(resumeAction, resumeAction, "Resume", "继续") \
    X(appTitle, appTitle, "Quillmere", "Quillmere") \
    X(startUpFailed, startUpFailed, "Quillmere could not start.", "Quillmere 无法启动。") \
    X(startUpStoreFailed, startUpStoreFailed, "Quillmere could not open its database. The file was left untouched:", "Quillmere 无法打开数据库，文件未作任何改动：") \
    X(startUpStoreBusyHint, startUpStoreBusyHint, "Another program is using this file. Close it, then start Quillmere again.", "另一个程序正在使用这个文件。关闭它之后再启动 Quillmere。") \
    X(startUpStoreDamagedHint, startUpStoreDamagedHint, "To start afresh, quit, move this file to another folder and start Quillmere again; what it holds stays in the moved file.", "如需重新开始：退出，把这个文件移到别的文件夹，再启动 Quillmere；其中的数据仍保存在移走的文件里。") \
    X(saveFailedBusy, saveFailedBusy, "The change could not be saved: another program is using the database file. Try again in a moment.", "无法保存更改：另一个程序正在使用数据库文件，请稍后再试。") \
    X(saveFailedFull, saveFailedFull, "The change could not be saved: the disk is full.", "无法保存更改：磁盘已满。") \
    X(saveFailedReadOnly, saveFailedReadOnly, "The change could not be saved: the database file is read-only.", "无法保存更改：数据库文件是只读的。") \
    X(saveFailedMoved, saveFailedMoved, "The change could not be saved: the database file was removed or replaced while Quillmere was running. Quit Quillmere from its tray menu and start it again.", "无法保存更改：Quillmere 运行期间数据库文件被删除或替换。请从托盘菜单退出 Quillmere，再重新启动。") \
    X(saveFailedDisk, saveFailedDisk, "The change could not be saved: the disk reported an error.", "无法保存更改：磁盘出错。") \
    X(saveFailedOther, saveFailedOther, "The change could not be saved: the database reported an error.", "无法保存更改：数据库出错。") \
    X(tabPotato, tabPotato, "Todo", "土豆") \
    X(tabTomato, tabTomato, "Tomato", "番茄") \
    X(tabWarehouse, tabWarehouse, "Warehouse", "仓库") \
    X(cancelPomodoro, cancelPomodoro, "Cancel pomodoro", "取消番茄") \
    X(cancelRest, cancelRest, "Cancel rest", "取消休息") \
    X(attributionNeedSelect, attributionNeedSelect, "Pick the todo this tomato belongs to, or tap \"Not linked to any todo\".", "请先选择这个番茄归属的土豆,或点「不属于任何土豆」") \
    X(addTaskHint, addTaskHint, "Plant a todo, press Enter to add", "埋一个土豆，回车添加") \
    X(settingsTooltip, settingsTooltip, "Settings", "设置") \
    X(plantPotato, plantPotato, "Plant a todo", "埋一个土豆") \
    X(plantSubPotato, plantSubPotato, "Plant a sub-todo", "埋一个小土豆") \
    X(editPotato, editPotato, "Edit todo", "编辑土豆") \
    X(potatoNameHint, potatoNameHint, "Todo name", "土豆名称") \
    X(estimatedPomodoros, estimatedPomodoros, "Estimated tomatoes", "预计番茄数") \
    X(notesOptional, notesOptional, "Notes", "备注") \
    X(notSet, notSet, "Not set", "未设置") \
    X(scheduleLabel, scheduleLabel, "Schedule", "截止时间") \
    X(scheduleModeOneOff, scheduleModeOneOff, "One-off", "一次性") \
    X(scheduleModeRepeat, scheduleModeRepeat, "Repeating", "重复") \
    X(scheduleCancel, scheduleCancel, "Cancel", "取消") \
    X(widgetQuickAddHint, widgetQuickAddHint, "Plant a new todo…", "埋一个新土豆…") \
    X(quickAddCancel, quickAddCancel, "Cancel", "取消") \
    X(quickAddPlant, quickAddPlant, "Plant", "埋下") \
    X(reminderTime, reminderTime, "Reminder time", "提醒时间") \
    X(noReminder, noReminder, "No reminder", "不提醒") \
    X(reminderDaysSameDay, reminderDaysSameDay, "Same day", "当天") \
    X(reminderDaysOneDay, reminderDaysOneDay, "1 day before", "前一天") \
    X(reminderDaysOneWeek, reminderDaysOneWeek, "1 week before", "提前一周") \
    X(reminderDaysCustom, reminderDaysCustom, "Custom…", "自定义…") \
    X(reminderMinutes0, reminderMinutes0, "At deadline", "到点提醒") \
    X(reminderMinutes15, reminderMinutes15, "15 min before", "提前 15 分钟") \
    X(reminderMinutes30, reminderMinutes30, "30 min before", "提前 30 分钟") \
    X(reminderMinutes60, reminderMinutes60, "1 hr before", "提前 1 小时") \
    X(reminderMinutes120, reminderMinutes120, "2 hr before", "提前 2 小时") \
    X(timeReminderLabel, timeReminderLabel, "Default reminder for timed deadlines", "定时 Deadline 默认提醒") \
    X(dateOnlyReminderLabel, dateOnlyReminderLabel, "Default reminder for all-day deadlines", "整日 Deadline 默认提醒") \
    X(defaultReminderTimeLabel, defaultReminderTimeLabel, "Default reminder time", "默认提醒时间") \
    X(preferencesTitle, preferencesTitle, "Preferences", "偏好设置") \
    X(sectionAccount, sectionAccount, "Account", "账号") \
    X(sectionInterfaceDisplay, sectionInterfaceDisplay, "Interface & Display", "界面和显示") \
    X(sectionDeadlineReminder, sectionDeadlineReminder, "Todo deadline reminder", "土豆 Deadline 提醒") \
    X(sectionPomodoroEndReminder, sectionPomodoroEndReminder, "Pomodoro end reminder", "番茄钟结束提醒") \
    X(sectionTimer, sectionTimer, "Timer", "番茄计时") \
    X(language, language, "Language", "语言") \
    X(langEn, langEn, "English", "English") \
    X(langZh, langZh, "简体中文", "简体中文") \
    X(theme, theme, "Theme", "主题") \
    X(themeSystem, themeSystem, "System", "跟随系统") \
    X(themeLight, themeLight, "Light", "浅色") \
    X(themeDark, themeDark, "Dark", "深色") \
    X(use12Hour, use12Hour, "12-hour clock", "12 小时制") \
    X(autostart, autostart, "Launch at startup", "开机启动") \
    X(notifyModeLabel, notifyModeLabel, "Alert style", "提醒方式") \
    X(forceFocusLabel, forceFocusLabel, "Lock focus when alert fires", "番茄/休息结束时强制弹窗") \
    X(forceFocusSub, forceFocusSub, "Window stays on top until you respond", "弹窗存在期间切到别的窗口会被自动拉回") \
    X(workDuration, workDuration, "Work duration", "番茄时长") \
    X(breakDuration, breakDuration, "Break duration", "休息时长") \
    X(longBreakDuration, longBreakDuration, "Long break duration", "长休息时长") \
    X(longBreakInterval, longBreakInterval, "Long break every", "长休息间隔") \
    X(minutesUnit, minutesUnit, "min", "分钟") \
    X(pomodorosUnit, pomodorosUnit, "pomodoros", "个番茄") \
    X(workBellPicker, workBellPicker, "Work bell timbre", "番茄完成铃声 · 音色") \
    X(breakBellPicker, breakBellPicker, "Break bell timbre", "休息完成铃声 · 音色") \
    X(countrySearchHint, countrySearchHint, "Search", "搜索") \
    X(loginErrorNotALink, loginErrorNotALink, "this is not a link", "这不是一个链接") \
    X(loginErrorNoSession, loginErrorNoSession, "the link holds no sign-in", "链接里没有登录信息") \
    X(loginErrorOneTimeCode, loginErrorOneTimeCode, "the link holds a one-time code, not the sign-in", "链接里是一次性验证码，不是登录信息") \
    X(loginErrorUnavailable, loginErrorUnavailable, "sign-in is not available in this build", "此版本无法登录") \
    X(today, today, "Today", "今天") \
    X(noRecords, noRecords, "No records yet", "暂无记录") \
    X(noPotatoRankingRecords, noPotatoRankingRecords, "No todos harvested yet", "这段时间还没有收获土豆") \
    X(tagDonutTitle, tagDonutTitle, "Tag distribution", "土豆标签分布") \
    X(untagged, untagged, "No tag", "无标签") \
    X(viewDetailedRecords, viewDetailedRecords, "View detailed records", "查看详细记录") \
    X(chartDailyAverage, chartDailyAverage, "Daily avg 🍅", "日均🍅") \
    X(customRangePickHint, customRangePickHint, "Pick date range", "选择起止日期") \
    X(customRangePickAction, customRangePickAction, "Pick", "选择") \
    X(customGrainPickPrompt, customGrainPickPrompt, "Pick how you want to slice the custom range:", "选择你想看的自定义粒度：") \
    X(customGrainDay, customGrainDay, "Day", "日") \
    X(customGrainMonth, customGrainMonth, "Month", "月") \
    X(customGrainYear, customGrainYear, "Year", "年") \
    X(customGrainDayHint, customGrainDayHint, "Pick start & end date", "按起止日期") \
    X(customGrainMonthHint, customGrainMonthHint, "Pick start & end month", "按起止月份") \
    X(customGrainYearHint, customGrainYearHint, "Pick start & end year", "按起止年份") \
    X(allTimeTotalTasks, allTimeTotalTasks, "Total todos", "总土豆数") \
    X(allTimeTotalPomodoros, allTimeTotalPomodoros, "Total pomodoros", "总番茄数") \
    X(myWarehouse, myWarehouse, "My Warehouse", "我的仓库") \
    X(pomodoroDetailTitle, pomodoroDetailTitle, "Pomodoro details", "番茄详情") \
    X(statusLabel, statusLabel, "Status", "状态") \
    X(typeLabel, typeLabel, "Type", "类型") \
    X(durationLabel, durationLabel, "Duration", "时长") \
    X(timeLabel, timeLabel, "Time", "时刻") \
    X(noteLabel, noteLabel, "Note", "备注") \
    X(noNote, noNote, "No note", "无备注") \
    X(editNoteTitle, editNoteTitle, "Edit note", "编辑备注") \
    X(attributedPotatoLabel, attributedPotatoLabel, "Attributed todo", "归属土豆") \
    X(noAttribution, noAttribution, "No attributed todo", "无归属土豆") \
    X(sessionStatusCompleted, sessionStatusCompleted, "Completed", "已完成") \
    X(sessionStatusAbandoned, sessionStatusAbandoned, "Abandoned", "已放弃") \
    X(sessionTypeWork, sessionTypeWork, "Focus", "专注") \
    X(sessionTypeBreak, sessionTypeBreak, "Break", "休息") \
    X(leaderboardTabTitle, leaderboardTabTitle, "Leaderboard", "番茄排行榜") \
    X(leaderboardRefreshHint, leaderboardRefreshHint, "Refreshes hourly · tap to refresh now", "排行榜每小时刷新一次，点这里立即刷新") \
    X(leaderboardTopCountries, leaderboardTopCountries, "Top 3 countries (per-capita)", "Top3 国家（按人均）")
// clang-format on
