/*
 * Checks how splitByDeadline divides tasks into current and future ones and collects the ids of
 * the overdue, which stay in the current part too. The day starts at local midnight and ends a
 * fixed 24 hours later, so the tests cover both edges and the days on which the clocks change.
 * partOf reduces the result for a single task to one word, which the data-driven tests compare.
 * The last test calls the same split from JavaScript through TaskDeadlineBuckets.
 */
#include "features/tasks/task_deadline_buckets.h"

#include <QJSEngine>
#include <QtTest>

#include <ctime>

namespace {

QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

Task timed(const char *id, std::optional<QDateTime> deadline) {
    Task t;
    t.id = QString::fromLatin1(id);
    t.deadline = deadline;
    return t;
}

// An all-day deadline as the store hands it back: the UTC midnight of the date, in local time.
Task allDay(const char *id, int y, int m, int d) {
    Task t;
    t.id = QString::fromLatin1(id);
    t.deadline = QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toLocalTime();
    // Tells the split to go by the date and not by the instant: 15 December is held as 01:00 local
    // time in Berlin but stands for the whole day.
    t.deadlineIsDateOnly = true;
    return t;
}

QStringList ids(const QList<Task> &tasks) {
    QStringList out;
    for (const Task &t : tasks)
        out << t.id;
    return out;
}

// A QSet has no fixed order, so the ids are sorted before they are compared with a list.
QStringList sorted(const QSet<QString> &set) {
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

} // namespace

class TestTaskDeadlineBuckets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void partsKeepInputOrder();
    void emptyInput();
    void bounds_data();
    void bounds();
    void daylightSavingDays_data();
    void daylightSavingDays();
    void qmlEntry();
};

// Runs once, before the data functions, so the local times in their rows are built in this zone
// too.
void TestTaskDeadlineBuckets::initTestCase() {
    // A zone with daylight saving, so that "start of tomorrow" is a fixed 24 hours, not the next
    // calendar midnight, and shows it.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Winter is one hour and summer two hours ahead of UTC. If the system did not take up the
    // zone, the run stops here and not in the date tests.
    QCOMPARE(local(2026, 12, 14, 12).offsetFromUtc(), 3600);
    QCOMPARE(local(2026, 7, 14, 12).offsetFromUtc(), 7200);
}

void TestTaskDeadlineBuckets::partsKeepInputOrder() {
    const QDateTime now = local(2026, 12, 15, 14);
    const QList<Task> input{timed("A", std::nullopt), timed("B", local(2026, 12, 13, 9)),
                            timed("C", local(2026, 12, 15, 18)), allDay("D", 2026, 12, 14),
                            timed("E", local(2026, 12, 17, 9))};
    const DeadlineBuckets b = splitByDeadline(input, now);
    // Overdue tasks come first, then those of today, then those without a deadline; inside each
    // group the input order is kept. So B and D pass C, although D comes after it in the input,
    // and A goes last.
    QCOMPARE(ids(b.current), (QStringList{"B", "D", "C", "A"}));
    QCOMPARE(ids(b.future), QStringList{"E"});
    QCOMPARE(sorted(b.overdueIds), (QStringList{"B", "D"}));
    // Completion and parent are not looked at.
    Task done = timed("F", local(2026, 12, 1));
    done.isCompleted = true;
    done.parentId = QStringLiteral("A");
    QCOMPARE(sorted(splitByDeadline({done}, now).overdueIds), QStringList{"F"});
}

void TestTaskDeadlineBuckets::emptyInput() {
    const DeadlineBuckets b = splitByDeadline({}, local(2026, 12, 15, 14));
    QVERIFY(b.current.isEmpty());
    QVERIFY(b.future.isEmpty());
    QVERIFY(b.overdueIds.isEmpty());
}

// Lateness goes by the day, not the hour: 13:30 is still today when it is 14:00. The day includes
// its first midnight and excludes the next one, so 00:00 on the 15th is today and 00:00 on the
// 16th is future.
void TestTaskDeadlineBuckets::bounds_data() {
    QTest::addColumn<Task>("task");
    QTest::addColumn<QString>("part"); // overdue, today, none or future

    // now: 2026-12-15 14:00 local
    QTest::newRow("timed, passed earlier today") << timed("t", local(2026, 12, 15, 13, 30)) << "today";
    QTest::newRow("timed, at today's midnight") << timed("t", local(2026, 12, 15)) << "today";
    QTest::newRow("timed, a second before today") << timed("t", local(2026, 12, 14, 23, 59, 59)) << "overdue";
    QTest::newRow("timed, last second of today") << timed("t", local(2026, 12, 15, 23, 59, 59)) << "today";
    QTest::newRow("timed, at start of tomorrow") << timed("t", local(2026, 12, 16)) << "future";
    QTest::newRow("all-day today") << allDay("t", 2026, 12, 15) << "today";
    QTest::newRow("all-day yesterday") << allDay("t", 2026, 12, 14) << "overdue";
    QTest::newRow("all-day tomorrow") << allDay("t", 2026, 12, 16) << "future";
    QTest::newRow("no deadline") << timed("t", std::nullopt) << "none";
}

