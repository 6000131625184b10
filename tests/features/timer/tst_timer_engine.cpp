/*
 * Drives the timer engine through whole work and break periods and checks its state, the stored
 * timer values, the session rows and the bells, tray images and notifications it asks for. Each
 * engine test builds its own Rig, so nothing carries over. Time is simulated: the rig's ticker
 * moves a fake clock one second per tick, and advanceSecs moves it without ticks. Asynchronous
 * work is waited for before its result is read. After a work period the engine rests idle in the
 * break phase, so the next start opens the break.
 */
#include "support/timer_fixture.h"

#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_cycle.h"

#include <QSignalSpy>
#include <QtTest>

using namespace timertest;

class TstTimerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pinTimeZone(); }

    void timerStateText();
    void workPeriodRunsToCompletion();
    void tickAfterAStallCatchesUp();
    void periodThatEndedInSleepCompletesAtNextTick();
    void cycleRuleOverAnEveningOfWork();
    void workAcrossLocalMidnightIsNotToday();
    void breakEndsInWorkAndClearsPendingAttribution();
    void startWhilePausedResumes();
    void startWhileRunningDoesNothing();
    void abandonReturnsToIdleWork_data();
    void abandonReturnsToIdleWork();
    void restAgainStartsShortBreak();
    void durationChangesOnlyWhileIdle();
    void bellFollowsTheSettingAtCountdownStart();
    void systemModeAsksForNotification();
    void trayFollowsTheState();
    void attributeLinksTasksAndRecounts();
    void completionWithoutSessionKeepsPendingAttribution();
    void failedStartLeavesIdle();

    // Operations never overlap.
    void secondStartDuringFirstOpensOneSession();
    void cancelDuringStartAbandonsTheNewSession();

    void discardingATomatoRefreshesCounts();
};

void TstTimerEngine::timerStateText() {
    TimerState s;
    s.remainingSeconds = 1500;
    QCOMPARE(s.displayTime(), QStringLiteral("25:00"));
    // 247 seconds are 4 * 60 + 7; both parts are padded to two digits, and minutes run on past 59,
    // so two hours read 120:00.
    s.remainingSeconds = 247;
    QCOMPARE(s.displayTime(), QStringLiteral("04:07"));
    s.remainingSeconds = 7200;
    QCOMPARE(s.displayTime(), QStringLiteral("120:00"));
    QCOMPARE(timerPhaseText(TimerPhase::longRest), QStringLiteral("TimerPhase.longRest"));
    QCOMPARE(timerStatusText(TimerStatus::paused), QStringLiteral("TimerStatus.paused"));

    // A flag empties its id whatever argument was given; an unset argument keeps the value.
    s.activeSessionId = "s";
    s.activeTaskId = "t";
    const TimerState c = s.copyWith({.activeSessionId = QString("x"), .clearSession = true});
    QVERIFY(!c.activeSessionId);
    QCOMPARE(c.activeTaskId, std::optional<QString>("t"));
}

void TstTimerEngine::workPeriodRunsToCompletion() {
    Rig rig;
    TimerEngine *e = rig.engine();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().displayTime(), QStringLiteral("25:00"));

    await(e->start());
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().displayTime(), QStringLiteral("25:00"));
    const QString sid = *e->state().activeSessionId;
    QCOMPARE(rig.session(sid)->status, QStringLiteral("running"));
    QCOMPARE(rig.session(sid)->durationMinutes, 25);
    // What is stored is the moment of the end, now plus 1500 seconds, not a countdown that would
    // have to be written again on each tick.
    QCOMPARE(rig.stored(TimerKeys::endAt), formatTimerEndAt(rig.clock.now->addSecs(1500)));

    QCOMPARE(rig.ticker->fire(1499), 1499);
    QCOMPARE(e->state().displayTime(), QStringLiteral("00:01"));
    QCOMPARE(e->state().status, TimerStatus::running);

    rig.ticker->fire(1);
    QVERIFY(!rig.ticker->isActive());
    rig.settle();
    const TimerState &s = e->state();
    QCOMPARE(s.status, TimerStatus::idle);
    // First tomato of the day: n = 1, so a short break follows.
    QCOMPARE(s.phase, TimerPhase::rest);
    QCOMPARE(s.totalSeconds, 300);
    QCOMPARE(s.remainingSeconds, 300);
    QCOMPARE(s.completedWorkCount, 1);
    QCOMPARE(s.pendingAttributionSessionId, std::optional<QString>(sid));
    QVERIFY(!s.activeSessionId);
    const PomodoroSession row = *rig.session(sid);
    QCOMPARE(row.status, QStringLiteral("completed"));
    QCOMPARE(row.startedAt.secsTo(*row.endedAt), 1500);

    QCOMPARE(rig.stored(TimerKeys::phase), QStringLiteral("rest"));
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
    QCOMPARE(rig.stored(TimerKeys::remainingSeconds), QStringLiteral("300"));
    QCOMPARE(rig.stored(TimerKeys::completedWorkCount), QStringLiteral("1"));
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), sid);
    QCOMPARE(rig.stored(TimerKeys::activeSessionId), QString());

    // The counts follow the raised completedWorkCount.
    QTRY_COMPARE(rig.container->pomodoroTodayCountProvider().value, std::optional<int>(1));
    QTRY_COMPARE(rig.container->pomodoroTotalCountProvider().value, std::optional<int>(1));
}

