import QtQuick
import QtQuick.Templates as T
import Quillmere

// The one-line title field of a top-level task: hashtags drawn in the primary colour as typed, and
// while the caret stands behind a hashtag being typed, up to six known tags in a list floating
// below the field (above it when there is more room there). Down/Up move the highlight (wrapping),
// Enter or Tab apply it, Escape closes the list; with no list shown Enter submits. The field saves
// nothing: its owner reads `text` on `submitted` and calls `clear()` (or `setText()`). See
// core/tag_autocomplete_field.h for the whole interface. A long text (a pasted megabyte) is
// edited through a window around the caret that the text item holds, the rest kept by
// `textWindow` (core/text_window.h): the field lays out and draws only that, and `text` is always
// the whole.
FocusScope {
    id: root

    // Fixed once the field is shown.
    property string initialText: ""
    property string hintText: ""
    property bool autofocus: false
    property bool cursorAtStart: false
    // A plain title field: no hashtag colours and no tag suggestions (the quick-add card), with
    // the same handling of long text.
    property bool plain: false
    // A bare field (the remark in a chip): no box and no margins, as wide as its text.
    property bool bare: false
    property color textColor: Theme.colors.onSurface
    property color hintColor: Theme.hint
    // The width of the text the text item holds (a long text's window).
    readonly property alias contentWidth: edit.contentWidth

    // An alias, built only when read: a binding would build a long text again at every key.
    readonly property alias text: textWindow.text
    readonly property bool fieldFocused: edit.activeFocus
    readonly property alias suggestions: tagState.currentSuggestions
    readonly property alias highlightedIndex: tagState.highlighted
    readonly property alias listShown: tagState.listShown
    // The tags to offer; by default the container's known tags.
    property alias knownTags: tagState.knownTags
    // The text item, for callers that place the caret or select.
    readonly property alias editor: edit

    // Enter with no suggestion taking the key.
    signal submitted()

    function clear() {
        textWindow.setText("", 0);
    }

    // The whole text becomes `text`, the caret at its end.
    function setText(text) {
        textWindow.setText(text, -1);
    }

    implicitWidth: bare ? edit.contentWidth + 2 : 200
    implicitHeight: bare ? edit.implicitHeight : Math.max(40, edit.implicitHeight + 20)

    TagAutocompleteFieldState {
        id: tagState
        onApplyRequested: tag => root.applyTag(tag)
    }

    TextWindow {
        id: textWindow
        editor: edit
        scroller: flick
        onEdited: tagState.update(edit.text, edit.preeditText, edit.selectionStart, edit.selectionEnd, edit.activeFocus)
        onPlaced: flick.ensureVisible(edit.cursorRectangle)
    }

    function applyTag(tag) {
        const edit_ = tagState.applySuggestion(tag);
        if (edit_.replacement === undefined)
            return;
        edit.remove(edit_.start, edit_.end);
        edit.insert(edit_.start, edit_.replacement);
        edit.cursorPosition = edit_.cursor;
        edit.forceActiveFocus();
    }

    Rectangle {
        id: box
        objectName: "tagFieldBox"
        anchors.fill: parent
        visible: !root.bare
        radius: Theme.current.radiusMedium
        color: Theme.current.inputFillColor
        border.width: edit.activeFocus ? 1.5 : 1
        border.color: edit.activeFocus ? Theme.colors.primary : Theme.colors.outline
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: root.bare ? 0 : 12
        anchors.rightMargin: root.bare ? 0 : 12
        contentWidth: Math.max(width, edit.contentWidth + 2)
        contentHeight: height
        interactive: false
        clip: true

        function ensureVisible(r) {
            if (contentX >= r.x)
                contentX = r.x;
            else if (contentX + width <= r.x + r.width)
                contentX = r.x + r.width - width;
        }

        TextEdit {
            id: edit
            objectName: "tagFieldEdit"
            width: flick.contentWidth
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: TextEdit.NoWrap
            textFormat: TextEdit.PlainText
            focus: true
            activeFocusOnTab: true
            selectByMouse: true
            persistentSelection: false
            font: Theme.text.bodyMedium.font
            color: root.textColor
            selectionColor: Theme.withAlpha(Theme.colors.primary, 90)
            selectedTextColor: Theme.colors.onSurface
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)

            HashtagTextEditingController {
                textDocument: root.plain ? null : edit.textDocument
                tagColor: Theme.colors.primary
                withComposing: edit.activeFocus && !edit.readOnly
            }

            cursorDelegate: Rectangle {
                width: 2
                color: Theme.colors.primary
                visible: edit.activeFocus && edit.selectionStart === edit.selectionEnd
            }

            // Seen before the text's own editing keys.
            Keys.onPressed: event => {
                const composing = edit.preeditText !== "";
                if (tagState.handleKey(event.key, composing)) {
                    event.accepted = true;
                    return;
                }
                if (textWindow.keyPressed(event.key, event.modifiers, event.text)) {
                    event.accepted = true;
                    return;
                }
                if (composing)
                    return;
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true;
                    root.submitted();
                } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    // One line: Tab moves the focus rather than typing a tab.
                    event.accepted = true;
                    const next = edit.nextItemInFocusChain(event.key === Qt.Key_Tab
                                                           && !(event.modifiers & Qt.ShiftModifier));
                    if (next && next !== edit)
                        next.forceActiveFocus(Qt.TabFocusReason);
                }
            }

        }
    }

    Text {
        id: hint
        objectName: "tagFieldHint"
        anchors.fill: flick
        text: root.hintText
        font: Theme.text.bodyMedium.font
        color: root.hintColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: edit.length === 0 && textWindow.hiddenLength === 0 && edit.preeditText === ""
    }

    MouseArea {
        // A press anywhere on the box puts the caret in the text.
        anchors.fill: parent
        z: -1
        onPressed: edit.forceActiveFocus()
    }

    T.Popup {
        id: list
        objectName: "tagSuggestionList"
        // Below the field unless there is too little room there and more above.
        property bool above: false
        x: 0
        y: above ? -height - 4 : root.height + 4
        width: 220
        height: Math.min(220, rows.contentHeight)
        padding: 0
        focus: false
        modal: false
        closePolicy: T.Popup.NoAutoClose
        visible: tagState.listShown && root.visible

        function place() {
            const win = root.Window.window;
            if (!win || root.height <= 0) {
                above = false;
                return;
            }
            const top = root.mapToItem(null, 0, 0).y;
            const below = win.height - (top + root.height);
            above = below < 220 && top > below;
        }
        onAboutToShow: place()

        background: Item {
            Rectangle {
                x: -1
                y: 0
                width: parent.width + 2
                height: parent.height + 3
                radius: 9
                color: Theme.withAlpha(Theme.colors.shadow, Theme.dark ? 100 : 36)
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.colors.surface
            }
        }

        contentItem: ListView {
            id: rows
            objectName: "tagSuggestionRows"
            clip: true
            interactive: contentHeight > 220
            boundsBehavior: Flickable.StopAtBounds
            model: tagState.currentSuggestions
            currentIndex: tagState.highlighted
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)

            delegate: Item {
                id: row
                required property int index
                required property string modelData
                objectName: "tagSuggestion_" + modelData
                width: ListView.view ? ListView.view.width : 220
                height: label.implicitHeight + 20

                // The highlight keeps the list's rounded corners at its ends. Its two shapes
                // overlap, so they are filled with the tint already laid on the surface: one
                // even fill, not a darker band where they meet.
                Rectangle {
                    objectName: "tagSuggestionHighlight"
                    anchors.fill: parent
                    visible: row.index === tagState.highlighted
                    radius: (row.index === 0 || row.index === rows.count - 1) ? 8 : 0
                    color: Theme.mix(Theme.colors.surface, Theme.colors.primary, 0.12)
                    Rectangle {
                        visible: parent.radius > 0 && rows.count > 1
                        width: parent.width
                        height: parent.height / 2
                        y: row.index === 0 ? parent.height / 2 : 0
                        color: parent.color
                    }
                }

                Text {
                    id: label
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: "#" + row.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.text.bodyMedium.font.family
                    font.pixelSize: Theme.text.bodyMedium.font.pixelSize
                    font.weight: 600
                    color: Theme.colors.primary
                }

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: tagState.hover(row.index)
                    onPositionChanged: tagState.hover(row.index)
                    onClicked: root.applyTag(row.modelData)
                }
            }
        }
    }

    Component.onCompleted: {
        if (root.plain)
            tagState.knownTags = [];
        textWindow.setText(root.initialText, root.cursorAtStart && root.initialText !== "" ? 0 : -1);
        if (root.autofocus)
            edit.forceActiveFocus();
    }
}
