/*
 * Follows a task's schedule through the sheet's logic: initialState turns the stored Input into an
 * editable State, chooseType, toggleDay and applyCountText change it, canConfirm decides whether
 * it may be accepted, and buildResult turns it into the values to save. These tests pass the
 * current time in where a function needs it, so the expected dates do not depend on the day of the
 * run. The last test drives the same rules through ScheduleSheetModel, which has to be reset with
 * an Input before it is edited. Local values depend on the process-wide time zone, which is pinned
 * before each test body.
 */
#include "features/tasks/schedule_sheet.h"

#include <QTimeZone>
#include <QtTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using schedule::EndMode;
using schedule::Mode;

namespace {

// tzset makes the C library load the zone named by TZ; without it, local times could still follow
// the previous zone. The change affects the whole process and lasts until the next call.
void pinZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
}

// Mostly serves as the current time, where the date matters and the default of 10:00 does not.
QDateTime localAt(QDate date, int h = 10, int m = 0) {
    return QDateTime(date, QTime(h, m), Qt::LocalTime);
}

// The form in which all-day deadlines are compared: the date is kept in UTC, whatever the local
// zone is.
QDateTime utcMidnight(QDate date) {
    return QDateTime(date, QTime(0, 0), QTimeZone::utc());
}

// Builds a repeating state directly, without initialState, so a test depends on just the fields it
// names; the rest keep the defaults of State. For a weekly type the days run from 1 for Monday to
// 7 for Sunday, for a monthly type they are days of the month.
schedule::State repeatState(const QString &type, QList<int> days, bool allDay = true,
                            QTime time = QTime(9, 0)) {
    schedule::State s;
    s.mode = Mode::Repeat;
    s.repeatType = type;
    s.repeatDays = std::move(days);
    s.isAllDay = allDay;
    s.timeOfDay = time;
    return s;
}

} // namespace

class TestScheduleSheet : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row too, which undoes the zone that the round-trip test pins for
    // itself.
    void init() { pinZone("Europe/Berlin"); }

    void firstDeadline_data();
    void firstDeadline();
    void firstDeadlineKeepsTheChosenTimeEvenWhenPast();
    void initialState_data();
    void initialState();
    void allDayOneOffRoundTripsInEveryZone_data();
    void allDayOneOffRoundTripsInEveryZone();
    void endModeResults_data();
    void endModeResults();
    void confirmRules();
    void typeChipsEmptyTheDays();
    void countField();
    void oneOffResultDropsTheRule();
    void lunarRuleKeepsItsDetails();
    void modelFollowsTheState();
    void leapDayDefaultEndDate();
};

// The default end date is one year after today. From 29 February 2028 that day does not exist in
// 2029, and 1 March is expected; QDate::addYears alone would give 28 February.
void TestScheduleSheet::leapDayDefaultEndDate() {
    const schedule::State s = schedule::initialState({}, localAt(QDate(2028, 2, 29)));
    QCOMPARE(s.endDate, QDate(2029, 3, 1));
    // A rule that ends after a count has no end date of its own, so the date field still gets the
    // default, ready for a change of end mode.
    schedule::Input counted;
    counted.repeatType = u"daily"_s;
    counted.repeatCount = 3;
    QCOMPARE(schedule::initialState(counted, localAt(QDate(2028, 2, 29))).endDate, QDate(2029, 3, 1));
    // A stored end date takes the place of the default and also selects the UntilDate mode.
    schedule::Input until;
    until.repeatType = u"daily"_s;
    until.repeatEndDate = localAt(QDate(2028, 6, 30), 0);
    const schedule::State u = schedule::initialState(until, localAt(QDate(2028, 2, 29)));
    QCOMPARE(u.endMode, EndMode::UntilDate);
    QCOMPARE(u.endDate, QDate(2028, 6, 30));
}

