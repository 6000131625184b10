/*
 * Runs the app twice over one database to check that a focus period started in the first run
 * carries over into the second. The test object owns the clock, the fake services and the database
 * path, which outlast a run, while each run builds its own container, view model, shell and QML
 * engine over them. Moving the shared clock between two runs stands for the time the app was
 * closed. One test reopens before the period is over and expects it still counting down; the other
 * reopens after its end and expects a request to attribute it.
 */
#include "app/main_shell_controller.h"
#include "app/main_shell_wiring.h"
#include "core/find_named.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/timer/timer_view_model.h"
#include "support/qml_warnings.h"
#include "support/timer_fixture.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// The QML module is linked in as a static plugin, so it has to be imported by name here for the
// engine to find its types.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace timertest;

namespace {

// One run of the app over a database that outlives it: the container, the shell and the root
// view, as start-up builds them.
struct AppRun {
    AppRun(const QString &databasePath, TestClock *clock, AudioService *audio, TrayIconService *tray,
           NotificationService *notifications)
        : strings(QStringLiteral("en")) {
        AppContainer::Options o;
        o.databasePath = databasePath;
        o.audio = audio;
        o.tray = tray;
        o.notifications = notifications;
        // The container owns the ticker; the run keeps only a raw pointer, so that a test can fire
        // ticks by hand. It stays null until the container calls this factory.
        o.tickerFactory = [this, clock] {
            auto t = std::make_unique<ManualTicker>(clock);
            ticker = t.get();
            return t;
        };
        container = std::make_unique<AppContainer>(std::move(o));
        await(container->settingsRepoProvider()->load());

        timer = makeTimerViewModel(container.get());
        shell = std::make_unique<MainShellController>(
            mainShellServices(container.get(), false, &strings, tray, notifications));
        connectMainShell(shell.get(), container.get());

        engine.addImportPath(QStringLiteral("qrc:/"));
        // Set before Main.qml is loaded, and again by each run, so that the second run's views
        // don't get the first run's objects.
        RunInstance<Strings>::set(&strings);
        RunInstance<TaskEditSheetOpener>::set(&editor);
        engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
        // If the load failed there is no root object, value(0) gives null, and the run is left
        // without a window: item() then returns null for every name.
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return;
        window->resize(360, 700);
        window->show();
        shell->attachWindow(window);
        showMainShell(window, shell.get(), timer.get(), nullptr);
    }

    // The root view goes first, while the shell, view model, strings and editor it uses are still
    // alive; members are destroyed only after this body.
    ~AppRun() {
        for (QObject *root : engine.rootObjects())
            delete root;
    }

    QQuickItem *item(const QString &name) const {
        return window ? qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name)) : nullptr;
    }
    TimerEngine *engineOfTimer() const { return container->timerProvider(); }

    // Members are destroyed from the bottom up, so the engine goes before the shell and the view
    // model, and those before the container they were built from.
    Strings strings;
    ManualTicker *ticker = nullptr;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<TimerViewModel> timer;
    std::unique_ptr<MainShellController> shell;
    // The run's editor, with no store behind it.
    TaskEditSheetOpener editor{TaskEditServices{}};
    QQmlApplicationEngine engine;
    QPointer<QQuickWindow> window;
};

} // namespace

class TestMainShellRestart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aRestartResumesTheRunningPeriod();
    void aPeriodThatEndedWhileClosedAsksForItsAttribution();

private:
    std::unique_ptr<AppRun> startRun();
    // Starts a focus period in a first run, lets it run a minute, and closes that run.
    void runAMinuteAndClose();

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestClock> m_clock;
    QStringList m_rung;
    QStringList m_icons;
    QTimer m_flashGate;
    std::unique_ptr<AudioService> m_audio;
    std::unique_ptr<TrayIconService> m_tray;
    std::unique_ptr<FakeNotifications> m_notifications;
    QString m_databasePath;
};

// Runs once before the first init(), so the time zone is already pinned when init() builds its
// local start time.
void TestMainShellRestart::initTestCase() {
    pinTimeZone();
    Theme::installApplicationFont();
}

