#include "core/text_fit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The character boundary at `pos` in `text`, or else the nearest one before it (or after it).
qsizetype boundaryNear(const QString &text, qsizetype pos, bool after) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return pos;
    const qsizetype found = after ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return found >= 0 ? found : after ? text.size() : 0;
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
    return whole.left(boundaryNear(whole, std::max<qsizetype>(0, maxUnits), false));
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
    const qsizetype start = boundaryNear(text, prefix, false);
    const qsizetype end = boundaryNear(text, after.size() - suffix, true);
    const qsizetype kept = text.size() - (end - start);
    if (kept > maxUnits) {
        // Even without the insertion the text is too long (it was set so from outside): cut its end.
        const QString cut = fitWholeCharacters(text, maxUnits);
        return {cut, cut.size()};
    }
    const QString inserted = fitWholeCharacters(QStringView(text).mid(start, end - start), maxUnits - kept);
    return {text.left(start) + inserted + text.mid(end), start + inserted.size()};
}

QString displayText(const QString &text, qsizetype maxUnits) {
    if (text.size() <= maxUnits)
        return text;
    // The boundary is looked for in a short stretch around the cut, not in the whole text:
    // no character is longer than a few dozen units.
    constexpr qsizetype kSlack = 64;
    const QString stretch = text.left(maxUnits + kSlack);
    return stretch.left(boundaryNear(stretch, std::max<qsizetype>(0, maxUnits), false)) + u'\u2026';
}

QStringList displayTags(const QStringList &tags, qsizetype maxUnits) {
    QStringList shown;
    qsizetype used = 0;
    for (const QString &tag : tags) {
        if (used >= maxUnits)
            break;
        shown << displayText(tag, maxUnits - used);
        used += shown.constLast().size() + 2;
    }
    return shown;
}
