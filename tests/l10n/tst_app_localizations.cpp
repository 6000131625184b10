/*
 * Pins down the wording, plural forms, date shapes and language lookup of the English and Chinese
 * text tables. Plain texts are checked by walking the key enum and by comparing chosen texts with
 * escaped literals. Formatters run from a data table that names each one by string, and a
 * dispatcher turns that name into a typed call. Dates, weekdays, month days, hours and elapsed
 * minutes are tested at the edges where their form changes. The tests share no state: each builds
 * its own text objects or looks them up by language code, so they can run alone or in any order.
 */
#include "core/strings.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/app_localizations_zh.h"
#include "l10n/locale_date_format.h"

#include <QSet>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot with the rest of the name, which then runs once
// per row. Renaming one of such a pair without the other cuts the test off from its rows.
class TestAppLocalizations : public QObject {
    Q_OBJECT
private slots:
    void everyKeyHasTextInBothLanguages();
    void textsKeepTheirExactCodePoints_data();
    void textsKeepTheirExactCodePoints();
    void lookupChoosesByLanguageCode_data();
    void lookupChoosesByLanguageCode();
    void lookupRefusesOtherLanguages_data();
    void lookupRefusesOtherLanguages();
    void formatters_data();
    void formatters();
    void dates();
    void leaderboardUpdatedAgo_data();
    void leaderboardUpdatedAgo();
    void weekdayLabels();
    void monthDayLabel_data();
    void monthDayLabel();
    void reminderHourLabel();
};

namespace {

// Bridges the string-keyed rows of formatters_data to the typed formatter methods. Arguments are
// taken by position from the variant list, so a row must list them in the order of the method's
// parameters.
QString call(const AppLocalizations &t, const QString &key, const QVariantList &a) {
    // Both helpers read an argument only when the matching branch asks for it. A one-argument row
    // is therefore never indexed at position 1, which QList::at does not permit.
    const auto i = [&](int n) { return a.at(n).toInt(); };
    const auto s = [&](int n) { return a.at(n).toString(); };
    if (key == u"pomodoroCounters")
        return t.pomodoroCounters(i(0), i(1));
    if (key == u"todayCompletedCount")
        return t.todayCompletedCount(i(0));
    if (key == u"todayHarvestSummary")
        return t.todayHarvestSummary(i(0), i(1));
    if (key == u"reminderDaysNBefore")
        return t.reminderDaysNBefore(i(0));
    if (key == u"confirmDeleteTasksMsg")
        return t.confirmDeleteTasksMsg(i(0));
    if (key == u"confirmUncompleteTasksMsg")
        return t.confirmUncompleteTasksMsg(i(0));
    if (key == u"confirmDeleteSelectedMsg")
        return t.confirmDeleteSelectedMsg(i(0));
    if (key == u"confirmDeleteDaysMsg")
        return t.confirmDeleteDaysMsg(i(0), i(1));
    // The one formatter here that mixes types: the count stays an int so that it can choose
    // singular or plural, while the average arrives as finished text, such as "3.5".
    if (key == u"leaderboardCountryStats")
        return t.leaderboardCountryStats(i(0), s(1));
    if (key == u"leaderboardAvgPerDay")
        return t.leaderboardAvgPerDay(s(0));
    if (key == u"minutesLabel")
        return t.minutesLabel(i(0));
    if (key == u"pomodoroMinutes")
        return t.pomodoroMinutes(i(0));
    if (key == u"periodTagTitle")
        return t.periodTagTitle(s(0));
    if (key == u"potatoRankingTitle")
        return t.potatoRankingTitle(s(0));
    if (key == u"rangeDetailSheetTitle")
        return t.rangeDetailSheetTitle(s(0));
    // qFatal ends the process, which is why nothing is returned after it. A row for a new
    // formatter needs its own branch above, or the whole test run stops here rather than failing
    // one row.
    qFatal("unknown formatter %s", qPrintable(key));
}

} // namespace