// The remaining time is worked out from the end and the clock, not counted down tick by tick. 100
// ticks leave 1400; then 2 seconds pass without a tick and the next tick adds 1, so that one tick
// takes 3 seconds off and 1397 remain.
void TstTimerEngine::tickAfterAStallCatchesUp() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->start());
    const QString storedEnd = *rig.stored(TimerKeys::endAt);
    rig.ticker->fire(100);
    QCOMPARE(e->state().remainingSeconds, 1400);
    // The event loop stalls: the next tick comes 3 s after the one before.
    rig.clock.advanceSecs(2);
    rig.ticker->fire(1);
    QCOMPARE(e->state().remainingSeconds, 1397);
    QCOMPARE(e->state().status, TimerStatus::running);
    rig.ticker->fire(1);
    QCOMPARE(e->state().remainingSeconds, 1396);
    // Ticks write nothing; the stored end is the one of the start.
    QCOMPARE(rig.stored(TimerKeys::endAt), std::optional<QString>(storedEnd));
    // The period still ends 25 minutes after it started.
    QCOMPARE(rig.ticker->fire(2000), 1396);
    rig.settle();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().phase, TimerPhase::rest);
}

void TstTimerEngine::periodThatEndedInSleepCompletesAtNextTick() {
    Rig rig;
    rig.patch([](AppSettings s) {
        return s.copyWith({.bellSoundEnabled = true, .workBellSound = QString("chime")});
    });
    TimerEngine *e = rig.engine();
    await(e->start());
    const QString sid = *e->state().activeSessionId;
    const QDateTime end = rig.clock.now->addSecs(1500);
    QCOMPARE(rig.ticker->fire(1300), 1300);
    QCOMPARE(e->state().remainingSeconds, 200);

    // The machine sleeps for ten minutes; the first tick after it ends the period.
    rig.clock.advanceSecs(600 - 1);
    // The tick itself adds the last second, so the sleep is 599 + 1 = 600 seconds. With 200 left
    // the end lies 400 seconds back, and a single tick must notice that.
    QCOMPARE(rig.ticker->fire(1), 1);
    QVERIFY(!rig.ticker->isActive());
    rig.settle();

    // A normal completion: bell, tray flash, the tomato pending attribution, a short break.
    const TimerState &s = e->state();
    QCOMPARE(s.status, TimerStatus::idle);
    QCOMPARE(s.phase, TimerPhase::rest);
    QCOMPARE(s.remainingSeconds, 300);
    QCOMPARE(s.completedWorkCount, 1);
    QCOMPARE(s.pendingAttributionSessionId, std::optional<QString>(sid));
    QCOMPARE(rig.rung, QStringList{"sounds/chime.wav"});
    QCOMPARE(rig.icons.last(), QStringLiteral("assets/tray/work_12.png"));
    // The session ended at the stored end, not when the machine woke.
    const PomodoroSession row = *rig.session(sid);
    QCOMPARE(row.status, QStringLiteral("completed"));
    QCOMPARE(*row.endedAt, end);
    QCOMPARE(row.startedAt.secsTo(*row.endedAt), 1500);
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), sid);
}

