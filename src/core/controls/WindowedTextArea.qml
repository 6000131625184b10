import QtQuick
import QtQuick.Templates as T
import Quillmere

// A multi-line plain text area for a text of any length (a task's notes). A long text (a pasted
// megabyte) is edited through a window around the caret, as the title field does: the text item
// lays out and draws only a few thousand characters, the rest kept by `logic`, so a key costs the
// same for a megabyte as for a line. `wholeText` is always the whole text (an alias, built only
// when read: a binding would build it again at every key, and the engine's collector would sweep
// megabytes after each), `text` what the text item holds. Ctrl+Home, Ctrl+End (with Shift: selecting), select all and paste reach the
// whole text; any other key is the text item's own, and the window follows the caret.
T.TextArea {
    id: area

    readonly property alias wholeText: logic.text
    readonly property alias hiddenLength: logic.hiddenLength
    // The Flickable that scrolls the area, kept still on screen while the window moves.
    property Flickable scroller: null

    // The whole text becomes `text`, the caret at its start.
    function setWholeText(text) {
        applyWindow(logic.setText(text, 0));
    }

    TagAutocompleteFieldState {
        id: logic
        onSettleDue: area.settle()
        multiLine: true
        knownTags: []
    }

    // A window's lines stand as the whole text's do: the text item would take their side from
    // the window's first strong character, which can be another script's than the text's.
    horizontalAlignment: logic.hiddenLength > 0 ? (logic.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft)
                                                : undefined

    // Set while the text item takes a window from `logic`, which knows its value already.
    property bool applying: false

    function refresh() {
        if (applying)
            return;
        logic.update(area.text, area.preeditText, area.selectionStart, area.selectionEnd, area.activeFocus,
                     area.cursorPosition);
        logic.settleSoon();
    }

    // Once the text item's own edit is over: it is never changed while one of its edits runs.
    function settle() {
        logic.settle();
        applyWindow(logic.follow());
    }

    // Puts a window from `logic` ({text, anchor, cursor}) into the text item, the caret where it
    // stood on screen; false for an empty answer (the text item keeps what it has).
    function applyWindow(w) {
        if (w.text === undefined)
            return false;
        const onScreen = scroller ? area.cursorRectangle.y - scroller.contentY : 0;
        applying = true;
        if (area.text !== w.text)
            area.text = w.text;
        area.select(w.anchor, w.cursor);
        applying = false;
        if (scroller)
            scroller.contentY = Math.max(0, Math.min(area.cursorRectangle.y - onScreen,
                                                     scroller.contentHeight - scroller.height));
        refresh();
        return true;
    }

    // Keys that reach past the window of a long text; true when handled.
    function windowKey(event) {
        if (event.matches(StandardKey.Paste))
            return applyWindow(logic.paste());
        const toStart = event.matches(StandardKey.MoveToStartOfDocument) || event.matches(StandardKey.SelectStartOfDocument);
        const toEnd = event.matches(StandardKey.MoveToEndOfDocument) || event.matches(StandardKey.SelectEndOfDocument);
        if (logic.wideSelection) {
            if (event.matches(StandardKey.Copy)) {
                logic.copyWideSelection();
                return true;
            }
            if (event.matches(StandardKey.Cut)) {
                logic.copyWideSelection();
                return applyWindow(logic.replaceWideSelection(""));
            }
            if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete)
                return applyWindow(logic.replaceWideSelection(""));
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                return applyWindow(logic.replaceWideSelection("\n"));
            const typed = event.text.length > 0 && event.text.charCodeAt(0) >= 0x20 && event.text.charCodeAt(0) !== 0x7f
                          && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier));
            if (typed)
                return applyWindow(logic.replaceWideSelection(event.text));
            // Any other key is the text item's own (a caret move, undo): it acts on what it holds.
            const modifierOnly = event.key === Qt.Key_Shift || event.key === Qt.Key_Control
                                 || event.key === Qt.Key_Alt || event.key === Qt.Key_Meta;
            if (!modifierOnly && !event.matches(StandardKey.SelectAll) && !toStart && !toEnd)
                logic.dropWideSelection();
        }
        if (logic.hiddenLength === 0)
            return false;
        if (event.matches(StandardKey.SelectAll))
            return applyWindow(logic.selectAll());
        if (toStart || toEnd)
            return applyWindow(logic.moveTo(toStart, (event.modifiers & Qt.ShiftModifier) !== 0));
        return false;
    }

    // Seen before the text's own editing keys.
    Keys.onPressed: event => {
        if (area.preeditText !== "")
            return;
        if (area.windowKey(event))
            event.accepted = true;
    }

    onTextChanged: refresh()
    onCursorPositionChanged: refresh()
    onSelectionStartChanged: refresh()
    onSelectionEndChanged: refresh()
    onPreeditTextChanged: refresh()
    onActiveFocusChanged: refresh()
}
