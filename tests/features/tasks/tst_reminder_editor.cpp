/*
 * Exercises the reminder editor's functions as plain calculations, without any window. viewOf
 * turns a deadline and a reminder into the form and numbers that a row shows, presetReminder
 * derives a reminder from the settings, and withDays and withSecond turn an edited row back into a
 * reminder. The remaining functions build the lists of choices with their translated labels. The
 * local time zone is shared by the whole process, so it is pinned before a test body runs, and a
 * test that needs another zone pins it before building its dates.
 */
#include "core/strings.h"
#include "features/tasks/reminder_editor.h"

#include <QTimeZone>
#include <QtTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using reminder::Form;

namespace {

// Changes the local zone of the whole process. tzset has to follow the change of TZ, since the C
// library may otherwise keep using the zone rules it has already loaded. The zone stays until the
// next call.
void pinZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// An all-day deadline is the UTC midnight of its date, so the date can be read back in any zone.
// In Berlin, 10 May 2026 in this form is 02:00 local time.
QDateTime utcMidnight(int y, int mo, int d) {
    return QDateTime(QDate(y, mo, d), QTime(0, 0), QTimeZone::utc());
}

QStringList texts(const QList<reminder::Entry> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out << e.text;
    return out;
}

} // namespace

class TestReminderEditor : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and again for each data row, so Berlin is back
    // after allDayRowInEveryZone has pinned something else.
    void init() { pinZone("Europe/Berlin"); }

    void rowForm_data();
    void rowForm();
    void allDayRowInEveryZone_data();
    void allDayRowInEveryZone();
    void presetFromSettings_data();
    void presetFromSettings();
    void choices();
    void entries();
};

// An invalid QVariant stands for a missing deadline or reminder, and -1 days for a row without a
// day choice. The column "second" holds minutes for DaysAndLead and an hour for DaysAndHour; in
// the other forms its 0 is a filler that rowForm does not compare.
void TestReminderEditor::rowForm_data() {
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QVariant>("reminder");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("second");
    QTest::newRow("no deadline, no reminder")
        << QVariant() << false << QVariant() << int(Form::NoDeadline) << -1 << 0;
    // Without a deadline there is no date to count from; the 0 here tells a set reminder from a
    // missing one, which gives -1 in the row above.
    QTest::newRow("no deadline, a reminder")
        << QVariant() << false << QVariant(local(2026, 5, 9, 8)) << int(Form::NoDeadline) << 0 << 0;
    QTest::newRow("deadline without reminder")
        << QVariant(local(2026, 5, 10, 9)) << false << QVariant() << int(Form::Disabled) << -1 << 0;
    // Days and lead add up: one day back from 10 May 09:00 is 9 May 09:00, and 30 minutes less is
    // 08:30.
    QTest::newRow("timed: 1 day and 30 min before")
        << QVariant(local(2026, 5, 10, 9)) << false << QVariant(local(2026, 5, 9, 8, 30))
        << int(Form::DaysAndLead) << 1 << 30;
    QTest::newRow("timed: at the deadline")
        << QVariant(local(2026, 5, 10, 9)) << false << QVariant(local(2026, 5, 10, 9))
        << int(Form::DaysAndLead) << 0 << 0;
    // By date the reminder is one day earlier, but the lead would then be 00:30 minus 23:00, which
    // is below zero and cannot be shown as minutes before.
    QTest::newRow("timed: negative lead is a summary")
        << QVariant(local(2026, 5, 10, 0, 30)) << false << QVariant(local(2026, 5, 9, 23))
        << int(Form::Summary) << -1 << 0;
    QTest::newRow("timed: after the deadline")
        << QVariant(local(2026, 5, 10, 9)) << false << QVariant(local(2026, 5, 10, 10)) << int(Form::Summary)
        << -1 << 0;
    QTest::newRow("timed: a lead with no entry")
        << QVariant(local(2026, 5, 10, 9)) << false << QVariant(local(2026, 5, 10, 8, 50))
        << int(Form::Summary) << -1 << 0;
    // An hour choice cannot hold the half hour, so the row falls back to a summary. The next row
    // has a full hour, and although 07:00 is not a standard choice it still gets the hour form,
    // because hourEntries adds it to the list.
    QTest::newRow("all day: 07:30 is a summary")
        << QVariant(utcMidnight(2026, 5, 10)) << true << QVariant(local(2026, 5, 9, 7, 30))
        << int(Form::Summary) << -1 << 0;
    QTest::newRow("all day: 07:00 the day before")
        << QVariant(utcMidnight(2026, 5, 10)) << true << QVariant(local(2026, 5, 9, 7))
        << int(Form::DaysAndHour) << 1 << 7;
    QTest::newRow("all day: reminder after the day")
        << QVariant(utcMidnight(2026, 5, 10)) << true << QVariant(local(2026, 5, 11, 9)) << int(Form::Summary)
        << -1 << 0;
    QTest::newRow("all day: 3 days before")
        << QVariant(utcMidnight(2026, 5, 10)) << true << QVariant(local(2026, 5, 7, 12))
        << int(Form::DaysAndHour) << 3 << 12;
    // 29 March 2026 is 23 hours long in Berlin; the day before is still one day.
    QTest::newRow("all day across the spring clock change")
        << QVariant(utcMidnight(2026, 3, 30)) << true << QVariant(local(2026, 3, 29, 18))
        << int(Form::DaysAndHour) << 1 << 18;
}