// Long breaks depend on n, the length of the unbroken run of today's work sessions, not on
// completedWorkCount, which goes on rising. Periods of one minute keep the number of ticks low,
// and the 18:00 start keeps all of them before midnight, where today's run would begin anew.
void TstTimerEngine::cycleRuleOverAnEveningOfWork() {
    using P = TimerPhase;
    Rig rig(local(2024, 3, 14, 18, 0));
    rig.patch([](AppSettings s) {
        return s.copyWith({.workDuration = 1, .breakDuration = 1, .longBreakDuration = 2});
    });
    TimerEngine *e = rig.engine();
    // One work period; the break is skipped (cancelling an idle break costs no session and no time).
    const auto work = [&] {
        await(e->start());
        rig.runToEnd();
        // The phase has to be read before abandon, which puts the engine back into work.
        const P next = e->state().phase;
        await(e->abandon());
        return next;
    };
    // Two periods, then a pause of more than 30 minutes: the run starts again from 1.
    work();
    work();
    // The gap from the last end to the next start is 30 minutes and 1 second, just over the limit.
    // Without it the eight periods would count on from n = 3, and the long breaks would come
    // second and sixth instead of fourth and eighth.
    rig.clock.advanceSecs(30 * 60 + 1);
    QList<P> breaks;
    for (int i = 0; i < 8; ++i)
        breaks << work();
    QCOMPARE(breaks,
             (QList<P>{P::rest, P::rest, P::rest, P::longRest, P::rest, P::rest, P::rest, P::longRest}));

    // Interval 0: never a long break.
    rig.patch([](AppSettings s) { return s.copyWith({.longBreakInterval = 0}); });
    QCOMPARE(work(), P::rest);
    QCOMPARE(work(), P::rest);
}

// 25 minutes from 23:50 end at 00:15. The two counters part here: n is 0, which as a multiple of
// the interval gives the long break of 15 minutes, while completedWorkCount still goes up to 1.
void TstTimerEngine::workAcrossLocalMidnightIsNotToday() {
    Rig rig(local(2024, 3, 14, 23, 50));
    TimerEngine *e = rig.engine();
    await(e->start());
    rig.runToEnd();
    QCOMPARE(rig.clock.now->date(), QDate(2024, 3, 15));
    // Started yesterday: today's run is empty, n = 0, which gives a long break.
    QCOMPARE(e->state().phase, TimerPhase::longRest);
    QCOMPARE(e->state().totalSeconds, 900);
    QCOMPARE(e->state().completedWorkCount, 1);
}

// A tomato can wait for attribution through the break, but the end of the break drops the pending
// id. breakEndedTick goes up by one, while completedWorkCount stays, as a break is no tomato.
void TstTimerEngine::breakEndsInWorkAndClearsPendingAttribution() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->start());
    rig.runToEnd();
    QVERIFY(e->state().pendingAttributionSessionId);
    QCOMPARE(e->state().breakEndedTick, 0);
    await(e->start());
    const QString breakId = *e->state().activeSessionId;
    QCOMPARE(rig.session(breakId)->type, QStringLiteral("break"));
    rig.runToEnd();
    QCOMPARE(e->state().phase, TimerPhase::work);
    QCOMPARE(e->state().totalSeconds, 1500);
    QCOMPARE(e->state().breakEndedTick, 1);
    QCOMPARE(e->state().completedWorkCount, 1);
    QVERIFY(!e->state().pendingAttributionSessionId);
}

void TstTimerEngine::startWhilePausedResumes() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->start());
    rig.ticker->fire(100);
    await(e->pause());
    QCOMPARE(e->state().status, TimerStatus::paused);
    QVERIFY(!rig.ticker->isActive());
    // Pausing stores the seconds left, 1500 - 100, since a fixed end would go stale while the
    // clock runs on.
    QCOMPARE(rig.stored(TimerKeys::remainingSeconds), QStringLiteral("1400"));
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("paused"));

    rig.clock.advanceSecs(600); // paused time does not count
    await(e->start());
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().remainingSeconds, 1400);
    QVERIFY(rig.ticker->isActive());
    // Resuming goes on with the same session, so no second row may appear, and the end is set anew
    // to now plus 1400 seconds.
    QCOMPARE(rig.sessionCount(), 1);
    QCOMPARE(rig.stored(TimerKeys::endAt), formatTimerEndAt(rig.clock.now->addSecs(1400)));
}