// Casts every integer from 0 to textKeyCount - 1 to a TextKey, so it relies on the enum being
// contiguous and starting at zero. One pass checks the key names and both languages together.
void TestAppLocalizations::everyKeyHasTextInBothLanguages() {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    QSet<QString> names;
    for (int k = 0; k < textKeyCount; ++k) {
        const auto key = static_cast<TextKey>(k);
        const QString name = AppLocalizations::keyName(key);
        // The name is checked before it is inserted, so when two keys share a name the second one
        // fails and the message shows which name it was.
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        // Trimming makes a text of blanks alone count as missing. The prefix in the message tells
        // which language lacks the text.
        QVERIFY2(!en.text(key).trimmed().isEmpty(), qPrintable(u"en "_s + name));
        QVERIFY2(!zh.text(key).trimmed().isEmpty(), qPrintable(u"zh "_s + name));
    }
    // A deliberate tripwire: adding or removing a plain text has to change this number too.
    // Formatters that take arguments are not part of it.
    QCOMPARE(textKeyCount, 124);
    // The getters read their own row.
    QCOMPARE(en.delete_(), u"Delete"_s);
    QCOMPARE(zh.cancel(), zh.text(TextKey::cancel));
    QCOMPARE(en.leaderboardTopCountries(), en.text(TextKey::leaderboardTopCountries));
}

// Each row stores the text as read together with the text expected, both worked out while the
// table is being built. The test function therefore needs neither a language nor a key, and a row
// may also compare two getters with each other.
void TestAppLocalizations::textsKeepTheirExactCodePoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Straight double quotes inside the English text; ASCII comma and corner brackets in Chinese.
    QTest::newRow("en attributionNeedSelect")
        << AppLocalizationsEn().attributionNeedSelect()
        << u"Pick the todo this tomato belongs to, or tap \"Not linked to any todo\"."_s;
    QTest::newRow("zh attributionNeedSelect") << AppLocalizationsZh().attributionNeedSelect()
                                              << u"\u8bf7\u5148\u9009\u62e9\u8fd9\u4e2a\u756a\u8304\u5f52"
                                                 u"\u5c5e\u7684\u571f\u8c46,\u6216\u70b9\u300c\u4e0d"
                                                 u"\u5c5e\u4e8e\u4efb\u4f55\u571f\u8c46\u300d"_s;
    QTest::newRow("en ellipsis") << AppLocalizationsEn().widgetQuickAddHint() << u"Plant a new todo\u2026"_s;
    QTest::newRow("zh full-width comma") << AppLocalizationsZh().addTaskHint()
                                         << u"\u57cb\u4e00\u4e2a\u571f\u8c46\uff0c\u56de\u8f66\u6dfb\u52a0"_s;
    QTest::newRow("zh full-width parentheses") << AppLocalizationsZh().leaderboardTopCountries()
                                               << u"Top3 \u56fd\u5bb6\uff08\u6309\u4eba\u5747\uff09"_s;
    QTest::newRow("zh full-width colon")
        << AppLocalizationsZh().customGrainPickPrompt()
        << u"\u9009\u62e9\u4f60\u60f3\u770b\u7684\u81ea\u5b9a\u4e49\u7c92\u5ea6\uff1a"_s;
    QTest::newRow("en middle dot") << AppLocalizationsEn().leaderboardRefreshHint()
                                   << u"Refreshes hourly \u00b7 tap to refresh now"_s;
    // The keys that share their text with another key or with the other language.
    QTest::newRow("en langZh") << AppLocalizationsEn().langZh() << u"\u7b80\u4f53\u4e2d\u6587"_s;
    QTest::newRow("zh langEn") << AppLocalizationsZh().langEn() << u"English"_s;
    QTest::newRow("en confirmCap") << AppLocalizationsEn().confirmCap() << u"OK"_s;
    // Compares two getters instead of a literal: the two keys must read alike in Chinese, whatever
    // the wording is. Rewording one of them alone breaks this row.
    QTest::newRow("zh confirmCap") << AppLocalizationsZh().confirmCap() << AppLocalizationsZh().confirm();
    QTest::newRow("en noteLabel") << AppLocalizationsEn().noteLabel() << u"Note"_s;
    QTest::newRow("zh noteLabel") << AppLocalizationsZh().noteLabel() << AppLocalizationsZh().notesOptional();
    QTest::newRow("en scheduleCancel") << AppLocalizationsEn().scheduleCancel() << u"Cancel"_s;
    QTest::newRow("zh quickAddCancel")
        << AppLocalizationsZh().quickAddCancel() << AppLocalizationsZh().cancel();
    QTest::newRow("zh quickAddPlant") << AppLocalizationsZh().quickAddPlant() << u"\u57cb\u4e0b"_s;
    // Settings texts that once lived in the screens.
    QTest::newRow("en sectionTimer") << AppLocalizationsEn().sectionTimer() << u"Timer"_s;
    QTest::newRow("zh sectionTimer") << AppLocalizationsZh().sectionTimer() << u"\u756a\u8304\u8ba1\u65f6"_s;
    QTest::newRow("en countrySearchHint") << AppLocalizationsEn().countrySearchHint() << u"Search"_s;
    QTest::newRow("zh countrySearchHint") << AppLocalizationsZh().countrySearchHint() << u"\u641c\u7d22"_s;
}

