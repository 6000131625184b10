#include "app/deep_link_handler.h"
#include "app/main_shell_controller.h"
#include "app/screenshot_mode.h"
#include "app/single_instance.h"
#include "core/app_identity.h"
#include "core/demo_seed.h"
#include "core/notification_service.h"
#include "core/strings.h"
#include "core/supabase_service.h"
#include "core/theme/theme.h"
#include "core/tray_icon_service.h"
#include "data/local/app_database.h"
#include "data/local/migrations.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/sync_service.h"
#include "features/timer/timer_view_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtDebug>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// Everything the run shares, in the order it is built.
struct Run {
    std::unique_ptr<AppDatabase> db;
    AuthService auth;
    std::unique_ptr<SettingsRepository> settingsRepo;
    std::unique_ptr<TaskRepository> tasks;
    std::unique_ptr<PomodoroRepository> pomodoros;
    NoopSyncService sync;
    AppSettings settings;
    std::optional<int> pendingTab;
    Strings strings;
    DeepLinkHandler links;
    std::optional<QString> initialLink;
    QQmlApplicationEngine engine;
    QPointer<QQuickWindow> window;
    std::unique_ptr<TimerViewModel> timer;
    std::unique_ptr<MainShellController> shell;
    const QElapsedTimer *sinceStart = nullptr;
};

