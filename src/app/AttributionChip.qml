import QtQuick
import Quillmere

// One selected task in the attribution sheet's composer: its title with its tags, a small remark
// field and a remove control.
Item {
    id: chip

    property var task: ({})
    property AttributionSheetController controller: null
    property real maxWidth: 300
    // The remove button is being pressed from the keyboard (the chip goes with its selection).
    signal removedByKey

    objectName: "attributionChip_" + task.id
    implicitWidth: Math.min(row.implicitWidth, maxWidth)
    implicitHeight: row.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Connections {
        target: chip.controller
        function onRemarkFocusRequested(id) {
            if (id === chip.task.id)
                Qt.callLater(() => remark.forceActiveFocus());
        }
    }

    Row {
        id: row
        spacing: 0
        TaggedTitleText {
            id: label
            objectName: "attributionChipTitle_" + chip.task.id
            anchors.verticalCenter: parent.verticalCenter
            maxWidth: chip.maxWidth - 36 - 24
            font: Theme.text.bodyMedium.font
            color: Theme.colors.onSurface
            tags: chip.task.tags || []
            title: chip.task.title || ""
        }
        Item { width: 4; height: 1 }
        // A pasted megabyte is edited through a window around the caret, as in the title fields.
        TagAutocompleteField {
            id: remark
            objectName: "attributionRemark_" + chip.task.id
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(36, Math.min(150, contentWidth + 2))
            height: implicitHeight
            plain: true
            bare: true
            textColor: Theme.hint
            hintColor: Theme.withAlpha(Theme.hint, 150)
            hintText: "备注"
            initialText: chip.controller ? chip.controller.remark(chip.task.id) : ""
            onTextChanged: if (chip.controller) chip.controller.setRemark(chip.task.id, text)
        }
        Item { width: 2; height: 1 }
        AppGlyphButton {
            id: removeButton
            objectName: "attributionChipRemove_" + chip.task.id
            anchors.verticalCenter: parent.verticalCenter
            padding: 2
            glyph: "close"
            glyphSize: 16
            onClicked: {
                if (!chip.controller)
                    return;
                // Only the keyboard gives it the focus (Space or Enter on it); the focus moves on
                // before the chip goes.
                if (removeButton.activeFocus)
                    chip.removedByKey();
                chip.controller.toggleSelected(chip.task.id);
            }
        }
    }
}
