import QtQuick
import Quillmere

// Days before a deadline: no reminder, the same day, one day, one week, a custom number (shown
// only while it is the selected value) and "Custom…", which asks for a number from 1 to 60.
AppDropdown {
    id: dropdown

    required property SettingsController settings
    property int days: 0
    signal daysChosen(int days)

    fill: true
    value: days
    model: {
        const list = [
            { value: -1, text: Strings.zh ? "不提醒" : "No reminder" },
            { value: 0, text: Strings.zh ? "当天" : "Same day" },
            { value: 1, text: Strings.zh ? "前一天" : "1 day before" },
            { value: 7, text: Strings.zh ? "提前一周" : "1 week before" }
        ];
        if (settings.isCustomDays(days))
            list.push({ value: days, text: Strings.fmt.reminderDaysNBefore(days) });
        list.push({ value: -2, text: Strings.zh ? "自定义…" : "Custom…" });
        return list;
    }

    onActivated: value => {
        if (value !== -2) {
            dropdown.daysChosen(value);
            return;
        }
        customDialog.ask(settings.isCustomDays(days) ? days : 1);
    }

    SettingsCustomDaysDialog {
        id: customDialog
        settings: dropdown.settings
        objectName: dropdown.objectName !== "" ? dropdown.objectName + "CustomDialog" : ""
        onAccepted: dropdown.daysChosen(answer)
    }
}