void TestAppLocalizations::textsKeepTheirExactCodePoints() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Only the language part of the code decides. The rows cover a bare code, an underscore before the
// country and a dash before it, since both separators have to be understood.
void TestAppLocalizations::lookupChoosesByLanguageCode_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("zh");
    QTest::newRow("en") << u"en"_s << false;
    QTest::newRow("zh") << u"zh"_s << true;
    QTest::newRow("country ignored") << u"zh_CN"_s << true;
    QTest::newRow("dash form") << u"en-US"_s << false;
}

void TestAppLocalizations::lookupChoosesByLanguageCode() {
    QFETCH(QString, locale);
    QFETCH(bool, zh);
    const auto texts = lookupAppLocalizations(locale);
    // The choice is checked from several sides: the flag, the reported name, the concrete class
    // and one real text. A table that merely claimed to be Chinese would still fail the cast or
    // the text comparison.
    QCOMPARE(texts->isZh(), zh);
    // The name is reduced to the bare language: looking up "zh_CN" gives an object that reports
    // "zh", not the code that was asked for.
    QCOMPARE(texts->localeName(), zh ? u"zh"_s : u"en"_s);
    QCOMPARE(dynamic_cast<const AppLocalizationsZh *>(texts.get()) != nullptr, zh);
    QCOMPARE(texts->tabTomato(), zh ? u"\u756a\u8304"_s : u"Tomato"_s);
}

// None of these codes falls back to a default language. "EN" is refused because the match is
// case-sensitive, and the empty string is refused like any unknown language.
void TestAppLocalizations::lookupRefusesOtherLanguages_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("fr") << u"fr"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("upper case") << u"EN"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s;
}

void TestAppLocalizations::lookupRefusesOtherLanguages() {
    QFETCH(QString, locale);
    try {
        appStringsFor(locale);
        // Reached only when nothing was thrown; QFAIL records the failure and returns from the
        // test. An exception of another type is not caught here and leaves the function.
        QFAIL("lookup succeeded");
    } catch (const UnsupportedLocaleError &e) {
        // The opening of the message quotes the locale exactly as it was passed, so for the empty
        // row the two quotation marks stand side by side.
        const QString head =
            u"AppLocalizations.delegate failed to load unsupported locale \""_s + locale + u"\". "_s;
        QVERIFY2(e.message().startsWith(head), qPrintable(e.message()));
        // Only the opening is fixed word for word. Some explanation must follow it, but its
        // wording is free to change.
        QVERIFY(e.message().size() > head.size());
        // fromStdString decodes UTF-8, so what() has to carry the same message in that encoding.
        QCOMPARE(QString::fromStdString(e.what()), e.message());
    }
}

