/*
 * Checks the date arithmetic for repeating tasks: which day an occurrence falls on, when a series
 * stops, and which Task rows are built for the next instance and its subtasks. Most tests are
 * table-driven, with a _data slot filling rows that the slot of the same name fetches. Occurrence
 * dates are UTC midnights, while timed deadlines and reminders are local times, so bases are
 * converted to local time the way a database read would return them. The time zone is process-wide
 * state, so a test must call useZone before it builds or converts any local time. Longer tests
 * chain planNextOccurrence and nextInstanceRow, feeding each inserted row into the next step.
 */
#include "data/repositories/repeat_rules.h"

#include <QtTest>

#include <ctime>

using namespace repeatrules;
using OptTime = std::optional<QDateTime>;
using OptText = std::optional<QString>;

namespace {

// Every zone-sensitive table runs once west and once east of UTC.
const QList<QByteArray> kZones{"America/New_York", "Asia/Shanghai"};

// Switches the whole process to another zone, so local times built earlier in a test would have
// been computed under the old one. The tzset call makes the C library read TZ again after the
// environment has changed.
void useZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
    // Without the zone data TZ silently means UTC, and these tests would prove nothing.
    const int winterOffset = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
    // December is winter time in New York, so the expected offset is -5 h, or -18000 s, with no
    // daylight saving to consider. Shanghai is 8 h ahead, or 28800 s.
    QVERIFY2(winterOffset == (zone == "Asia/Shanghai" ? 8 * 3600 : -5 * 3600), zone.constData());
}

// Must be the first column a table adds, because zoneRow streams the zone before the caller
// streams anything else.
void addZoneColumn() {
    QTest::addColumn<QByteArray>("zone");
}

// One row per zone, named "<zone>: <name>"; the caller streams the remaining columns.
QTestData &zoneRow(const QByteArray &zone, const char *name) {
    // The zone is part of the row name, so the same case gets a distinct name in each zone and a
    // failure shows which one broke. The returned reference lets the caller go on streaming into
    // the same row.
    return QTest::addRow("%s: %s", zone.constData(), name) << zone;
}

QDateTime local(const QDate &date, const QTime &time) {
    return QDateTime(date, time, Qt::LocalTime);
}
QDateTime utc(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}
// How the database hands back a stored UTC midnight.
QDateTime storedUtc(int y, int m, int d) {
    // The instant stays the same but the calendar date may not: UTC midnight of 14 December reads
    // as 13 December 19:00 in New York and 14 December 08:00 in Shanghai. Code that takes the
    // local date of such a value is a day early in New York.
    return utc(y, m, d).toLocalTime();
}
QString config(const char *json) {
    return QString::fromLatin1(json);
}

// Builds an all-day instance whose deadline equals its instance date. Tests that move the row to
// another day therefore set both fields together.
Task repeatingRow(const QString &type, const QDateTime &instanceDate) {
    Task t;
    t.id = QStringLiteral("inst-1");
    t.title = QStringLiteral("Water plants");
    t.repeatType = type;
    t.repeatTemplateId = QStringLiteral("tpl");
    t.repeatInstanceDate = instanceDate;
    t.deadline = instanceDate;
    t.deadlineIsDateOnly = true;
    return t;
}

} // namespace

// Qt Test runs the private slots as test functions and calls a slot named with the suffix _data
// first to fill the table for its partner. A renamed test needs its _data slot renamed with it.
class TestRepeatRules : public QObject {
    Q_OBJECT
private slots:
    void utcMidnightRollsOver_data();
    void utcMidnightRollsOver();
    void workedExamples_data();
    void workedExamples();
    void nextDateEdges_data();
    void nextDateEdges();
    void initialDeadline_data();
    void initialDeadline();
    void idsAreStable();
    void endDateAndCount_data();
    void endDateAndCount();
    void pastInstanceStepsFromItsOwnDate();
    void stopsWithoutRuleOrBase();
    void timedDeadlineKeepsLocalTimeAndReminderLead_data();
    void timedDeadlineKeepsLocalTimeAndReminderLead();
    void allDayInstanceDateIsTheUtcDate_data();
    void allDayInstanceDateIsTheUtcDate();
    void copiedSubtask();
};

// Month and day may lie outside the calendar, and the surplus carries into the neighbouring month
// or year instead of giving an invalid date.
void TestRepeatRules::utcMidnightRollsOver_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("plain") << 2026 << 12 << 14 << QDate(2026, 12, 14);
    QTest::newRow("month 13") << 2026 << 13 << 1 << QDate(2027, 1, 1);
    // Month 14 of 2026 is February 2027, and day 0 is the day before its first, so the result is
    // 31 January 2027.
    QTest::newRow("month 14 day 0") << 2026 << 14 << 0 << QDate(2027, 1, 31);
    QTest::newRow("month 0") << 2026 << 0 << 1 << QDate(2025, 12, 1);
    QTest::newRow("day 0") << 2026 << 3 << 0 << QDate(2026, 2, 28);
    QTest::newRow("day 0 leap") << 2028 << 3 << 0 << QDate(2028, 2, 29);
    // February 2026 has 28 days, so day 31 is three days past its end and lands on 3 March.
    QTest::newRow("31 February") << 2026 << 2 << 31 << QDate(2026, 3, 3);
    QTest::newRow("29 February, no leap") << 2027 << 2 << 29 << QDate(2027, 3, 1);
    // Day 0 would be 31 December 2025, so day -1 is one day earlier, the 30th.
    QTest::newRow("negative day") << 2026 << 1 << -1 << QDate(2025, 12, 30);
}

