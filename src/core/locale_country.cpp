#include "core/locale_country.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
// Lifts 'A'..'Z' onto the regional indicator symbols U+1F1E6..U+1F1FF.
constexpr char32_t kRegionalIndicatorOffset = 0x1F1A5;
} // namespace

QString countryFlagEmoji(const std::optional<QString> &code) {
    if (!code || code->size() != 2)
        return {};
    const QString upper = code->toUpper();
    // Upper-casing can change the length ("ß" becomes "SS"); such a code is not two letters.
    if (upper.size() != 2)
        return {};
    char32_t flag[2];
    for (int i = 0; i < 2; ++i) {
        const char16_t c = upper[i].unicode();
        if (c < u'A' || c > u'Z')
            return {};
        flag[i] = c + kRegionalIndicatorOffset;
    }
    return QString::fromUcs4(flag, 2);
}

std::optional<QString> guessCountryFromLocaleName(const QString &localeName) {
    static const QRegularExpression pattern(QStringLiteral("_([A-Z]{2})"));
    const QRegularExpressionMatch match = pattern.match(localeName);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> guessCountryFromLocale() {
    try {
        return guessCountryFromLocaleName(QLocale::system().name());
    } catch (...) {
        return std::nullopt;
    }
}
