#include "core/text_window.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// `at`, or the start of the grapheme cluster it falls in: a letter and its combining marks, an
// emoji sequence or a surrogate pair are never split. Found in a stretch around `at`, so that a
// megabyte is not read for it.
int clusterStart(const QString &text, int at) {
    if (at <= 0 || at >= text.size())
        return at;
    const int from = std::max(0, at - 64);
    const int to = std::min(int(text.size()), at + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(at - from);
    if (finder.isAtBoundary())
        return at;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? at : from + int(previous);
}

// The side a strong character runs to: 1 right to left, -1 left to right, 0 none.
int strongSide(QChar c) {
    switch (c.direction()) {
    case QChar::DirL:
        return -1;
    case QChar::DirR:
    case QChar::DirAL:
        return 1;
    default:
        return 0;
    }
}

bool firstStrongIsRightToLeft(QStringView text) {
    for (const QChar c : text)
        if (const int side = strongSide(c))
            return side > 0;
    return false;
}

// Where a window of a multi-line text that would start at `from` starts, at most `room`
// characters before it: the start of its line, where it lies within the room. Further in a long
// line, the start of the nearest word from which the window's first strong character runs to
// the line's side: the text item takes the side of each of its lines from that character, and a
// window that starts on a word of another script would lay out the whole line the other way.
int windowLineStart(const QString &text, int from, int room) {
    const QStringView all(text);
    const qsizetype br = from > 0 ? all.first(from).lastIndexOf(u'\n') : -1;
    const int lineStart = int(br) + 1;
    if (from - lineStart <= room)
        return lineStart;
    const int side = firstStrongIsRightToLeft(all.sliced(lineStart)) ? 1 : -1;
    int first = 0;
    for (int i = from; i > from - room; --i) {
        if (const int s = strongSide(text.at(i - 1)))
            first = s;
        if (first == side && text.at(i - 2).isSpace())
            return i - 1;
    }
    return from;
}

} // namespace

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
        m_rightToLeft = false;
        return {std::move(text), anchor, cursor};
    }
    m_rightToLeft = firstStrongIsRightToLeft(text);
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
        // The start moved back to the start of its line (or of a word, see windowLineStart), and
        // the end out to the nearest line break within kEdge, while the window stays in size.
        if (from > 0)
            from = windowLineStart(text, from, std::max(0, kMaxShown - (to - from)));
        if (to < n) {
            const int reach = std::min(n - to, kEdge);
            const qsizetype br = QStringView(text).sliced(to, reach).indexOf(u'\n');
            if (br >= 0 && to + int(br) - from <= kMaxShown)
                to += int(br);
        }
    }
    // A character is never split between the window and the rest.
    return {clusterStart(text, from), clusterStart(text, to)};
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
    replaceBreaks(
        text, [](char16_t u) { return u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029'; }, u' ');
    return text;
}

QString TextWindow::plainLines(QString text) {
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u"\n"_qs);
    replaceBreaks(
        text, [](char16_t u) { return u == u'\r' || u == u'\u2028' || u == u'\u2029'; }, u'\n');
    return text;
}