void TestRepeatRules::utcMidnightRollsOver() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    const QDateTime t = utcMidnight(year, month, day);
    QCOMPARE(t, QDateTime(expected, QTime(0, 0), Qt::UTC));
    // QDateTime equality compares instants, so a local time for the same moment would pass the
    // comparison above. The time spec needs its own check.
    QCOMPARE(t.timeSpec(), Qt::UTC);
}

void TestRepeatRules::workedExamples_data() {
    addZoneColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<OptText>("configText");
    QTest::addColumn<QDate>("base");
    QTest::addColumn<QList<QDate>>("next"); // each step from the one before
    for (const QByteArray &z : kZones) {
        const OptText none;
        const OptText mwf = config(R"({"days":[1,3,5],"lunarMonth":null,"lunarDay":null})");
        const OptText wed = config(R"({"days":[3],"lunarMonth":null,"lunarDay":null})");
        const OptText d15_31 = config(R"({"days":[15,31],"lunarMonth":null,"lunarDay":null})");
        const OptText d31 = config(R"({"days":[31],"lunarMonth":null,"lunarDay":null})");
        zoneRow(z, "daily") << "daily" << none << QDate(2026, 3, 31) << QList{QDate(2026, 4, 1)};
        // 16 December 2026 is a Wednesday, day 3. The next larger listed day is 5, so the result
        // is Friday the 18th.
        zoneRow(z, "weekly 1,3,5 from Wed")
            << "weekly" << mwf << QDate(2026, 12, 16) << QList{QDate(2026, 12, 18)};
        // No listed day comes after Friday, so the search wraps to the first entry in the
        // following week, Monday the 21st.
        zoneRow(z, "weekly 1,3,5 from Fri")
            << "weekly" << mwf << QDate(2026, 12, 18) << QList{QDate(2026, 12, 21)};
        // The base day itself does not count as the next occurrence. With Wednesday as the sole
        // listed day, the step is a full week.
        zoneRow(z, "weekly 3 from Wed")
            << "weekly" << wed << QDate(2026, 12, 16) << QList{QDate(2026, 12, 23)};
        zoneRow(z, "monthly 15,31 from 15 Jan")
            << "monthly" << d15_31 << QDate(2026, 1, 15) << QList{QDate(2026, 1, 31)};
        zoneRow(z, "monthly 15,31 from 31 Jan")
            << "monthly" << d15_31 << QDate(2026, 1, 31) << QList{QDate(2026, 2, 15)};
        // After the 15th the next listed day is 31, which February lacks. It is passed over rather
        // than shortened to the 28th, and the first listed day of March is taken.
        zoneRow(z, "monthly 15,31 from 15 Feb")
            << "monthly" << d15_31 << QDate(2026, 2, 15) << QList{QDate(2026, 3, 15)};
        // No listed day is left in January, so the rule moves to the first listed day of the next
        // month. There a day that is too large is cut to the month's last day: 31 becomes 28
        // February.
        zoneRow(z, "monthly 31 from 31 Jan")
            << "monthly" << d31 << QDate(2026, 1, 31) << QList{QDate(2026, 2, 28)};
        // The shortened day is not remembered. Day 31 is read from the config again and March has
        // it, so the series returns to the 31st.
        zoneRow(z, "monthly 31 from 28 Feb")
            << "monthly" << d31 << QDate(2026, 2, 28) << QList{QDate(2026, 3, 31)};
        zoneRow(z, "monthly 31 from 31 Mar")
            << "monthly" << d31 << QDate(2026, 3, 31) << QList{QDate(2026, 4, 30)};
        // Without listed days the base's own day is used, so shortening sticks: 31 January gives
        // 28 February, and the next step starts from 28 and gives 28 March.
        zoneRow(z, "monthly no days")
            << "monthly" << none << QDate(2026, 1, 31) << QList{QDate(2026, 2, 28), QDate(2026, 3, 28)};
        // A yearly step rolls over instead of shortening: 29 February 2029 does not exist and
        // becomes 1 March. The step after that starts from 1 March and stays there.
        zoneRow(z, "yearly from 29 Feb")
            << "yearly" << none << QDate(2028, 2, 29) << QList{QDate(2029, 3, 1), QDate(2030, 3, 1)};
    }
}