void TstTimerEngine::startWhileRunningDoesNothing() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(e->start());
    rig.ticker->fire(10);
    const int starts = rig.ticker->starts;
    await(e->start());
    QCOMPARE(e->state().remainingSeconds, 1490);
    QCOMPARE(rig.ticker->starts, starts);
    QCOMPARE(rig.sessionCount(), 1);
    // Pause and resume only act in their own status.
    await(e->resume());
    QCOMPARE(e->state().status, TimerStatus::running);
    await(e->pause());
    await(e->pause());
    QCOMPARE(e->state().status, TimerStatus::paused);
}

void TstTimerEngine::abandonReturnsToIdleWork_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("running work") << "running work";
    QTest::newRow("paused work") << "paused work";
    QTest::newRow("running break") << "running break";
    QTest::newRow("idle break") << "idle break";
}

void TstTimerEngine::abandonReturnsToIdleWork() {
    QFETCH(QString, where);
    Rig rig;
    TimerEngine *e = rig.engine();
    std::optional<QString> sid;
    // Getting to a break takes a finished work period first. For "idle break" nothing more is
    // started, so sid stays empty and the check of the session row below is skipped.
    if (where.endsWith("break")) {
        await(e->start());
        rig.runToEnd();
    }
    if (where != "idle break") {
        await(e->start());
        sid = e->state().activeSessionId;
        rig.ticker->fire(30);
    }
    if (where == "paused work")
        await(e->pause());
    // Abandoning must leave these two as they were: 0 and no id in the work cases, 1 and the
    // finished tomato's id in the break cases.
    const int count = e->state().completedWorkCount;
    const std::optional<QString> pending = e->state().pendingAttributionSessionId;
    rig.rung.clear();

    await(e->abandon());
    const TimerState &s = e->state();
    QCOMPARE(s.phase, TimerPhase::work);
    QCOMPARE(s.status, TimerStatus::idle);
    QCOMPARE(s.totalSeconds, 1500);
    QCOMPARE(s.remainingSeconds, 1500);
    QVERIFY(!s.activeSessionId);
    QCOMPARE(s.completedWorkCount, count);
    QCOMPARE(s.pendingAttributionSessionId, pending);
    QVERIFY(!rig.ticker->isActive());
    QVERIFY(rig.rung.isEmpty());
    if (sid) {
        const PomodoroSession row = *rig.session(*sid);
        QCOMPARE(row.status, QStringLiteral("abandoned"));
        // The stored end has whole seconds, so the milliseconds of the fake clock are taken off
        // before comparing.
        QCOMPARE(*row.endedAt, rig.clock.now->addMSecs(-rig.clock.now->time().msec()));
    }
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
    QCOMPARE(rig.stored(TimerKeys::phase), QStringLiteral("work"));
}

// restAgain needs no finished work before it: from an idle work phase it goes straight to a
// running break with its own session row. Called while that break runs it must do nothing, so the
// count stays at 1.
void TstTimerEngine::restAgainStartsShortBreak() {
    Rig rig;
    TimerEngine *e = rig.engine();
    // Idle in the work phase: a short break at once.
    await(e->restAgain());
    QCOMPARE(e->state().phase, TimerPhase::rest);
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(e->state().totalSeconds, 300);
    const PomodoroSession row = *rig.session(*e->state().activeSessionId);
    QCOMPARE(row.type, QStringLiteral("break"));
    QCOMPARE(row.durationMinutes, 5);
    // Only from idle.
    await(e->restAgain());
    QCOMPARE(rig.sessionCount(), 1);
    rig.runToEnd();
    QCOMPARE(e->state().phase, TimerPhase::work);
    QCOMPARE(e->state().breakEndedTick, 1);
}

