#include "features/tasks/task_row_format.h"

#include <QtTest>

#include <ctime>

using namespace taskrow;
using Tone = DeadlineTone;
Q_DECLARE_METATYPE(DeadlineTone)

namespace {

// The time is read in the zone of the process, so the same arguments mean another instant before
// initTestCase has set TZ.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

Task timedDeadline(const QDateTime &at) {
    Task t;
    t.id = QStringLiteral("t");
    t.deadline = at;
    return t;
}

// An all-day deadline is held as midnight UTC of its date, converted to local time. In Berlin
// 2026-12-15 thus becomes 01:00 on the 15th, an hour that carries no meaning, which is why the
// date-only flag has to be set with it.
Task allDayDeadline(int y, int m, int d) {
    Task t;
    t.id = QStringLiteral("t");
    t.deadline = QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toLocalTime();
    t.deadlineIsDateOnly = true;
    return t;
}

Task withPomodoros(qint64 done, std::optional<qint64> estimate = std::nullopt, bool completed = false) {
    Task t;
    t.completedPomodoros = done;
    t.estimatedPomodoros = estimate;
    t.isCompleted = completed;
    return t;
}

} // namespace

class TestTaskRowFormat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void deadlineTone_data();
    void deadlineTone();
    void deadlineLabel();
    void reminderLabel_data();
    void reminderLabel();
    void pomodoroBadge_data();
    void pomodoroBadge();
    void subtaskCount();
    void repeatTooltip_data();
    void repeatTooltip();
};

// TZ must be set before the first local QDateTime is made, and tzset makes the C library read it
// again. The comparison proves that the zone took effect: Berlin in December is one hour ahead of
// UTC, 3600 seconds.
void TestTaskRowFormat::initTestCase() {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCOMPARE(local(2026, 12, 14, 12).offsetFromUtc(), 3600);
}

void TestTaskRowFormat::deadlineTone_data() {
    QTest::addColumn<Task>("task");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<DeadlineTone>("tone");

    const Task tomorrow10 = timedDeadline(local(2026, 12, 16, 10));
    QTest::newRow("25 hours left: hint") << tomorrow10 << local(2026, 12, 15, 9) << Tone::hint;
    // The limit belongs to the calm side: exactly 24 hours left is still a hint, and one minute
    // later, with 23:59 left, the tone turns to warning.
    QTest::newRow("24 hours left: hint") << tomorrow10 << local(2026, 12, 15, 10) << Tone::hint;
    QTest::newRow("just under 24 hours: orange") << tomorrow10 << local(2026, 12, 15, 10, 1) << Tone::warning;
    QTest::newRow("23 whole hours: orange") << tomorrow10 << local(2026, 12, 15, 10, 30) << Tone::warning;
    QTest::newRow("at the deadline: red") << tomorrow10 << local(2026, 12, 16, 10) << Tone::error;
    QTest::newRow("30 minutes ago: red")
        << timedDeadline(local(2026, 12, 15, 9, 30)) << local(2026, 12, 15, 10) << Tone::error;
    // The expected tones fit an all-day deadline that ends at the next local midnight, not at its
    // stored 01:00. At 00:00 on the 15th 24 hours are left, so hint; at 00:01 23:59 are left, so
    // warning; at 00:00 on the 16th nothing is left, so error.
    const Task today = allDayDeadline(2026, 12, 15);
    QTest::newRow("all-day today at its first midnight: hint") << today << local(2026, 12, 15) << Tone::hint;
    QTest::newRow("all-day today during the day: orange")
        << today << local(2026, 12, 15, 0, 1) << Tone::warning;
    QTest::newRow("all-day today late: orange") << today << local(2026, 12, 15, 23, 59) << Tone::warning;
    QTest::newRow("all-day today, next day: red") << today << local(2026, 12, 16) << Tone::error;
    Task done = timedDeadline(local(2026, 12, 1));
    done.isCompleted = true;
    QTest::newRow("completed and passed: hint") << done << local(2026, 12, 15) << Tone::hint;
    QTest::newRow("no deadline") << Task() << local(2026, 12, 15) << Tone::hint;
}

void TestTaskRowFormat::deadlineTone() {
    QFETCH(Task, task);
    QFETCH(QDateTime, now);
    QFETCH(DeadlineTone, tone);
    // The namespace must be written out, since inside the class the plain name finds the test slot
    // of the same name.
    QCOMPARE(taskrow::deadlineTone(task, now), tone);
}

void TestTaskRowFormat::deadlineLabel() {
    QCOMPARE(taskrow::deadlineLabel(allDayDeadline(2026, 3, 7)), QStringLiteral("03/07"));
    QCOMPARE(taskrow::deadlineLabel(timedDeadline(local(2026, 12, 16, 9, 5))), QStringLiteral("12/16 09:05"));
    QCOMPARE(taskrow::deadlineLabel(Task()), QString());
}

