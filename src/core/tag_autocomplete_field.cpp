#include "core/tag_autocomplete_field.h"

#include "core/hashtag_syntax.h"
#include "core/providers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

TagAutocompleteFieldState::TagAutocompleteFieldState(QObject *parent) : QObject(parent) {}

std::optional<TagToken> TagAutocompleteFieldState::activeToken(const QString &text, int selectionStart,
                                                               int selectionEnd, bool focused) {
    if (!focused || selectionStart != selectionEnd || selectionStart < 0 || selectionStart > text.size())
        return std::nullopt;
    const int caret = selectionStart;
    int p = caret;
    while (p > 0 && hashtag::isTagChar(text.at(p - 1)))
        --p;
    if (p <= 0 || text.at(p - 1) != u'#')
        return std::nullopt;
    const int hash = p - 1;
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
                                       int selectionEnd, bool focused, int cursor) {
    const bool changedText = text != m_text;
    m_text = text;
    m_selectionStart = selectionStart;
    m_selectionEnd = selectionEnd;
    m_cursor = cursor < 0 ? selectionEnd : cursor;
    m_focused = focused;
    m_composing = !preedit.isEmpty();
    if (changedText)
        emit textChanged();

    QString value = text;
    int start = selectionStart;
    int end = selectionEnd;
    if (!preedit.isEmpty() && selectionStart == selectionEnd && selectionStart >= 0 &&
        selectionStart <= text.size()) {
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
        setHighlighted(std::max(0, int(m_suggestions.size()) - 1));
    }
    if (!m_suggestions.isEmpty() && !m_listShown)
        setListShown(true);
    else if (m_suggestions.isEmpty() && m_listShown)
        setListShown(false);
}

bool TagAutocompleteFieldState::handleKey(int key, bool composing) {
    if (!m_listShown || m_suggestions.isEmpty() || composing)
        return false;
    const int n = int(m_suggestions.size());
    switch (key) {
    case Qt::Key_Down:
        setHighlighted((m_highlighted + 1) % n);
        return true;
    case Qt::Key_Up:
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

std::pair<int, int> TagAutocompleteFieldState::wholeSelection() const {
    if (m_wide)
        return *m_wide;
    const int anchor = m_cursor == m_selectionStart ? m_selectionEnd : m_selectionStart;
    return {m_window.toWhole(anchor), m_window.toWhole(m_cursor)};
}

QVariantMap TagAutocompleteFieldState::show(const TextWindow::View &view, std::optional<std::pair<int, int>> wide) {
    m_text = view.text;
    m_selectionStart = std::min(view.anchor, view.cursor);
    m_selectionEnd = std::max(view.anchor, view.cursor);
    m_cursor = view.cursor;
    m_wideShown = {m_selectionStart, m_selectionEnd};
    m_wideText = view.text;
    setWide(wide);
    emit textChanged();
    return {{QStringLiteral("text"), view.text},
            {QStringLiteral("anchor"), view.anchor},
            {QStringLiteral("cursor"), view.cursor}};
}

void TagAutocompleteFieldState::setWide(std::optional<std::pair<int, int>> wide) {
    if (m_wide == wide)
        return;
    const bool was = m_wide.has_value();
    m_wide = wide;
    if (was != m_wide.has_value())
        emit wideSelectionChanged();
}

void TagAutocompleteFieldState::setMultiLine(bool multiLine) {
    if (m_window.multiLine() == multiLine)
        return;
    m_window.setMultiLine(multiLine);
    emit multiLineChanged();
}

QVariantMap TagAutocompleteFieldState::setText(const QString &text, int cursor) {
    QString whole = m_window.normalized(text);
    const int caret = cursor < 0 ? int(whole.size()) : cursor;
    return show(m_window.place(std::move(whole), caret, caret));
}

void TagAutocompleteFieldState::settleSoon() {
    if (m_settleAsked)
        return;
    m_settleAsked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settleAsked = false;
            emit settleDue();
        },
        Qt::QueuedConnection);
}

void TagAutocompleteFieldState::settle() {
    if (!m_wide)
        return;
    if (m_text != m_wideText) {
        // The text item replaced its part of the wide selection (an input method's text typed
        // over it): the hidden rest of the selection goes too.
        m_window.cutHidden(std::min(m_wide->first, m_wide->second), std::max(m_wide->first, m_wide->second),
                           int(m_wideText.size()));
        setWide(std::nullopt);
        emit textChanged();
        return;
    }
    // Any other selection in the text item ends a wide one.
    if (m_wideShown != std::pair(m_selectionStart, m_selectionEnd))
        setWide(std::nullopt);
}

QVariantMap TagAutocompleteFieldState::follow() {
    if (m_composing || m_wide)
        return {};
    const int anchor = m_cursor == m_selectionStart ? m_selectionEnd : m_selectionStart;
    const std::optional<TextWindow::View> next = m_window.follow(m_text, anchor, m_cursor);
    return next ? show(*next) : QVariantMap();
}

QVariantMap TagAutocompleteFieldState::paste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    if (pasted.isEmpty() || m_composing)
        return {};
    const auto [anchor, cursor] = wholeSelection();
    const int from = std::min(anchor, cursor);
    const int to = std::max(anchor, cursor);
    const qsizetype length = m_window.hiddenLength() + m_text.size() - (to - from) + pasted.size();
    if (!m_wide && m_window.hiddenLength() == 0 && length <= TextWindow::kMaxShown)
        return {};
    return show(m_window.replace(m_text, from, to, pasted));
}

QVariantMap TagAutocompleteFieldState::replaceWideSelection(const QString &text) {
    if (!m_wide)
        return {};
    const int from = std::min(m_wide->first, m_wide->second);
    const int to = std::max(m_wide->first, m_wide->second);
    return show(m_window.replace(m_text, from, to, text));
}

QVariantMap TagAutocompleteFieldState::moveTo(bool start, bool extend) {
    if (m_window.hiddenLength() == 0)
        return {};
    const QString whole = m_window.whole(m_text);
    const int target = start ? 0 : int(whole.size());
    const int anchor = extend ? wholeSelection().first : target;
    const TextWindow::View view = m_window.place(whole, anchor, target);
    const bool wide = m_window.toWhole(view.anchor) != anchor;
    return show(view, wide ? std::optional(std::pair(anchor, target)) : std::nullopt);
}

QVariantMap TagAutocompleteFieldState::selectAll() {
    if (m_window.hiddenLength() == 0)
        return {};
    const QString whole = m_window.whole(m_text);
    const int length = int(whole.size());
    return show(m_window.place(whole, 0, length), std::pair(0, length));
}

void TagAutocompleteFieldState::dropWideSelection() {
    setWide(std::nullopt);
}

void TagAutocompleteFieldState::copyWideSelection() const {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_wide || !clipboard)
        return;
    const int from = std::min(m_wide->first, m_wide->second);
    const int to = std::max(m_wide->first, m_wide->second);
    clipboard->setText(m_window.whole(m_text).mid(from, to - from));
}