void TestRepeatRules::workedExamples() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, type);
    QFETCH(OptText, configText);
    QFETCH(QDate, base);
    QFETCH(QList<QDate>, next);
    // Has to come before the base is converted, since toLocalTime uses the zone in force at that
    // moment.
    useZone(zone);
    // The base arrives as the database hands it back: a local time.
    QDateTime current = utcMidnight(base).toLocalTime();
    for (const QDate &expected : next) {
        const OptTime result = calculateNextRepeatDate(type, current, configText);
        QVERIFY(result);
        QCOMPARE(*result, utcMidnight(expected));
        QCOMPARE(result->toUTC().time(), QTime(0, 0));
        // Feeding the result back in shows whether an adjusted date carries over into the
        // following step, which a single step could not.
        current = result->toLocalTime();
    }
}

void TestRepeatRules::nextDateEdges_data() {
    addZoneColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<OptText>("configText");
    QTest::addColumn<QDateTime>("baseUtc");
    QTest::addColumn<OptTime>("expectedUtc");
    const OptText none;
    const auto at = [](int y, int m, int d, int h = 0, int min = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
    };
    for (const QByteArray &z : kZones) {
        // At 20:15 UTC on 31 March it is already 1 April in Shanghai. The expected value is one
        // day later at the same UTC time, so stepping follows the UTC calendar in both zones.
        zoneRow(z, "daily keeps the time")
            << "daily" << none << at(2026, 3, 31, 20, 15) << OptTime(at(2026, 4, 1, 20, 15));
        zoneRow(z, "weekly no days") << "weekly" << none << at(2026, 12, 16, 7)
                                     << OptTime(at(2026, 12, 23, 7));
        // 20 December 2026 is a Sunday, and the next listed day is the Monday right after it.
        zoneRow(z, "weekly wraps Sunday") << "weekly" << OptText(config(R"({"days":[1,3,5]})"))
                                          << at(2026, 12, 20) << OptTime(at(2026, 12, 21));
        // 14 December is a Monday, day 1. The list is searched as stored and its first entry above
        // 1 is 5, so Friday the 18th wins although Tuesday the 15th would be sooner. Sorting the
        // list would change this result.
        zoneRow(z, "weekly walks stored order") << "weekly" << OptText(config(R"({"days":[5,2]})"))
                                                << at(2026, 12, 14) << OptTime(at(2026, 12, 18));
        // Text that cannot be parsed counts as no listed days, so the weekly rule falls back to
        // seven days: 16 to 23 December. The next two rows expect the same for days of the wrong
        // type and for an empty list.
        zoneRow(z, "weekly unreadable config")
            << "weekly" << OptText(config("not json")) << at(2026, 12, 16) << OptTime(at(2026, 12, 23));
        zoneRow(z, "weekly days as text") << "weekly" << OptText(config(R"({"days":["mon"]})"))
                                          << at(2026, 12, 16) << OptTime(at(2026, 12, 23));
        zoneRow(z, "weekly empty days")
            << "weekly" << OptText(config(R"({"days":[]})")) << at(2026, 12, 16) << OptTime(at(2026, 12, 23));
        zoneRow(z, "monthly over the year end") << "monthly" << OptText(config(R"({"days":[15]})"))
                                                << at(2026, 12, 20) << OptTime(at(2027, 1, 15));
        zoneRow(z, "monthly no days over the year end")
            << "monthly" << none << at(2026, 12, 31) << OptTime(at(2027, 1, 31));
        // Monthly results are built as UTC midnights, so 13:30 is lost here, whereas the daily and
        // weekly rows above keep their time of day.
        zoneRow(z, "monthly drops the time")
            << "monthly" << none << at(2026, 5, 10, 13, 30) << OptTime(at(2026, 6, 10));
        zoneRow(z, "monthly day 30 into February") << "monthly" << OptText(config(R"({"days":[30]})"))
                                                   << at(2026, 1, 31) << OptTime(at(2026, 2, 28));
        zoneRow(z, "monthly 31 into leap February") << "monthly" << OptText(config(R"({"days":[31]})"))
                                                    << at(2028, 1, 31) << OptTime(at(2028, 2, 29));
        zoneRow(z, "monthly no days 29 Jan leap")
            << "monthly" << none << at(2028, 1, 29) << OptTime(at(2028, 2, 29));
        zoneRow(z, "monthly no days 30 Jan no leap")
            << "monthly" << none << at(2027, 1, 30) << OptTime(at(2027, 2, 28));
        zoneRow(z, "monthly unreadable config")
            << "monthly" << OptText(config("{")) << at(2026, 4, 30) << OptTime(at(2026, 5, 30));
        zoneRow(z, "yearly into leap year")
            << "yearly" << none << at(2027, 2, 28) << OptTime(at(2028, 2, 28));
        // The lunar fields do not affect the result: the base date moves on by one Gregorian year,
        // from 25 September 2026 to 25 September 2027.
        zoneRow(z, "yearly lunar same date")
            << "yearly_lunar" << OptText(config(R"({"days":null,"lunarMonth":8,"lunarDay":15})"))
            << at(2026, 9, 25) << OptTime(at(2027, 9, 25));
        // A type without a rule, a series of type none and an invalid base all give an empty
        // optional rather than some default date.
        zoneRow(z, "unknown type") << "hourly" << none << at(2026, 9, 25) << OptTime();
        zoneRow(z, "none type") << "none" << none << at(2026, 9, 25) << OptTime();
        zoneRow(z, "invalid base") << "daily" << none << QDateTime() << OptTime();
    }
}

