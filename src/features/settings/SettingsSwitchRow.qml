import QtQuick
import Quillmere

// A row with a title (and an optional subtitle) and a switch at its end; tapping the row
// anywhere flips the switch. `switched(on)` carries the new value; the owner stores it and feeds
// `on` back.
AppListTile {
    id: row

    property bool on: false
    signal switched(bool on)

    onClicked: row.switched(!row.on)
    // The row is the keyboard's stop: Space or Enter flips it.
    focusPolicy: Qt.StrongFocus

    trailing: AppSwitch {
        objectName: row.objectName !== "" ? row.objectName + "Switch" : ""
        checked: row.on
        enabled: row.enabled
        // The row takes the keyboard focus and flips the switch.
        focusPolicy: Qt.NoFocus
        onToggled: row.switched(checked)
    }
}
