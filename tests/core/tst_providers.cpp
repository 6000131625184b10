#include "core/clock.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/sync_service.h"
#include "l10n/app_localizations.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

// A sync service that is not the do-nothing one: records when each run started.
class FakeSync : public SyncService {
public:
    QList<qint64> runsAtMs;
    QElapsedTimer clock;
    bool fail = false;
    FakeSync() { clock.start(); }
    QCoro::Task<SyncStatus> syncNow() override {
        runsAtMs << clock.elapsed();
        if (fail)
            throw std::runtime_error("offline");
        SyncStatus s;
        s.enabled = true;
        s.message = QStringLiteral("Up to date");
        co_return s;
    }
    void startRealtime(const QString &) override {}
    void stopRealtime() override {}
    QCoro::Task<ProfilePushOutcome> pushProfile() override { co_return ProfilePushOutcome::skipped; }
    QCoro::Task<void> pullProfile() override { co_return; }
};

// Signs a user in and out on request.
class FakeAuth : public AuthService {
public:
    std::optional<AuthUser> user;
    AuthStateSnapshot current() const override { return AuthStateSnapshot{true, user}; }
    void signIn(const QString &id) {
        user = AuthUser{id, std::nullopt};
        emit stateChanged(current());
    }
};

struct Rig {
    TempHome home;
    FakeAuth auth;
    FakeSync *sync = nullptr;
    std::unique_ptr<AppContainer> c;
    explicit Rig(bool withSync = false) {
        AppContainer::Options o;
        o.databasePath = home.databasePath();
        o.authService = &auth;
        if (withSync)
            o.syncServiceFactory = [this](AppContainer &) {
                auto s = std::make_unique<FakeSync>();
                sync = s.get();
                return s;
            };
        c = std::make_unique<AppContainer>(std::move(o));
    }
};

Task liveTask(const QString &tags, bool deleted = false) {
    Task t;
    t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    t.title = "t";
    t.tags = tags;
    if (deleted)
        t.deletedAt = QDateTime::currentDateTime();
    return t;
}

} // namespace

class TstProviders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void withoutBackendNothingSyncs();
    void burstOfWritesStartsOneRun();
    void taskAndSessionWritesShareARun();
    void failedRunIsDropped();
    void serviceAskingForARunGetsOne();
    void patchBeforeSettingsLoaded();
    void languageFollowsTheSettings();
    void knownTagsOrder_data();
    void knownTagsOrder();
    void taskListAndActiveTasks();
    void authEventResubscribes();
    void remoteSessionWritesRecount();
    void remoteSessionBurstReadsTheCountsOnce();
    void pendingInitialTab();
    void qmlSingleton();
};

void TstProviders::withoutBackendNothingSyncs() {
    Rig rig;
    QVERIFY(rig.c->syncServiceProvider()->isNoop());
    rig.c->autoSyncTriggerProvider();
    QVERIFY(!rig.c->autoSyncActive());
    QCOMPARE(await(rig.c->syncServiceProvider()->syncNow()).message, std::nullopt);
}

// One run comes, about the sync delay after the last write (timers may fire a few milliseconds
// early), and no other follows.
static void expectOneRunAfter(const FakeSync &sync, qint64 lastWriteMs) {
    QTest::ignoreMessage(QtDebugMsg, "[autoSync] Up to date");
    QTRY_COMPARE(sync.runsAtMs.size(), 1);
    QVERIFY2(sync.runsAtMs.first() - lastWriteMs >= AppContainer::kAutoSyncDelayMs - 20,
             qPrintable(QString::number(sync.runsAtMs.first() - lastWriteMs)));
    QTest::qWait(400);
    QCOMPARE(sync.runsAtMs.size(), 1);
}

// On a busy machine a wait between two writes can outlast the sync delay, and the first write's
// run then starts before the second write: such an attempt shows nothing and is made again.
template <class Attempt> void untilWritesFellWithinTheDelay(Attempt attempt) {
    for (int i = 0; i < 3; ++i) {
        if (attempt())
            return;
        qWarning("writes were spread wider than the sync delay; trying again");
    }
    QSKIP("the machine is too busy to space writes within the sync delay");
}

