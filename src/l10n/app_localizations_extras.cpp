/*
 * Makes short labels from numbers, with the language chosen on each call from the texts' locale
 * name. The weekday labels share one range check and two tables that run from Monday to Sunday.
 * The other labels are put together directly from the digits and a fixed ending.
 */
#include "l10n/app_localizations_extras.h"

#include <stdexcept>
#include <string>

namespace {

bool zh(const AppLocalizations &texts) {
    return texts.localeName().startsWith(u"zh");
}

int weekdayIndex(int weekday) {
    // Checked before the subtraction result is used as an index, so both weekday labels throw
    // instead of reading outside the tables.
    if (weekday < 1 || weekday > 7)
        throw std::out_of_range("weekday must be 1 (Monday) to 7 (Sunday), got " + std::to_string(weekday));
    return weekday - 1;
}

constexpr const char16_t *kEnglishWeekdays[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
constexpr const char16_t *kChineseWeekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

} // namespace

namespace AppLocalizationsExtras {

QString leaderboardUpdatedAgo(const AppLocalizations &texts, int minutes) {
    // Negative values also end up here.
    if (minutes < 1)
        return zh(texts) ? QStringLiteral("刚刚更新") : QStringLiteral("Just now");
    if (minutes >= 60) {
        // Integer division drops the rest: 59 gives "59m ago", 60 and 119 both "1h ago". There is
        // no step for days, so 1440 gives "24h ago".
        const QString hours = QString::number(minutes / 60);
        return zh(texts) ? hours + QStringLiteral(" 小时前") : hours + QStringLiteral("h ago");
    }
    const QString m = QString::number(minutes);
    return zh(texts) ? m + QStringLiteral(" 分钟前") : m + QStringLiteral("m ago");
}

QString weekdayLabel(const AppLocalizations &texts, int weekday) {
    const int i = weekdayIndex(weekday);
    // Only Chinese needs the prefix, as its table holds the bare day characters.
    return zh(texts) ? QStringLiteral("周") + QString::fromUtf16(kChineseWeekdays[i])
                     : QString::fromUtf16(kEnglishWeekdays[i]);
}

QString weekdayShortLabel(const AppLocalizations &texts, int weekday) {
    const int i = weekdayIndex(weekday);
    return QString::fromUtf16(zh(texts) ? kChineseWeekdays[i] : kEnglishWeekdays[i]);
}

QString monthDayLabel(const AppLocalizations &texts, int day) {
    const QString n = QString::number(day);
    if (zh(texts))
        return n + QStringLiteral("号");
    const char *suffix = "th";
    const int lastTwo = day % 100;
    // 11, 12 and 13 keep "th" although they end in 1, 2 and 3. 21 passes this test and gets "st"
    // from its last digit.
    if (lastTwo != 11 && lastTwo != 12 && lastTwo != 13) {
        switch (day % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return n + QLatin1String(suffix);
}

QString reminderHourLabel(const AppLocalizations &, int hour) {
    // Pads to two digits, so 9 becomes "09:00". The texts are not consulted because the label is
    // the same in both languages.
    return QString::number(hour).rightJustified(2, u'0') + QStringLiteral(":00");
}

} // namespace AppLocalizationsExtras