void TestMainShellRestart::init() {
    failOnQmlWarnings();
    m_rung.clear();
    m_icons.clear();
    m_home = std::make_unique<TempHome>();
    m_databasePath = m_home->databasePath();
    m_clock = std::make_unique<TestClock>(local(2024, 3, 14, 10, 0));
    m_audio = std::make_unique<AudioService>([this] { return std::make_unique<FakeBellPlayer>(&m_rung); });
    m_tray = std::make_unique<TrayIconService>(
        std::make_unique<FakeTrayPlatform>(&m_icons),
        [this](std::chrono::milliseconds d) { return waitForGate(&m_flashGate, d); });
    await(m_tray->init());
    m_notifications = std::make_unique<FakeNotifications>();
}

// Runs after the test function has returned, so its AppRun, which holds raw pointers to these
// objects, is already gone.
void TestMainShellRestart::cleanup() {
    m_notifications.reset();
    m_tray.reset();
    m_audio.reset();
    m_clock.reset();
    m_home.reset();
}

void TestMainShellRestart::runAMinuteAndClose() {
    std::unique_ptr<AppRun> first = startRun();
    await(first->engineOfTimer()->settled());
    await(first->engineOfTimer()->start());
    // The period is 25:00 long, so 60 seconds leave 24:00.
    first->ticker->fire(60);
    QCOMPARE(first->timer->displayTime(), QStringLiteral("24:00"));
    // The run closes when `first` goes out of scope, so this waits until the view has caught up
    // with the running timer.
    QTRY_VERIFY(first->item(QStringLiteral("pauseButton")));
}

std::unique_ptr<AppRun> TestMainShellRestart::startRun() {
    return std::make_unique<AppRun>(m_databasePath, m_clock.get(), m_audio.get(), m_tray.get(),
                                    m_notifications.get());
}

void TestMainShellRestart::aRestartResumesTheRunningPeriod() {
    runAMinuteAndClose();
    // Closed for two minutes.
    m_clock->advanceSecs(120);
    std::unique_ptr<AppRun> second = startRun();
    await(second->engineOfTimer()->settled());
    QCOMPARE(second->timer->status(), QStringLiteral("running"));
    // Time spent closed counts: 24:00 less the 120 seconds away is 22:00.
    QCOMPARE(second->timer->displayTime(), QStringLiteral("22:00"));
    QTRY_VERIFY(second->shell->started());
    // The timer tab may still be loading right after the first frame.
    QQuickItem *pause = nullptr;
    // The lookup is repeated on each try, since the button may not exist yet on the first ones.
    QTRY_VERIFY((pause = second->item(QStringLiteral("pauseButton"))) && pause->isVisible());
    QCOMPARE(second->item(QStringLiteral("displayTime"))->property("text").toString(),
             QStringLiteral("22:00"));

    // And it keeps running.
    QVERIFY(second->ticker && second->ticker->isActive());
    second->ticker->fire(1);
    QCOMPARE(second->item(QStringLiteral("displayTime"))->property("text").toString(),
             QStringLiteral("21:59"));
}

void TestMainShellRestart::aPeriodThatEndedWhileClosedAsksForItsAttribution() {
    // Closed for half an hour: the period ended while the app was away.
    runAMinuteAndClose();
    // 24 minutes were left, so the period ended 6 minutes before this second run starts.
    m_clock->advanceSecs(30 * 60);
    std::unique_ptr<AppRun> run = startRun();
    // Connected before the engine is awaited, so that a request made while it settles is counted
    // too.
    QSignalSpy sheet(run->shell.get(), &MainShellController::attributionSheetRequested);
    await(run->engineOfTimer()->settled());
    // Also guards the dereference of the same optional further down.
    QVERIFY(run->engineOfTimer()->state().pendingAttributionSessionId.has_value());
    QCOMPARE(run->timer->status(), QStringLiteral("idle"));
    QTRY_COMPARE(sheet.size(), 1);
    QCOMPARE(run->shell->currentTab(), 1);
    QCOMPARE(sheet.at(0).at(0).toString(), *run->engineOfTimer()->state().pendingAttributionSessionId);
    // Completed quietly: no bell.
    QVERIFY(m_rung.isEmpty());
}

QTEST_MAIN(TestMainShellRestart)
#include "tst_main_shell_restart.moc"