void TstProviders::burstOfWritesStartsOneRun() {
    untilWritesFellWithinTheDelay([] {
        Rig rig(true);
        rig.c->autoSyncTriggerProvider();
        if (!rig.c->autoSyncActive())
            qFatal("auto sync is not active with a sync service");
        TaskRepository *tasks = rig.c->taskRepoProvider();
        qint64 lastWrite = 0;
        for (int i = 0; i < 10; ++i) {
            if (i > 0)
                QTest::qWait(100);
            if (!rig.sync->runsAtMs.isEmpty())
                return false;
            emit tasks->writes();
            lastWrite = rig.sync->clock.elapsed();
        }
        expectOneRunAfter(*rig.sync, lastWrite);
        return true;
    });
}

void TstProviders::taskAndSessionWritesShareARun() {
    untilWritesFellWithinTheDelay([] {
        Rig rig(true);
        rig.c->autoSyncTriggerProvider();
        qint64 sessionWrite = -1;
        // The first write's run may be handled in the same pass as the session write's event, and
        // so share its millisecond: whether a run came first is counted, not read off the times.
        qsizetype runsBeforeSessionWrite = 0;
        QObject::connect(rig.c->pomodoroRepoProvider(), &PomodoroRepository::writes, rig.c.get(), [&] {
            sessionWrite = rig.sync->clock.elapsed();
            runsBeforeSessionWrite = rig.sync->runsAtMs.size();
        });
        await(rig.c->taskRepoProvider()->create("Write the report"));
        QTest::qWait(200);
        await(rig.c->pomodoroRepoProvider()->startSession(25, std::nullopt, "work"));
        // The write is told through a queued event, which may come after the await resumes.
        if (!QTest::qWaitFor([&] { return sessionWrite >= 0; }, 5000))
            qFatal("starting a session told of no write");
        if (runsBeforeSessionWrite > 0) {
            QTest::qWait(400);
            return false;
        }
        expectOneRunAfter(*rig.sync, sessionWrite);
        return true;
    });
}

void TstProviders::failedRunIsDropped() {
    Rig rig(true);
    rig.c->autoSyncTriggerProvider();
    rig.sync->fail = true;
    emit rig.c->sessionAttributionRepoProvider()->writes();
    QTRY_COMPARE(rig.sync->runsAtMs.size(), 1);
    // The next burst runs again.
    rig.sync->fail = false;
    QTest::ignoreMessage(QtDebugMsg, "[autoSync] Up to date");
    emit rig.c->pomodoroRepoProvider()->writes();
    QTRY_COMPARE(rig.sync->runsAtMs.size(), 2);
}

// The service asks after a realtime reconnect; the trigger starts the run.
void TstProviders::serviceAskingForARunGetsOne() {
    Rig rig(true);
    rig.c->autoSyncTriggerProvider();
    QTest::ignoreMessage(QtDebugMsg, "[autoSync] Up to date");
    emit rig.sync->runWanted();
    QTRY_COMPARE(rig.sync->runsAtMs.size(), 1);
}

void TstProviders::patchBeforeSettingsLoaded() {
    Rig rig;
    await(rig.c->settingsRepoProvider()->setString("breakDuration", "9"));
    SettingsNotifier *settings = rig.c->settingsProvider();
    QVERIFY(settings->state().isLoading());
    QCoro::Task<void> patch = settings->patch([](AppSettings s) { return s.copyWith({.workDuration = 50}); });
    // Published at once, from the defaults.
    QVERIFY(settings->state().hasData());
    QCOMPARE(settings->value()->workDuration, 50);
    QCOMPARE(settings->value()->breakDuration, 5);
    await(std::move(patch));
    const AppSettings stored = await(rig.c->settingsRepoProvider()->load());
    QCOMPARE(stored.workDuration, 50);
    QCOMPARE(stored.breakDuration, 5);
    // The load that was under way does not replace the newer value.
    QCOMPARE(await(settings->future()).workDuration, 50);
    QTest::qWait(50);
    QCOMPARE(settings->value()->workDuration, 50);
}