// QLM_BENCH_FIRST_FRAME=1 (bench/bench_startup): print the time to the first frame and the peak
// memory, then quit.
void installBenchFirstFrameHook(QQuickWindow *window, const QElapsedTimer *sinceStart) {
    if (qEnvironmentVariable("QLM_BENCH_FIRST_FRAME") != QLatin1String("1") || !window)
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [sinceStart] {
            QFile status(QStringLiteral("/proc/self/status"));
            QByteArray peak = "0";
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        peak = line.mid(6).trimmed().split(' ').constFirst();
            std::printf("first-frame ms=%lld peak-rss-kib=%s\n", qint64(sinceStart->elapsed()),
                        peak.constData());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
}

void quitApp() {
    QCoreApplication::quit();
}

QCoro::Task<void> loadWindow(Run *run, bool demo) {
    run->engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
    if (run->engine.rootObjects().isEmpty())
        throw std::runtime_error("the root view failed to load");
    run->window = qobject_cast<QQuickWindow *>(run->engine.rootObjects().constFirst());
    if (!run->window)
        throw std::runtime_error("the root view is not a window");
    QQuickWindow *window = run->window;
    window->resize(demo ? QSize(420, 820) : QSize(360, 700));
    window->setMinimumSize(QSize(300, 500));
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->setTitle(MainShellController::appTitleFor(run->settings.locale));
    installBenchFirstFrameHook(window, run->sinceStart);
    window->show();
    co_return;
}

QCoro::Task<void> initTray(Run *run) {
    try {
        TrayIconService *tray = trayIconService();
        tray->setContextMenu(MainShellController::trayMenu(
            run->settings.locale, [run] { MainShellController::bringWindowToFront(run->window); }, quitApp));
        co_await tray->init();
        tray->setToolTip(MainShellController::appTitleFor(run->settings.locale));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Tray init skipped: ") + QString::fromUtf8(e.what());
    }
}

MainShellController::Services shellServices(Run *run, bool demo) {
    MainShellController::Services s;
    s.demoMode = demo;
    s.settings = [run] { return run->settings; };
    s.strings = &run->strings;
    s.auth = &run->auth;
    s.sync = &run->sync;
    s.notifications = &notificationService();
    s.tray = trayIconService();
    TaskRepository *tasks = run->tasks.get();
    s.missedReminders = [tasks]() -> QCoro::Task<QList<MissedReminder>> {
        const QList<Task> due = co_await tasks->getMissedReminders();
        QList<MissedReminder> missed;
        for (const Task &task : due)
            missed << MissedReminder{task.id, task.parentId.has_value(),
                                     TaskRepository::decodeTags(task.tags), task.title};
        co_return missed;
    };
    s.markReminded = [tasks](QString id) { return tasks->markReminded(QStringList{id}); };
    s.rescheduleAllReminders = [tasks] { return tasks->rescheduleAllReminders(); };
    PomodoroRepository *pomodoros = run->pomodoros.get();
    s.claimOrphans = [tasks, pomodoros](QString userId) -> QCoro::Task<void> {
        auto claimTasks = tasks->claimOrphans(userId);
        auto claimSessions = pomodoros->claimOrphans(userId);
        co_await std::move(claimTasks);
        co_await std::move(claimSessions);
    };
    SettingsRepository *settingsRepo = run->settingsRepo.get();
    s.setSetting = [settingsRepo](QString key, QString value) { return settingsRepo->setString(key, value); };
    s.pendingTab = [run] { return run->pendingTab; };
    s.setPendingTab = [run](std::optional<int> tab) { run->pendingTab = tab; };
    s.quit = quitApp;
    return s;
}

// The start-up sequence; each step is awaited before the next.
QCoro::Task<void> startUp(Run *run) {
    const bool demo = kDemoSeed();
    try {
        run->db =
            std::make_unique<AppDatabase>(demo ? demoDatabaseFilePath() : AppDatabase::defaultFilePath());
        run->settingsRepo = std::make_unique<SettingsRepository>(SettingsDao(run->db.get()));
        run->tasks = std::make_unique<TaskRepository>(run->db.get(), &run->auth);
        run->pomodoros = std::make_unique<PomodoroRepository>(run->db.get(), &run->auth);

        if (demo) {
            co_await seedDemoDatabase(run->db.get(), kDemoLocale().value_or(QStringLiteral("en")));
            if (kDemoInitialTab())
                run->pendingTab = kDemoInitialTab();
        }

        run->settings = co_await run->settingsRepo->load();
        run->strings.setLocaleName(run->settings.locale);
        notificationService().languageCode = run->settings.locale;

        co_await runMigrationV1ParentOnlyRepeat(run->db.get(), *run->settingsRepo);
        co_await runMigrationV2TemplateInstanceSplit(run->db.get(), *run->settingsRepo);
        co_await runMigrationV3RestoreHiddenCompletedRepeats(run->db.get(), *run->settingsRepo);

        if (!demo) {
            co_await supabaseService().init();
            supabaseService().prewarm();
            co_await notificationService().init();
        }

        co_await loadWindow(run, demo);
    } catch (const std::exception &e) {
        // Nothing can run without the store or the window.
        qCritical().noquote() << QStringLiteral("Start-up failed: ") + QString::fromUtf8(e.what());
        QCoreApplication::exit(1);
        co_return;
    }

    if (!demo)
        co_await initTray(run);

    // Incoming links: the one that launched the app now, before the root view exists (so it
    // opens no editor), later ones as they arrive.
    TaskRepository *tasks = run->tasks.get();
    run->links.setTaskLoader([tasks](QString id) { return tasks->getById(id); });
    run->links.setSignInHandler([] { return supabaseService().initialized(); }, {});
    QObject::connect(&run->links, &DeepLinkHandler::pendingTabRequested, &run->links, [run](int tab) {
        run->pendingTab = tab;
        if (run->shell)
            run->shell->onPendingTabChanged();
    });
    if (run->initialLink)
        co_await run->links.handleInitialLink(*run->initialLink);

    // The root view.
    run->timer = std::make_unique<TimerViewModel>();
    const int initialTab = demo ? kDemoInitialTab().value_or(0) : 0;
    run->shell = std::make_unique<MainShellController>(shellServices(run, demo), initialTab);
    run->shell->attachWindow(run->window);
    QQuickWindow *window = run->window;
    window->setProperty("controller", QVariant::fromValue(run->shell.get()));
    window->setProperty("timer", QVariant::fromValue(run->timer.get()));
    window->setProperty("started", true);
    run->links.setEditorAvailable(true);

    if (demo) {
        QPointer<QQuickWindow> w(window);
        ScreenshotMode::maybeAutoScreenshot(window, [w]() -> QQuickItem * {
            return w ? w->property("shellView").value<QQuickItem *>() : nullptr;
        });
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // GStreamer plays our bells; the ffmpeg backend crashes on machines without an audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    setApplicationIdentity();
    // Closing the window hides it, or quits where there is no tray; the shell decides.
    QApplication::setQuitOnLastWindowClosed(false);

    Run run;
    run.initialLink = DeepLinkHandler::initialLinkFromArguments(QCoreApplication::arguments());

    // One running app per user: a second launch hands its link (or a request to show the window)
    // to the first and ends. Demo runs have a database of their own and stand apart.
    SingleInstance single;
    if (!kDemoSeed()) {
        if (single.start(run.initialLink) == SingleInstance::Role::Forwarded)
            return 0;
        QObject::connect(&single, &SingleInstance::linkReceived, &run.links,
                         [&run](const QString &link) { run.links.handleLaterLink(link); });
        QObject::connect(&single, &SingleInstance::activationRequested, &app,
                         [&run] { MainShellController::bringWindowToFront(run.window); });
    }

    Theme::installApplicationFont();
    run.engine.addImportPath(QStringLiteral("qrc:/"));
    Strings::install(&run.engine, &run.strings);
    QObject::connect(
        &run.engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    run.sinceStart = &sinceStart;
    startUp(&run);
    const int code = app.exec();
    run.shell.reset();
    return code;
}