namespace {
// Overdue has to be asked before today, because an overdue task is in the current part as well.
// What is in neither group counts as today or none, depending on whether it has a deadline.
QString partOf(const Task &task, const QDateTime &now) {
    const DeadlineBuckets b = splitByDeadline({task}, now);
    if (!b.future.isEmpty())
        return QStringLiteral("future");
    if (b.overdueIds.contains(task.id))
        return QStringLiteral("overdue");
    return task.deadline ? QStringLiteral("today") : QStringLiteral("none");
}
} // namespace

void TestTaskDeadlineBuckets::bounds() {
    QFETCH(Task, task);
    QFETCH(QString, part);
    QCOMPARE(partOf(task, local(2026, 12, 15, 14)), part);
}

void TestTaskDeadlineBuckets::daylightSavingDays_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<Task>("task");
    QTest::addColumn<QString>("part");

    // 2026-03-29 has 23 hours in Berlin: start of tomorrow is 2026-03-30 01:00.
    const QDateTime spring = local(2026, 3, 29, 12);
    QTest::newRow("spring: 00:30 next day is still today")
        << spring << timed("t", local(2026, 3, 30, 0, 30)) << "today";
    QTest::newRow("spring: 01:00 next day is future")
        << spring << timed("t", local(2026, 3, 30, 1)) << "future";
    // The stored instant is 02:00 local time, which would be past the limit of 01:00. The task
    // counts as today because the local midnight of its date is compared.
    QTest::newRow("spring: all-day next day (its midnight is before 01:00)")
        << spring << allDay("t", 2026, 3, 30) << "today";
    QTest::newRow("spring: all-day today") << spring << allDay("t", 2026, 3, 29) << "today";
    // 2026-10-25 has 25 hours: start of tomorrow is 2026-10-25 23:00.
    const QDateTime autumn = local(2026, 10, 25, 12);
    QTest::newRow("autumn: 22:59 is today") << autumn << timed("t", local(2026, 10, 25, 22, 59)) << "today";
    QTest::newRow("autumn: 23:30 the same day is future")
        << autumn << timed("t", local(2026, 10, 25, 23, 30)) << "future";
    QTest::newRow("autumn: all-day the same day") << autumn << allDay("t", 2026, 10, 25) << "today";
    QTest::newRow("autumn: all-day the day before") << autumn << allDay("t", 2026, 10, 24) << "overdue";
}

void TestTaskDeadlineBuckets::daylightSavingDays() {
    QFETCH(QDateTime, now);
    QFETCH(Task, task);
    QFETCH(QString, part);
    QCOMPARE(partOf(task, now), part);
}

// The script passes the same five tasks as partsKeepInputOrder and expects the same split.
// JavaScript months count from 0, so 11 is December. A null deadline means none, and the tasks
// that leave out deadlineIsDateOnly are taken as timed.
void TestTaskDeadlineBuckets::qmlEntry() {
    QJSEngine engine;
    TaskDeadlineBuckets buckets;
    engine.globalObject().setProperty(QStringLiteral("buckets"), engine.newQObject(&buckets));
    // The object is on the stack and has no parent, so the engine would count as its owner after
    // newQObject and could delete it when collecting garbage. This has to be set before the script
    // runs.
    QJSEngine::setObjectOwnership(&buckets, QJSEngine::CppOwnership);
    const QJSValue result = engine.evaluate(
        QStringLiteral("(function() {"
                       "  const r = buckets.splitByDeadline(["
                       "    {id: 'A', deadline: null},"
                       "    {id: 'B', deadline: new Date(2026, 11, 13, 9, 0), deadlineIsDateOnly: false},"
                       "    {id: 'C', deadline: new Date(2026, 11, 15, 18, 0)},"
                       "    {id: 'D', deadline: new Date(Date.UTC(2026, 11, 14)), deadlineIsDateOnly: true},"
                       "    {id: 'E', deadline: new Date(2026, 11, 17, 9, 0)}"
                       "  ], new Date(2026, 11, 15, 14, 0));"
                       "  return [r.current.map(t => t.id).join(','), r.future.map(t => t.id).join(','),"
                       "          r.overdueIds.join(',')].join('|');"
                       "})()"));
    // Checked first, so that an exception in the script is reported with its own message.
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // The overdue ids are joined without sorting, so here they come as a list in a fixed order and
    // not as a set.
    QCOMPARE(result.toString(), QStringLiteral("B,D,C,A|E|B,D"));
}

QTEST_GUILESS_MAIN(TestTaskDeadlineBuckets)
#include "tst_task_deadline_buckets.moc"