void TestRepeatRules::nextDateEdges() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, type);
    QFETCH(OptText, configText);
    QFETCH(QDateTime, baseUtc);
    QFETCH(OptTime, expectedUtc);
    useZone(zone);
    // Both sides are optionals, so this one comparison covers the rows that expect a date and
    // those that expect none.
    QCOMPARE(calculateNextRepeatDate(type, baseUtc.toLocalTime(), configText), expectedUtc);
}

// Rows give today's local date and time plus the date the first deadline should fall on. In
// contrast to calculateNextRepeatDate, today itself qualifies when it matches the rule.
void TestRepeatRules::initialDeadline_data() {
    addZoneColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<OptText>("configText");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QDate>("expected");
    const OptText none;
    const OptText mwf = config(R"({"days":[1,3,5]})");
    const OptText d15_31 = config(R"({"days":[15,31]})");
    for (const QByteArray &z : kZones) {
        // 14 December 2026 is a Monday; late evening and just after midnight, the local date counts.
        zoneRow(z, "daily late evening")
            << "daily" << none << QDate(2026, 12, 14) << QTime(23, 30) << QDate(2026, 12, 14);
        zoneRow(z, "daily after midnight")
            << "daily" << none << QDate(2026, 12, 15) << QTime(0, 30) << QDate(2026, 12, 15);
        zoneRow(z, "yearly") << "yearly" << none << QDate(2026, 2, 28) << QTime(9, 0) << QDate(2026, 2, 28);
        // The weekday list is ignored for a type other than weekly or monthly: 17 December is a
        // Thursday and is kept although the list names 1, 3 and 5.
        zoneRow(z, "other type") << "hourly" << mwf << QDate(2026, 12, 17) << QTime(9, 0)
                                 << QDate(2026, 12, 17);
        // At 23:59 on Wednesday in New York it is already Thursday in UTC. Wednesday is still
        // expected, so the weekday comes from the local date.
        zoneRow(z, "weekly today counts")
            << "weekly" << mwf << QDate(2026, 12, 16) << QTime(23, 59) << QDate(2026, 12, 16);
        // At 00:01 on Thursday in Shanghai it is still Wednesday in UTC, a listed day. The local
        // Thursday counts, which makes Friday the 18th the answer.
        zoneRow(z, "weekly next listed")
            << "weekly" << mwf << QDate(2026, 12, 17) << QTime(0, 1) << QDate(2026, 12, 18);
        zoneRow(z, "weekly wraps") << "weekly" << mwf << QDate(2026, 12, 19) << QTime(12, 0)
                                   << QDate(2026, 12, 21);
        // From Saturday the 19th the nearest listed day is Monday the 21st, although 5 is stored
        // first. Wrapping to the first stored entry would give Friday the 25th, so stored order
        // must not matter here.
        zoneRow(z, "weekly unsorted days") << "weekly" << OptText(config(R"({"days":[5,1]})"))
                                           << QDate(2026, 12, 19) << QTime(12, 0) << QDate(2026, 12, 21);
        zoneRow(z, "weekly no days") << "weekly" << none << QDate(2026, 12, 17) << QTime(9, 0)
                                     << QDate(2026, 12, 17);
        zoneRow(z, "weekly unreadable")
            << "weekly" << OptText(config("[1")) << QDate(2026, 12, 17) << QTime(9, 0) << QDate(2026, 12, 17);
        zoneRow(z, "monthly this month")
            << "monthly" << d15_31 << QDate(2026, 1, 10) << QTime(9, 0) << QDate(2026, 1, 15);
        zoneRow(z, "monthly today counts")
            << "monthly" << d15_31 << QDate(2026, 3, 31) << QTime(23, 0) << QDate(2026, 3, 31);
        // The 15th has passed and February has no 31st, so the current month offers nothing and
        // the first listed day of March is used.
        zoneRow(z, "monthly skips short month")
            << "monthly" << d15_31 << QDate(2026, 2, 20) << QTime(9, 0) << QDate(2026, 3, 15);
        zoneRow(z, "monthly day 31 in April") << "monthly" << OptText(config(R"({"days":[31]})"))
                                              << QDate(2026, 4, 5) << QTime(9, 0) << QDate(2026, 5, 31);
        // Day 30 has passed on 31 January, so February is tried and 30 is cut to 28. The
        // shortening applies to the following month and not to the current one: in the April row
        // above, day 31 is not turned into 30 April.
        zoneRow(z, "monthly next month too short") << "monthly" << OptText(config(R"({"days":[30]})"))
                                                   << QDate(2026, 1, 31) << QTime(9, 0) << QDate(2026, 2, 28);
        zoneRow(z, "monthly leap February") << "monthly" << OptText(config(R"({"days":[30]})"))
                                            << QDate(2028, 1, 31) << QTime(9, 0) << QDate(2028, 2, 29);
        zoneRow(z, "monthly over the year end") << "monthly" << OptText(config(R"({"days":[3]})"))
                                                << QDate(2026, 12, 20) << QTime(9, 0) << QDate(2027, 1, 3);
    }
}

