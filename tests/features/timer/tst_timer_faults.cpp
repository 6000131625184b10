// Every transition of the timer while the store refuses its writes (another program holds the
// file past the busy wait, a full disk): the timer, its ticker and the store stay exactly as they
// were, the user is told why, and the same step works once the store does.

#include "core/notification_service.h"
#include "core/save_failure.h"
#include "core/strings.h"
#include "support/timer_fixture.h"
#include "support/walk_launch.h"

#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace timertest;

namespace {

// A file another program holds; a full disk; a file another program takes between the step's
// first writes and the timer's keys.
enum class Fault { busy, full, busyAtTheKeys };

// The bar at the bottom of the window, as the engine's callers reach it.
struct FakeArea : MessageArea {
    QStringList shown;
    void showMessage(const QString &text, int) override { shown << text; }
    QColor primaryColor() const override { return {}; }
};

// A step as the screens start it: without waiting, its failure shown to the user. None for the
// completion, which the tick starts.
using Step = std::function<std::optional<QCoro::Task<void>>(Rig &, TimerEngine *)>;
using Setup = std::function<void(Rig &, TimerEngine *)>;

// What the window shows and the store holds, as one text to compare.
QString seen(Rig &rig) {
    const TimerState &s = rig.state();
    QString out = QStringLiteral("%1 %2 %3/%4 session=%5 pending=%6 count=%7 ticking=%8\n")
                      .arg(timerPhaseName(s.phase), timerStatusName(s.status))
                      .arg(s.remainingSeconds)
                      .arg(s.totalSeconds)
                      .arg(s.activeSessionId.value_or("-"), s.pendingAttributionSessionId.value_or("-"))
                      .arg(s.completedWorkCount)
                      .arg(rig.ticker && rig.ticker->isActive());
    AppDatabase *db = rig.container->dbProvider();
    const QString sql[] = {
        QStringLiteral("SELECT key, value FROM settings WHERE key LIKE 'timer_%' ORDER BY key"),
        // A refused harvest may have stored the session's tasks, note and counts before the
        // timer's keys; the next one stores the same.
        QStringLiteral("SELECT id, type, status, ended_at FROM pomodoro_sessions ORDER BY id"),
    };
    for (const QString &query : sql) {
        for (const QVariantMap &row : await(db->customSelect(query))) {
            for (const QVariant &v : row)
                out += v.toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Makes the store refuse the writes from now until the returned object goes.
std::shared_ptr<void> refuseWrites(Rig &rig, Fault fault) {
    AppDatabase *db = rig.container->dbProvider();
    if (fault == Fault::busy) {
        db->setBusyWait(200);
        auto lock =
            std::make_shared<walk::FileLock>(rig.home.databasePath(), walk::FileLock::Hold::immediate);
        if (!lock->held())
            return nullptr;
        return lock;
    }
    static const QRegularExpression write(QStringLiteral("^(INSERT|UPDATE|DELETE|COMMIT)"));
    static const QRegularExpression keys(QStringLiteral("^INSERT INTO \"settings\""));
    const QRegularExpression *refused = fault == Fault::full ? &write : &keys;
    const int code = fault == Fault::full ? SQLITE_FULL : SQLITE_BUSY;
    db->setFaultHook(
        [refused, code](const QString &sql) { return refused->match(sql).hasMatch() ? code : SQLITE_OK; });
    return std::shared_ptr<void>(nullptr, [db](void *) { db->setFaultHook({}); });
}

void runToLastSecond(Rig &rig) {
    rig.ticker->fire(rig.state().remainingSeconds - 1);
}

void startAndFinishTomato(Rig &rig, TimerEngine *e) {
    await(e->start());
    rig.runToEnd();
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Setup)

class TstTimerFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        pinTimeZone();
        notificationService().languageCode = QStringLiteral("en");
    }

    void refusedStepLeavesTheTimerAsStored_data();
    void refusedStepLeavesTheTimerAsStored();
    void refusedQuietEndShowsThePeriodAsStored_data();
    void refusedQuietEndShowsThePeriodAsStored();
};

void TstTimerFaults::refusedStepLeavesTheTimerAsStored_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Step>("step");
    // Once the store works again, the step gives this status and phase.
    QTest::addColumn<TimerStatus>("status");
    QTest::addColumn<TimerPhase>("phase");
    QTest::addColumn<Fault>("fault");

    struct Row {
        const char *name;
        Setup setup;
        Step step;
        TimerStatus status;
        TimerPhase phase;
    };
    const Setup running = [](Rig &rig, TimerEngine *e) {
        await(e->start());
        rig.ticker->fire(10);
    };
    const Setup breakAhead = [](Rig &rig, TimerEngine *e) {
        startAndFinishTomato(rig, e);
        await(e->abandonPending(*e->state().pendingAttributionSessionId));
    };
    // The tick that ends the period, at its last second.
    const Step lastTick = [](Rig &rig, TimerEngine *) -> std::optional<QCoro::Task<void>> {
        rig.ticker->fire();
        return std::nullopt;
    };
    const Row rows[] = {
        {"start", [](Rig &, TimerEngine *e) { await(e->abandon()); },
         [](Rig &, TimerEngine *e) { return std::optional(e->start()); }, TimerStatus::running,
         TimerPhase::work},
        {"pause", running, [](Rig &, TimerEngine *e) { return std::optional(e->pause()); },
         TimerStatus::paused, TimerPhase::work},
        {"resume",
         [running](Rig &rig, TimerEngine *e) {
             running(rig, e);
             await(e->pause());
         },
         [](Rig &, TimerEngine *e) { return std::optional(e->resume()); }, TimerStatus::running,
         TimerPhase::work},
        {"start of the break", breakAhead, [](Rig &, TimerEngine *e) { return std::optional(e->start()); },
         TimerStatus::running, TimerPhase::rest},
        {"rest again", breakAhead, [](Rig &, TimerEngine *e) { return std::optional(e->restAgain()); },
         TimerStatus::running, TimerPhase::rest},
        {"cancel", running, [](Rig &, TimerEngine *e) { return std::optional(e->abandon()); },
         TimerStatus::idle, TimerPhase::work},
        {"skip the break",
         [breakAhead](Rig &rig, TimerEngine *e) {
             breakAhead(rig, e);
             await(e->start());
             rig.ticker->fire(5);
         },
         [](Rig &, TimerEngine *e) { return std::optional(e->abandon()); }, TimerStatus::idle,
         TimerPhase::work},
        {"completion of a tomato",
         [](Rig &rig, TimerEngine *e) {
             await(e->start());
             runToLastSecond(rig);
         },
         lastTick, TimerStatus::idle, TimerPhase::rest},
        {"completion of a break",
         [breakAhead](Rig &rig, TimerEngine *e) {
             breakAhead(rig, e);
             await(e->start());
             runToLastSecond(rig);
         },
         lastTick, TimerStatus::idle, TimerPhase::work},
        {"discard the tomato", startAndFinishTomato,
         [](Rig &, TimerEngine *e) {
             return std::optional(e->abandonPending(*e->state().pendingAttributionSessionId));
         },
         TimerStatus::idle, TimerPhase::rest},
        {"harvest",
         [](Rig &rig, TimerEngine *e) {
             await(rig.container->taskRepoProvider()->create(QStringLiteral("Write the report")));
             startAndFinishTomato(rig, e);
         },
         [](Rig &rig, TimerEngine *e) {
             const auto tasks =
                 await(rig.container->dbProvider()->customSelect(QStringLiteral("SELECT id FROM tasks")));
             return std::optional(e->attribute(*e->state().pendingAttributionSessionId,
                                               QStringLiteral("draft"),
                                               {tasks.first().value("id").toString()}));
         },
         TimerStatus::idle, TimerPhase::rest},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s, busy file", r.name) << r.setup << r.step << r.status << r.phase << Fault::busy;
        QTest::addRow("%s, full disk", r.name) << r.setup << r.step << r.status << r.phase << Fault::full;
        QTest::addRow("%s, busy at the timer's keys", r.name)
            << r.setup << r.step << r.status << r.phase << Fault::busyAtTheKeys;
    }
}

void TstTimerFaults::refusedStepLeavesTheTimerAsStored() {
    QFETCH(Setup, setup);
    QFETCH(Step, step);
    QFETCH(TimerStatus, status);
    QFETCH(TimerPhase, phase);
    QFETCH(Fault, fault);
    Rig rig;
    TimerEngine *e = rig.engine();
    setup(rig, e);
    rig.settle();
    const QString before = seen(rig);

    FakeArea area;
    notificationService().messengerKey.install(&area);
    const auto texts = appStringsFor(QStringLiteral("en"));
    const QString why = fault == Fault::full ? texts->saveFailedFull() : texts->saveFailedBusy();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Timer .* failed: .*SqliteException")));
    {
        const std::shared_ptr<void> refusal = refuseWrites(rig, fault);
        QVERIFY(fault != Fault::busy || refusal);
        if (std::optional<QCoro::Task<void>> task = step(rig, e))
            runReportingFailure(std::move(*task), QStringLiteral("Timer step"));
        QTRY_COMPARE_WITH_TIMEOUT(area.shown, QStringList{why.toHtmlEscaped()}, 10000);
        rig.settle();
        QCOMPARE(seen(rig), before);
    }
    notificationService().messengerKey.uninstall(&area);

    // The same step once the store works: a completion is tried again at the next tick.
    if (std::optional<QCoro::Task<void>> task = step(rig, e))
        await(std::move(*task));
    rig.settle();
    QCOMPARE(e->state().status, status);
    QCOMPARE(e->state().phase, phase);
    QCOMPARE(rig.stored(TimerKeys::status), timerStatusName(status));
    QCOMPARE(rig.stored(TimerKeys::phase), timerPhaseName(phase));
    QCOMPARE(rig.ticker->isActive(), status == TimerStatus::running);
    QVERIFY(seen(rig) != before);
}

void TstTimerFaults::refusedQuietEndShowsThePeriodAsStored_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("busy file") << Fault::busy;
    QTest::newRow("full disk") << Fault::full;
}

