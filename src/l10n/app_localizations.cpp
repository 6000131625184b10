/*
 * Looks up the plain texts by key and picks the language object for a locale name. The table and
 * the TextKey enum expand from the same list, so a key's number is also its row. The column chosen
 * at construction then decides which of the row's two texts is returned.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"
#include "l10n/locale_date_format.h"

namespace {

struct TextEntry {
    const char *name;
    const char *en;
    const char *zh;
};

constexpr TextEntry kTexts[] = {
#define QLM_TEXT_ENTRY(name, getter, en, zh) {#name, en, zh},
    QLM_PLAIN_TEXTS(QLM_TEXT_ENTRY)
#undef QLM_TEXT_ENTRY
};
// Stops the build if rows and keys differ in number, since entry() indexes by key.
static_assert(std::size(kTexts) == textKeyCount);

const TextEntry &entry(TextKey key) {
    const auto index = static_cast<std::size_t>(key);
    Q_ASSERT(index < std::size(kTexts));
    return kTexts[index];
}

} // namespace

bool AppLocalizations::isZh() const {
    // Goes by the object's class, not by its locale name.
    return dynamic_cast<const AppLocalizationsZh *>(this) != nullptr;
}

QString AppLocalizations::text(TextKey key) const {
    const TextEntry &e = entry(key);
    return QString::fromUtf8(m_column == Column::Zh ? e.zh : e.en);
}

QString AppLocalizations::keyName(TextKey key) {
    return QString::fromLatin1(entry(key).name);
}

QString AppLocalizations::formatLongDate(QDate date) const {
    return formatDatePattern(DatePattern::yMd, date, m_localeName);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &locale) {
    qsizetype cut = 0;
    // Stops at the first separator: "zh_CN" gives "zh", and a name without one is taken whole. The
    // comparison is case-sensitive, and an empty name ends in the throw.
    while (cut < locale.size() && locale[cut] != u'_' && locale[cut] != u'-')
        ++cut;
    const QString language = locale.left(cut);
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("zh"))
        return std::make_unique<AppLocalizationsZh>();
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "Only the languages \"en\" and \"zh\" have texts in this app.")
            .arg(locale));
}
