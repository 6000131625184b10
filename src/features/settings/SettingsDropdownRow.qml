import QtQuick
import Quillmere

// A row with a title and a dropdown at its end.
AppListTile {
    id: row

    property alias model: dropdown.model
    property alias value: dropdown.value
    readonly property alias dropdown: dropdown
    signal activated(var value)

    onClicked: dropdown.clicked()

    trailing: AppDropdown {
        id: dropdown
        objectName: row.objectName !== "" ? row.objectName + "Dropdown" : ""
        onActivated: value => row.activated(value)
    }
}