void TestRepeatRules::initialDeadline() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, type);
    QFETCH(OptText, configText);
    QFETCH(QDate, today);
    QFETCH(QTime, time);
    QFETCH(QDate, expected);
    useZone(zone);
    const QDateTime result = resolveInitialDeadline(type, configText, local(today, time));
    QCOMPARE(result, utcMidnight(expected));
    // The day is chosen from local time but returned as a UTC midnight, the form in which all-day
    // deadlines and occurrence dates are compared in these tests.
    QCOMPARE(result.timeSpec(), Qt::UTC);
}

// The ids are compared with fixed text, so any change in how they are built fails here even if the
// code still agrees with itself. Equal inputs must give equal ids, because planning the same
// occurrence twice has to name one row.
void TestRepeatRules::idsAreStable() {
    // Reference values computed independently (RFC 4122 v5, URL namespace).
    QCOMPARE(occurrenceDateText(utc(2026, 12, 14)), QStringLiteral("2026-12-14T00:00:00.000Z"));
    QCOMPARE(instanceId(QStringLiteral("tpl"), utc(2026, 12, 14)),
             QStringLiteral("540bc6b9-d2be-5557-b359-1b1ed45220e0"));
    QCOMPARE(instanceId(QStringLiteral("tpl"), utc(2026, 12, 15)),
             QStringLiteral("b9b324d7-7f8c-519f-ac23-4dfaf74325a2"));
    QCOMPARE(copiedSubtaskId(QStringLiteral("inst-1"), QStringLiteral("sub-1")),
             QStringLiteral("d4f4acf0-cc57-50b4-993f-a3cabe7efcec"));
    // The source subtask is the same and the new parent differs, so the id must differ too.
    // Otherwise copies in two instances would collide.
    QCOMPARE(copiedSubtaskId(QStringLiteral("inst-2"), QStringLiteral("sub-1")),
             QStringLiteral("b5777212-32ed-5259-be53-2eaba07755e7"));
    // The same occurrence read back as a local time, in any zone, names the same row.
    for (const QByteArray &zone : kZones) {
        useZone(zone);
        // In New York the value now reads as the evening of 13 December. The text, and the id
        // built from the same occurrence, must still use the UTC date.
        QCOMPARE(occurrenceDateText(storedUtc(2026, 12, 14)), QStringLiteral("2026-12-14T00:00:00.000Z"));
        QCOMPARE(instanceId(QStringLiteral("tpl"), storedUtc(2026, 12, 14)),
                 QStringLiteral("540bc6b9-d2be-5557-b359-1b1ed45220e0"));
    }
}

void TestRepeatRules::endDateAndCount_data() {
    addZoneColumn();
    QTest::addColumn<bool>("endAsUtcMidnight");
    QTest::addColumn<QDate>("nowDate");
    QTest::addColumn<QTime>("nowTime");
    QTest::addColumn<bool>("ended");
    for (const QByteArray &z : kZones) {
        // The same calendar day can be stored in two forms, and each form runs through the same
        // four moments around the end day.
        for (bool utcEnd : {false, true}) {
            const QByteArray form = utcEnd ? "UTC midnight end" : "local midnight end";
            const auto name = [&](const char *what) { return (form + ", " + what); };
            zoneRow(z, name("day before").constData())
                << utcEnd << QDate(2026, 12, 19) << QTime(23, 0) << false;
            zoneRow(z, name("end day, first minute").constData())
                << utcEnd << QDate(2026, 12, 20) << QTime(0, 1) << false;
            zoneRow(z, name("end day, evening").constData())
                << utcEnd << QDate(2026, 12, 20) << QTime(23, 59) << false;
            zoneRow(z, name("day after").constData()) << utcEnd << QDate(2026, 12, 21) << QTime(0, 1) << true;
        }
    }
}

