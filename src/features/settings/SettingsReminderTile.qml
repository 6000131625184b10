import QtQuick
import Quillmere

// One default-reminder tile: its label, then the days dropdown and the hour (all-day deadlines)
// or lead (timed deadlines) dropdown side by side; the second is off while there is no reminder.
Column {
    id: tile

    required property SettingsController settings
    property string label
    property int days
    property var secondModel: []
    property int secondValue
    signal daysChosen(int days)
    signal secondChosen(int value)

    width: parent ? parent.width : implicitWidth
    topPadding: 8
    bottomPadding: 8
    spacing: 4

    AppText {
        x: 16
        width: parent.width - 32
        text: tile.label
        textStyle: Theme.text.bodyMedium
        color: Theme.colors.onSurface
        wrapMode: Text.Wrap
    }
    Row {
        x: 16
        width: parent.width - 32
        spacing: 12
        SettingsDaysDropdown {
            objectName: tile.objectName !== "" ? tile.objectName + "Days" : ""
            width: (parent.width - 12) / 2
            settings: tile.settings
            days: tile.days
            onDaysChosen: days => tile.daysChosen(days)
            background: Rectangle {
                radius: Theme.current.radiusSmall
                color: "transparent"
                border.width: 1
                border.color: Theme.colors.outlineVariant
            }
        }
        AppDropdown {
            objectName: tile.objectName !== "" ? tile.objectName + "Second" : ""
            width: (parent.width - 12) / 2
            fill: true
            enabled: tile.days !== -1
            model: tile.secondModel
            value: tile.secondValue
            onActivated: value => tile.secondChosen(value)
            background: Rectangle {
                radius: Theme.current.radiusSmall
                color: "transparent"
                border.width: 1
                border.color: Theme.colors.outlineVariant
            }
        }
    }
}
