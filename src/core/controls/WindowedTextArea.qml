import QtQuick
import QtQuick.Templates as T
import Quillmere

// A multi-line plain text area for a text of any length (a task's notes). A long text (a pasted
// megabyte) is edited through a window around the caret, as the title field does: the text item
// lays out and draws only a few thousand characters, the rest kept by `textWindow`
// (core/text_window.h), so a key costs the same for a megabyte as for a line. `wholeText` is always
// the whole text (an alias, built only when read: a binding would build it again at every key, and
// the engine's collector would sweep megabytes after each), `text` what the text item holds.
// Ctrl+Home, Ctrl+End (with Shift: selecting), select all and paste reach the whole text; any other
// key is the text item's own, and the window follows the caret.
T.TextArea {
    id: area

    readonly property alias wholeText: textWindow.text
    readonly property alias hiddenLength: textWindow.hiddenLength
    // The Flickable that scrolls the area, kept still on screen while the window moves.
    property alias scroller: textWindow.scroller

    // The whole text becomes `text`, the caret at its start.
    function setWholeText(text) {
        textWindow.setText(text, 0);
    }

    TextWindow {
        id: textWindow
        editor: area
        multiLine: true
    }

    // A window's lines stand as the whole text's do: the text item would take their side from
    // the window's first strong character, which can be another script's than the text's.
    horizontalAlignment: textWindow.hiddenLength > 0 ? (textWindow.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft)
                                                     : undefined

    // Seen before the text's own editing keys.
    Keys.onPressed: event => {
        if (textWindow.keyPressed(event.key, event.modifiers, event.text))
            event.accepted = true;
    }
}
