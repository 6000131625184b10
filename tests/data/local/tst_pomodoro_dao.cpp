/*
 * Checks the pomodoro session queries and writes against a real store, with the clock and the time
 * zone fixed. A test opens its own Db, builds rows with session(), stores them through upsert and
 * then compares what the reads return. Because the fixed clock decides what "today" is and which
 * stamp a deletion gets, tests that need another moment move it after storing their rows. The last
 * test also stores links through SessionAttributionDao and compares one combined read with the
 * same result put together from two simpler reads.
 */
#include "data/local/pomodoro_dao.h"
#include "data/local/session_attribution_dao.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

// Mid-afternoon, so a session started an hour earlier still falls on the same local day and counts
// as today's.
const QDateTime kNow = local(2026, 3, 10, 15, 0, 0);

// By default a completed 25-minute work session without an owner; 1500 s is those 25 minutes.
// Tests that need a deletion, sync, end time, note or task set it on the returned companion before
// storing it.
PomodoroSessionsCompanion session(const QString &id, const QDateTime &started,
                                  const QString &status = "completed", const QString &type = "work",
                                  std::optional<QString> userId = std::nullopt) {
    PomodoroSessionsCompanion c =
        pomodoroSessionsCompanionInsert(id, type, started, 25, status, started, started.addSecs(1500));
    // Assigned even when it is nullopt, so the column is present in the companion and is written
    // as NULL, which marks a row without an owner.
    c.userId = userId;
    return c;
}

// Keeps the order of the rows, so comparing the result with a list also checks how the query
// sorts.
QStringList ids(const QList<PomodoroSession> &rows) {
    QStringList out;
    for (const auto &r : rows)
        out << r.id;
    return out;
}

} // namespace

class TestPomodoroDao : public QObject {
    Q_OBJECT
private slots:
    // The day limits below depend on local midnight and on the clock changes of one zone, so the
    // machine's own zone must not decide the results.
    void initTestCase() { pinTimeZone(); }
    void init() { Clock::setFixed(kNow); }
    // Qt Test runs this after a failed test too, so a moved clock does not reach the next one.
    void cleanup() { Clock::reset(); }

    void onlyFinishedTomatoesOfTheOwnerCount();
    void rangeIncludesBothEnds();
    void todayWindow_data();
    void todayWindow();
    void softDeleteManyAndClaim();
    void updatesAndUpserts();
    void sessionLinksMatchTheTwoReads();
};

// Six rows start at the same moment and differ in owner, status, type or deletion, so a filter
// that is missing shows up as a wrong count.
void TestPomodoroDao::onlyFinishedTomatoesOfTheOwnerCount() {
    Db db;
    PomodoroDao dao(db.get());
    const QDateTime t = kNow.addSecs(-3600);
    PomodoroSessionsCompanion gone = session("gone", t);
    gone.deletedAt = std::optional<QDateTime>(kNow);
    for (const auto &c : {session("free", t), session("mine", t, "completed", "work", QStringLiteral("u1")),
                          session("running", t, "running"), session("abandoned", t, "abandoned"),
                          session("break", t, "completed", "break"), gone})
        await(dao.upsert(c));

    // No owner means the rows whose owner is NULL, not the rows of everybody: "free" counts and
    // "mine" does not, so the result is 1 and not 2.
    QCOMPARE(await(dao.countCompletedWork(std::nullopt)), 1);
    QCOMPARE(await(dao.countCompletedWork(QStringLiteral("u1"))), 1);
    QCOMPARE(await(dao.countCompletedWork(QStringLiteral("u2"))), 0);
    QCOMPARE(await(dao.countCompletedWorkToday(std::nullopt)), 1);
    QCOMPARE(await(dao.countCompletedWorkToday(QStringLiteral("u1"))), 1);
    // Start and end are the same instant here, which still finds the row because both ends belong
    // to the range.
    QCOMPARE(ids(await(dao.getCompletedWorkByDateRange(t, t, std::nullopt))), QStringList{"free"});
    QCOMPARE(ids(await(dao.getCompletedWorkByDateRange(t, t, QStringLiteral("u1")))), QStringList{"mine"});
    // Pending rows are listed whatever their state or owner.
    QCOMPARE(await(dao.getPendingSync()).size(), 6);
    // Reading by id does not filter out deleted rows.
    QCOMPARE(await(dao.getById("gone"))->deletedAt, std::optional<QDateTime>(kNow));
}