void TestRepeatRules::endDateAndCount() {
    QFETCH(QByteArray, zone);
    QFETCH(bool, endAsUtcMidnight);
    QFETCH(QDate, nowDate);
    QFETCH(QTime, nowTime);
    QFETCH(bool, ended);
    useZone(zone);
    // An end date of 20 December, as a date picker's local midnight or as a stored UTC midnight.
    const QDateTime end =
        endAsUtcMidnight ? storedUtc(2026, 12, 20) : local(QDate(2026, 12, 20), QTime(0, 0));
    const QDateTime now = local(nowDate, nowTime);
    // Neither a purely local nor a purely UTC reading of the end date fits both forms. UTC
    // midnight of the 20th is the evening of the 19th in New York, and local midnight of the 20th
    // is 16:00 UTC on the 19th in Shanghai. Both must mean the 20th, and the series runs until
    // that local day is over.
    QCOMPARE(seriesEnded(end, now), ended);
    QVERIFY(!seriesEnded(std::nullopt, now));

    // An occurrence on the end day is still generated, the day after is not.
    QVERIFY(!beyondEndDate(end, storedUtc(2026, 12, 19)));
    QVERIFY(!beyondEndDate(end, storedUtc(2026, 12, 20)));
    QVERIFY(beyondEndDate(end, storedUtc(2026, 12, 21)));
    QVERIFY(!beyondEndDate(std::nullopt, storedUtc(2099, 1, 1)));

    // Through the whole decision: completed on the end day, the instance of 19 December yields the
    // one of 20 December; that one yields nothing; and after the end day nothing is generated.
    Task row = repeatingRow(QStringLiteral("daily"), storedUtc(2026, 12, 19));
    // The end date takes the form given by the table row, so the decisions below are repeated for
    // both forms in both zones.
    row.repeatEndDate = end;
    const std::optional<NextOccurrence> last =
        planNextOccurrence(row, local(QDate(2026, 12, 20), QTime(18, 0)));
    QVERIFY(last);
    QCOMPARE(last->date, utc(2026, 12, 20));
    row.repeatInstanceDate = row.deadline = storedUtc(2026, 12, 20);
    // The next step would be 21 December, past the end date, so nothing is planned although the
    // end day itself is not over.
    QVERIFY(!planNextOccurrence(row, local(QDate(2026, 12, 20), QTime(18, 0))));
    row.repeatInstanceDate = row.deadline = storedUtc(2026, 12, 18);
    // Stepping from the 18th gives the 19th, which lies within the end date. Whether anything is
    // planned therefore depends on now alone.
    QCOMPARE(planNextOccurrence(row, now).has_value(), !ended);

    // No limit means the count is never reached. Otherwise it is reached once the number made
    // equals or exceeds the limit: 2 of 3 goes on, 3 and 4 stop.
    QVERIFY(!countReached(std::nullopt, 100));
    QVERIFY(!countReached(3, 2));
    QVERIFY(countReached(3, 3));
    QVERIFY(countReached(3, 4));
}

void TestRepeatRules::pastInstanceStepsFromItsOwnDate() {
    for (const QByteArray &zone : kZones) {
        useZone(zone);
        const QDateTime now = local(QDate(2026, 12, 14), QTime(10, 0));
        const Task row = repeatingRow(QStringLiteral("daily"), storedUtc(2026, 12, 11));
        const std::optional<NextOccurrence> next = planNextOccurrence(row, now);
        QVERIFY(next);
        // The instance of 11 December is completed on the 14th, and the next one is the 12th, not
        // the 15th. Missed days are neither skipped nor counted from the day of completion.
        QCOMPARE(next->date, utc(2026, 12, 12));
        QCOMPARE(next->schedule.deadline, utc(2026, 12, 12));
        QCOMPARE(next->templateId, QStringLiteral("tpl"));
        QCOMPARE(next->id, instanceId(QStringLiteral("tpl"), utc(2026, 12, 12)));
        // Planning the same completion again names the same row.
        QCOMPARE(planNextOccurrence(row, now), next);
    }
}

void TestRepeatRules::stopsWithoutRuleOrBase() {
    useZone(kZones.first());
    const QDateTime now = local(QDate(2026, 12, 14), QTime(10, 0));
    Task row = repeatingRow(QStringLiteral("daily"), storedUtc(2026, 12, 14));
    // The row is valid apart from the field being changed, so the result can be blamed on that
    // field: first a type of none, then no type, then an unknown one.
    row.repeatType = QStringLiteral("none");
    QVERIFY(!planNextOccurrence(row, now));
    row.repeatType = std::nullopt;
    QVERIFY(!planNextOccurrence(row, now));
    row.repeatType = QStringLiteral("fortnightly");
    QVERIFY(!planNextOccurrence(row, now));
    row.repeatType = QStringLiteral("daily");
    // The type is valid again at this point. Both dates are cleared because the deadline serves as
    // the base when the instance date is absent, as the row further down shows.
    row.repeatInstanceDate = row.deadline = std::nullopt;
    QVERIFY(!planNextOccurrence(row, now));

    // A repeating row from before templates: its own template, stepping from its deadline.
    Task legacy;
    legacy.id = QStringLiteral("old");
    legacy.repeatType = QStringLiteral("daily");
    legacy.deadline = local(QDate(2026, 12, 14), QTime(15, 0));
    const std::optional<NextOccurrence> next = planNextOccurrence(legacy, now);
    QVERIFY(next);
    QCOMPARE(next->templateId, QStringLiteral("old"));
    // With no instance date the step starts from the deadline, and the local time of day survives:
    // 14 December 15:00 becomes 15 December 15:00.
    QCOMPARE(next->schedule.deadline, local(QDate(2026, 12, 15), QTime(15, 0)));
}

