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
        TextInput {
            id: remark
            objectName: "attributionRemark_" + chip.task.id
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(36, Math.min(150, contentWidth + 2))
            clip: true
            activeFocusOnTab: true
            font: Theme.text.bodyMedium.font
            color: Theme.hint
            selectionColor: Theme.withAlpha(Theme.colors.primary, 90)
            cursorDelegate: Rectangle {
                width: 1.5
                color: Theme.colors.primary
                visible: remark.cursorVisible
            }
            Component.onCompleted: text = chip.controller ? chip.controller.remark(chip.task.id) : ""
            onTextEdited: if (chip.controller) chip.controller.setRemark(chip.task.id, text)
            Text {
                visible: remark.text === "" && !remark.preeditText
                textFormat: Text.PlainText
                font: Theme.text.bodyMedium.font
                color: Theme.withAlpha(Theme.hint, 150)
                text: "备注"
            }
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
