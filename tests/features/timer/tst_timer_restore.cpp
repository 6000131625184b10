#include "support/timer_fixture.h"

#include <QtTest>

using namespace timertest;

namespace {

struct Stored {
    QString phase = "work";
    QString status = "running";
    std::optional<QString> total = QString("1500");
    QString count = "0";
    QString sessionId;
    QString taskId;
    QString pendingId;
    std::optional<QString> endAt;
    std::optional<QString> remaining;
};

void store(Rig &rig, const Stored &s) {
    rig.store(TimerKeys::phase, s.phase);
    rig.store(TimerKeys::status, s.status);
    if (s.total)
        rig.store(TimerKeys::totalSeconds, *s.total);
    rig.store(TimerKeys::completedWorkCount, s.count);
    rig.store(TimerKeys::activeSessionId, s.sessionId);
    rig.store(TimerKeys::activeTaskId, s.taskId);
    rig.store(TimerKeys::pendingAttributionSessionId, s.pendingId);
    if (s.endAt)
        rig.store(TimerKeys::endAt, *s.endAt);
    if (s.remaining)
        rig.store(TimerKeys::remainingSeconds, *s.remaining);
}

// A session row as the engine leaves it while a period runs, started at `at`.
QString runningSession(Rig &rig, const QDateTime &at, int minutes, const QString &type = "work") {
    TestClock *clock = &rig.clock;
    const QDateTime keep = *clock->now;
    *clock->now = at;
    const QString id = await(rig.sessions()->startSession(minutes, std::nullopt, type));
    *clock->now = keep;
    return id;
}

QString completedSession(Rig &rig, const QDateTime &start, int minutes) {
    const QString id = runningSession(rig, start, minutes);
    const QDateTime keep = *rig.clock.now;
    *rig.clock.now = start.addSecs(minutes * 60);
    await(rig.sessions()->completeSession(id));
    *rig.clock.now = keep;
    return id;
}

// Every timer key as stored, absent ones left out.
QMap<QString, QString> storedTimerKeys(Rig &rig) {
    QMap<QString, QString> out;
    for (const char *key : {TimerKeys::phase, TimerKeys::status, TimerKeys::totalSeconds,
                            TimerKeys::completedWorkCount, TimerKeys::activeSessionId, TimerKeys::activeTaskId,
                            TimerKeys::pendingAttributionSessionId, TimerKeys::endAt, TimerKeys::remainingSeconds})
        if (const std::optional<QString> v = rig.stored(key))
            out.insert(QString::fromLatin1(key), *v);
    return out;
}

// Makes every write of `key` to the settings table fail, as a kill right before it would stop
// the writes from there on.
void failWritesOf(Rig &rig, const QString &key) {
    AppDatabase *db = rig.container->dbProvider();
    for (const char *event : {"INSERT", "UPDATE"})
        await(db->customStatement(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE %1 ON settings WHEN NEW.\"key\" = "
                                                 "'%2' BEGIN SELECT RAISE(ABORT, 'injected fault'); END")
                                      .arg(QString::fromLatin1(event), key)));
}

void healWrites(Rig &rig) {
    AppDatabase *db = rig.container->dbProvider();
    await(db->customStatement(QStringLiteral("DROP TRIGGER fail_INSERT")));
    await(db->customStatement(QStringLiteral("DROP TRIGGER fail_UPDATE")));
}

QDateTime wholeSeconds(const QDateTime &t) {
    return t.addMSecs(-t.time().msec());
}

} // namespace

class TstTimerRestore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pinTimeZone(); }
    void cleanup() { pinTimeZone(); }

    void firstRunWritesNothing();
    void endedPeriodCompletesQuietly_data();
    void endedPeriodCompletesQuietly();
    void quietCompletionKeepsTheStoredEndForTheNextRun();
    void endedBreakRaisesBreakEndedTick();
    void runningPeriodContinues();
    void pausedPeriod_data();
    void pausedPeriod();
    void idleStateTakesTheStoredTotal();
    void unreadableEndDropsTheStoredPeriod();
    void unknownNamesFallBack();
    void operationDuringRestoreWaitsForIt();
    void endTextForms_data();
    void endTextForms();
    void killBetweenTwoKeysRestoresAWholeTransition_data();
    void zoneChangeBetweenRuns_data();
    void zoneChangeBetweenRuns();
    void clockSetBackWhileRunning();
    void junkTotalIsThePhaseLength_data();
    void junkTotalIsThePhaseLength();
    void killBetweenTwoKeysRestoresAWholeTransition();
};