void TestPomodoroDao::rangeIncludesBothEnds() {
    Db db;
    PomodoroDao dao(db.get());
    const QDateTime start = local(2026, 3, 2), end = local(2026, 3, 8, 23, 59, 59);
    await(dao.upsert(session("before", start.addSecs(-1))));
    await(dao.upsert(session("first", start)));
    await(dao.upsert(session("middle", start.addDays(3))));
    await(dao.upsert(session("last", end)));
    await(dao.upsert(session("after", end.addSecs(1))));
    // Newest start first. "before" starts at 23:59:59 on 1 March and "after" at 00:00:00 on 9
    // March, one second outside on either side.
    QCOMPARE(ids(await(dao.getCompletedWorkByDateRange(start, end, std::nullopt))),
             (QStringList{"last", "middle", "first"}));
    // The limits work in whole seconds: a start limit of 00:00:00.500 still takes in "first" at
    // 00:00:00, and an end limit of 23:59:59.999 does not reach "after".
    QCOMPARE(
        ids(await(dao.getCompletedWorkByDateRange(start.addMSecs(500), end.addMSecs(999), std::nullopt))),
        (QStringList{"last", "middle", "first"}));
}

// The window runs from the local midnight of the current day, included, to 86400 seconds later,
// excluded, whatever the real length of that day.
void TestPomodoroDao::todayWindow_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<int>("expected");
    const QDateTime midnight = local(2026, 3, 10);
    QTest::newRow("at midnight") << kNow << midnight << 1;
    QTest::newRow("a second before midnight") << kNow << midnight.addSecs(-1) << 0;
    QTest::newRow("last second of the window") << kNow << midnight.addSecs(86399) << 1;
    QTest::newRow("midnight plus 86400 s") << kNow << midnight.addSecs(86400) << 0;
    QTest::newRow("now is midnight") << midnight << midnight << 1;
    // Now is 23:59:59.999 on 9 March, so the window is that of the 9th and a start at the next
    // midnight lies outside it.
    QTest::newRow("now just before midnight") << midnight.addMSecs(-1) << midnight << 0;
    // 29 March 2026 has 23 hours in Berlin: the fixed window runs to 01:00 on the 30th.
    const QDateTime shortDay = local(2026, 3, 29);
    // The day lasts 82800 s, so 00:30 on the 30th is 84600 s after its midnight and still below
    // 86400.
    QTest::newRow("short day: 00:30 next day") << shortDay.addSecs(3600) << local(2026, 3, 30, 0, 30) << 1;
    QTest::newRow("short day: 01:00 next day") << shortDay.addSecs(3600) << local(2026, 3, 30, 1, 0) << 0;
    // 25 October 2026 has 25 hours: the window ends at 23:00 on the same calendar day.
    const QDateTime longDay = local(2026, 10, 25);
    // With the extra hour, 22:59:59 is 86399 s after midnight and 23:00 is exactly 86400.
    QTest::newRow("long day: 22:59:59") << longDay.addSecs(7200) << local(2026, 10, 25, 22, 59, 59) << 1;
    QTest::newRow("long day: 23:00") << longDay.addSecs(7200) << local(2026, 10, 25, 23, 0) << 0;
}

void TestPomodoroDao::todayWindow() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, started);
    QFETCH(int, expected);
    Db db;
    PomodoroDao dao(db.get());
    // Completed after midnight, started before: the day it started counts.
    PomodoroSessionsCompanion c = session("s", started);
    // For the row one second before midnight this gives an end at 00:24:59 on the 10th, yet 0 is
    // expected.
    c.endedAt = std::optional<QDateTime>(started.addSecs(1500));
    await(dao.upsert(c));
    // Replaces the time set by init() before the count reads the clock.
    Clock::setFixed(now);
    QCOMPARE(await(dao.countCompletedWorkToday(std::nullopt)), expected);
}

