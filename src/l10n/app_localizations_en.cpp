/*
 * Builds the English texts that contain numbers, names or dates. Each method hands a template with
 * marks in braces to fillPlaceholders, together with the value for each mark. Where the wording
 * depends on the count, singular() chooses between two texts first. Dates are turned into
 * month/day text before they are filled in.
 */
#include "l10n/app_localizations_en.h"

#include "l10n/locale_date_format.h"
#include "l10n/placeholders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain digits without group separators, so 1234 stays "1234".
QString number(int value) {
    return QString::number(value);
}

// Only 1 is singular: 0 gives "0 pomodoros completed today".
bool singular(int count) {
    return count == 1;
}

} // namespace

QString AppLocalizationsEn::pomodoroCounters(int todayCount, int totalCount) const {
    // The names in the pairs must match the marks in the template exactly; rename both together.
    return fillPlaceholders(u"#{todayCount} today · #{totalCount} in basket",
                            {{u"todayCount", number(todayCount)}, {u"totalCount", number(totalCount)}});
}

QString AppLocalizationsEn::todayCompletedCount(int count) const {
    return singular(count)
               ? u"1 pomodoro completed today"_s
               : fillPlaceholders(u"{count} pomodoros completed today", {{u"count", number(count)}});
}

QString AppLocalizationsEn::todayHarvestSummary(int tomatoes, int todos) const {
    const QString head = singular(tomatoes) ? u"Today: 1 tomato, "_s
                                            : fillPlaceholders(u"Today: {tomatoes} tomatoes, ",
                                                               {{u"tomatoes", number(tomatoes)}});
    const QString tail =
        singular(todos) ? u"1 todo"_s : fillPlaceholders(u"{todos} todos", {{u"todos", number(todos)}});
    return head + tail;
}

QString AppLocalizationsEn::reminderDaysNBefore(int days) const {
    return singular(days) ? u"1 day before"_s
                          : fillPlaceholders(u"{days} days before", {{u"days", number(days)}});
}

QString AppLocalizationsEn::confirmDeleteTasksMsg(int count) const {
    return singular(count) ? u"Delete 1 selected todo?"_s
                           : fillPlaceholders(u"Delete {count} selected todos?", {{u"count", number(count)}});
}

QString AppLocalizationsEn::confirmUncompleteTasksMsg(int count) const {
    return singular(count)
               ? u"Mark 1 todo as not done?"_s
               : fillPlaceholders(u"Mark {count} todos as not done?", {{u"count", number(count)}});
}

QString AppLocalizationsEn::confirmDeleteSelectedMsg(int count) const {
    // One template serves every count, as "record(s)" covers both forms.
    return fillPlaceholders(u"Delete {count} selected pomodoro record(s)?", {{u"count", number(count)}});
}

QString AppLocalizationsEn::confirmDeleteDaysMsg(int days, int count) const {
    return fillPlaceholders(u"Delete {days} day(s), {count} pomodoro record(s)?",
                            {{u"days", number(days)}, {u"count", number(count)}});
}

QString AppLocalizationsEn::leaderboardCountryStats(int users, const QString &average) const {
    // Only the template depends on the count. The singular one has its "1" written out and no
    // users mark, while the same pairs are passed for both. The average arrives as finished text,
    // so its rounding is up to the caller.
    return fillPlaceholders(singular(users) ? u"1 user · {average} 🍅/person"
                                            : u"{users} users · {average} 🍅/person",
                            {{u"users", number(users)}, {u"average", average}});
}

QString AppLocalizationsEn::leaderboardAvgPerDay(const QString &value) const {
    return fillPlaceholders(u"({value}/day)", {{u"value", value}});
}

QString AppLocalizationsEn::minutesLabel(int minutes) const {
    // "min" stays the same for 1 and for 25, so no singular form is needed.
    return fillPlaceholders(u"{minutes} min", {{u"minutes", number(minutes)}});
}

QString AppLocalizationsEn::pomodoroMinutes(int minutes) const {
    return fillPlaceholders(u"{minutes}-min pomodoro", {{u"minutes", number(minutes)}});
}

QString AppLocalizationsEn::periodTagTitle(const QString &period) const {
    return fillPlaceholders(u"{period} tag distribution", {{u"period", period}});
}

QString AppLocalizationsEn::potatoRankingTitle(const QString &period) const {
    // The 10 is part of the text and does not follow the length of any list.
    return fillPlaceholders(u"Top 10 todos ({period})", {{u"period", period}});
}

QString AppLocalizationsEn::rangeDetailSheetTitle(const QString &range) const {
    return fillPlaceholders(u"Details · {range}", {{u"range", range}});
}

QString AppLocalizationsEn::thisWeekRange(QDate first, QDate last) const {
    // For 2 and 8 September this gives "Week (9/2 – 9/8)". The year is left out, also when the two
    // dates lie in different years. An invalid date is formatted as an empty text.
    return fillPlaceholders(u"Week ({first} – {last})",
                            {{u"first", formatDatePattern(DatePattern::Md, first, localeName())},
                             {u"last", formatDatePattern(DatePattern::Md, last, localeName())}});
}