// A new length applies at once while idle, 50 * 60 = 3000 seconds, but a running or paused period
// keeps the total it started with, so 5 ticks leave 2995. The changed break length is not lost: it
// applies when the break is entered.
void TstTimerEngine::durationChangesOnlyWhileIdle() {
    Rig rig;
    TimerEngine *e = rig.engine();
    rig.patch([](AppSettings s) { return s.copyWith({.workDuration = 50}); });
    QCOMPARE(e->state().totalSeconds, 3000);
    QCOMPARE(e->state().remainingSeconds, 3000);

    // Another setting, even the interval, changes nothing.
    const int before = e->state().remainingSeconds;
    // The spy is created after the first change of settings, so it sees just the signals that the
    // unrelated settings would cause.
    QSignalSpy spy(e, &TimerEngine::stateChanged);
    rig.patch([](AppSettings s) { return s.copyWith({.longBreakInterval = 2, .use12HourFormat = true}); });
    QCOMPARE(spy.count(), 0);
    QCOMPARE(e->state().remainingSeconds, before);

    await(e->start());
    rig.ticker->fire(5);
    rig.patch([](AppSettings s) { return s.copyWith({.workDuration = 10, .breakDuration = 7}); });
    QCOMPARE(e->state().totalSeconds, 3000);
    QCOMPARE(e->state().remainingSeconds, 2995);
    await(e->pause());
    rig.patch([](AppSettings s) { return s.copyWith({.workDuration = 20}); });
    QCOMPARE(e->state().totalSeconds, 3000);
    await(e->resume());
    rig.runToEnd();
    // The next phase takes its length from the settings of the moment it is entered.
    QCOMPARE(e->state().phase, TimerPhase::rest);
    QCOMPARE(e->state().totalSeconds, 7 * 60);
    // Not persisted: the stored total is the break's, written by the completion.
    rig.patch([](AppSettings s) { return s.copyWith({.breakDuration = 9}); });
    QCOMPARE(e->state().totalSeconds, 9 * 60);
    QCOMPARE(rig.stored(TimerKeys::totalSeconds), QStringLiteral("420"));
}

// The periods alternate: work, break, work, break. The on/off setting at the start of a countdown
// decides whether its end rings. So the third period still chimes although the bell was switched
// off in its course, and the fourth, started afterwards, adds nothing: the list stays at 2
// entries.
void TstTimerEngine::bellFollowsTheSettingAtCountdownStart() {
    Rig rig;
    TimerEngine *e = rig.engine();
    // Off (the default): a completion rings nothing.
    await(e->start());
    rig.runToEnd();
    QVERIFY(rig.rung.isEmpty());

    rig.patch([](AppSettings s) {
        return s.copyWith({.bellSoundEnabled = true,
                           .workBellSound = QString("chime"),
                           .breakBellSound = QString("big_bell")});
    });
    await(e->start());
    rig.runToEnd();
    QCOMPARE(rig.rung, QStringList{"sounds/big_bell.wav"});

    // Turned off while the period runs: the flag reaches the player only at the next start.
    await(e->start());
    rig.patch([](AppSettings s) { return s.copyWith({.bellSoundEnabled = false}); });
    rig.runToEnd();
    QCOMPARE(rig.rung, (QStringList{"sounds/big_bell.wav", "sounds/chime.wav"}));
    await(e->start());
    rig.runToEnd();
    QCOMPARE(rig.rung.size(), 2);
}

// The kind of period that ended picks the setting. With the split on, breakNotifyMode governs the
// end of a break and pomodoroNotifyMode the end of work. The first start after the change opens a
// break, so of the two periods that follow just the second asks for a notification.
void TstTimerEngine::systemModeAsksForNotification() {
    Rig rig;
    TimerEngine *e = rig.engine();
    // "foreground" (the default): the shell reacts, no system notification.
    await(e->start());
    rig.runToEnd();
    QVERIFY(rig.notifications.shown.isEmpty());

    rig.patch([](AppSettings s) {
        AppSettings n = s.copyWith({.pomodoroNotifyMode = QString("system")});
        n.splitNotifyMode = true;
        n.breakNotifyMode = QString("foreground");
        n.workCompleteTitle = QString("Done");
        n.workCompleteBody = QString();
        return n;
    });
    // After a break the split mode applies ("foreground" here): nothing.
    await(e->start());
    rig.runToEnd();
    QVERIFY(rig.notifications.shown.isEmpty());
    // After work always pomodoroNotifyMode; an empty custom text counts as none.
    await(e->start());
    rig.runToEnd();
    QCOMPARE(rig.notifications.shown.size(), 1);
    QCOMPARE(rig.notifications.shown.first().title, std::optional<QString>("Done"));
    QVERIFY(!rig.notifications.shown.first().body);
}