void TstTimerRestore::firstRunWritesNothing() {
    Rig rig;
    completedSession(rig, local(2024, 3, 14, 8, 0), 25);
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().phase, TimerPhase::work);
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().remainingSeconds, 1500);
    // No stored state: no recount either.
    QCOMPARE(e->state().completedWorkCount, 0);
    QVERIFY(!rig.stored(TimerKeys::status));
    QVERIFY(!rig.stored(TimerKeys::completedWorkCount));
}

void TstTimerRestore::endedPeriodCompletesQuietly_data() {
    QTest::addColumn<qint64>("endOffsetMs");
    QTest::addColumn<TimerPhase>("next");
    // Today's run holds this tomato alone: n = 1, a short break.
    QTest::newRow("0.4 s ahead") << qint64(400) << TimerPhase::rest;
    QTest::newRow("0.9 s ahead") << qint64(900) << TimerPhase::rest;
    QTest::newRow("5 s ago") << qint64(-5000) << TimerPhase::rest;
    // Started yesterday: not in today's list, n = 0, a long break.
    QTest::newRow("yesterday") << qint64(-20) * 3600 * 1000 << TimerPhase::longRest;
}

void TstTimerRestore::endedPeriodCompletesQuietly() {
    QFETCH(qint64, endOffsetMs);
    QFETCH(TimerPhase, next);
    Rig rig(local(2024, 3, 14, 10, 0, 0, 0));
    rig.patch([](AppSettings s) {
        return s.copyWith({.bellSoundEnabled = true, .pomodoroNotifyMode = QString("system")});
    });
    const QDateTime endAt = rig.clock.now->addMSecs(endOffsetMs);
    const QString sid = runningSession(rig, endAt.addSecs(-1500), 25);
    completedSession(rig, local(2024, 3, 1, 9, 0), 25);
    store(rig, {.count = "4", .sessionId = sid, .taskId = "task-1", .endAt = formatTimerEndAt(endAt)});

    TimerEngine *e = rig.engine();
    const TimerState &s = e->state();
    QCOMPARE(s.status, TimerStatus::idle);
    QCOMPARE(s.phase, next);
    QCOMPARE(s.totalSeconds, next == TimerPhase::rest ? 300 : 900);
    QCOMPARE(s.remainingSeconds, s.totalSeconds);
    QCOMPARE(s.pendingAttributionSessionId, std::optional<QString>(sid));
    QCOMPARE(s.activeTaskId, std::optional<QString>("task-1"));
    QVERIFY(!s.activeSessionId);
    // Stored 4 + 1, then recounted from the store: the old tomato and this one.
    QCOMPARE(s.completedWorkCount, 2);
    QCOMPARE(rig.stored(TimerKeys::completedWorkCount), QStringLiteral("2"));
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), sid);

    const PomodoroSession row = *rig.session(sid);
    QCOMPARE(row.status, QStringLiteral("completed"));
    // It ended at its stored end (never later than now), not at the restart.
    QCOMPARE(*row.endedAt, wholeSeconds(std::min(endAt, *rig.clock.now)));
    QVERIFY(!row.syncedAt);

    // Without bell, flash, notification or ticker.
    QVERIFY(rig.rung.isEmpty());
    QVERIFY(rig.icons.isEmpty());
    QVERIFY(rig.notifications.shown.isEmpty());
    QVERIFY(!rig.ticker->isActive());
}