// Expected is the first date, from today on, that fits the rule; today itself counts. Daily and
// yearly rules have no days to match and start today.
void TestScheduleSheet::firstDeadline_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QDate>("expected");
    // 16 December 2026 is a Wednesday.
    QTest::newRow("weekly Mon/Wed on a Wednesday: today")
        << QDate(2026, 12, 16) << "weekly" << QList<int>{1, 3} << QDate(2026, 12, 16);
    // Both Monday and Wednesday of this week have passed on Thursday the 17th, so the search wraps
    // to Monday the 21st.
    QTest::newRow("weekly Mon/Wed on a Thursday: next Monday")
        << QDate(2026, 12, 17) << "weekly" << QList<int>{1, 3} << QDate(2026, 12, 21);
    QTest::newRow("weekly Sunday on a Monday")
        << QDate(2026, 12, 14) << "weekly" << QList<int>{7} << QDate(2026, 12, 20);
    // 25 October 2026 has 25 hours in Berlin. Counting 48 hours from local midnight on Saturday
    // the 24th would end at 23:00 on Sunday, so the step has to be made in calendar days.
    QTest::newRow("weekly Monday across the autumn clock change")
        << QDate(2026, 10, 24) << "weekly" << QList<int>{1} << QDate(2026, 10, 26);
    // canConfirm refuses a weekly rule without days, but the date function still has to return a
    // valid date for such a state.
    QTest::newRow("weekly without days: today")
        << QDate(2026, 12, 17) << "weekly" << QList<int>{} << QDate(2026, 12, 17);
    // April has no 31st, and 30 April is not taken in its place: the first date moves on to May.
    // In the next two rows the 30th of January has passed and the following month is too short,
    // and there its last day is used.
    QTest::newRow("monthly 31st from 15 April: 31 May")
        << QDate(2026, 4, 15) << "monthly" << QList<int>{31} << QDate(2026, 5, 31);
    QTest::newRow("monthly 30th from 31 January: last of February")
        << QDate(2026, 1, 31) << "monthly" << QList<int>{30} << QDate(2026, 2, 28);
    QTest::newRow("monthly 30th from 31 January in a leap year")
        << QDate(2028, 1, 31) << "monthly" << QList<int>{30} << QDate(2028, 2, 29);
    // On 25 December both days have passed, so the smallest day of the next month is taken, which
    // also moves on the year.
    QTest::newRow("monthly 5th/20th from the 25th: the 5th next month")
        << QDate(2026, 12, 25) << "monthly" << QList<int>{5, 20} << QDate(2027, 1, 5);
    QTest::newRow("monthly today counts")
        << QDate(2026, 3, 20) << "monthly" << QList<int>{5, 20} << QDate(2026, 3, 20);
    QTest::newRow("daily: today") << QDate(2026, 6, 3) << "daily" << QList<int>{} << QDate(2026, 6, 3);
    QTest::newRow("yearly: today") << QDate(2026, 6, 3) << "yearly" << QList<int>{} << QDate(2026, 6, 3);
}

void TestScheduleSheet::firstDeadline() {
    QFETCH(QDate, today);
    QFETCH(QString, type);
    QFETCH(QList<int>, days);
    QFETCH(QDate, expected);
    const schedule::State s = repeatState(type, days);
    // At 23:30 the 09:00 held in the state is long past, yet today still counts, because the date
    // is what decides.
    const QDateTime now = localAt(today, 23, 30);
    QCOMPARE(schedule::firstDateForRepeat(s, now), expected);
    // All day: the UTC midnight of that date.
    QCOMPARE(schedule::firstDeadlineForRepeat(s, now), utcMidnight(expected));
}

// At 20:00 the chosen 08:15 has already passed, but the deadline stays on 3 June and does not slip
// to the next day.
void TestScheduleSheet::firstDeadlineKeepsTheChosenTimeEvenWhenPast() {
    const schedule::State s = repeatState(u"daily"_s, {}, false, QTime(8, 15));
    const QDateTime now = localAt(QDate(2026, 6, 3), 20);
    const schedule::Result r = schedule::buildResult(s, now);
    QCOMPARE(r.deadline, localAt(QDate(2026, 6, 3), 8, 15));
    // Comparing two QDateTime values compares instants, so the spec needs its own check: timed
    // deadlines are local, unlike the UTC midnight of all-day ones.
    QCOMPARE(r.deadline.timeSpec(), Qt::LocalTime);
    QVERIFY(!r.isAllDay);
}

