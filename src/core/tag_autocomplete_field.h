#pragma once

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

// The tag suggestions of the QML component `TagAutocompleteField` (core/controls), the one-line
// title field of a top-level task: while the caret stands right behind a hashtag being typed it
// offers up to six known tags (most used first) in a floating list, picked with the mouse or with
// the keys Down, Up, Enter/Tab (apply) and Escape (close), which it sees before the field's own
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
// run's container (knownTagsProvider), read at each change. A long text is held by the field's
// TextWindow (core/text_window.h); the suggestions look only at the stretch its text item holds,
// which always contains the caret.
class TagAutocompleteFieldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList currentSuggestions READ currentSuggestions NOTIFY currentSuggestionsChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool listShown READ listShown NOTIFY listShownChanged)
    // The tags to offer, most used first. Until it is written, the container's known tags.
    Q_PROPERTY(QStringList knownTags READ knownTags WRITE setKnownTags NOTIFY knownTagsChanged)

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

    // The field's value changed (text, selection, pre-edit or focus). The pre-edit text, which Qt
    // keeps outside the text, counts as typed at the caret.
    Q_INVOKABLE void update(const QString &text, const QString &preedit, int selectionStart, int selectionEnd,
                            bool focused);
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
    // Enter or Tab chose the highlighted suggestion; the field applies it.
    void applyRequested(const QString &tag);

private:
    QStringList tagsNow() const;
    void setHighlighted(int index);
    void setListShown(bool shown);

    QStringList m_suggestions;
    int m_highlighted = 0;
    bool m_listShown = false;
    std::optional<QStringList> m_knownTags;
    // The last value seen by update().
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_focused = false;
};