void TstTimerRestore::quietCompletionKeepsTheStoredEndForTheNextRun() {
    // 09:00-09:25 done; the next one started 09:30 and ended 09:55 while the app was closed;
    // the app starts again at 11:00.
    Rig rig(local(2024, 3, 14, 11, 0));
    rig.patch([](AppSettings s) { return s.copyWith({.longBreakInterval = 3}); });
    completedSession(rig, local(2024, 3, 14, 9, 0), 25);
    const QString sid = runningSession(rig, local(2024, 3, 14, 9, 30), 25);
    store(rig, {.sessionId = sid, .endAt = formatTimerEndAt(local(2024, 3, 14, 9, 55))});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().phase, TimerPhase::rest); // a run of two
    QCOMPARE(*rig.session(sid)->endedAt, local(2024, 3, 14, 9, 55));

    // A tomato started now follows 65 minutes after that end: a new run of one, a short break.
    // (Ended at the restart instead, it would make a run of three and a long break.)
    await(e->abandon());
    await(e->start());
    rig.runToEnd();
    QCOMPARE(e->state().phase, TimerPhase::rest);
}

void TstTimerRestore::endedBreakRaisesBreakEndedTick() {
    Rig rig;
    const QString sid = runningSession(rig, rig.clock.now->addSecs(-400), 5, "break");
    store(rig, {.phase = "rest",
                .total = QString("300"),
                .count = "3",
                .sessionId = sid,
                .pendingId = "old-tomato",
                .endAt = formatTimerEndAt(rig.clock.now->addSecs(-100))});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().phase, TimerPhase::work);
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().totalSeconds, 1500);
    QCOMPARE(e->state().breakEndedTick, 1);
    QVERIFY(!e->state().pendingAttributionSessionId);
    QCOMPARE(rig.session(sid)->status, QStringLiteral("completed"));
}

void TstTimerRestore::runningPeriodContinues() {
    Rig rig;
    rig.patch([](AppSettings s) { return s.copyWith({.bellSoundEnabled = true}); });
    const QString sid = runningSession(rig, rig.clock.now->addSecs(-1409), 25);
    store(rig, {.count = "2",
                .sessionId = sid,
                .pendingId = "p",
                .endAt = formatTimerEndAt(rig.clock.now->addMSecs(90700)),
                .remaining = QString("7")});
    TimerEngine *e = rig.engine();
    const TimerState &s = e->state();
    QCOMPARE(s.status, TimerStatus::running);
    QCOMPARE(s.remainingSeconds, 90);
    QCOMPARE(s.totalSeconds, 1500);
    QCOMPARE(s.activeSessionId, std::optional<QString>(sid));
    QCOMPARE(s.pendingAttributionSessionId, std::optional<QString>("p"));
    QVERIFY(!s.activeTaskId);
    QCOMPARE(s.completedWorkCount, 0); // recounted: nothing completed in the store
    QVERIFY(rig.ticker->isActive());
    // The bell flag was taken from the settings when the countdown resumed.
    QVERIFY(rig.audio.enabled());
    // Each tick reads the time left to the stored end (rounded): 0.7 s after the 90th tick the
    // period has not ended yet, so the 91st tick, the first one after the end, completes it.
    QCOMPARE(rig.ticker->fire(90), 90);
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().displayTime(), QStringLiteral("00:01"));
    QCOMPARE(rig.ticker->fire(5), 1);
    rig.settle();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(rig.rung, QStringList{"sounds/bell.wav"});
    QCOMPARE(rig.session(sid)->status, QStringLiteral("completed"));
}

void TstTimerRestore::pausedPeriod_data() {
    QTest::addColumn<std::optional<QString>>("remaining");
    QTest::addColumn<int>("expected");
    QTest::newRow("stored remaining") << std::optional<QString>("321") << 321;
    QTest::newRow("no remaining") << std::optional<QString>() << 1500;
    QTest::newRow("remaining not a number") << std::optional<QString>("soon") << 1500;
    // Never more than the period is long, never below 0.
    QTest::newRow("remaining above the total") << std::optional<QString>("8693") << 1500;
    QTest::newRow("negative remaining") << std::optional<QString>("-5") << 0;
}