// An empty repeatType column means that the Input gets no type at all, which differs from the
// explicit "none" of the last row. Where there is no timed deadline, the state is all day and
// holds 09:00 for a later switch to a timed one.
void TestScheduleSheet::initialState_data() {
    QTest::addColumn<bool>("isSubtask");
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<bool>("isDateOnly");
    QTest::addColumn<QString>("repeatType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("oneOffDate");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QTime>("time");
    const QDate today(2026, 12, 16);
    QTest::newRow("no deadline") << false << QVariant() << false << "" << int(Mode::OneOff) << today << true
                                 << QTime(9, 0);
    QTest::newRow("timed 14:30") << false << QVariant(localAt(QDate(2026, 12, 20), 14, 30)) << false << ""
                                 << int(Mode::OneOff) << QDate(2026, 12, 20) << false << QTime(14, 30);
    // The date of the deadline also fills oneOffDate, so it is there if the user switches the
    // mode.
    QTest::newRow("repeating task") << false << QVariant(utcMidnight(QDate(2026, 12, 18))) << true << "weekly"
                                    << int(Mode::Repeat) << QDate(2026, 12, 18) << true << QTime(9, 0);
    // The "daily" type is given but has no effect: a subtask cannot repeat.
    QTest::newRow("subtask is always one-off")
        << true << QVariant() << false << "daily" << int(Mode::OneOff) << today << true << QTime(9, 0);
    QTest::newRow("none type is one-off")
        << false << QVariant() << false << "none" << int(Mode::OneOff) << today << true << QTime(9, 0);
}

void TestScheduleSheet::initialState() {
    QFETCH(bool, isSubtask);
    QFETCH(QVariant, deadline);
    QFETCH(bool, isDateOnly);
    QFETCH(QString, repeatType);
    QFETCH(int, mode);
    QFETCH(QDate, oneOffDate);
    QFETCH(bool, allDay);
    QFETCH(QTime, time);
    schedule::Input in;
    in.isSubtask = isSubtask;
    if (deadline.isValid())
        in.deadline = deadline.toDateTime();
    in.isDateOnly = isDateOnly;
    if (!repeatType.isEmpty())
        in.repeatType = repeatType;
    const schedule::State s = schedule::initialState(in, localAt(QDate(2026, 12, 16)));
    QCOMPARE(int(s.mode), mode);
    QCOMPARE(s.oneOffDate, oneOffDate);
    QCOMPARE(s.isAllDay, allDay);
    QCOMPARE(s.timeOfDay, time);
    // One-off states hold "daily" as the type to start from, so a switch to repeating begins with
    // a rule that needs no days.
    QCOMPARE(s.repeatType, mode == int(Mode::Repeat) ? repeatType : u"daily"_s);
    // None of the rows brings an end rule, so these are the defaults: no end, a count of 10, and
    // one year after 16 December 2026.
    QCOMPARE(s.endMode, EndMode::Never);
    QCOMPARE(s.endCount, 10);
    QCOMPARE(s.endDate, QDate(2027, 12, 16));
}

// UTC midnight of 10 May is 17:00 on 9 May in Los Angeles and 09:00 on 10 May in Tokyo, so a date
// read from the local value would be wrong in the first zone.
void TestScheduleSheet::allDayOneOffRoundTripsInEveryZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
    QTest::newRow("east of UTC") << QByteArray("Asia/Tokyo");
    QTest::newRow("UTC") << QByteArray("UTC");
}

void TestScheduleSheet::allDayOneOffRoundTripsInEveryZone() {
    QFETCH(QByteArray, zone);
    pinZone(zone);
    schedule::Input in;
    // As read back from the store: a local value holding the UTC midnight of 10 May.
    in.deadline = utcMidnight(QDate(2026, 5, 10)).toLocalTime();
    in.isDateOnly = true;
    // Today is 1 May here, so falling back to the current date would not pass for reading the
    // stored one.
    const schedule::State s = schedule::initialState(in, localAt(QDate(2026, 5, 1)));
    QCOMPARE(s.oneOffDate, QDate(2026, 5, 10));
    const schedule::Result r = schedule::buildResult(s, localAt(QDate(2026, 5, 1)));
    QCOMPARE(r.deadline, utcMidnight(QDate(2026, 5, 10)));
    QVERIFY(r.isAllDay);
}

// The count is 5 in each row, and the test sets an end date as well. This shows that the mode
// picks what is saved and that values left over from another mode are dropped. An invalid
// expectedCount means that no count is saved.
void TestScheduleSheet::endModeResults_data() {
    QTest::addColumn<int>("endMode");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("hasEndDate");
    QTest::addColumn<QVariant>("expectedCount");
    QTest::newRow("never") << int(EndMode::Never) << qint64(5) << false << QVariant();
    QTest::newRow("on date") << int(EndMode::UntilDate) << qint64(5) << true << QVariant();
    QTest::newRow("after N times") << int(EndMode::Count) << qint64(5) << false << QVariant(qint64(5));
}

