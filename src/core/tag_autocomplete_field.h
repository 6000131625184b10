#pragma once

#include "core/text_window.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The hashtag being typed at the caret: the offset of its "#", the caret offset and the query,
// the text between the two (possibly empty).
struct TagToken {
    int hashOffset = 0;
    int caret = 0;
    QString query;
    bool operator==(const TagToken &) const = default;
};

// The logic behind the QML component `TagAutocompleteField` (core/controls), the one-line title
// field of a top-level task: while the caret stands right behind a hashtag being typed it offers
// up to six known tags (most used first) in a floating list, picked with the mouse or with the
// keys Down, Up, Enter/Tab (apply) and Escape (close), which it sees before the field's own
// editing keys. The QML component owns one of these; its users never touch it.
//
// Using the field (QML, module Quillmere):
//     TagAutocompleteField {
//         id: title
//         initialText: ""            // the starting text (fixed once shown)
//         hintText: Strings.addTaskHint
//         autofocus: false           // take the focus when first shown
//         cursorAtStart: false       // with an initial text, caret at 0 instead of the end
//         onSubmitted: {             // Enter while no suggestion takes the key
//             const t = title.text.trim()   // `text`: the current text, untrimmed
//             if (t !== "") { title.clear(); create(t) }
//         }
//     }
// `forceActiveFocus()` focuses the text; `fieldFocused` tells whether it has the focus; the
// field saves nothing: its owner reads `text` and calls `clear()`. The known tags come from the
// run's container (knownTagsProvider), read at each change.
//
// A text longer than TextWindow::kMaxShown is edited through a window (see core/text_window.h):
// the text item holds the stretch around the caret, this object the rest; `text` is the whole.
// The keys that reach past the window (Home, End, their Shift forms, select all, and paste,
// copy, cut, delete or typing over such a selection) come here through the QML component.
class TagAutocompleteFieldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList currentSuggestions READ currentSuggestions NOTIFY currentSuggestionsChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool listShown READ listShown NOTIFY listShownChanged)
    // The tags to offer, most used first. Until it is written, the container's known tags.
    Q_PROPERTY(QStringList knownTags READ knownTags WRITE setKnownTags NOTIFY knownTagsChanged)
    // The whole text: the text item's and what the window keeps hidden.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int hiddenLength READ hiddenLength NOTIFY textChanged)
    // Whether the whole text runs right to left (see TextWindow::rightToLeft), for the text
    // item's alignment while it holds a window.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY textChanged)
    // A selection reaches past the window (select all, Shift+Home or Shift+End of a long text).
    Q_PROPERTY(bool wideSelection READ wideSelection NOTIFY wideSelectionChanged)
    // A multi-line text (the notes of WindowedTextArea): line breaks are kept. Set before any text.
    Q_PROPERTY(bool multiLine READ multiLine WRITE setMultiLine NOTIFY multiLineChanged)