void TestReminderEditor::rowForm() {
    QFETCH(QVariant, deadline);
    QFETCH(bool, allDay);
    QFETCH(QVariant, reminder);
    QFETCH(int, form);
    QFETCH(int, days);
    QFETCH(int, second);
    const std::optional<QDateTime> d =
        deadline.isValid() ? std::optional(deadline.toDateTime()) : std::nullopt;
    const std::optional<QDateTime> r =
        reminder.isValid() ? std::optional(reminder.toDateTime()) : std::nullopt;
    const reminder::View v = reminder::viewOf(d, allDay, r);
    QCOMPARE(int(v.form), form);
    QCOMPARE(v.days, days);
    // In the other forms "second" has no meaning, so it is left out of the comparison.
    if (v.form == Form::DaysAndHour || v.form == Form::DaysAndLead)
        QCOMPARE(v.second, second);
}

// The two zones put UTC midnight on different local dates: for 10 May it is 20:00 on 9 May in New
// York and 08:00 on 10 May in Shanghai. Taking the local date would be a day off in the first.
void TestReminderEditor::allDayRowInEveryZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/New_York");
    QTest::newRow("east of UTC") << QByteArray("Asia/Shanghai");
}

void TestReminderEditor::allDayRowInEveryZone() {
    QFETCH(QByteArray, zone);
    // Has to come before the dates below, because local() and toLocalTime() use the zone in force
    // when they run.
    pinZone(zone);
    // As read back from the store: local values.
    const QDateTime deadline = utcMidnight(2026, 5, 10).toLocalTime();
    const QDateTime reminderAt = local(2026, 5, 9, 18);
    QCOMPARE(reminder::viewOf(deadline, true, reminderAt), (reminder::View{Form::DaysAndHour, 1, 18}));
    const AppSettings settings{.dateOnlyReminderDaysBefore = 1, .dateOnlyReminderHour = 18};
    // The preset has to land on the very reminder that viewOf read above as one day before at 18,
    // so both directions agree in each zone.
    QCOMPARE(reminder::presetReminder(deadline, true, settings, std::nullopt), std::optional(reminderAt));
}

// The column hourOrLead is an hour of the day in all-day rows and minutes before the deadline in
// timed ones. A daysBefore of -1 means that the settings ask for no reminder, and an invalid
// expected value means that none comes back.
void TestReminderEditor::presetFromSettings_data() {
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<int>("daysBefore");
    QTest::addColumn<int>("hourOrLead");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("all day, 1 day before at 18")
        << QVariant(utcMidnight(2026, 5, 10)) << true << 1 << 18 << QVariant(local(2026, 5, 9, 18));
    QTest::newRow("all day, defaults")
        << QVariant(utcMidnight(2026, 5, 10)) << true << 0 << 9 << QVariant(local(2026, 5, 10, 9));
    QTest::newRow("all day, no default")
        << QVariant(utcMidnight(2026, 5, 10)) << true << -1 << 9 << QVariant();
    QTest::newRow("timed, defaults") << QVariant(local(2026, 5, 10, 9)) << false << 0 << 30
                                     << QVariant(local(2026, 5, 10, 8, 30));
    // Seven days back from 10 May 09:00 is 3 May 09:00, and 120 minutes less gives 07:00.
    QTest::newRow("timed, a week and 2 hours")
        << QVariant(local(2026, 5, 10, 9)) << false << 7 << 120 << QVariant(local(2026, 5, 3, 7));
    QTest::newRow("timed, no default") << QVariant(local(2026, 5, 10, 9)) << false << -1 << 30 << QVariant();
    // The expected value is the reminder that presetFromSettings passes in as the current one:
    // with nothing to count from, it comes back unchanged.
    QTest::newRow("no deadline keeps the reminder")
        << QVariant() << false << 1 << 30 << QVariant(local(2026, 1, 1, 12));
}

