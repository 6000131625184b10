import QtQuick
import QtQml
import QtQuick.Templates as T
import Quillmere

// A borderless dropdown: the selected entry's text and a small arrow; a click opens a menu of the
// entries. `model` is a list of {value, text}; `value` is the selected value (an entry's value,
// or one that no entry has, which shows as empty). Choosing an entry emits `activated(value)`,
// also for the entry already selected; the owner stores it and feeds `value` back.
T.AbstractButton {
    id: control

    property var model: []
    property var value
    // Stretch the text to the button's width (a full-width dropdown) or fit it.
    property bool fill: false
    readonly property int currentIndex: {
        for (let i = 0; i < model.length; ++i)
            if (model[i].value === value)
                return i;
        return -1;
    }
    readonly property string displayText: currentIndex >= 0 ? model[currentIndex].text : ""
    readonly property bool menuOpen: menu.opened

    signal activated(var value)

    // Chooses the entry at `index`, as a click on it does. The menu closes first: the owner's
    // answer can rebuild the entries (the texts of another language, a list that follows the
    // value), and a rebuilt entry no longer reaches the menu that would have closed on it.
    function select(index) {
        if (index < 0 || index >= model.length)
            return;
        const value = model[index].value;
        menu.close();
        control.activated(value);
    }

    implicitWidth: label.implicitWidth + arrow.width + leftPadding + rightPadding + 4
    implicitHeight: Math.max(40, label.implicitHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 4
    opacity: enabled ? 1 : 0.38
    font: Theme.text.bodyMedium.font

    onClicked: menu.open()

    contentItem: Item {
        AppText {
            id: label
            anchors.left: parent.left
            anchors.right: control.fill ? arrow.left : undefined
            anchors.verticalCenter: parent.verticalCenter
            width: control.fill ? undefined : Math.min(implicitWidth, parent.width - arrow.width)
            text: control.displayText
            textFormat: Text.PlainText
            textStyle: Theme.text.bodyMedium
            color: Theme.colors.onSurface
            elide: Text.ElideRight
        }
        SettingsGlyph {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            kind: "arrowDropDown"
            color: Theme.colors.onSurfaceVariant
        }
    }

    background: Rectangle {
        radius: Theme.current.radiusSmall
        color: Theme.colors.onSurface
        opacity: control.down ? 0.1 : control.hovered || control.visualFocus ? 0.05 : 0
    }

    AppMenu {
        id: menu
        objectName: control.objectName !== "" ? control.objectName + "Menu" : ""
        y: control.height
        width: Math.max(control.width, implicitWidth)
        // A long list opens with the selected entry in view, and the arrows start from it.
        onAboutToShow: Qt.callLater(() => {
            if (control.currentIndex >= 0)
                menu.contentItem.positionViewAtIndex(control.currentIndex, ListView.Center);
        })
        onOpened: currentIndex = control.currentIndex
        Instantiator {
            model: control.model
            delegate: AppMenuItem {
                required property var modelData
                required property int index
                objectName: control.objectName !== "" ? control.objectName + "Item" + index : ""
                text: modelData.text
                highlighted: index === control.currentIndex
                onTriggered: control.select(index)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    AppFocusRing { gap: 0; radius: Theme.current.radiusSmall }

    Keys.onSpacePressed: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()
}