void TstTimerRestore::pausedPeriod() {
    QFETCH(std::optional<QString>, remaining);
    QFETCH(int, expected);
    Rig rig;
    store(rig, {.status = "paused", .sessionId = "s1", .remaining = remaining});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().status, TimerStatus::paused);
    QCOMPARE(e->state().remainingSeconds, expected);
    QCOMPARE(e->state().activeSessionId, std::optional<QString>("s1"));
    QVERIFY(!rig.ticker->isActive());
    // Resuming keeps exactly the stored seconds.
    await(e->start());
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().remainingSeconds, expected);
}

void TstTimerRestore::idleStateTakesTheStoredTotal() {
    Rig rig;
    store(rig, {.phase = "longRest",
                .status = "idle",
                .total = QString("1200"),
                .count = "x",
                .pendingId = "tomato",
                .remaining = QString("17")});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().phase, TimerPhase::longRest);
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().totalSeconds, 1200);
    QCOMPARE(e->state().remainingSeconds, 1200);
    QCOMPARE(e->state().pendingAttributionSessionId, std::optional<QString>("tomato"));
    // The recount wrote the whole state back.
    QCOMPARE(rig.stored(TimerKeys::completedWorkCount), QStringLiteral("0"));
    QCOMPARE(rig.stored(TimerKeys::remainingSeconds), QStringLiteral("1200"));
}

void TstTimerRestore::unreadableEndDropsTheStoredPeriod() {
    Rig rig;
    completedSession(rig, local(2024, 3, 14, 8, 0), 25);
    store(rig, {.count = "5", .sessionId = "s1", .endAt = QString("tomorrow-ish")});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().phase, TimerPhase::work);
    QVERIFY(!e->state().activeSessionId);
    // No recount and no write: the keys stay until the next transition.
    QCOMPARE(e->state().completedWorkCount, 0);
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("running"));
    QCOMPARE(rig.stored(TimerKeys::completedWorkCount), QStringLiteral("5"));
}

void TstTimerRestore::unknownNamesFallBack() {
    Rig rig;
    // An unknown phase is work; an unknown status is idle; a missing total is the phase's length.
    store(rig, {.phase = "siesta", .status = "dozing", .total = std::nullopt, .taskId = "t"});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().phase, TimerPhase::work);
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().totalSeconds, 1500);
    QCOMPARE(e->state().activeTaskId, std::optional<QString>("t"));
}

void TstTimerRestore::operationDuringRestoreWaitsForIt() {
    Rig rig;
    store(rig, {.status = "paused", .sessionId = "s1", .remaining = QString("600")});
    await(rig.container->settingsProvider()->future());
    TimerEngine *e = rig.container->timerProvider();
    // Pressed before the restore has read anything: it resumes the restored period instead of
    // opening a session that the restore would then overwrite.
    await(e->start());
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().remainingSeconds, 600);
    QCOMPARE(e->state().activeSessionId, std::optional<QString>("s1"));
    QCOMPARE(rig.sessionCount(), 0);
}

void TstTimerRestore::endTextForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("written form") << "2024-03-14T10:01:30.700" << local(2024, 3, 14, 10, 1, 30, 700);
    QTest::newRow("microseconds") << "2024-03-14T10:01:30.700123" << local(2024, 3, 14, 10, 1, 30, 700);
    QTest::newRow("no fraction") << "2024-03-14T10:01:30" << local(2024, 3, 14, 10, 1, 30);
    QTest::newRow("UTC") << "2024-03-14T09:01:30.000Z" << local(2024, 3, 14, 10, 1, 30);
    QTest::newRow("garbage") << "soon" << QDateTime();
    QTest::newRow("impossible date") << "2024-02-30T10:00:00.000" << QDateTime();
}

void TstTimerRestore::endTextForms() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = parseTimerEndAt(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed)
        QCOMPARE(*parsed, expected);
    if (text == "2024-03-14T10:01:30.700")
        QCOMPARE(formatTimerEndAt(expected), text);
}