// The arguments travel as a variant list so that formatters with different signatures can share
// one table. The row names spell out the call, which makes a failing case readable without opening
// the table.
void TestAppLocalizations::formatters_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en pomodoroCounters(3, 42)")
        << u"en"_s << u"pomodoroCounters"_s << QVariantList{3, 42} << u"#3 today · #42 in basket"_s;
    QTest::newRow("zh pomodoroCounters(3, 42)")
        << u"zh"_s << u"pomodoroCounters"_s << QVariantList{3, 42} << u"今日第 3 个 · 仓库第 42 个"_s;
    // Only exactly 1 takes the singular in English. The rows for 0, 2 and -1 all expect
    // "pomodoros", so a test such as "n > 1" for the plural would fail on both 0 and -1.
    QTest::newRow("en todayCompletedCount(0)")
        << u"en"_s << u"todayCompletedCount"_s << QVariantList{0} << u"0 pomodoros completed today"_s;
    QTest::newRow("en todayCompletedCount(1)")
        << u"en"_s << u"todayCompletedCount"_s << QVariantList{1} << u"1 pomodoro completed today"_s;
    QTest::newRow("en todayCompletedCount(2)")
        << u"en"_s << u"todayCompletedCount"_s << QVariantList{2} << u"2 pomodoros completed today"_s;
    QTest::newRow("en todayCompletedCount(-1)")
        << u"en"_s << u"todayCompletedCount"_s << QVariantList{-1} << u"-1 pomodoros completed today"_s;
    QTest::newRow("zh todayCompletedCount(1)")
        << u"zh"_s << u"todayCompletedCount"_s << QVariantList{1} << u"今日已完成 1 个番茄"_s;
    // Chinese wording does not change with the count; this row and the one for 1 differ in the
    // digit alone.
    QTest::newRow("zh todayCompletedCount(5)")
        << u"zh"_s << u"todayCompletedCount"_s << QVariantList{5} << u"今日已完成 5 个番茄"_s;
    QTest::newRow("en reminderDaysNBefore(0)")
        << u"en"_s << u"reminderDaysNBefore"_s << QVariantList{0} << u"0 days before"_s;
    QTest::newRow("en reminderDaysNBefore(1)")
        << u"en"_s << u"reminderDaysNBefore"_s << QVariantList{1} << u"1 day before"_s;
    QTest::newRow("en reminderDaysNBefore(2)")
        << u"en"_s << u"reminderDaysNBefore"_s << QVariantList{2} << u"2 days before"_s;
    QTest::newRow("zh reminderDaysNBefore(5)")
        << u"zh"_s << u"reminderDaysNBefore"_s << QVariantList{5} << u"提前 5 天"_s;
    QTest::newRow("en confirmDeleteTasksMsg(0)")
        << u"en"_s << u"confirmDeleteTasksMsg"_s << QVariantList{0} << u"Delete 0 selected todos?"_s;
    QTest::newRow("en confirmDeleteTasksMsg(1)")
        << u"en"_s << u"confirmDeleteTasksMsg"_s << QVariantList{1} << u"Delete 1 selected todo?"_s;
    QTest::newRow("en confirmDeleteTasksMsg(2)")
        << u"en"_s << u"confirmDeleteTasksMsg"_s << QVariantList{2} << u"Delete 2 selected todos?"_s;
    QTest::newRow("zh confirmDeleteTasksMsg(5)")
        << u"zh"_s << u"confirmDeleteTasksMsg"_s << QVariantList{5} << u"删除选中的 5 个土豆？"_s;
    QTest::newRow("en confirmUncompleteTasksMsg(0)")
        << u"en"_s << u"confirmUncompleteTasksMsg"_s << QVariantList{0} << u"Mark 0 todos as not done?"_s;
    QTest::newRow("en confirmUncompleteTasksMsg(1)")
        << u"en"_s << u"confirmUncompleteTasksMsg"_s << QVariantList{1} << u"Mark 1 todo as not done?"_s;
    QTest::newRow("en confirmUncompleteTasksMsg(2)")
        << u"en"_s << u"confirmUncompleteTasksMsg"_s << QVariantList{2} << u"Mark 2 todos as not done?"_s;
    QTest::newRow("zh confirmUncompleteTasksMsg(5)")
        << u"zh"_s << u"confirmUncompleteTasksMsg"_s << QVariantList{5}
        << u"取消选中的 5 个土豆的完成状态？"_s;
    QTest::newRow("en todayHarvestSummary(1, 3)")
        << u"en"_s << u"todayHarvestSummary"_s << QVariantList{1, 3} << u"Today: 1 tomato, 3 todos"_s;
    QTest::newRow("en todayHarvestSummary(2, 1)")
        << u"en"_s << u"todayHarvestSummary"_s << QVariantList{2, 1} << u"Today: 2 tomatoes, 1 todo"_s;
    QTest::newRow("en todayHarvestSummary(0, 0)")
        << u"en"_s << u"todayHarvestSummary"_s << QVariantList{0, 0} << u"Today: 0 tomatoes, 0 todos"_s;
    QTest::newRow("en todayHarvestSummary(1, 1)")
        << u"en"_s << u"todayHarvestSummary"_s << QVariantList{1, 1} << u"Today: 1 tomato, 1 todo"_s;
    QTest::newRow("zh todayHarvestSummary(1, 3)")
        << u"zh"_s << u"todayHarvestSummary"_s << QVariantList{1, 3} << u"今日收获 1 个番茄，3 个土豆"_s;
    // This text keeps the literal "(s)" for every count, so 1 and 4 expect the same words around
    // the number.
    QTest::newRow("en confirmDeleteSelectedMsg(1)")
        << u"en"_s << u"confirmDeleteSelectedMsg"_s << QVariantList{1}
        << u"Delete 1 selected pomodoro record(s)?"_s;
    QTest::newRow("en confirmDeleteSelectedMsg(4)")
        << u"en"_s << u"confirmDeleteSelectedMsg"_s << QVariantList{4}
        << u"Delete 4 selected pomodoro record(s)?"_s;
    QTest::newRow("zh confirmDeleteSelectedMsg(4)")
        << u"zh"_s << u"confirmDeleteSelectedMsg"_s << QVariantList{4} << u"删除选中的 4 个番茄记录？"_s;
    QTest::newRow("en confirmDeleteDaysMsg(2, 7)")
        << u"en"_s << u"confirmDeleteDaysMsg"_s << QVariantList{2, 7}
        << u"Delete 2 day(s), 7 pomodoro record(s)?"_s;
    QTest::newRow("zh confirmDeleteDaysMsg(2, 7)")
        << u"zh"_s << u"confirmDeleteDaysMsg"_s << QVariantList{2, 7}
        << u"删除选中的 2 天，共 7 个番茄记录？"_s;
    QTest::newRow("en leaderboardCountryStats(1, 3.5)")
        << u"en"_s << u"leaderboardCountryStats"_s << QVariantList{1, u"3.5"_s} << u"1 user · 3.5 🍅/person"_s;
    QTest::newRow("en leaderboardCountryStats(12, 3.5)")
        << u"en"_s << u"leaderboardCountryStats"_s << QVariantList{12, u"3.5"_s}
        << u"12 users · 3.5 🍅/person"_s;
    QTest::newRow("zh leaderboardCountryStats(12, 3.5)")
        << u"zh"_s << u"leaderboardCountryStats"_s << QVariantList{12, u"3.5"_s} << u"12 人 · 人均 3.5 🍅"_s;
    // The text argument looks like placeholders itself. It has to come out unchanged, which rules
    // out filling in the values one after another in a way that scans text already inserted.
    QTest::newRow("en leaderboardCountryStats text argument kept as is")
        << u"en"_s << u"leaderboardCountryStats"_s << QVariantList{2, u"{users} %1"_s}
        << u"2 users · {users} %1 🍅/person"_s;
    QTest::newRow("en leaderboardAvgPerDay(2.4)")
        << u"en"_s << u"leaderboardAvgPerDay"_s << QVariantList{u"2.4"_s} << u"(2.4/day)"_s;
    QTest::newRow("zh leaderboardAvgPerDay(2.4)")
        << u"zh"_s << u"leaderboardAvgPerDay"_s << QVariantList{u"2.4"_s} << u"(2.4/天)"_s;
    QTest::newRow("en minutesLabel(25)") << u"en"_s << u"minutesLabel"_s << QVariantList{25} << u"25 min"_s;
    QTest::newRow("zh minutesLabel(25)") << u"zh"_s << u"minutesLabel"_s << QVariantList{25} << u"25 分钟"_s;
    QTest::newRow("en pomodoroMinutes(25)")
        << u"en"_s << u"pomodoroMinutes"_s << QVariantList{25} << u"25-min pomodoro"_s;
    QTest::newRow("zh pomodoroMinutes(25)")
        << u"zh"_s << u"pomodoroMinutes"_s << QVariantList{25} << u"番茄 25 分钟"_s;
    // The period label is inserted as given and is not translated, so a Chinese label stays
    // Chinese inside an English title.
    QTest::newRow("en periodTagTitle(本周)")
        << u"en"_s << u"periodTagTitle"_s << QVariantList{u"本周"_s} << u"本周 tag distribution"_s;
    QTest::newRow("zh periodTagTitle(本周)")
        << u"zh"_s << u"periodTagTitle"_s << QVariantList{u"本周"_s} << u"本周标签分布"_s;
    QTest::newRow("en potatoRankingTitle(This week)")
        << u"en"_s << u"potatoRankingTitle"_s << QVariantList{u"This week"_s}
        << u"Top 10 todos (This week)"_s;
    // The Chinese title joins the label directly to the next word, so no space may appear after
    // "This week".
    QTest::newRow("zh potatoRankingTitle(This week)")
        << u"zh"_s << u"potatoRankingTitle"_s << QVariantList{u"This week"_s} << u"This week土豆排行 Top10"_s;
    QTest::newRow("en rangeDetailSheetTitle(9/1-9/7)")
        << u"en"_s << u"rangeDetailSheetTitle"_s << QVariantList{u"9/1-9/7"_s} << u"Details · 9/1-9/7"_s;
    QTest::newRow("zh rangeDetailSheetTitle(9/1-9/7)")
        << u"zh"_s << u"rangeDetailSheetTitle"_s << QVariantList{u"9/1-9/7"_s} << u"详情 · 9/1-9/7"_s;
}

