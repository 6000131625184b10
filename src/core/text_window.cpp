#include "core/text_window.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString TextWindow::whole(const QString &shown) const {
    if (m_before.isEmpty() && m_after.isEmpty())
        return shown;
    return m_before + shown + m_after;
}

TextWindow::View TextWindow::place(const QString &text, int anchor, int cursor) {
    const int n = int(text.size());
    anchor = std::clamp(anchor, 0, n);
    cursor = std::clamp(cursor, 0, n);
    if (n <= kMaxShown) {
        m_before.clear();
        m_after.clear();
        return {text, anchor, cursor};
    }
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
    m_before = text.first(from);
    m_after = text.sliced(to);
    return {text.sliced(from, to - from), std::clamp(anchor, from, to) - from, cursor - from};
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
    QString all = whole(shown);
    from = std::clamp(from, 0, int(all.size()));
    to = std::clamp(to, from, int(all.size()));
    const QString inserted = normalized(text);
    all.replace(from, to - from, inserted);
    const int caret = from + int(inserted.size());
    return place(all, caret, caret);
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

QString TextWindow::oneLine(QString text) {
    // "\r\n" is one break, as a paste into the text item takes it.
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u" "_qs);
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029')
            c = u' ';
    }
    return text;
}

QString TextWindow::plainLines(QString text) {
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u"\n"_qs);
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\u2028' || u == u'\u2029')
            c = u'\n';
    }
    return text;
}