void TstTimerRestore::killBetweenTwoKeysRestoresAWholeTransition_data() {
    QTest::addColumn<QString>("transition");
    QTest::addColumn<QString>("faultKey");
    // What a start after the failed transition must show: the state before it.
    QTest::addColumn<TimerPhase>("phase");
    QTest::addColumn<TimerStatus>("status");
    QTest::addColumn<bool>("pending");
    struct Row {
        const char *transition;
        TimerPhase phase;
        TimerStatus status;
        bool pending;
        const char *lastKey;
    };
    const Row rows[] = {
        {"start", TimerPhase::work, TimerStatus::idle, false, TimerKeys::endAt},
        {"pause", TimerPhase::work, TimerStatus::running, false, TimerKeys::remainingSeconds},
        {"resume", TimerPhase::work, TimerStatus::paused, false, TimerKeys::endAt},
        // The tomato's end: a restart completes it again, and it is offered for attribution.
        {"workEnds", TimerPhase::rest, TimerStatus::idle, true, TimerKeys::remainingSeconds},
        // The break's end: completed again, back to work, no break-ended dialog for a running state.
        {"breakEnds", TimerPhase::work, TimerStatus::idle, false, TimerKeys::remainingSeconds},
        {"attribute", TimerPhase::rest, TimerStatus::idle, true, TimerKeys::remainingSeconds},
        {"abandon", TimerPhase::work, TimerStatus::running, false, TimerKeys::remainingSeconds},
    };
    for (const Row &r : rows) {
        for (const char *key : {TimerKeys::status, TimerKeys::totalSeconds, TimerKeys::completedWorkCount,
                                TimerKeys::activeSessionId, TimerKeys::activeTaskId,
                                TimerKeys::pendingAttributionSessionId, r.lastKey})
            QTest::addRow("%s, fault at %s", r.transition, key)
                << QString::fromLatin1(r.transition) << QString::fromLatin1(key) << r.phase << r.status << r.pending;
    }
}

void TstTimerRestore::killBetweenTwoKeysRestoresAWholeTransition() {
    QFETCH(QString, transition);
    QFETCH(QString, faultKey);
    QFETCH(TimerPhase, phase);
    QFETCH(TimerStatus, status);
    QFETCH(bool, pending);
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->abandon()); // a stored idle state to begin with
    if (transition != "start")
        await(e->start());
    if (transition == "resume")
        await(e->pause());
    if (transition == "breakEnds" || transition == "attribute")
        rig.runToEnd();
    if (transition == "breakEnds") {
        await(e->attribute(*e->state().pendingAttributionSessionId, std::nullopt, {}));
        await(e->start());
    }

    const QMap<QString, QString> before = storedTimerKeys(rig);
    failWritesOf(rig, faultKey);
    // The transition fails with the store's error (a completion, started by the tick, logs it).
    const auto refused = [](QCoro::Task<void> step) {
        QVERIFY_THROWS_EXCEPTION(SqliteException, await(std::move(step)));
    };
    if (transition == "start")
        refused(e->start());
    else if (transition == "pause")
        refused(e->pause());
    else if (transition == "resume")
        refused(e->resume());
    else if (transition == "workEnds" || transition == "breakEnds")
        rig.ticker->fire(e->state().remainingSeconds);
    else if (transition == "attribute")
        refused(e->attribute(*e->state().pendingAttributionSessionId, std::nullopt, {}));
    else if (transition == "abandon")
        refused(e->abandon());
    rig.settle();
    // Nothing of the transition reached the store, not even the keys before the failing one.
    QCOMPARE(storedTimerKeys(rig), before);

    healWrites(rig);
    rig.restart();
    const TimerState &restored = rig.engine()->state();
    QCOMPARE(restored.phase, phase);
    QCOMPARE(restored.status, status);
    QCOMPARE(restored.pendingAttributionSessionId.has_value(), pending);
}

