import QtQuick
import Quillmere

// The alert style of a reminder: an in-app popup or a system notification.
SettingsDropdownRow {
    text: Strings.notifyModeLabel
    model: [
        { value: "foreground", text: Strings.zh ? "App 弹窗" : "In-app popup" },
        { value: "system", text: Strings.zh ? "系统通知" : "System notification" }
    ]
}