void TestAppLocalizations::formatters() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    // The object returned by appStringsFor is a temporary. It lives until the end of the full
    // expression, long enough for call to use the reference; storing only the reference for later
    // would not be.
    QCOMPARE(call(*appStringsFor(locale), key, args), expected);
}

void TestAppLocalizations::dates() {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    // Months and days are written without leading zeros. English separates the two ends with an en
    // dash, while Chinese uses a plain hyphen with spaces inside full-width parentheses.
    QCOMPARE(en.thisWeekRange(QDate(2024, 9, 2), QDate(2024, 9, 8)), u"Week (9/2 \u2013 9/8)"_s);
    // The range runs across New Year, from 2024-12-30 to 2025-01-05, and still shows no year on
    // either side.
    QCOMPARE(zh.thisWeekRange(QDate(2024, 12, 30), QDate(2025, 1, 5)), u"\u5468\uff0812/30 - 1/5\uff09"_s);
    QCOMPARE(en.formatLongDate(QDate(2024, 9, 5)), u"9/5/2024"_s);
    QCOMPARE(zh.formatLongDate(QDate(2024, 9, 5)), u"2024/9/5"_s);
    QCOMPARE(zh.formatLongDate(QDate(2024, 11, 25)), u"2024/11/25"_s);
    // An invalid date yields empty text instead of an error, so callers can pass an unset date
    // straight in.
    QCOMPARE(en.formatLongDate(QDate()), QString());
    // The 59 seconds are there to show that the time is cut to the minute and not rounded:
    // 21:05:59 must read 21:05.
    const QDateTime evening(QDate(2024, 3, 7), QTime(21, 5, 59));
    QCOMPARE(formatDatePattern(DatePattern::Hm, evening, u"en"), u"21:05"_s);
    // On the 24-hour clock the hour is padded to two digits, unlike the month and day in the date
    // patterns.
    QCOMPARE(formatDatePattern(DatePattern::Hm, QDateTime(QDate(2024, 3, 7), QTime(9, 0)), u"zh"),
             u"09:00"_s);
    QCOMPARE(formatDatePattern(DatePattern::Md, evening, u"zh"), u"3/7"_s);
    QCOMPARE(formatDatePattern(DatePattern::yMd, evening, u"en"), u"3/7/2024"_s);
    // Times of day on either clock: the 12-hour forms carry the locale's own day-period words.
    QCOMPARE(formatTimeOfDay(QTime(9, 5), false, u"en"), u"09:05"_s);
    QCOMPARE(formatTimeOfDay(QTime(21, 5), false, u"zh"), u"21:05"_s);
    QCOMPARE(formatTimeOfDay(QTime(9, 5), true, u"en"), u"9:05 AM"_s);
    // The two turning points of the 12-hour clock: hour 0 is shown as 12 AM and hour 12 as 12 PM.
    // Taking the hour modulo 12 without turning 0 into 12 would print "0:30 AM".
    QCOMPARE(formatTimeOfDay(QTime(0, 30), true, u"en"), u"12:30 AM"_s);
    QCOMPARE(formatTimeOfDay(QTime(12, 0), true, u"en"), u"12:00 PM"_s);
    // Chinese puts the day-period word in front of the time with no space, whereas English puts it
    // after the time with one. In both, the hour loses its leading zero.
    QCOMPARE(formatTimeOfDay(QTime(9, 5), true, u"zh"), u"\u4e0a\u53489:05"_s);
    QCOMPARE(formatTimeOfDay(QTime(21, 5), true, u"zh"), u"\u4e0b\u53489:05"_s);
    QCOMPARE(formatTimeOfDay(QTime(), true, u"en"), QString());
    // A pattern name that is not supported gives a result that tests as false, so the caller must
    // check it before use. Names are matched with their case, as in "Md".
    QVERIFY(!datePatternFromName(u"yMMMd"));
    QCOMPARE(datePatternFromName(u"Md"), DatePattern::Md);
}

