import QtQuick
import Quillmere

// The last row of the attribution sheet's list: "New todo", which opens a title field with tag
// suggestions; Enter or Add creates the task and selects it.
Item {
    id: addRow

    property AttributionSheetController controller: null
    property bool zh: Strings.zh
    readonly property bool adding: controller ? controller.adding : false

    // Two pixels around "New todo" for its focus ring, inside the list's clip.
    implicitHeight: adding ? field.implicitHeight + 8 : openButton.implicitHeight + 4
    height: implicitHeight

    function submit() {
        if (!controller)
            return;
        const text = field.text;
        field.clear();
        controller.addTask(text);
    }

    AppButton {
        id: openButton
        objectName: "attributionAddButton"
        x: 2
        y: 2
        visible: !addRow.adding
        variant: "text"
        horizontalPadding: 4
        contentItem: Row {
            spacing: 6
            AppGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                size: 16
                name: "add"
                color: Theme.colors.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font: Theme.text.labelLarge.font
                color: Theme.colors.primary
                text: addRow.zh ? "新增土豆" : "New todo"
            }
        }
        onClicked: if (addRow.controller) addRow.controller.adding = true
    }

    Row {
        visible: addRow.adding
        anchors.left: parent.left
        anchors.right: parent.right
        y: 4
        spacing: 6
        TagAutocompleteField {
            id: field
            objectName: "attributionAddField"
            width: parent.width - addButton.width - closeButton.width - 12
            hintText: addRow.zh ? "土豆名称" : "Todo name"
            onSubmitted: addRow.submit()
        }
        AppButton {
            id: addButton
            objectName: "attributionAddConfirm"
            anchors.verticalCenter: parent.verticalCenter
            variant: "text"
            enabled: addRow.controller !== null && !addRow.controller.creating
            text: addRow.zh ? "添加" : "Add"
            onClicked: addRow.submit()
        }
        Item {
            id: closeButton
            objectName: "attributionAddClose"
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            AppGlyph {
                anchors.centerIn: parent
                width: 18
                height: 18
                size: 18
                name: "close"
                color: Theme.hint
            }
            TapHandler {
                onTapped: {
                    field.clear();
                    if (addRow.controller)
                        addRow.controller.adding = false;
                }
            }
        }
    }

    // The field takes the keyboard as soon as it is shown.
    onAddingChanged: if (adding) Qt.callLater(() => field.forceActiveFocus())
}