// A work period has twelve steps, so with 60 seconds a step lasts 5. After 30 ticks step 6 is
// reached and seven images, 00 to 06, were set: an unchanged step sets none again. After 59
// seconds it is still 11, as steps are rounded down; 12 comes with the end.
void TstTimerEngine::trayFollowsTheState() {
    Rig rig;
    TimerEngine *e = rig.engine();
    rig.patch([](AppSettings s) { return s.copyWith({.workDuration = 1}); });
    await(e->start());
    QCOMPARE(rig.icons, QStringList{"assets/tray/work_00.png"});
    rig.ticker->fire(30);
    QCOMPARE(rig.icons.last(), QStringLiteral("assets/tray/work_06.png"));
    QCOMPARE(rig.icons.size(), 7);
    rig.ticker->fire(29);
    QCOMPARE(rig.icons.last(), QStringLiteral("assets/tray/work_11.png"));
    rig.icons.clear();
    rig.runToEnd();
    // The flash image stays while the timer moves on to the idle break...
    QCOMPARE(rig.icons, QStringList{"assets/tray/work_12.png"});
    // ...and when the flash ends, the image of the then current state.
    rig.endFlash();
    QTRY_COMPARE(rig.icons, (QStringList{"assets/tray/work_12.png", "assets/tray/idle.png"}));
}

// The first id in the list becomes the task of the session row, yet each listed task gets the
// tomato counted: B is first, and both A and B go to 1. The last call shows that a session no
// longer pending can be attributed again.
void TstTimerEngine::attributeLinksTasksAndRecounts() {
    Rig rig;
    TimerEngine *e = rig.engine();
    TaskRepository *tasks = rig.container->taskRepoProvider();
    const Task a = await(tasks->create("A"));
    const Task b = await(tasks->create("B"));

    await(e->start());
    rig.runToEnd();
    const QString first = *e->state().pendingAttributionSessionId;
    await(e->attribute(first, QString("A remark"), {b.id, a.id}));
    QVERIFY(!e->state().pendingAttributionSessionId);
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), QString());
    PomodoroSession row = *rig.session(first);
    QCOMPARE(row.taskId, std::optional<QString>(b.id));
    QCOMPARE(row.note, std::optional<QString>("A remark"));
    QCOMPARE(await(tasks->getById(a.id))->completedPomodoros, 1);
    QCOMPARE(await(tasks->getById(b.id))->completedPomodoros, 1);

    await(e->start());
    rig.runToEnd();
    await(e->start());
    rig.runToEnd();
    const QString second = *e->state().pendingAttributionSessionId;
    await(e->attribute(second, std::nullopt, {a.id}));
    QCOMPARE(await(tasks->getById(a.id))->completedPomodoros, 2);

    // An empty list stores no task, removes every link and recounts the tasks that lost one.
    await(e->attribute(first, std::nullopt, {}));
    row = *rig.session(first);
    QVERIFY(!row.taskId);
    QVERIFY(!row.note);
    // A keeps the link from the second session and so falls from 2 to 1; B had just the first and
    // falls to 0.
    QCOMPARE(await(tasks->getById(a.id))->completedPomodoros, 1);
    QCOMPARE(await(tasks->getById(b.id))->completedPomodoros, 0);
}