// A tomato that ended while the app was closed, and a start while its end cannot be stored: it
// shows as stored, at its last second, until a tick stores its end, still without a bell.
void TstTimerFaults::refusedQuietEndShowsThePeriodAsStored() {
    QFETCH(Fault, fault);
    Rig rig;
    rig.patch([](AppSettings s) { return s.copyWith({.bellSoundEnabled = true}); });
    TimerEngine *e = rig.engine();
    await(e->start());
    const QString sid = *e->state().activeSessionId;
    const QDateTime startedAt = rig.session(sid)->startedAt;
    rig.clock.advanceSecs(1505);
    rig.restart();
    await(rig.container->settingsProvider()->future());

    FakeArea area;
    notificationService().messengerKey.install(&area);
    const auto texts = appStringsFor(QStringLiteral("en"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Timer restore failed: .*SqliteException")));
    {
        const std::shared_ptr<void> refusal = refuseWrites(rig, fault);
        e = rig.engine();
        QTRY_COMPARE_WITH_TIMEOUT(
            area.shown,
            QStringList{
                (fault == Fault::full ? texts->saveFailedFull() : texts->saveFailedBusy()).toHtmlEscaped()},
            10000);
        QCOMPARE(e->state().status, TimerStatus::running);
        QCOMPARE(e->state().displayTime(), QStringLiteral("00:01"));
        QCOMPARE(e->state().activeSessionId, std::optional<QString>(sid));
        QVERIFY(rig.ticker->isActive());
        QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("running"));
        QCOMPARE(rig.session(sid)->status, QStringLiteral("running"));
    }
    notificationService().messengerKey.uninstall(&area);

    QCOMPARE(rig.ticker->fire(), 1);
    rig.settle();
    QCOMPARE(e->state().status, TimerStatus::idle);
    QCOMPARE(e->state().phase, TimerPhase::rest);
    QCOMPARE(e->state().pendingAttributionSessionId, std::optional<QString>(sid));
    QCOMPARE(rig.stored(TimerKeys::status), QStringLiteral("idle"));
    QCOMPARE(rig.stored(TimerKeys::pendingAttributionSessionId), sid);
    const PomodoroSession row = *rig.session(sid);
    QCOMPARE(row.status, QStringLiteral("completed"));
    QCOMPARE(*row.endedAt, startedAt.addSecs(1500));
    QVERIFY(rig.rung.isEmpty());
}

QTEST_MAIN(TstTimerFaults)
#include "tst_timer_faults.moc"