// The rows sit on both sides of each threshold. Below one minute, negative values included, the
// text is "Just now"; up to 59 it counts minutes; from 60 it counts whole hours rounded down, so
// 119 gives 1h and 120 gives 2h.
void TestAppLocalizations::leaderboardUpdatedAgo_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en 0") << u"en"_s << 0 << u"Just now"_s;
    QTest::newRow("en negative") << u"en"_s << -3 << u"Just now"_s;
    QTest::newRow("en 1") << u"en"_s << 1 << u"1m ago"_s;
    QTest::newRow("en 59") << u"en"_s << 59 << u"59m ago"_s;
    QTest::newRow("en 60") << u"en"_s << 60 << u"1h ago"_s;
    QTest::newRow("en 119") << u"en"_s << 119 << u"1h ago"_s;
    QTest::newRow("en 120") << u"en"_s << 120 << u"2h ago"_s;
    QTest::newRow("zh 0") << u"zh"_s << 0 << u"\u521a\u521a\u66f4\u65b0"_s;
    QTest::newRow("zh 59") << u"zh"_s << 59 << u"59 \u5206\u949f\u524d"_s;
    QTest::newRow("zh 120") << u"zh"_s << 120 << u"2 \u5c0f\u65f6\u524d"_s;
}

void TestAppLocalizations::leaderboardUpdatedAgo() {
    QFETCH(QString, locale);
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    QCOMPARE(AppLocalizationsExtras::leaderboardUpdatedAgo(*appStringsFor(locale), minutes), expected);
}

