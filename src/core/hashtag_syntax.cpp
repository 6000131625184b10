/*
 * Spells the tag and white-space sets twice, as character tests and as regular-expression classes
 * from which both patterns are built, so a change to a set has to be made in both forms.
 */
#include "core/hashtag_syntax.h"

namespace hashtag {

bool isTagChar(QChar c) {
    // Looks at one UTF-16 unit, so an ideograph stored as a surrogate pair fails on both halves.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-' || (u >= 0x4E00 && u <= 0x9FFF);
}

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0xA0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

const QString &spaceClass() {
    static const QString s = QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
        "\\x{3000}\\x{FEFF}]");
    return s;
}

const QString &tagCharClass() {
    static const QString s = QStringLiteral("[A-Za-z0-9_\\-\\x{4E00}-\\x{9FFF}]");
    return s;
}

const QRegularExpression &pattern() {
    // The leading group consumes the white space: in "a #b" the match starts at 1 with length 3,
    // and in "#a#b" only "#a" matches.
    static const QRegularExpression re(QStringLiteral("(?:^|") + spaceClass() + QStringLiteral(")#") +
                                       tagCharClass() + u'+');
    return re;
}

const QRegularExpression &capturePattern() {
    static const QRegularExpression re(QStringLiteral("(?:^|") + spaceClass() + QStringLiteral(")#(") +
                                       tagCharClass() + QStringLiteral("+)"));
    return re;
}

} // namespace hashtag