void TestScheduleSheet::endModeResults() {
    QFETCH(int, endMode);
    QFETCH(qint64, count);
    QFETCH(bool, hasEndDate);
    QFETCH(QVariant, expectedCount);
    schedule::State s = repeatState(u"daily"_s, {});
    s.endMode = EndMode(endMode);
    s.endCount = count;
    s.endDate = QDate(2027, 3, 1);
    const schedule::Result r = schedule::buildResult(s, localAt(QDate(2026, 12, 16)));
    QCOMPARE(r.repeatType, std::optional<QString>(u"daily"_s));
    QCOMPARE(r.repeatEndDate.has_value(), hasEndDate);
    if (hasEndDate)
        QCOMPARE(r.repeatEndDate->date(), QDate(2027, 3, 1));
    QCOMPARE(r.repeatCount.has_value(), expectedCount.isValid());
    if (expectedCount.isValid())
        QCOMPARE(*r.repeatCount, expectedCount.toLongLong());
    // A daily rule has no days or lunar details to save, so there is no config, not an empty one.
    QVERIFY(!r.repeatConfig);
}

// Weekly and monthly rules need at least one day; the default state and a daily rule need none.
void TestScheduleSheet::confirmRules() {
    QVERIFY(schedule::canConfirm(schedule::State{}));
    schedule::State weekly = repeatState(u"weekly"_s, {});
    QVERIFY(!schedule::canConfirm(weekly));
    weekly.repeatDays = {2};
    QVERIFY(schedule::canConfirm(weekly));
    schedule::State monthly = repeatState(u"monthly"_s, {});
    QVERIFY(!schedule::canConfirm(monthly));
    schedule::State daily = repeatState(u"daily"_s, {});
    daily.endMode = EndMode::Count;
    daily.endCount = 0;
    QVERIFY(!schedule::canConfirm(daily));
    // The count is still 0, but it blocks the confirmation just while the Count mode is chosen.
    daily.endMode = EndMode::Never;
    QVERIFY(schedule::canConfirm(daily));
}

// The same numbers mean weekdays in one type and days of the month in another, so 15 would make no
// sense after a switch to weekly. That is why chooseType empties the list.
void TestScheduleSheet::typeChipsEmptyTheDays() {
    schedule::State s = repeatState(u"weekly"_s, {1, 3});
    schedule::chooseType(s, u"monthly"_s);
    QVERIFY(s.repeatDays.isEmpty());
    schedule::toggleDay(s, 15);
    schedule::toggleDay(s, 1);
    // Toggled as 15 and then 1: the list is kept sorted, whatever the order of the taps.
    QCOMPARE(s.repeatDays, (QList<int>{1, 15}));
    schedule::chooseType(s, u"weekly"_s);
    QVERIFY(s.repeatDays.isEmpty());
    schedule::toggleDay(s, 4);
    // Choosing the type that is already active empties the days as well, and the sheet cannot be
    // confirmed until one is picked again.
    schedule::chooseType(s, u"weekly"_s);
    QVERIFY(s.repeatDays.isEmpty());
    QVERIFY(!schedule::canConfirm(s));
    schedule::toggleDay(s, 5);
    schedule::toggleDay(s, 2);
    const schedule::Result r = schedule::buildResult(s, localAt(QDate(2026, 12, 16)));
    QCOMPARE(r.repeatConfig,
             std::optional<RepeatConfig>(RepeatConfig(QList<int>{2, 5}, std::nullopt, std::nullopt)));
}

// Spaces around the number are ignored, and text that is no number, including an empty field,
// leaves the last count in place. Zero and negative numbers are stored as typed; canConfirm is
// what refuses them.
void TestScheduleSheet::countField() {
    schedule::State s = repeatState(u"daily"_s, {});
    s.endMode = EndMode::Count;
    schedule::applyCountText(s, u" 7 "_s);
    QCOMPARE(s.endCount, 7);
    schedule::applyCountText(s, QString());
    QCOMPARE(s.endCount, 7);
    schedule::applyCountText(s, u"abc"_s);
    QCOMPARE(s.endCount, 7);
    QVERIFY(schedule::canConfirm(s));
    schedule::applyCountText(s, u"0"_s);
    QCOMPARE(s.endCount, 0);
    QVERIFY(!schedule::canConfirm(s));
    schedule::applyCountText(s, u"-3"_s);
    QCOMPARE(s.endCount, -3);
    QVERIFY(!schedule::canConfirm(s));
}