void TestRepeatRules::timedDeadlineKeepsLocalTimeAndReminderLead_data() {
    addZoneColumn();
    QTest::addColumn<QString>("type");
    QTest::addColumn<OptText>("configText");
    QTest::addColumn<QList<QDate>>("dates"); // the first is the current instance's date
    for (const QByteArray &z : kZones) {
        zoneRow(z, "daily") << "daily" << OptText()
                            << QList{QDate(2026, 12, 14), QDate(2026, 12, 15), QDate(2026, 12, 16),
                                     QDate(2026, 12, 17)};
        zoneRow(z, "weekly") << "weekly" << OptText(config(R"({"days":[1,5]})"))
                             << QList{QDate(2026, 12, 14), QDate(2026, 12, 18), QDate(2026, 12, 21)};
        // December and January have a 31st and February does not, so the chain also passes through
        // a shortened date: 31 December, 31 January, 28 February.
        zoneRow(z, "monthly") << "monthly" << OptText(config(R"({"days":[31]})"))
                              << QList{QDate(2026, 12, 31), QDate(2027, 1, 31), QDate(2027, 2, 28)};
    }
}

void TestRepeatRules::timedDeadlineKeepsLocalTimeAndReminderLead() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, type);
    QFETCH(OptText, configText);
    QFETCH(QList<QDate>, dates);
    useZone(zone);
    // 15:00 local with a reminder 30 minutes before; the winter months have no clock change.
    Task row = repeatingRow(type, storedUtc(dates[0].year(), dates[0].month(), dates[0].day()));
    row.repeatConfig = configText;
    row.deadlineIsDateOnly = false;
    row.deadline = local(dates[0], QTime(15, 0));
    row.reminderAt = local(dates[0], QTime(14, 30));
    // The pin, tags and owner must carry over to the next instance, while the completion state and
    // pomodoro count set below must start afresh.
    row.isPinned = true;
    row.tags = QStringLiteral("home");
    row.userId = QStringLiteral("u1");
    row.isCompleted = true;
    row.completedPomodoros = 4;
    // The clock stands still while the row moves on, so later steps start from instances that lie
    // ahead of it. The result must follow the row's own date.
    const QDateTime now = local(QDate(2026, 12, 14), QTime(16, 0));
    for (qsizetype i = 1; i < dates.size(); ++i) {
        const std::optional<NextOccurrence> next = planNextOccurrence(row, now);
        QVERIFY(next);
        // The occurrence date is a UTC midnight even for a timed task, while the deadline below it
        // is 15:00 local on the same calendar day.
        QCOMPARE(next->date, utcMidnight(dates[i]));
        QCOMPARE(next->schedule.deadline, local(dates[i], QTime(15, 0)));
        QCOMPARE(next->schedule.reminderAt, OptTime(local(dates[i], QTime(14, 30))));

        const Task inserted = nextInstanceRow(row, *next, 5000, now);
        QCOMPARE(inserted.id, next->id);
        QCOMPARE(inserted.repeatTemplateId, OptText(QStringLiteral("tpl")));
        QCOMPARE(inserted.repeatInstanceDate, OptTime(next->date));
        QCOMPARE(inserted.deadline, OptTime(next->schedule.deadline));
        QCOMPARE(inserted.reminderAt, next->schedule.reminderAt);
        QCOMPARE(inserted.sortOrder, qint64(5000));
        QCOMPARE(inserted.createdAt, now);
        QCOMPARE(inserted.updatedAt, now);
        QVERIFY(!inserted.isCompleted);
        QCOMPARE(inserted.completedPomodoros, qint64(0));
        QCOMPARE(inserted.isPinned, true);
        QCOMPARE(inserted.tags, row.tags);
        QCOMPARE(inserted.userId, row.userId);
        QCOMPARE(inserted.repeatType, row.repeatType);
        QCOMPARE(inserted.repeatConfig, row.repeatConfig);
        QVERIFY(!inserted.isTemplate && !inserted.syncedAt && !inserted.deletedAt &&
                !inserted.lastRemindedAt);
        // The next completion sees the row as the database hands it back.
        row = inserted;
        // The conversion keeps the instant but restores the local form, so in New York the next
        // round starts from a value that reads as the previous evening.
        row.repeatInstanceDate = row.repeatInstanceDate->toLocalTime();
    }
}

void TestRepeatRules::allDayInstanceDateIsTheUtcDate_data() {
    addZoneColumn();
    for (const QByteArray &z : kZones)
        zoneRow(z, "first instance");
}