public:
    static constexpr int kMaxSuggestions = 6;

    explicit TagAutocompleteFieldState(QObject *parent = nullptr);

    // The token at the caret, or none: the field must have the focus, the selection be collapsed
    // at a caret within the text, and the tag characters just before the caret be preceded by a
    // "#" that opens the text or follows white space.
    static std::optional<TagToken> activeToken(const QString &text, int selectionStart, int selectionEnd,
                                               bool focused);
    // The known tags (in their order) whose lower-case form starts with the lower-case query and
    // is not equal to it, at most six; none without a token.
    static QStringList suggestionsFor(const std::optional<TagToken> &token, const QStringList &knownTags);

    QStringList currentSuggestions() const { return m_suggestions; }
    int highlighted() const { return m_highlighted; }
    bool listShown() const { return m_listShown; }
    QStringList knownTags() const;
    void setKnownTags(const QStringList &tags);

    QString text() const { return m_window.whole(m_text); }
    int hiddenLength() const { return m_window.hiddenLength(); }
    bool rightToLeft() const { return m_window.rightToLeft(); }
    bool wideSelection() const { return m_wide.has_value(); }
    bool multiLine() const { return m_window.multiLine(); }
    void setMultiLine(bool multiLine);

    // The field's value changed (text, selection, pre-edit or focus). The pre-edit text, which Qt
    // keeps outside the text, counts as typed at the caret, which is at `cursor` (one end of the
    // selection; -1: its end).
    Q_INVOKABLE void update(const QString &text, const QString &preedit, int selectionStart, int selectionEnd,
                            bool focused, int cursor = -1);

    // The window edits below answer what the text item is to hold, {text, anchor, cursor}
    // (`anchor` and `cursor` in its text), or an empty map when it keeps what it has.
    // The whole text becomes `text` (line breaks as blanks), the caret at `cursor` (-1: the end).
    Q_INVOKABLE QVariantMap setText(const QString &text, int cursor = -1);
    // After the text item's own edit is over (an input method changes its text and selection in
    // steps, and it must not be changed in between): a wide selection whose shown part the
    // text item replaced loses its hidden part too; one it no longer shows ends.
    Q_INVOKABLE void settle();
    // Emits settleDue once the events queued now are handled (once for many asks in a row).
    // The field owns this object, so nothing arrives after the field has gone, as a queued call
    // of the field's own function would.
    Q_INVOKABLE void settleSoon();
    // The window the last value's caret needs (none while composing); asked once the text
    // item's own edit is over, like settle().
    Q_INVOKABLE QVariantMap follow();
    // Pastes the clipboard over the selection when the text is or becomes too long for the
    // text item (else the text item pastes by itself).
    Q_INVOKABLE QVariantMap paste();
    // Replaces the wide selection with `text` (empty: deletes it).
    Q_INVOKABLE QVariantMap replaceWideSelection(const QString &text);
    // Home (start) or End: the caret to the whole text's start or end, selecting from the
    // anchor with `extend`. Only while text is hidden.
    Q_INVOKABLE QVariantMap moveTo(bool start, bool extend);
    // Selects the whole text. Only while text is hidden.
    Q_INVOKABLE QVariantMap selectAll();
    // The wide selection's text to the clipboard.
    Q_INVOKABLE void copyWideSelection() const;
    // Ends the wide selection, the text item's part of it left selected (a key that the text
    // item handles itself, such as undo or a caret move).
    Q_INVOKABLE void dropWideSelection();
    // A key press or repeat of the field (Qt::Key); true when it was handled here. Enter or Tab
    // on a shown list emits applyRequested for the highlighted suggestion.
    Q_INVOKABLE bool handleKey(int key, bool composing);
    // The edit that applies `tag` to the last value: {start, end, replacement, cursor}, the range
    // [start, end) of the text to replace; an empty map without a token. Closes the list.
    Q_INVOKABLE QVariantMap applySuggestion(const QString &tag);
    // The pointer is over a row.
    Q_INVOKABLE void hover(int index);
    // Hides the list (Escape).
    Q_INVOKABLE void dismiss();

signals:
    void currentSuggestionsChanged();
    void highlightedChanged();
    void listShownChanged();
    void knownTagsChanged();
    void textChanged();
    void wideSelectionChanged();
    void multiLineChanged();
    // Enter or Tab chose the highlighted suggestion; the field applies it.
    void applyRequested(const QString &tag);
    void settleDue();

private:
    QStringList tagsNow() const;
    void setHighlighted(int index);
    void setListShown(bool shown);
    QVariantMap show(const TextWindow::View &view, std::optional<std::pair<int, int>> wide = std::nullopt);
    void setWide(std::optional<std::pair<int, int>> wide);
    // The selection [anchor, cursor] of the last value, whole offsets.
    std::pair<int, int> wholeSelection() const;

    QStringList m_suggestions;
    int m_highlighted = 0;
    bool m_listShown = false;
    bool m_settleAsked = false;
    std::optional<QStringList> m_knownTags;
    // The last value seen by update().
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_focused = false;
    int m_cursor = 0;
    bool m_composing = false;
    TextWindow m_window;
    // A selection past the window, whole offsets (anchor, cursor), and the text item's selection
    // that shows it: any other selection there ends it.
    std::optional<std::pair<int, int>> m_wide;
    std::pair<int, int> m_wideShown;
    QString m_wideText;
};
