import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Quillmere

// A compact dropdown in small text. `entries` is a list of {value, text}; `value` is the entry
// shown; choosing an entry emits chosen(value) and leaves `value` to the owner. With no entries it
// shows `hint` and is disabled.
T.ComboBox {
    id: control

    property var entries: []
    property var value
    property string hint
    signal chosen(var value)

    model: entries
    textRole: "text"
    valueRole: "value"
    function indexOfValue(v) {
        for (let i = 0; i < entries.length; ++i)
            if (entries[i].value === v)
                return i;
        return -1;
    }
    currentIndex: indexOfValue(value)
    enabled: entries.length > 0
    onActivated: index => {
        const chosenValue = control.entries[index].value;
        // The owner decides what is shown; a pick must not cut the tie to `value`.
        control.currentIndex = Qt.binding(() => control.indexOfValue(control.value));
        control.chosen(chosenValue);
    }

    // Enter opens the list as Space does, like the rows and buttons beside it; while the list
    // is open the box itself takes Enter as the choice of the highlighted entry. The list opens as
    // the key goes up, as with Space: the box would close it again on that release.
    property bool enterOpens: false
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !control.popup.visible) {
            control.enterOpens = true;
            event.accepted = true;
        }
    }
    Keys.onReleased: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && control.enterOpens) {
            control.enterOpens = false;
            event.accepted = true;
            control.popup.open();
        }
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 26
    topPadding: 4
    bottomPadding: 4
    font: Theme.text.bodySmall.font

    contentItem: AppText {
        text: control.currentIndex >= 0 ? control.displayText : control.hint
        textStyle: Theme.text.bodySmall
        color: control.currentIndex >= 0 && control.enabled ? Theme.colors.onSurface : Theme.hint
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: AppGlyph {
        x: control.width - width - 6
        y: (control.height - height) / 2
        name: "chevron_right"
        rotation: 90
        size: 14
        color: control.enabled ? Theme.colors.onSurfaceVariant : Theme.withAlpha(Theme.colors.onSurface, 97)
    }

    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 30
        radius: Theme.current.radiusSmall
        color: "transparent"
        border.width: 1
        border.color: control.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
    }

    delegate: T.ItemDelegate {
        id: row
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 34
        leftPadding: 12
        rightPadding: 12
        highlighted: control.highlightedIndex === index
        contentItem: AppText {
            text: row.modelData.text
            textStyle: Theme.text.bodySmall
            color: row.index === control.currentIndex ? Theme.colors.primary : Theme.colors.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: Theme.colors.onSurface
            opacity: row.down ? 0.12 : row.highlighted || row.hovered ? 0.08 : 0
        }
    }

    popup: T.Popup {
        y: control.height + 2
        width: Math.max(control.width, 150)
        // Kept inside the window: a list wider than a dropdown at the window's edge moves in.
        margins: 8
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 300)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            radius: Theme.current.radiusSmall
            color: Theme.colors.surface
            border.width: 1
            border.color: Theme.colors.outlineVariant
        }
    }
}
