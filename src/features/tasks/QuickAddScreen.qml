import QtQuick
import QtQuick.Layouts
import Quillmere

// The quick-add card: a scrim over the whole window with one field, Cancel and Plant. A tap
// outside the card, Cancel, Escape or a blank title closes it; a title is stored as a new task
// first.
Item {
    id: screen
    objectName: "quickAddScreen"

    required property QuickAddController controller

    Component.onCompleted: field.forceActiveFocus()
    // Escape closes the card as Cancel does, wherever the focus is on it (and, like Cancel, not
    // while a save runs).
    Keys.onEscapePressed: {
        if (!screen.controller.saving)
            screen.controller.close();
    }

    Rectangle {
        objectName: "quickAddScrim"
        anchors.fill: parent
        color: Theme.withAlpha("black", 138)
        MouseArea {
            anchors.fill: parent
            onClicked: screen.controller.close()
        }
    }

    Item {
        anchors.centerIn: parent
        width: Math.min(360, parent.width)
        height: card.height

        Rectangle {
            id: card
            objectName: "quickAddCard"
            x: 24
            width: parent.width - 48
            height: content.implicitHeight + 32
            radius: 16
            color: Theme.colors.surface

            // Taps on the card stay on it.
            MouseArea { anchors.fill: parent }

            ColumnLayout {
                id: content
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                TagAutocompleteField {
                    id: field
                    objectName: "quickAddField"
                    Layout.fillWidth: true
                    plain: true
                    hintText: Strings.widgetQuickAddHint
                    // A pasted title is kept whole, and a long one is edited through a window
                    // around the caret, as in the add bar.
                    onSubmitted: screen.controller.save(text)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "quickAddCancel"
                        variant: "text"
                        text: Strings.quickAddCancel
                        enabled: !screen.controller.saving
                        onClicked: screen.controller.close()
                    }
                    AppButton {
                        objectName: "quickAddPlant"
                        text: Strings.quickAddPlant
                        enabled: !screen.controller.saving
                        onClicked: screen.controller.save(field.text)
                    }
                }
            }
        }
    }
}