void TstTimerRestore::zoneChangeBetweenRuns_data() {
    QTest::addColumn<QByteArray>("startZone");
    QTest::addColumn<QByteArray>("restartZone");
    QTest::addColumn<int>("closedSecs");
    QTest::addColumn<TimerStatus>("status");
    QTest::addColumn<int>("remaining");
    // The stored end is local time without a zone: read 9 hours off, it must still give the time
    // the period really has left, not 564 minutes or an instant completion.
    QTest::newRow("same zone") << QByteArray("Asia/Tokyo") << QByteArray("Asia/Tokyo") << 20
                               << TimerStatus::running << 1480;
    QTest::newRow("Tokyo, then UTC") << QByteArray("Asia/Tokyo") << QByteArray("UTC") << 20
                                     << TimerStatus::running << 1480;
    QTest::newRow("UTC, then Tokyo") << QByteArray("UTC") << QByteArray("Asia/Tokyo") << 20
                                     << TimerStatus::running << 1480;
    // Long enough closed that the period is over whichever way the end is read.
    QTest::newRow("UTC, then Tokyo, 2 h later") << QByteArray("UTC") << QByteArray("Asia/Tokyo") << 7200
                                                << TimerStatus::idle << 300;
    QTest::newRow("Tokyo, then UTC, 2 h later") << QByteArray("Asia/Tokyo") << QByteArray("UTC") << 7200
                                                << TimerStatus::idle << 300;
}

void TstTimerRestore::zoneChangeBetweenRuns() {
    QFETCH(QByteArray, startZone);
    QFETCH(QByteArray, restartZone);
    QFETCH(int, closedSecs);
    QFETCH(TimerStatus, status);
    QFETCH(int, remaining);
    pinTimeZone(startZone.constData());
    Rig rig(QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC));
    TimerEngine *e = rig.engine();
    await(e->start());
    const QString sid = *e->state().activeSessionId;
    rig.clock.advanceSecs(closedSecs);
    pinTimeZone(restartZone.constData());
    rig.restart();
    const TimerState &s = rig.engine()->state();
    QCOMPARE(s.status, status);
    QCOMPARE(s.remainingSeconds, remaining);
    QVERIFY(s.remainingSeconds <= s.totalSeconds);
    const PomodoroSession row = *rig.session(sid);
    if (status == TimerStatus::idle) {
        QCOMPARE(s.pendingAttributionSessionId, std::optional<QString>(sid));
        // Ended when it was due, not before it began.
        QCOMPARE(*row.endedAt, row.startedAt.addSecs(1500));
    } else {
        QCOMPARE(row.status, QStringLiteral("running"));
    }
}

void TstTimerRestore::clockSetBackWhileRunning() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->start());
    const QString sid = *e->state().activeSessionId;
    QCOMPARE(rig.ticker->fire(100), 100);
    QCOMPARE(e->state().remainingSeconds, 1400);
    // Two hours back: the countdown goes on, one second less per tick.
    rig.clock.advanceSecs(-7200);
    rig.ticker->fire();
    QCOMPARE(e->state().remainingSeconds, 1399);
    QCOMPARE(e->state().displayTime(), QStringLiteral("23:19"));
    rig.ticker->fire();
    QCOMPARE(e->state().remainingSeconds, 1398);
    rig.settle();
    // A start after a kill now goes on from the moved end as well.
    rig.restart();
    QCOMPARE(rig.engine()->state().remainingSeconds, 1398);
    e = rig.engine();
    await(e->pause());
    QCOMPARE(rig.stored(TimerKeys::remainingSeconds), QStringLiteral("1398"));
    // Cancelled before the (moved) time it began: it ends when it began, not before.
    await(e->abandon());
    const PomodoroSession row = *rig.session(sid);
    QCOMPARE(row.status, QStringLiteral("abandoned"));
    QCOMPARE(*row.endedAt, row.startedAt);
}

void TstTimerRestore::junkTotalIsThePhaseLength_data() {
    QTest::addColumn<QString>("total");
    QTest::newRow("negative") << "-1";
    QTest::newRow("zero") << "0";
    QTest::newRow("beyond the longest period") << "99999999";
}

void TstTimerRestore::junkTotalIsThePhaseLength() {
    QFETCH(QString, total);
    Rig rig;
    store(rig, {.status = "paused", .total = total, .sessionId = "s1"});
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().status, TimerStatus::paused);
    QCOMPARE(e->state().totalSeconds, 1500);
    QCOMPARE(e->state().displayTime(), QStringLiteral("25:00"));
}

QTEST_MAIN(TstTimerRestore)
#include "tst_timer_restore.moc"
