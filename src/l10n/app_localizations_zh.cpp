/*
 * Builds the Chinese texts that contain numbers, names or dates. Each method fills a single
 * template, whatever the count, since the nouns have no separate singular. Numbers become digits
 * and dates month/day text before fillPlaceholders puts them in.
 */
#include "l10n/app_localizations_zh.h"

#include "l10n/locale_date_format.h"
#include "l10n/placeholders.h"

namespace {

// Gives ASCII digits, not Chinese numerals.
QString number(int value) {
    return QString::number(value);
}

} // namespace

QString AppLocalizationsZh::pomodoroCounters(int todayCount, int totalCount) const {
    // Worded as ordinals, unlike the English text: 3 and 11 give "今日第 3 个 · 仓库第 11 个". The mark
    // names must stay as they are in the pairs, even when the wording around them changes.
    return fillPlaceholders(u"今日第 {todayCount} 个 · 仓库第 {totalCount} 个",
                            {{u"todayCount", number(todayCount)}, {u"totalCount", number(totalCount)}});
}

QString AppLocalizationsZh::todayCompletedCount(int count) const {
    return fillPlaceholders(u"今日已完成 {count} 个番茄", {{u"count", number(count)}});
}

QString AppLocalizationsZh::todayHarvestSummary(int tomatoes, int todos) const {
    // One sentence holds both counts, so no joining of halves is needed as in English.
    return fillPlaceholders(u"今日收获 {tomatoes} 个番茄，{todos} 个土豆",
                            {{u"tomatoes", number(tomatoes)}, {u"todos", number(todos)}});
}

QString AppLocalizationsZh::reminderDaysNBefore(int days) const {
    return fillPlaceholders(u"提前 {days} 天", {{u"days", number(days)}});
}

QString AppLocalizationsZh::confirmDeleteTasksMsg(int count) const {
    return fillPlaceholders(u"删除选中的 {count} 个土豆？", {{u"count", number(count)}});
}

QString AppLocalizationsZh::confirmUncompleteTasksMsg(int count) const {
    return fillPlaceholders(u"取消选中的 {count} 个土豆的完成状态？", {{u"count", number(count)}});
}

QString AppLocalizationsZh::confirmDeleteSelectedMsg(int count) const {
    return fillPlaceholders(u"删除选中的 {count} 个番茄记录？", {{u"count", number(count)}});
}

QString AppLocalizationsZh::confirmDeleteDaysMsg(int days, int count) const {
    // The days come first and the records second, and each value is matched by its name, so the
    // template may reorder them freely.
    return fillPlaceholders(u"删除选中的 {days} 天，共 {count} 个番茄记录？",
                            {{u"days", number(days)}, {u"count", number(count)}});
}

QString AppLocalizationsZh::leaderboardCountryStats(int users, const QString &average) const {
    // The average is text made by the caller and goes in unchanged.
    return fillPlaceholders(u"{users} 人 · 人均 {average} 🍅",
                            {{u"users", number(users)}, {u"average", average}});
}

QString AppLocalizationsZh::leaderboardAvgPerDay(const QString &value) const {
    return fillPlaceholders(u"({value}/天)", {{u"value", value}});
}

QString AppLocalizationsZh::minutesLabel(int minutes) const {
    return fillPlaceholders(u"{minutes} 分钟", {{u"minutes", number(minutes)}});
}

QString AppLocalizationsZh::pomodoroMinutes(int minutes) const {
    return fillPlaceholders(u"番茄 {minutes} 分钟", {{u"minutes", number(minutes)}});
}

QString AppLocalizationsZh::periodTagTitle(const QString &period) const {
    // The period stands directly before the noun without a space, so "本周" gives "本周标签分布".
    return fillPlaceholders(u"{period}标签分布", {{u"period", period}});
}

QString AppLocalizationsZh::potatoRankingTitle(const QString &period) const {
    // Here the period leads the title, while the English one puts it in brackets at the end.
    return fillPlaceholders(u"{period}土豆排行 Top10", {{u"period", period}});
}

QString AppLocalizationsZh::rangeDetailSheetTitle(const QString &range) const {
    return fillPlaceholders(u"详情 · {range}", {{u"range", range}});
}

QString AppLocalizationsZh::thisWeekRange(QDate first, QDate last) const {
    // Uses full-width brackets and a plain hyphen: 2 to 8 September gives "周（9/2 - 9/8）". The
    // locale name is passed on, though the Md pattern has the same layout in both languages.
    return fillPlaceholders(u"周（{first} - {last}）",
                            {{u"first", formatDatePattern(DatePattern::Md, first, localeName())},
                             {u"last", formatDatePattern(DatePattern::Md, last, localeName())}});
}