// Days run from 1 for Monday to 7 for Sunday, the numbering QDate::dayOfWeek also uses, hence day
// - 1 as the index into both lists.
void TestAppLocalizations::weekdayLabels() {
    const AppLocalizationsEn en;
    const AppLocalizationsZh zh;
    const QStringList english{u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    // One character per day, each a single UTF-16 unit, so at(day - 1) picks a whole character.
    // The long Chinese label is this character behind a common prefix, and the short label is the
    // character alone.
    const QString chinese = u"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u65e5"_s;
    for (int day = 1; day <= 7; ++day) {
        QCOMPARE(AppLocalizationsExtras::weekdayLabel(en, day), english.at(day - 1));
        QCOMPARE(AppLocalizationsExtras::weekdayShortLabel(en, day), english.at(day - 1));
        QCOMPARE(AppLocalizationsExtras::weekdayLabel(zh, day), u"\u5468"_s + chinese.at(day - 1));
        QCOMPARE(AppLocalizationsExtras::weekdayShortLabel(zh, day), QString(chinese.at(day - 1)));
    }
    // Both ends of the range and both functions are tried: 0 and -1 lie below it, 8 above. A day
    // outside 1 to 7 must throw rather than return an empty or wrapped label.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, AppLocalizationsExtras::weekdayLabel(en, 0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, AppLocalizationsExtras::weekdayLabel(zh, 8));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, AppLocalizationsExtras::weekdayShortLabel(en, -1));
}

void TestAppLocalizations::monthDayLabel_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("expected");
    // The English suffix depends on the last two digits before the last one. 11, 12 and 13 take
    // "th" although 21, 22 and 23 do not; 111 ends in 11 and gives "111th", while 101 ends in 01
    // and gives "101st". Values past 31 are formatted too, not refused.
    const QList<std::pair<int, const char *>> cases{
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},   {12, "12th"},  {13, "13th"},
        {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}, {111, "111th"}, {101, "101st"}};
    for (const auto &[day, text] : cases)
        QTest::addRow("%d", day) << day << QString::fromLatin1(text);
}

void TestAppLocalizations::monthDayLabel() {
    QFETCH(int, day);
    QFETCH(QString, expected);
    // Each row is checked in both languages. Only the English form needs a table, since the
    // Chinese one is the number followed by the same character for every day.
    QCOMPARE(AppLocalizationsExtras::monthDayLabel(AppLocalizationsEn(), day), expected);
    QCOMPARE(AppLocalizationsExtras::monthDayLabel(AppLocalizationsZh(), day),
             QString::number(day) + u"\u53f7"_s);
}

void TestAppLocalizations::reminderHourLabel() {
    // The hour label is the same in both languages: 24-hour, padded to two digits and with zero
    // minutes, so hour 0 reads "00:00".
    for (const QString &code : {u"en"_s, u"zh"_s}) {
        const auto t = appStringsFor(code);
        QCOMPARE(AppLocalizationsExtras::reminderHourLabel(*t, 9), u"09:00"_s);
        QCOMPARE(AppLocalizationsExtras::reminderHourLabel(*t, 14), u"14:00"_s);
        QCOMPARE(AppLocalizationsExtras::reminderHourLabel(*t, 0), u"00:00"_s);
    }
}

// Runs with a core application object only, so no display is needed. The moc file must be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
