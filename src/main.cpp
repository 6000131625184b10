#include "app/main_shell_controller.h"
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
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtDebug>
#include <QtQml/qqmlextensionplugin.h>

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
    QQmlApplicationEngine engine;
    QPointer<QQuickWindow> window;
    std::unique_ptr<TimerViewModel> timer;
    std::unique_ptr<MainShellController> shell;
};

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

    run->timer = std::make_unique<TimerViewModel>();
    const int initialTab = demo ? kDemoInitialTab().value_or(0) : 0;
    run->shell = std::make_unique<MainShellController>(shellServices(run, demo), initialTab);
    run->shell->attachWindow(run->window);

    QQuickWindow *window = run->window;
    window->setProperty("controller", QVariant::fromValue(run->shell.get()));
    window->setProperty("timer", QVariant::fromValue(run->timer.get()));
    window->setProperty("started", true);
}

} // namespace

int main(int argc, char *argv[]) {
    // GStreamer plays our bells; the ffmpeg backend crashes on machines without an audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    setApplicationIdentity();
    // Closing the window hides it (or quits where there is no tray), decided by the shell.
    QApplication::setQuitOnLastWindowClosed(false);

    Theme::installApplicationFont();
    Run run;
    run.engine.addImportPath(QStringLiteral("qrc:/"));
    Strings::install(&run.engine, &run.strings);
    QObject::connect(
        &run.engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    startUp(&run);
    const int code = app.exec();
    run.shell.reset();
    return code;
}
