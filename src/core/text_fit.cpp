#include "core/text_fit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The character boundary at or before `pos` in `text`.
qsizetype boundaryAtOrBefore(const QString &text, qsizetype pos) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return pos;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

// The character boundary at or after `pos` in `text`.
qsizetype boundaryAtOrAfter(const QString &text, qsizetype pos) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return pos;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

} // namespace

bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

QString fitWholeCharacters(QStringView text, qsizetype maxUnits) {
    if (text.size() <= maxUnits)
        return text.toString();
    const QString whole = text.toString();
    return whole.left(boundaryAtOrBefore(whole, std::max<qsizetype>(0, maxUnits)));
}

FittedEdit fitEdit(QStringView before, QStringView after, qsizetype maxUnits) {
    const QString text = after.toString();
    if (text.size() <= maxUnits)
        return {text, text.size()};
    // The edit replaced before[prefix, before.size() - suffix) by after[prefix, after.size() - suffix).
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype start = boundaryAtOrBefore(text, prefix);
    const qsizetype end = boundaryAtOrAfter(text, after.size() - suffix);
    const qsizetype kept = text.size() - (end - start);
    if (kept > maxUnits) {
        // Even without the insertion the text is too long (it was set so from outside): cut its end.
        const QString cut = fitWholeCharacters(text, maxUnits);
        return {cut, cut.size()};
    }
    const QString inserted = fitWholeCharacters(QStringView(text).mid(start, end - start), maxUnits - kept);
    return {text.left(start) + inserted + text.mid(end), start + inserted.size()};
}