void TestPomodoroDao::softDeleteManyAndClaim() {
    Db db;
    PomodoroDao dao(db.get());
    PomodoroSessionsCompanion a = session("a", kNow.addDays(-1)), b = session("b", kNow.addDays(-1));
    // Both rows start out as synced, so the cleared syncedAt checked further down must come from
    // the deletion.
    a.syncedAt = std::optional<QDateTime>(kNow);
    b.deletedAt = std::optional<QDateTime>(kNow.addDays(-1));
    b.syncedAt = std::optional<QDateTime>(kNow);
    await(dao.upsert(a));
    await(dao.upsert(b));
    await(dao.upsert(session("other", kNow.addDays(-1), "completed", "work", QStringLiteral("u2"))));

    // Created after the rows are stored, so it counts just the signals of the deletions that
    // follow.
    QSignalSpy spy(db.get(), &AppDatabase::tablesUpdated);
    const int before = db.statementCount();
    await(dao.softDeleteMany({}));
    // An empty list returns without sending a statement to the database.
    QCOMPARE(db.statementCount(), before);
    await(dao.softDeleteMany({"missing"}));
    // An id that matches no row changes nothing, so listeners are not told of an update.
    QCOMPARE(spy.count(), 0);

    // Moved by a minute, so the new stamps differ from the kNow already stored in the rows.
    Clock::setFixed(kNow.addSecs(60));
    // "b" is already deleted and "a" is named twice; the whole call still gives one signal.
    await(dao.softDeleteMany({"a", "b", "a"}));
    QCOMPARE(spy.count(), 1);
    for (const QString &id : QStringList{"a", "b"}) {
        const PomodoroSession s = *await(dao.getById(id));
        // For "b" this replaces the older deletion time of the day before.
        QCOMPARE(s.deletedAt, std::optional<QDateTime>(kNow.addSecs(60)));
        QCOMPARE(s.updatedAt, kNow.addSecs(60));
        QVERIFY(!s.syncedAt);
    }
    QCOMPARE(await(dao.countCompletedWork(std::nullopt)), 0);

    // Rows without an owner are claimed even when deleted, so that is "a" and "b"; "other" belongs
    // to u2 and stays with it.
    QCOMPARE(await(dao.claimOrphans("u1")), 2);
    QCOMPARE(await(dao.getById("b"))->userId, std::optional<QString>(QStringLiteral("u1")));
    QCOMPARE(await(dao.getById("other"))->userId, std::optional<QString>(QStringLiteral("u2")));
    // A second claim finds no row without an owner, so repeating it is harmless.
    QCOMPARE(await(dao.claimOrphans("u1")), 0);
}

void TestPomodoroDao::updatesAndUpserts() {
    Db db;
    PomodoroDao dao(db.get());
    PomodoroSessionsCompanion c = session("s", kNow, "running");
    c.note = std::optional<QString>(QStringLiteral("note"));
    await(dao.upsert(c));
    // Holds the status alone; the note stored before must survive the update.
    PomodoroSessionsCompanion done;
    done.status = QStringLiteral("completed");
    QCOMPARE(await(dao.updateEntry("s", done)), 1);
    // The result is the number of rows changed, so an unknown id gives 0 and no error.
    QCOMPARE(await(dao.updateEntry("missing", done)), 0);
    PomodoroSession s = *await(dao.getById("s"));
    QCOMPARE(s.status, QStringLiteral("completed"));
    QCOMPARE(s.note, std::optional<QString>(QStringLiteral("note")));
    // An upsert updates only the columns it holds.
    PomodoroSessionsCompanion remote = session("s", kNow, "abandoned");
    await(dao.upsert(remote));
    s = *await(dao.getById("s"));
    QCOMPARE(s.status, QStringLiteral("abandoned"));
    QCOMPARE(s.note, std::optional<QString>(QStringLiteral("note")));
    PomodoroSessionsCompanion invalid;
    // An id without the other required columns cannot make a row, so the upsert throws.
    invalid.id = QStringLiteral("x");
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(dao.upsert(invalid)));
}

