/*
 * Tests the rule that picks the phase after a period, and the counts of finished work. Hand-made
 * sessions go to countWorkCycleSessions, whose result is how many belong to the latest unbroken
 * run, and decideNextPhase turns such a number and the interval into a phase. The last test goes
 * through the repository and a database with a replaced clock and waits for the counts to roll
 * over at midnight. The time zone is pinned first, as the times are local.
 */
#include "support/timer_fixture.h"

#include "features/timer/pomodoro_counts.h"
#include "features/timer/timer_cycle.h"

#include <QElapsedTimer>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace timertest;

namespace {

PomodoroSession session(const QDateTime &start, std::optional<QDateTime> end) {
    PomodoroSession s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s.type = "work";
    s.status = "completed";
    s.startedAt = start;
    s.endedAt = end;
    s.durationMinutes = 25;
    s.createdAt = start;
    s.updatedAt = start;
    return s;
}

QDateTime t0() {
    return QDateTime(QDate(2024, 3, 14), QTime(9, 0), Qt::LocalTime);
}

} // namespace

class TstTimerCycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pinTimeZone(); }

    void trailingRun_data();
    void trailingRun();
    void nextPhase_data();
    void nextPhase();
    void countsReadTodayAgainAtMidnight();
};

void TstTimerCycle::trailingRun_data() {
    QTest::addColumn<QList<PomodoroSession>>("sessions");
    QTest::addColumn<int>("expected");
    // Minutes count from 09:00, so tomato(25, 50) runs from 09:25 to 09:50; without an end the
    // session stays open-ended.
    const auto tomato = [](int startMin, std::optional<int> endMin) {
        return session(t0().addSecs(startMin * 60),
                       endMin ? std::optional(t0().addSecs(*endMin * 60)) : std::nullopt);
    };
    QTest::newRow("none") << QList<PomodoroSession>{} << 0;
    QTest::newRow("one") << QList{tomato(0, 25)} << 1;
    QTest::newRow("back to back") << QList{tomato(0, 25), tomato(25, 50), tomato(50, 75)} << 3;
    QTest::newRow("gap of exactly 30 min keeps the run") << QList{tomato(0, 25), tomato(55, 80)} << 2;
    PomodoroSession late = tomato(55, 80);
    late.startedAt = late.startedAt.addSecs(1);
    QTest::newRow("30 min and 1 s starts a new run") << QList{tomato(0, 25), late} << 1;
    QTest::newRow("overlap keeps the run") << QList{tomato(0, 25), tomato(20, 45)} << 2;
    // The start at 0 stands in for the missing end, so the gap is 30 - 0 = 30 minutes, just within
    // the limit.
    QTest::newRow("no end: its start counts") << QList{tomato(0, std::nullopt), tomato(30, 55)} << 2;
    QTest::newRow("only the trailing run") << QList{tomato(0, 25), tomato(100, 125), tomato(130, 155)} << 2;
}

void TstTimerCycle::trailingRun() {
    QFETCH(QList<PomodoroSession>, sessions);
    QFETCH(int, expected);
    QCOMPARE(countWorkCycleSessions(sessions), expected);
}

void TstTimerCycle::nextPhase_data() {
    QTest::addColumn<bool>("workFinished");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("interval");
    QTest::addColumn<TimerPhase>("expected");
    using P = TimerPhase;
    QTest::newRow("after a break") << false << 4 << 4 << P::work;
    QTest::newRow("1 of 4") << true << 1 << 4 << P::rest;
    QTest::newRow("3 of 4") << true << 3 << 4 << P::rest;
    QTest::newRow("4 of 4") << true << 4 << 4 << P::longRest;
    QTest::newRow("8 of 4") << true << 8 << 4 << P::longRest;
    QTest::newRow("0 counts as a multiple") << true << 0 << 4 << P::longRest;
    QTest::newRow("interval 0") << true << 4 << 0 << P::rest;
    // Zero is a multiple of -2 as well, so this row shows that a negative interval turns long
    // breaks off even where n would count as a multiple.
    QTest::newRow("negative interval") << true << 0 << -2 << P::rest;
}

void TstTimerCycle::nextPhase() {
    QFETCH(bool, workFinished);
    QFETCH(int, n);
    QFETCH(int, interval);
    QFETCH(TimerPhase, expected);
    QCOMPARE(decideNextPhase(workFinished, n, interval), expected);
}

void TstTimerCycle::countsReadTodayAgainAtMidnight() {
    TempHome home;
    AppDatabase db(home.databasePath());
    AuthService auth;
    PomodoroRepository sessions(&db, &auth);
    // A clock two seconds before midnight that stands still while the tomato is stored and first
    // counted, however long a busy machine takes over that, and then runs in real time.
    const QDateTime base = QDateTime(QDate(2024, 3, 14), QTime(23, 59, 58), Qt::LocalTime);
    // Must be started before the lambda copies it, since the copy keeps the start time it finds.
    QElapsedTimer elapsed;
    elapsed.start();
    // Minus one means that the clock stands still. Later it holds the elapsed milliseconds at
    // release, so the time goes on from base without a jump.
    auto startedAtMs = std::make_shared<std::atomic<qint64>>(-1);
    ScopedClock clock([base, elapsed, startedAtMs] {
        const qint64 started = startedAtMs->load();
        return started < 0 ? base : base.addMSecs(elapsed.elapsed() - started);
    });

    const QString id = await(sessions.startSession(25, std::nullopt, "work"));
    await(sessions.completeSession(id));

    PomodoroCounts counts(&sessions);
    QCOMPARE(counts.nextRolloverAt(), QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::LocalTime));
    QTRY_COMPARE(counts.today().value, std::optional<int>(1));
    QCOMPARE(counts.total().value, std::optional<int>(1));
    // Midnight is now two seconds away, which leaves about four of the six seconds below for the
    // counts to follow.
    startedAtMs->store(elapsed.elapsed());
    // Nothing else happens, yet after midnight yesterday's tomato is no longer today's.
    QTRY_COMPARE_WITH_TIMEOUT(counts.today().value, std::optional<int>(0), 6000);
    QCOMPARE(counts.total().value, std::optional<int>(1));
    // The rollover has set itself up for the following midnight, so it is not a one-time event.
    QCOMPARE(counts.nextRolloverAt(), QDateTime(QDate(2024, 3, 16), QTime(0, 0), Qt::LocalTime));
}

QTEST_MAIN(TstTimerCycle)
#include "tst_timer_cycle.moc"