// The stored count of 4 selects the Count mode, so a complete rule is in the state before the
// switch. One-off mode must then leave out each part of it, while the deadline still comes from
// the date that initialState took over.
void TestScheduleSheet::oneOffResultDropsTheRule() {
    schedule::Input in;
    in.repeatType = u"weekly"_s;
    in.repeatConfig = RepeatConfig(QList<int>{1}, std::nullopt, std::nullopt);
    in.repeatCount = 4;
    in.deadline = utcMidnight(QDate(2026, 12, 21));
    in.isDateOnly = true;
    schedule::State s = schedule::initialState(in, localAt(QDate(2026, 12, 16)));
    QCOMPARE(s.endMode, EndMode::Count);
    QCOMPARE(s.endCount, 4);
    s.mode = Mode::OneOff;
    const schedule::Result r = schedule::buildResult(s, localAt(QDate(2026, 12, 16)));
    QCOMPARE(r.deadline, utcMidnight(QDate(2026, 12, 21)));
    QVERIFY(!r.repeatType && !r.repeatConfig && !r.repeatEndDate && !r.repeatCount);
}

// This type has no chip, so the sheet cannot show it as a choice; opening and confirming it
// unchanged must still hand back the type and its config.
void TestScheduleSheet::lunarRuleKeepsItsDetails() {
    schedule::Input in;
    in.repeatType = u"yearly_lunar"_s;
    in.repeatConfig = RepeatConfig(std::nullopt, 8, 15);
    in.deadline = utcMidnight(QDate(2026, 9, 25));
    in.isDateOnly = true;
    const QDateTime now = localAt(QDate(2026, 6, 1));
    const schedule::State s = schedule::initialState(in, now);
    QCOMPARE(s.mode, Mode::Repeat);
    QVERIFY(!schedule::hasTypeChip(s.repeatType));
    const schedule::Result r = schedule::buildResult(s, now);
    QCOMPARE(r.repeatType, std::optional<QString>(u"yearly_lunar"_s));
    QCOMPARE(r.repeatConfig, in.repeatConfig);
    // The date comes from the current day, as for a yearly rule, and not from the stored 25
    // September.
    QCOMPARE(r.deadline, utcMidnight(QDate(2026, 6, 1)));

    // Choosing a type drops the lunar details.
    schedule::State yearly = s;
    schedule::chooseType(yearly, u"yearly"_s);
    QVERIFY(!schedule::buildResult(yearly, now).repeatConfig);
}

void TestScheduleSheet::modelFollowsTheState() {
    ScheduleSheetModel model;
    // Connected before the first reset, so it sees the signals of all the steps below.
    QSignalSpy changed(&model, &ScheduleSheetModel::changed);
    schedule::Input in;
    in.isSubtask = true;
    model.reset(in);
    // Mode 1 is repeating. The request is ignored for a subtask and accepted after the reset with
    // isSubtask off.
    model.setMode(1);
    QCOMPARE(model.mode(), 0);
    in.isSubtask = false;
    model.reset(in);
    model.setMode(1);
    QCOMPARE(model.mode(), 1);
    model.chooseType(u"weekly"_s);
    QVERIFY(!model.canConfirm());
    model.toggleDay(3);
    QVERIFY(model.dayChosen(3));
    QVERIFY(model.canConfirm());
    model.setEndMode(1);
    // The end mode set above makes the count matter, so 0 blocks a rule that could be confirmed a
    // moment ago.
    model.setCountText(u"0"_s);
    QVERIFY(!model.canConfirm());
    // The initial text keeps the count from the reset and does not follow the typed 0, so typing
    // does not change the value that the field started with.
    QCOMPARE(model.initialCountText(), u"10"_s);
    QVERIFY(changed.count() > 0);
}

QTEST_GUILESS_MAIN(TestScheduleSheet)
#include "tst_schedule_sheet.moc"