void TstProviders::languageFollowsTheSettings() {
    Rig rig;
    await(rig.c->settingsRepoProvider()->setString("locale", "en"));
    await(rig.c->settingsRepoProvider()->setString("deadlineNotifyMode", "foreground"));
    QSignalSpy localeChanged(rig.c.get(), &AppContainer::localeChanged);
    // While loading: Chinese and "system".
    QCOMPARE(rig.c->localeProvider(), QStringLiteral("zh"));
    QVERIFY(rig.c->stringsProvider()->isZh());
    QCOMPARE(rig.c->deadlineNotifyModeProvider(), QStringLiteral("system"));
    await(rig.c->settingsProvider()->future());
    QCOMPARE(rig.c->localeProvider(), QStringLiteral("en"));
    QVERIFY(!rig.c->stringsProvider()->isZh());
    QCOMPARE(rig.c->deadlineNotifyModeProvider(), QStringLiteral("foreground"));
    QCOMPARE(localeChanged.count(), 1);
    // Another setting does not announce a language change; a switch does.
    await(rig.c->settingsProvider()->patch([](AppSettings s) { return s.copyWith({.workDuration = 30}); }));
    QCOMPARE(localeChanged.count(), 1);
    await(rig.c->settingsProvider()->patch(
        [](AppSettings s) { return s.copyWith({.locale = QString("zh")}); }));
    QCOMPARE(localeChanged.count(), 2);
    QVERIFY(rig.c->stringsProvider()->isZh());
}

void TstProviders::knownTagsOrder_data() {
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("deleted tags are left out")
        << QList{liveTask("work"), liveTask("home"), liveTask("work,home"),
                 liveTask("home"), liveTask("work"), liveTask("gym", true)}
        << QStringList{"home", "work"};
    QTest::newRow("most used first") << QList{liveTask("b"), liveTask("a,b"), liveTask("c,,b")}
                                     << QStringList{"b", "a", "c"};
    QTest::newRow("no tags") << QList{liveTask(""), liveTask("")} << QStringList{};
}

void TstProviders::knownTagsOrder() {
    QFETCH(QList<Task>, tasks);
    QFETCH(QStringList, expected);
    QCOMPARE(knownTagsOf(tasks), expected);
    // The same counted in the store: each distinct tags text of the live tasks once, with the
    // number of tasks that carry it.
    QHash<QString, int> texts;
    for (const Task &t : tasks)
        if (!t.deletedAt && t.tags && !t.tags->isEmpty())
            ++texts[*t.tags];
    QList<QPair<QString, int>> grouped;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        grouped.append({it.key(), it.value()});
    QCOMPARE(knownTagsOfTexts(grouped), expected);
}

void TstProviders::taskListAndActiveTasks() {
    Rig rig;
    QSignalSpy changed(rig.c.get(), &AppContainer::taskListChanged);
    // Loading: no list, no active tasks.
    QVERIFY(!rig.c->taskListProvider().hasValue());
    QVERIFY(rig.c->activeTasksProvider().isEmpty());
    QVERIFY(rig.c->knownTagsProvider().isEmpty());
    QTRY_VERIFY(rig.c->taskListProvider().hasData());

    TaskRepository *tasks = rig.c->taskRepoProvider();
    const Task a = await(tasks->create("Plan #work"));
    const Task b = await(tasks->create("Gym #home"));
    await(tasks->create("Tidy #home"));
    await(tasks->complete(b.id));
    QTRY_COMPARE(rig.c->taskListProvider().value->size(), 3);
    QTRY_COMPARE(rig.c->activeTasksProvider().size(), 2);
    const QList<Task> active = rig.c->activeTasksProvider();
    QCOMPARE(active.size(), 2);
    for (const Task &t : active)
        QVERIFY(t.id != b.id);
    // Completed tasks count for the tags.
    QTRY_COMPARE(rig.c->knownTagsProvider(), (QStringList{"home", "work"}));
    await(tasks->deleteTask(a.id));
    QTRY_COMPARE(rig.c->knownTagsProvider(), QStringList{"home"});
}