void TstTimerEngine::completionWithoutSessionKeepsPendingAttribution() {
    Rig rig;
    // A stored running work period without a session id, after an earlier tomato still pending.
    TimerEngine *e = rig.engine();
    await(e->start());
    rig.runToEnd();
    const QString pending = *e->state().pendingAttributionSessionId;
    // Cancelling the idle break keeps the tomato pending.
    await(e->abandon());
    QCOMPARE(e->state().pendingAttributionSessionId, std::optional<QString>(pending));

    // The old container has to go before the new one opens the same database file; a plain
    // assignment would build the new one first and have both alive for a moment.
    rig.container.reset();
    rig.container = [&] {
        AppContainer::Options o;
        o.databasePath = rig.home.databasePath();
        o.audio = &rig.audio;
        o.tray = &rig.tray;
        o.notifications = &rig.notifications;
        // The ticker's ownership goes to the container, and a plain pointer stays in rig.ticker so
        // that the test can fire the new ticker and not the earlier one.
        o.tickerFactory = [&rig] {
            auto t = std::make_unique<ManualTicker>(&rig.clock);
            rig.ticker = t.get();
            return t;
        };
        return std::make_unique<AppContainer>(std::move(o));
    }();
    // These values must be in the database before rig.engine() gives out the engine of the new
    // container, which takes its state from them. The end lies three seconds ahead, so the period
    // comes back running and not already over.
    rig.store(TimerKeys::status, "running");
    rig.store(TimerKeys::activeSessionId, "");
    rig.store(TimerKeys::endAt, formatTimerEndAt(rig.clock.now->addSecs(3)));
    e = rig.engine();
    QCOMPARE(e->state().pendingAttributionSessionId, std::optional<QString>(pending));
    // With no session id there is no row to complete, and the engine must not make one up; the
    // earlier tomato stays pending instead of being replaced.
    const int sessions = rig.sessionCount();
    rig.runToEnd();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().pendingAttributionSessionId, std::optional<QString>(pending));
    QCOMPARE(rig.sessionCount(), sessions);
}

// Closing the database makes start throw. The error has to reach the caller, and the engine must
// not be left running without a session row.
void TstTimerEngine::failedStartLeavesIdle() {
    Rig rig;
    TimerEngine *e = rig.engine();
    await(rig.container->dbProvider()->close());
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(e->start()));
    QCOMPARE(e->state().status, TimerStatus::idle);
    QVERIFY(!rig.ticker || !rig.ticker->isActive());
    // The queue is free again after the failure.
    await(e->pause());
}

// Both calls are made before either is awaited, so the second can come in while the first is still
// opening its session. It has to wait its turn and then find the timer running, which makes it do
// nothing: one row and one ticker start.
void TstTimerEngine::secondStartDuringFirstOpensOneSession() {
    Rig rig;
    TimerEngine *e = rig.engine();
    QCoro::Task<void> first = e->start();
    QCoro::Task<void> second = e->start();
    await(std::move(first));
    await(std::move(second));
    QCOMPARE(rig.sessionCount(), 1);
    QCOMPARE(e->state().status, TimerStatus::running);
    QCOMPARE(rig.session(*e->state().activeSessionId)->status, QStringLiteral("running"));
    QCOMPARE(rig.ticker->starts, 1);
}

// The calls take effect in the order they were made: start opens a session, the first cancel
// abandons it, and the second finds the timer idle and adds nothing. Cancelling early does not
// prevent the row; it leaves exactly one, with status abandoned.
void TstTimerEngine::cancelDuringStartAbandonsTheNewSession() {
    Rig rig;
    TimerEngine *e = rig.engine();
    QCoro::Task<void> start = e->start();
    QCoro::Task<void> cancel = e->abandon();
    QCoro::Task<void> cancelAgain = e->abandon();
    await(std::move(start));
    await(std::move(cancel));
    await(std::move(cancelAgain));
    QCOMPARE(e->state().status, TimerStatus::idle);
    QVERIFY(!e->state().activeSessionId);
    QVERIFY(!rig.ticker->isActive());
    const auto rows =
        await(rig.container->dbProvider()->customSelect("SELECT status FROM pomodoro_sessions"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("status").toString(), QStringLiteral("abandoned"));
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
}

void TstTimerEngine::discardingATomatoRefreshesCounts() {
    Rig rig;
    TimerEngine *e = rig.engine();
    AppContainer *c = rig.container.get();
    // Reading the count before the first tomato makes the later checks show a refresh of an
    // existing count, not a first read.
    c->pomodoroTodayCountProvider();
    await(e->start());
    rig.runToEnd();
    QTRY_COMPARE(c->pomodoroTodayCountProvider().value, std::optional<int>(1));
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(1));

    // Discarding the finished tomato takes it out of both counts, so today's and the total go from
    // 1 back to 0, and the stored pending id is emptied along with the one in the state.
    await(e->abandonPending(*e->state().pendingAttributionSessionId));
    QVERIFY(!e->state().pendingAttributionSessionId);
    QTRY_COMPARE(c->pomodoroTodayCountProvider().value, std::optional<int>(0));
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(0));
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), QString());
}

QTEST_MAIN(TstTimerEngine)
#include "tst_timer_engine.moc"