QTEST_GUILESS_MAIN(TestPomodoroDao)
#include "tst_pomodoro_dao.moc"

// The counting read gives what the session read and then getForSessions over its ids give: the
// sessions' starts in the same order, and per session the tasks of its links in stored order,
// else its own task.
void TestPomodoroDao::sessionLinksMatchTheTwoReads() {
    Db db;
    PomodoroDao dao(db.get());
    SessionAttributionDao links(db.get());
    const QDateTime start = local(2026, 3, 2), end = local(2026, 3, 8, 23, 59, 59);
    PomodoroSessionsCompanion gone = session("gone", start.addDays(1));
    gone.deletedAt = std::optional<QDateTime>(kNow);
    // d counts for its own task; e, with a link too, for the link's task only; f for nothing.
    PomodoroSessionsCompanion own = session("d", start.addDays(3));
    // "d" gets no link below, which makes its own task the one to report.
    own.taskId = std::optional<QString>(QStringLiteral("t7"));
    PomodoroSessionsCompanion linkedOwn = session("e", start.addDays(4));
    linkedOwn.taskId = std::optional<QString>(QStringLiteral("t8"));
    for (const auto &c :
         {session("outside", start.addSecs(-1)), session("a", start), session("b", start.addDays(2)),
          session("c", end), session("other", start, "completed", "work", QStringLiteral("u1")),
          session("running", start, "running"), gone, own, linkedOwn, session("f", start.addDays(5))})
        await(dao.upsert(c));
    // Links stored out of session order; one deleted; several per session.
    const QList<QPair<QString, QString>> pairs{
        {"b", "t2"},       {"a", "t9"}, {"c", "t1"},     {"a", "t3"},    {"b", "t1"},
        {"outside", "t1"}, {"e", "t2"}, {"other", "t4"}, {"gone", "t5"}, {"a", "t1"}};
    for (const auto &[sessionId, taskId] : pairs) {
        SessionAttributionsCompanion l;
        l.sessionId = sessionId;
        l.taskId = taskId;
        l.createdAt = kNow;
        l.updatedAt = kNow;
        if (taskId == QLatin1String("t3"))
            l.deletedAt = std::optional<QDateTime>(kNow);
        // Stored one by one in list order, because the order of a session's links is part of the
        // expected result.
        await(links.upsert(l));
    }
    for (const std::optional<QString> &owner : {std::optional<QString>(), std::optional<QString>("u1")}) {
        // The reference result is built from the two separate reads, for rows without an owner
        // first and then for u1.
        const QList<PomodoroSession> sessions = await(dao.getCompletedWorkByDateRange(start, end, owner));
        QHash<QString, QStringList> linked;
        for (const SessionAttribution &a : await(links.getForSessions(ids(sessions))))
            linked[a.sessionId] << a.taskId;
        CompletedWorkLinks expected;
        for (const PomodoroSession &s : sessions) {
            expected.starts << s.startedAt.toSecsSinceEpoch();
            QStringList tasks = linked.value(s.id);
            // A session with neither a link nor a task, such as "f", adds a start but no entry in
            // links.
            if (tasks.isEmpty() && s.taskId)
                tasks << *s.taskId;
            for (const QString &t : std::as_const(tasks)) {
                if (!expected.taskIds.contains(t))
                    expected.taskIds << t;
                // Links hold positions, not ids. Without an owner the newest session "c" is start
                // 0 and its t1 is task 0, giving {0, 0}; "f" is start 1 without a link; "e" is
                // start 2 and its t2 becomes task 1, giving {2, 1}.
                expected.links << CompletedWorkLinks::Link{int(expected.starts.size() - 1),
                                                           int(expected.taskIds.indexOf(t))};
            }
        }
        QCOMPARE(await(dao.getCompletedWorkLinksByDateRange(start, end, owner)), expected);
    }
    // The range begins one second after the last session, so no session means empty lists and no
    // error.
    const CompletedWorkLinks none =
        await(dao.getCompletedWorkLinksByDateRange(end.addSecs(1), end.addDays(1), std::nullopt));
    QVERIFY(none.starts.isEmpty());
    QVERIFY(none.links.isEmpty());
}