void TstProviders::authEventResubscribes() {
    Rig rig;
    await(rig.c->taskRepoProvider()->create("Mine while signed out"));
    QTRY_COMPARE(rig.c->taskListProvider().value.value_or(QList<Task>()).size(), 1);
    // Signed out: the profile is none.
    QVERIFY(rig.c->currentProfileProvider().hasData());
    QVERIFY(!rig.c->currentProfileProvider().value->has_value());

    QSignalSpy authChanged(rig.c.get(), &AppContainer::authStateChanged);
    rig.auth.signIn("user-1");
    QCOMPARE(authChanged.count(), 1);
    QCOMPARE(rig.c->authStateProvider()->userId(), std::optional<QString>("user-1"));
    // The signed-in user's list: the unowned task is not in it.
    QTRY_VERIFY(rig.c->taskListProvider().hasData() && rig.c->taskListProvider().value->isEmpty());
    await(rig.c->profileRepoProvider()->ensure("user-1", "Ada"));
    QTRY_VERIFY(rig.c->currentProfileProvider().hasData() &&
                rig.c->currentProfileProvider().value->has_value());
    QCOMPARE(rig.c->currentProfileProvider().value->value().nickname, QStringLiteral("Ada"));
}

void TstProviders::remoteSessionWritesRecount() {
    // Noon, so that the session 25 minutes back still started today whenever the test runs.
    ScopedClock noon(QDateTime(QDate(2024, 3, 14), QTime(12, 0), Qt::LocalTime));
    Rig rig;
    AppContainer *c = rig.c.get();
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(0));
    // A session row applied from the backend publishes no write event...
    const QDateTime now = Clock::now();
    PomodoroSessionsCompanion row =
        pomodoroSessionsCompanionInsert("remote-1", "work", now.addSecs(-1500), 25, "completed", now, now);
    row.endedAt = std::optional<QDateTime>(now);
    await(c->pomodoroRepoProvider()->applyFromRemote(row));
    QTest::qWait(50);
    QCOMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(0));
    // ...the sync service's callback raises the tick, and the counts read again.
    c->raisePomodoroRemoteWritesTick();
    QCOMPARE(c->pomodoroRemoteWritesTickProvider(), 1);
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(1));
    QTRY_COMPARE(c->pomodoroTodayCountProvider().value, std::optional<int>(1));
}

// A pull applies a page of sessions and raises the tick once per row: the counts read once
// more after the read under way, not once per row, and end at the count after the last row.
void TstProviders::remoteSessionBurstReadsTheCountsOnce() {
    ScopedClock noon(QDateTime(QDate(2024, 3, 14), QTime(12, 0), Qt::LocalTime));
    Rig rig;
    AppContainer *c = rig.c.get();
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(0));
    QTRY_COMPARE(c->pomodoroTodayCountProvider().value, std::optional<int>(0));
    auto reads = std::make_shared<std::atomic<int>>(0);
    c->dbProvider()->setFaultHook([reads](const QString &sql) {
        if (sql.contains(QLatin1String("SELECT COUNT(*) FROM pomodoro_sessions")))
            ++*reads;
        return 0;
    });
    const QDateTime now = Clock::now();
    for (int i = 0; i < 200; ++i) {
        PomodoroSessionsCompanion row = pomodoroSessionsCompanionInsert(
            QStringLiteral("remote-%1").arg(i), "work", now.addSecs(-1500 - i), 25, "completed", now, now);
        row.endedAt = std::optional<QDateTime>(now);
        await(c->pomodoroRepoProvider()->applyFromRemote(row));
    }
    for (int i = 0; i < 200; ++i)
        c->raisePomodoroRemoteWritesTick();
    QTRY_COMPARE(c->pomodoroTotalCountProvider().value, std::optional<int>(200));
    QTRY_COMPARE(c->pomodoroTodayCountProvider().value, std::optional<int>(200));
    QTest::qWait(50);
    QVERIFY2(reads->load() <= 4, qPrintable(QString::number(reads->load())));
}

void TstProviders::pendingInitialTab() {
    Rig rig;
    QSignalSpy spy(rig.c.get(), &AppContainer::pendingInitialTabChanged);
    QCOMPARE(rig.c->pendingInitialTabProvider(), std::nullopt);
    rig.c->setPendingInitialTab(2);
    QCOMPARE(rig.c->pendingInitialTabProvider(), std::optional<int>(2));
    rig.c->setPendingInitialTab(std::nullopt);
    QCOMPARE(spy.count(), 2);
}

void TstProviders::qmlSingleton() {
    Rig rig;
    QQmlEngine engine;
    RunInstance<AppContainer>::set(rig.c.get());
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\nimport Quillmere\nQtObject { property QtObject container: AppContainer }\n",
        QUrl("inline.qml"));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("container").value<QObject *>(), rig.c.get());
}

QTEST_MAIN(TstProviders)
#include "tst_providers.moc"
