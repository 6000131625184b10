/*
 * Looks country names up in ICU and lists the two-letter countries sorted by the collation rules
 * of the chosen language. Language codes starting with "zh" use Simplified Chinese; all others use
 * English.
 */
#include "core/country_names.h"

#include <QCollator>
#include <QLocale>

#include <unicode/uloc.h>

#include <algorithm>

namespace {

QByteArray icuLanguage(const QString &languageCode) {
    return languageCode.startsWith(QLatin1String("zh")) ? QByteArray("zh_Hans") : QByteArray("en");
}

bool isCountryCode(const QString &code) {
    return code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' && code[1] <= u'Z';
}

} // namespace

QString countryDisplayName(const QString &code, const QString &languageCode) {
    // Lower-case input works: "de" is looked up as "DE", but comes back as "de" when no name is
    // found.
    const QString upper = code.toUpper();
    if (!isCountryCode(upper))
        return code;
    // ICU reads the country from a locale id, so "DE" is passed as "und_DE", an undetermined
    // language in that country.
    const QByteArray locale = "und_" + upper.toLatin1();
    // Counted in UTF-16 units; a longer name makes ICU report an overflow, and the code is
    // returned instead.
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayCountry(locale.constData(), icuLanguage(languageCode).constData(), buffer, 128, &status);
    // Without a name ICU answers with the code itself (and a fallback warning).
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING)
        return code;
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

QList<CountryEntry> countryList(const QString &languageCode) {
    QList<CountryEntry> entries;
    for (const char *const *c = uloc_getISOCountries(); c && *c; ++c) {
        const QString code = QString::fromLatin1(*c);
        if (isCountryCode(code))
            entries.append({code, countryDisplayName(code, languageCode)});
    }
    QCollator collator(QLocale(languageCode.startsWith(QLatin1String("zh")) ? QStringLiteral("zh_CN")
                                                                             : QStringLiteral("en_US")));
    // Names that collate as equal keep ICU's order.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const CountryEntry &a, const CountryEntry &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return entries;
}