void TestTaskRowFormat::reminderLabel_data() {
    QTest::addColumn<Task>("task");
    QTest::addColumn<bool>("zh");
    QTest::addColumn<QString>("label");
    // Without the words: the time alone only for a reminder today.
    QTest::addColumn<QString>("shortLabel");

    // now: 2026-12-15 12:00
    const auto with = [](Task t, const QDateTime &reminder) {
        // The task comes in by value, so timed22 can be reused in many rows without keeping a
        // reminder from an earlier one.
        t.reminderAt = reminder;
        return t;
    };
    const Task timed22 = timedDeadline(local(2026, 12, 22, 10));
    QTest::newRow("a week before") << with(timed22, local(2026, 12, 15, 9, 30)) << false
                                   << "1 week before 09:30"
                                   << "09:30";
    QTest::newRow("a week before, Chinese")
        << with(timed22, local(2026, 12, 15, 9, 30)) << true << "提前一周 09:30"
        << "09:30";
    // Calendar dates decide, not elapsed hours: from 20:00 on the 21st to 10:00 on the 22nd is
    // just 14 hours, yet it reads as one day before.
    QTest::newRow("a day before") << with(timed22, local(2026, 12, 21, 20)) << false << "1 day before 20:00"
                                  << "12/21 20:00";
    QTest::newRow("a day before, Chinese") << with(timed22, local(2026, 12, 21, 20)) << true << "前一天 20:00"
                                           << "12/21 20:00";
    QTest::newRow("same day") << with(timed22, local(2026, 12, 22, 8)) << false << "Same day 08:00"
                              << "12/22 08:00";
    QTest::newRow("same day, Chinese") << with(timed22, local(2026, 12, 22, 8)) << true << "当天 08:00"
                                       << "12/22 08:00";
    QTest::newRow("same day, today") << with(timedDeadline(local(2026, 12, 15, 18)), local(2026, 12, 15, 17))
                                     << false << "Same day 17:00"
                                     << "17:00";
    // Distances of 0, 1 and 7 days have words in these rows; at 2 days the label falls back to the
    // date and time that the short label uses.
    QTest::newRow("2 days before, on another day")
        << with(timed22, local(2026, 12, 20, 9)) << false << "12/20 09:00"
        << "12/20 09:00";
    QTest::newRow("2 days before, today")
        << with(timedDeadline(local(2026, 12, 17, 10)), local(2026, 12, 15, 9)) << false << "09:00"
        << "09:00";
    QTest::newRow("no deadline, today") << with(Task(), local(2026, 12, 15, 18, 45)) << false << "18:45"
                                        << "18:45";
    QTest::newRow("no deadline, another day")
        << with(Task(), local(2026, 12, 18, 7)) << false << "12/18 07:00"
        << "12/18 07:00";
    QTest::newRow("all-day deadline counts its UTC date")
        << with(allDayDeadline(2026, 12, 16), local(2026, 12, 15, 9)) << false << "1 day before 09:00"
        << "09:00";
    // Yesterday's reminder of an all-day deadline today: its date, not a time that reads as today.
    QTest::newRow("a day before, yesterday")
        << with(allDayDeadline(2026, 12, 15), local(2026, 12, 14, 18)) << false << "1 day before 18:00"
        << "12/14 18:00";
    // 2026-03-29 has 23 hours: the day before still reads as the day before.
    QTest::newRow("a day before across the clock change")
        << with(allDayDeadline(2026, 3, 30), local(2026, 3, 29, 9)) << false << "1 day before 09:00"
        << "03/29 09:00";
    QTest::newRow("no reminder") << timed22 << false << ""
                                 << "";
}

void TestTaskRowFormat::reminderLabel() {
    QFETCH(Task, task);
    QFETCH(bool, zh);
    QFETCH(QString, label);
    QFETCH(QString, shortLabel);
    const QDateTime now = local(2026, 12, 15, 12);
    QCOMPARE(taskrow::reminderLabel(task, now, zh), label);
    QCOMPARE(taskrow::reminderShortLabel(task, now), shortLabel);
}

void TestTaskRowFormat::pomodoroBadge_data() {
    QTest::addColumn<Task>("task");
    QTest::addColumn<QList<Task>>("children");
    QTest::addColumn<QString>("badge");
    // Pomodoros add up over the parent and both children, 1 + 2 + 3 = 6, and completion of a child
    // does not take its share away. The estimate is the parent's 4 alone; the child's 9 is left
    // out.
    QTest::newRow("parent: own, open and completed subtasks, own estimate")
        << withPomodoros(1, 4) << QList<Task>{withPomodoros(2, 9), withPomodoros(3, std::nullopt, true)}
        << "6/4";
    QTest::newRow("no estimate, no tomatoes: none") << withPomodoros(0) << QList<Task>{} << "";
    QTest::newRow("no estimate, two tomatoes") << withPomodoros(2) << QList<Task>{} << "2";
    QTest::newRow("estimate, none yet") << withPomodoros(0, 3) << QList<Task>{} << "0/3";
}

void TestTaskRowFormat::pomodoroBadge() {
    QFETCH(Task, task);
    QFETCH(QList<Task>, children);
    QFETCH(QString, badge);
    const auto [done, estimate] = aggregatePomodorosForTile(task, children);
    QCOMPARE(pomodoroBadgeText(done, estimate), badge);
}

void TestTaskRowFormat::subtaskCount() {
    QCOMPARE(subtaskCountText(1, 3, false), QStringLiteral("1/3 sub-todos"));
    QCOMPARE(subtaskCountText(1, 3, true), QStringLiteral("1/3 小土豆"));
}

void TestTaskRowFormat::repeatTooltip_data() {
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("daily") << std::optional<QString>("daily") << "每天";
    QTest::newRow("weekly") << std::optional<QString>("weekly") << "每周";
    QTest::newRow("monthly") << std::optional<QString>("monthly") << "每月";
    QTest::newRow("yearly") << std::optional<QString>("yearly") << "每年";
    QTest::newRow("yearly_lunar") << std::optional<QString>("yearly_lunar") << "每年（农历）";
    QTest::newRow("none") << std::optional<QString>("none") << "";
    QTest::newRow("other") << std::optional<QString>("hourly") << "";
    QTest::newRow("absent") << std::optional<QString>() << "";
}

void TestTaskRowFormat::repeatTooltip() {
    QFETCH(std::optional<QString>, type);
    QFETCH(QString, tooltip);
    QCOMPARE(formatRepeatType(type), tooltip);
}

// The tests need no windows, so the program runs on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestTaskRowFormat)
#include "tst_task_row_format.moc"
