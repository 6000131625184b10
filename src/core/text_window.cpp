#include "core/text_window.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString TextWindow::whole(const QString &shown) const {
    if (m_before.isEmpty() && m_after.isEmpty())
        return shown;
    return m_before + shown + m_after;
}

TextWindow::View TextWindow::place(const QString &text, int anchor, int cursor) {
    return place(QString(text), anchor, cursor);
}

TextWindow::View TextWindow::place(QString &&text, int anchor, int cursor) {
    const int n = int(text.size());
    anchor = std::clamp(anchor, 0, n);
    cursor = std::clamp(cursor, 0, n);
    if (n <= kMaxShown) {
        m_before.clear();
        m_after.clear();
        return {std::move(text), anchor, cursor};
    }
    const auto [from, to] = span(text, anchor, cursor);
    View view{text.sliced(from, to - from), std::clamp(anchor, from, to) - from, cursor - from};
    m_after = text.sliced(to);
    // The text before the window keeps the whole text's block (a megabyte is not copied again).
    m_before = std::move(text);
    m_before.truncate(from);
    return view;
}

std::pair<int, int> TextWindow::span(const QString &text, int anchor, int cursor) const {
    const int n = int(text.size());
    const int lo = std::min(anchor, cursor);
    const int hi = std::max(anchor, cursor);
    int from = 0;
    int to = 0;
    if (hi - lo <= kMaxShown - 2 * kReach) {
        from = std::max(0, lo - kReach);
        to = std::min(n, hi + kReach);
    } else {
        // Wider than a window: the window goes with the caret and shows the selection's part
        // inside it.
        from = std::max(0, cursor - kReach);
        to = std::min(n, cursor + kReach);
    }
    if (m_multiLine) {
        // Moved out to the nearest line break within kEdge, while the window stays in size.
        if (from > 0) {
            const int reach = std::min(from, kEdge);
            const qsizetype br = QStringView(text).sliced(from - reach, reach).lastIndexOf(u'\n');
            if (br >= 0 && to - (from - reach + int(br) + 1) <= kMaxShown)
                from = from - reach + int(br) + 1;
        }
        if (to < n) {
            const int reach = std::min(n - to, kEdge);
            const qsizetype br = QStringView(text).sliced(to, reach).indexOf(u'\n');
            if (br >= 0 && to + int(br) - from <= kMaxShown)
                to += int(br);
        }
    }
    // A character outside the basic plane is never split between the window and the rest.
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    if (to < n && text.at(to).isLowSurrogate())
        ++to;
    return {from, to};
}

std::optional<TextWindow::View> TextWindow::follow(const QString &shown, int anchor, int cursor) {
    const int n = int(shown.size());
    anchor = std::clamp(anchor, 0, n);
    cursor = std::clamp(cursor, 0, n);
    const int lo = std::min(anchor, cursor);
    const int hi = std::max(anchor, cursor);
    const bool grown = n > kMaxShown;
    const bool nearStart = !m_before.isEmpty() && lo < kEdge;
    const bool nearEnd = !m_after.isEmpty() && hi > n - kEdge;
    if (!grown && !nearStart && !nearEnd)
        return std::nullopt;
    if (!grown && hi - lo > kMaxShown - 2 * kReach)
        return std::nullopt;
    const int start = int(m_before.size());
    const View next = place(whole(shown), start + anchor, start + cursor);
    if (next.text.size() == shown.size() && int(m_before.size()) == start && next.anchor == anchor &&
        next.cursor == cursor)
        return std::nullopt;
    return next;
}

TextWindow::View TextWindow::replace(const QString &shown, int from, int to, const QString &text) {
    const int n = int(m_before.size() + shown.size() + m_after.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    const QString inserted = normalized(text);
    // Built once at its final size from the pieces: a pasted megabyte is copied once.
    const QStringView pieces[] = {m_before, shown, m_after};
    const auto appendWhole = [&pieces](QString &out, int start, int end) {
        for (const QStringView piece : pieces) {
            const int size = int(piece.size());
            if (start < size && end > 0)
                out += piece.sliced(std::max(start, 0), std::min(end, size) - std::max(start, 0));
            start -= size;
            end -= size;
        }
    };
    QString all;
    all.reserve(n - (to - from) + inserted.size());
    appendWhole(all, 0, from);
    all += inserted;
    appendWhole(all, to, n);
    const int caret = from + int(inserted.size());
    return place(std::move(all), caret, caret);
}

void TextWindow::cutHidden(int from, int to, int shownLength) {
    const int start = int(m_before.size());
    const int afterStart = start + shownLength;
    const int afterFrom = std::max(from, afterStart) - afterStart;
    const int afterTo = std::min(to - afterStart, int(m_after.size()));
    if (afterTo > afterFrom)
        m_after.remove(afterFrom, afterTo - afterFrom);
    if (from < start)
        m_before.remove(from, std::min(to, start) - from);
}

namespace {

// Each character `isBreak` holds becomes `to`; a text without one is left unshared.
template <typename IsBreak> void replaceBreaks(QString &text, IsBreak isBreak, char16_t to) {
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *first = std::find_if(begin, end, [&](QChar c) { return isBreak(c.unicode()); });
    if (first == end)
        return;
    const qsizetype at = first - begin;
    QChar *data = text.data();
    for (qsizetype i = at; i < text.size(); ++i) {
        if (isBreak(data[i].unicode()))
            data[i] = QChar(to);
    }
}

} // namespace

QString TextWindow::oneLine(QString text) {
    // "\r\n" is one break, as a paste into the text item takes it.
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u" "_qs);
    replaceBreaks(text, [](char16_t u) { return u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029'; },
                  u' ');
    return text;
}

QString TextWindow::plainLines(QString text) {
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u"\n"_qs);
    replaceBreaks(text, [](char16_t u) { return u == u'\r' || u == u'\u2028' || u == u'\u2029'; }, u'\n');
    return text;
}
