/*
 * Finds the hashtag being typed at the caret and keeps the state of its suggestion list. update()
 * stores the field's value, looks for a token, filters the known tags by it and opens or closes
 * the list; handleKey() then moves the highlight or asks for the highlighted tag to be applied.
 * applySuggestion() computes its edit from the value stored by the last update(), so the field
 * must report a change before it asks for an edit.
 */
#include "core/tag_autocomplete_field.h"

#include "core/hashtag_syntax.h"
#include "core/providers.h"


#include <algorithm>

TagAutocompleteFieldState::TagAutocompleteFieldState(QObject *parent) : QObject(parent) {}

std::optional<TagToken> TagAutocompleteFieldState::activeToken(const QString &text, int selectionStart,
                                                               int selectionEnd, bool focused) {
    if (!focused || selectionStart != selectionEnd || selectionStart < 0 || selectionStart > text.size())
        return std::nullopt;
    const int caret = selectionStart;
    int p = caret;
    // Walks back from the caret over the tag characters. In "buy #mi" with the caret at 7, p stops
    // at 5, the "#" is at 4 after a blank, and the token is {4, 7, "mi"}.
    while (p > 0 && hashtag::isTagChar(text.at(p - 1)))
        --p;
    if (p <= 0 || text.at(p - 1) != u'#')
        return std::nullopt;
    const int hash = p - 1;
    // A "#" inside a word, as in "a#b", starts no tag.
    if (hash > 0 && !hashtag::isSpace(text.at(hash - 1)))
        return std::nullopt;
    return TagToken{hash, caret, text.mid(p, caret - p)};
}

QStringList TagAutocompleteFieldState::suggestionsFor(const std::optional<TagToken> &token,
                                                      const QStringList &knownTags) {
    QStringList out;
    if (!token)
        return out;
    const QString q = token->query.toLower();
    for (const QString &tag : knownTags) {
        const QString lower = tag.toLower();
        // An empty query matches every non-empty tag, so a lone "#" offers the first ones; a tag
        // already typed in full is not offered.
        if (lower.startsWith(q) && lower != q) {
            out << tag;
            if (out.size() == kMaxSuggestions)
                break;
        }
    }
    return out;
}

QStringList TagAutocompleteFieldState::knownTags() const {
    return tagsNow();
}

void TagAutocompleteFieldState::setKnownTags(const QStringList &tags) {
    // An unset optional differs from an empty list, so writing an empty list still counts as a
    // change and ends the fallback to the container.
    if (m_knownTags == tags)
        return;
    m_knownTags = tags;
    emit knownTagsChanged();
}

QStringList TagAutocompleteFieldState::tagsNow() const {
    if (m_knownTags)
        return *m_knownTags;
    if (AppContainer *container = RunInstance<AppContainer>::get())
        return container->knownTagsProvider();
    return {};
}

void TagAutocompleteFieldState::update(const QString &text, const QString &preedit, int selectionStart,
                                       int selectionEnd, bool focused) {
    // Stored without the pre-edit text, so the offsets applySuggestion() returns refer to the
    // field's real text.
    m_text = text;
    m_selectionStart = selectionStart;
    m_selectionEnd = selectionEnd;
    m_focused = focused;

    QString value = text;
    int start = selectionStart;
    int end = selectionEnd;
    if (!preedit.isEmpty() && selectionStart == selectionEnd && selectionStart >= 0 &&
        selectionStart <= text.size()) {
        // With "#a", the caret at 2 and pre-edit "b", the value examined is "#ab" with the caret
        // at 3.
        value.insert(selectionStart, preedit);
        start = end = selectionStart + int(preedit.size());
    }
    // The known tags are worked out from the whole task list: only read while a tag is typed.
    const std::optional<TagToken> token = activeToken(value, start, end, focused);
    const QStringList next = token ? suggestionsFor(token, tagsNow()) : QStringList();
    const bool changed = next != m_suggestions;
    if (changed) {
        m_suggestions = next;
        emit currentSuggestionsChanged();
        setHighlighted(0);
    } else if (m_highlighted >= m_suggestions.size()) {
        // Needed after dismiss(), which empties the list but leaves the highlight: an old index of
        // 3 goes back to 0 here.
        setHighlighted(std::max(0, int(m_suggestions.size()) - 1));
    }
    if (!m_suggestions.isEmpty() && !m_listShown)
        setListShown(true);
    else if (m_suggestions.isEmpty() && m_listShown)
        setListShown(false);
}

bool TagAutocompleteFieldState::handleKey(int key, bool composing) {
    // Returning false leaves the key to the field, also while an input method is composing.
    if (!m_listShown || m_suggestions.isEmpty() || composing)
        return false;
    const int n = int(m_suggestions.size());
    switch (key) {
    case Qt::Key_Down:
        setHighlighted((m_highlighted + 1) % n);
        return true;
    case Qt::Key_Up:
        // Adding n first keeps the remainder from going negative: with three rows, Up on row 0
        // gives (0 + 3 - 1) % 3 = 2.
        setHighlighted((m_highlighted + n - 1) % n);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        emit applyRequested(m_suggestions.value(std::clamp(m_highlighted, 0, n - 1)));
        return true;
    case Qt::Key_Escape:
        dismiss();
        return true;
    default:
        return false;
    }
}

QVariantMap TagAutocompleteFieldState::applySuggestion(const QString &tag) {
    const std::optional<TagToken> token = activeToken(m_text, m_selectionStart, m_selectionEnd, m_focused);
    if (!token)
        return {};
    // The blank at the end closes the tag, so the caret no longer stands in a token. Applying
    // "milk" to "buy #mi" replaces [4, 7) by "#milk " and puts the cursor at 4 + 6 = 10.
    const QString replacement = u'#' + tag + u' ';
    setListShown(false);
    if (!m_suggestions.isEmpty()) {
        m_suggestions.clear();
        emit currentSuggestionsChanged();
    }
    setHighlighted(0);
    return {{QStringLiteral("start"), token->hashOffset},
            {QStringLiteral("end"), token->caret},
            {QStringLiteral("replacement"), replacement},
            {QStringLiteral("cursor"), token->hashOffset + int(replacement.size())}};
}

void TagAutocompleteFieldState::hover(int index) {
    if (index >= 0 && index < m_suggestions.size())
        setHighlighted(index);
}

void TagAutocompleteFieldState::dismiss() {
    // Nothing records the dismissal: the next update() that finds suggestions opens the list
    // again.
    setListShown(false);
    if (!m_suggestions.isEmpty()) {
        m_suggestions.clear();
        emit currentSuggestionsChanged();
    }
}

void TagAutocompleteFieldState::setHighlighted(int index) {
    if (m_highlighted == index)
        return;
    m_highlighted = index;
    emit highlightedChanged();
}

void TagAutocompleteFieldState::setListShown(bool shown) {
    if (m_listShown == shown)
        return;
    m_listShown = shown;
    emit listShownChanged();
}