void TestReminderEditor::presetFromSettings() {
    QFETCH(QVariant, deadline);
    QFETCH(bool, allDay);
    QFETCH(int, daysBefore);
    QFETCH(int, hourOrLead);
    QFETCH(QVariant, expected);
    AppSettings s;
    s.dateOnlyReminderDaysBefore = daysBefore;
    s.dateOnlyReminderHour = hourOrLead;
    s.timeReminderDaysBefore = daysBefore;
    s.timeReminderMinutesBefore = hourOrLead;
    const std::optional<QDateTime> d =
        deadline.isValid() ? std::optional(deadline.toDateTime()) : std::nullopt;
    // A reminder picked by hand is replaced.
    const std::optional<QDateTime> got = reminder::presetReminder(d, allDay, s, local(2026, 1, 1, 12));
    // Compared first, so that a missing or unexpected reminder fails here and the value is read
    // below just when there is one.
    QCOMPARE(got.has_value(), expected.isValid());
    if (got)
        QCOMPARE(*got, expected.toDateTime());
}

void TestReminderEditor::choices() {
    const QDateTime allDay = utcMidnight(2026, 5, 10);
    const QDateTime timed = local(2026, 5, 10, 9);
    // The same numbers that viewOf gives for a deadline without reminder. Its 0 must not be read
    // as midnight or as a zero lead when a day is picked.
    const reminder::View disabled{Form::Disabled, -1, 0};
    // From "No reminder": 09:00, and 30 minutes before, whatever the settings.
    QCOMPARE(reminder::withDays(allDay, true, disabled, 1), std::optional(local(2026, 5, 9, 9)));
    QCOMPARE(reminder::withDays(timed, false, disabled, 0), std::optional(local(2026, 5, 10, 8, 30)));
    // Picking -1, the value for no reminder, clears it.
    QCOMPARE(reminder::withDays(timed, false, disabled, -1), std::nullopt);
    // The other value of the row stays.
    const reminder::View hour{Form::DaysAndHour, 1, 18};
    QCOMPARE(reminder::withDays(allDay, true, hour, 7), std::optional(local(2026, 5, 3, 18)));
    QCOMPARE(reminder::withSecond(allDay, true, hour, 21), std::optional(local(2026, 5, 9, 21)));
    const reminder::View lead{Form::DaysAndLead, 1, 30};
    QCOMPARE(reminder::withDays(timed, false, lead, 0), std::optional(local(2026, 5, 10, 8, 30)));
    // One day before is 9 May 09:00; the new lead of 120 minutes makes it 07:00.
    QCOMPARE(reminder::withSecond(timed, false, lead, 120), std::optional(local(2026, 5, 9, 7)));
}

void TestReminderEditor::entries() {
    const Strings en(u"en"_s);
    const Strings zh(u"zh"_s);
    QCOMPARE(
        texts(reminder::daysEntries(*en.texts(), 1)),
        (QStringList{u"No reminder"_s, u"Same day"_s, u"1 day before"_s, u"1 week before"_s, u"Custom…"_s}));
    // Three days is not a standard choice, so it gets an entry of its own at index 4, after the
    // four fixed ones and before "Custom…", which stays last.
    QCOMPARE(texts(reminder::daysEntries(*en.texts(), 3)).at(4), u"3 days before"_s);
    QCOMPARE(texts(reminder::daysEntries(*zh.texts(), 3)).at(4), u"提前 3 天"_s);
    QCOMPARE(reminder::daysEntries(*en.texts(), 3).last().value, reminder::kCustom);
    QVERIFY(!reminder::isCustomReminderDays(7) && !reminder::isCustomReminderDays(-1));

    QCOMPARE(texts(reminder::hourEntries(*en.texts(), 18)),
             (QStringList{u"09:00"_s, u"12:00"_s, u"18:00"_s, u"21:00"_s}));
    // An hour outside the standard four goes to the end of the list and is not sorted in before
    // 09:00.
    QCOMPARE(texts(reminder::hourEntries(*en.texts(), 7)).last(), u"07:00"_s);
    QCOMPARE(texts(reminder::leadEntries(*zh.texts())).at(1), u"提前 15 分钟"_s);

    QCOMPARE(texts(reminder::noDeadlineEntries(*en.texts(), std::nullopt)),
             (QStringList{u"No reminder"_s, u"Custom…"_s}));
    // A reminder that is set without a deadline appears between the two fixed entries as month/day
    // and time.
    QCOMPARE(texts(reminder::noDeadlineEntries(*zh.texts(), local(2026, 3, 7, 18, 30))),
             (QStringList{u"不提醒"_s, u"03/07 18:30"_s, u"自定义…"_s}));
}

// The guiless main sets up a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReminderEditor)
#include "tst_reminder_editor.moc"
