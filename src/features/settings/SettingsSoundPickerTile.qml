import QtQuick
import Quillmere

// Chooses one of the five bells, with a preview of the stored one. A stored name that is none of
// the five shows as an extra first entry until another bell is chosen.
AppListTile {
    id: tile

    required property SettingsController settings
    property string value
    property string previewTag
    readonly property var options: {
        const labels = {
            "bell": Strings.zh ? "机械铃声" : "Mechanical Bell",
            "class_start": Strings.zh ? "上课铃" : "School Start Bell",
            "class_end": Strings.zh ? "下课铃" : "School End Bell",
            "big_bell": Strings.zh ? "铜铃" : "Deep Bell",
            "chime": Strings.zh ? "清脆提示音" : "Chime"
        };
        const list = [];
        if (settings.soundNames.indexOf(value) < 0)
            list.push({ value: value, text: value });
        for (const name of settings.soundNames)
            list.push({ value: name, text: labels[name] });
        return list;
    }
    signal chosen(string sound)

    // A narrower gap before the preview button and the dropdown than the list rows' own, so that
    // "Break bell timbre" keeps to one line beside them at 360 pixels.
    spacing: 8

    trailing: Row {
        spacing: 0
        SettingsPreviewButton {
            objectName: tile.objectName !== "" ? tile.objectName + "Preview" : ""
            anchors.verticalCenter: parent.verticalCenter
            settings: tile.settings
            sound: tile.value
            tag: tile.previewTag
        }
        AppDropdown {
            objectName: tile.objectName !== "" ? tile.objectName + "Dropdown" : ""
            anchors.verticalCenter: parent.verticalCenter
            model: tile.options
            value: tile.value
            onActivated: value => tile.chosen(value)
        }
    }
}