void TestRepeatRules::allDayInstanceDateIsTheUtcDate() {
    QFETCH(QByteArray, zone);
    useZone(zone);
    const QDateTime now = local(QDate(2026, 12, 14), QTime(9, 0));
    Task tpl;
    tpl.id = QStringLiteral("tpl");
    tpl.title = QStringLiteral("Pay rent");
    tpl.isTemplate = true;
    tpl.repeatType = QStringLiteral("monthly");
    tpl.deadlineIsDateOnly = true;
    tpl.deadline = storedUtc(2026, 12, 14); // read back: 13 December evening in New York
    tpl.reminderAt = tpl.deadline->addSecs(-3600);

    const Task all = firstInstanceRow(tpl, *tpl.deadline, -1000, now);
    // In New York the deadline reads as 13 December, yet an all-day task belongs to its UTC date,
    // the 14th. Using the local date would also give the row a different id.
    QCOMPARE(all.repeatInstanceDate, OptTime(utc(2026, 12, 14)));
    QCOMPARE(all.id, instanceId(QStringLiteral("tpl"), utc(2026, 12, 14)));
    QCOMPARE(all.repeatTemplateId, OptText(QStringLiteral("tpl")));
    QCOMPARE(all.reminderAt, tpl.reminderAt);
    QCOMPARE(all.sortOrder, qint64(-1000));
    QVERIFY(!all.isTemplate);

    // A timed deadline just after local midnight belongs to its local date.
    tpl.deadlineIsDateOnly = false;
    // The reverse case of the all-day one: 00:30 in Shanghai is 16:30 UTC on the 13th, so the UTC
    // date would be a day early. The local date has to be used for a timed deadline.
    const QDateTime timed = local(QDate(2026, 12, 14), QTime(0, 30));
    tpl.deadline = timed;
    tpl.reminderAt = std::nullopt;
    const Task first = firstInstanceRow(tpl, timed, 0, now);
    QCOMPARE(first.repeatInstanceDate, OptTime(utc(2026, 12, 14)));
    QCOMPARE(first.deadline, OptTime(timed));
    QCOMPARE(first.reminderAt, OptTime());
    // The second argument selects the reading: false takes the local date of a timed deadline,
    // true takes the UTC date of an all-day one.
    QCOMPARE(occurrenceDateOf(timed, false), utc(2026, 12, 14));
    QCOMPARE(occurrenceDateOf(storedUtc(2026, 12, 14), true), utc(2026, 12, 14));
}

void TestRepeatRules::copiedSubtask() {
    for (const QByteArray &zone : kZones) {
        useZone(zone);
        const QDateTime now = local(QDate(2026, 12, 14), QTime(9, 0));
        Task timed;
        timed.id = QStringLiteral("sub-1");
        timed.title = QStringLiteral("Buy soil");
        timed.parentId = QStringLiteral("inst-0");
        timed.repeatTemplateId = QStringLiteral("tpl");
        timed.repeatInstanceDate = storedUtc(2026, 12, 14);
        // Deadline and reminder are one hour apart, and the copy must keep both the local 18:00
        // and that lead on its new day.
        timed.deadline = local(QDate(2026, 12, 14), QTime(18, 0));
        timed.reminderAt = local(QDate(2026, 12, 14), QTime(17, 0));
        timed.isCompleted = true;
        timed.completedPomodoros = 2;
        timed.tags = QStringLiteral("stray");
        timed.userId = QStringLiteral("u1");

        const Task copy = copiedSubtaskRow(timed, QStringLiteral("inst-1"), QStringLiteral("tpl"),
                                           utc(2026, 12, 15), 1000, now);
        QCOMPARE(copy.id, QStringLiteral("d4f4acf0-cc57-50b4-993f-a3cabe7efcec"));
        QCOMPARE(copy.parentId, OptText(QStringLiteral("inst-1")));
        // A copy does not repeat by itself. planNextOccurrence returns nothing for this type, so
        // completing the copy starts no series of its own.
        QCOMPARE(copy.repeatType, OptText(QStringLiteral("none")));
        QCOMPARE(copy.repeatTemplateId, OptText(QStringLiteral("tpl")));
        QCOMPARE(copy.repeatInstanceDate, OptTime(utc(2026, 12, 15)));
        QCOMPARE(copy.deadline, OptTime(local(QDate(2026, 12, 15), QTime(18, 0))));
        QCOMPARE(copy.reminderAt, OptTime(local(QDate(2026, 12, 15), QTime(17, 0))));
        QCOMPARE(copy.sortOrder, qint64(1000));
        QVERIFY(!copy.isCompleted);
        QCOMPARE(copy.completedPomodoros, qint64(0));
        // Tags are dropped from a subtask copy, unlike in nextInstanceRow, which keeps them. The
        // owner is kept in both.
        QCOMPARE(copy.tags, OptText());
        QCOMPARE(copy.userId, OptText(QStringLiteral("u1")));
        QCOMPARE(copy.createdAt, now);

        // Without a deadline, or all-day, the copy is due on the occurrence date.
        Task bare;
        bare.id = QStringLiteral("sub-2");
        bare.reminderAt = now; // no deadline: no lead to keep
        const Task bareCopy = copiedSubtaskRow(bare, QStringLiteral("inst-1"), QStringLiteral("tpl"),
                                               utc(2026, 12, 15), 0, now);
        QCOMPARE(bareCopy.deadline, OptTime(utc(2026, 12, 15)));
        QCOMPARE(bareCopy.reminderAt, OptTime());
        QCOMPARE(bareCopy.id, copiedSubtaskId(QStringLiteral("inst-1"), QStringLiteral("sub-2")));
    }
}

// Supplies main with a core application and no GUI. The moc file included below is needed because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestRepeatRules)
#include "tst_repeat_rules.moc"
