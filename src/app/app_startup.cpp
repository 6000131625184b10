#include "app/app_startup.h"

#include "app/attribution_sheet_driver.h"
#include "app/main_shell_controller.h"
#include "app/main_shell_wiring.h"
#include "app/process_setup.h"
#include "app/quick_add_window_host.h"
#include "app/screenshot_mode.h"
#include "core/autostart_service.h"
#include "core/demo_seed.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "core/signal_wait.h"
#include "core/supabase_service.h"
#include "core/theme/theme.h"
#include "core/tray_icon_service.h"
#include "core/windows_protocol_service.h"
#include "data/local/app_database.h"
#include "data/local/migrations.h"
#include "data/local/sql_types.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/backend_client.h"
#include "features/tasks/quick_add_screen.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_view_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>
#include <QtDebug>

#include <sqlite3.h>

#include <cstdio>

namespace {

// How long an early end waits for the views still loading.
constexpr int kViewLoadWaitMs = 5000;

AppSettings currentSettings(AppContainer *container) {
    try {
        return container->settingsProvider()->currentOrDefault();
    } catch (...) {
        return AppSettings{};
    }
}

// QLM_BENCH_FIRST_FRAME=1 (bench/bench_startup): print the time to the first frame and the peak
// memory, then quit.
void installBenchFirstFrameHook(QQuickWindow *window, const QElapsedTimer *sinceStart) {
    if (qEnvironmentVariable("QLM_BENCH_FIRST_FRAME") != QLatin1String("1") || !window || !sinceStart)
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

// The task tab's first reading, for a little while: the tab then shows the tasks at its first
// frame rather than a spinner for a frame or two.
QCoro::Task<void> taskListRead(AppContainer *container) {
    QPointer<AppContainer> alive(container);
    QElapsedTimer waited;
    waited.start();
    constexpr qint64 kMaxWaitMs = 250;
    while (alive && alive->openTaskTreeProvider().isLoading() && waited.elapsed() < kMaxWaitMs)
        co_await SignalWait(alive.data(), &AppContainer::openTaskTreeChanged,
                            std::chrono::milliseconds(kMaxWaitMs - waited.elapsed()));
}

} // namespace

AppStartup::Options AppStartup::optionsFromProcess(const QStringList &arguments) {
    Options options;
    options.demo = kDemoSeed();
    options.demoLocale = kDemoLocale();
    options.demoInitialTab = kDemoInitialTab();
    if (options.demo)
        options.databasePath = demoDatabaseFilePath();
    options.initialLink = DeepLinkHandler::initialLinkFromArguments(arguments);
    options.quickAddRoute = arguments.contains(QStringLiteral("--quick-add"));
    return options;
}

AppStartup::AppStartup(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {
    if (!m_options.exit)
        m_options.exit = [](int code) { QCoreApplication::exit(code); };
    AppContainer::Options containerOptions;
    containerOptions.databasePath = m_options.databasePath;
    containerOptions.demoMode = m_options.demo;
    m_container = std::make_unique<AppContainer>(containerOptions);
    AppContainer *container = m_container.get();
    m_quickAddWindow = std::make_unique<QuickAddWindowHost>(
        &m_engine, container, [container] { return currentSettings(container).locale; });
    if (m_options.demo)
        m_screenshot = std::make_unique<ScreenshotMode>(ScreenshotMode::Settings::fromEnvironment(),
                                                        [this](int code) { exitWith(code); });
}

AppStartup::~AppStartup() {
    m_screenshot.reset();
    // A run ended early (Quit or SIGTERM right after the start) can still be loading views on
    // the engine's loader thread (the tabs built over the first frames, the views compiled
    // ahead) or building them in slices (a tab, a sheet made ahead).
    SliceIncubationController::finishViews(m_engine, {m_quickAddWindow->window()},
                                           QDeadlineTimer(kViewLoadWaitMs));
    // The views go before the shell and the timer they show.
    m_engine.clearComponentCache();
    for (QObject *root : m_engine.rootObjects())
        delete root;
    m_quickAddWindow.reset();
    m_attribution.reset();
    m_shell.reset();
    m_timer.reset();
    m_quickAdd.reset();
    m_editor.reset();
    // The process-wide services forget what pointed into this run.
    NotificationService &reminders = notificationService();
    reminders.missedRemindersLoader = {};
    reminders.onFired = {};
}

int AppStartup::startTab() const {
    return m_options.demo ? m_options.demoInitialTab.value_or(0) : 0;
}

void AppStartup::start() {
    prepareEngine();
    run();
}

void AppStartup::prepareEngine() {
    Theme::installApplicationFont();
    prepareQmlEngine(m_engine);
    m_engine.setIncubationController(&m_incubation);
    // The run's singletons (texts, container, task editor) are set before the first view
    // compiles; screens reach them by their type names.
    RunInstance<Strings>::set(&m_strings);
    RunInstance<AppContainer>::set(m_container.get());
    AppContainer *container = m_container.get();
    TaskEditServices services;
    services.tasks = container->taskRepoProvider();
    services.settings = [container] { return currentSettings(container); };
    services.strings = &m_strings;
    m_editor = std::make_unique<TaskEditSheetOpener>(services);
    RunInstance<TaskEditSheetOpener>::set(m_editor.get());
    // The first frame's views compile while the database opens and the settings are read.
    compileAhead(&m_engine, firstFrameViews(m_options.quickAddRoute, startTab()));
}

void AppStartup::exitWith(int code) {
    m_options.exit(code);
}

// Nothing can run without the store or the window: a small window says why, and the process
// ends with code 1 once it closes.
void AppStartup::showFailure(const QString &error, const std::optional<StoreFailure> &store) {
    const QString text = StartUpFailureWindow::failureText(error);
    qCritical().noquote() << text;
    m_failed = true;
    m_failureWindow = std::make_unique<StartUpFailureWindow>(m_strings, error, store);
    connect(
        m_failureWindow.get(), &StartUpFailureWindow::closed, this, [this] { exitWith(1); },
        Qt::QueuedConnection);
    m_failureWindow->show();
    emit startUpFailed(text);
}

QCoro::Task<void> AppStartup::loadWindow() {
    // The reads run on the database's thread while the root view compiles: what the task tab
    // shows, then the tags that its add field suggests.
    if (!m_options.quickAddRoute) {
        m_container->openTaskTreeProvider();
        m_container->knownTagsProvider();
    }
    m_engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
    if (m_engine.rootObjects().isEmpty())
        throw std::runtime_error("the root view failed to load");
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
    if (!m_window)
        throw std::runtime_error("the root view is not a window");
    QQuickWindow *window = m_window;
    window->resize(m_options.quickAddRoute ? QuickAddWindowHost::kWindowSize
                   : m_options.demo        ? QSize(420, 820)
                                           : QSize(360, 700));
    window->setMinimumSize(QSize(300, 500));
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->setTitle(MainShellController::appTitleFor(m_settings.locale));
    if (!m_options.quickAddRoute)
        co_await taskListRead(m_container.get());
    if (!m_window)
        throw std::runtime_error("the root view went away");
    installBenchFirstFrameHook(m_window, m_options.sinceStart);
    m_window->show();
}

QCoro::Task<void> AppStartup::initTray() {
    try {
        TrayIconService *tray = trayIconService();
        QPointer<AppStartup> self(this);
        tray->setContextMenu(MainShellController::trayMenu(
            m_settings.locale,
            [self] {
                if (self)
                    self->bringToFront();
            },
            [self] {
                if (self)
                    self->exitWith(0);
            }));
        co_await tray->init();
        tray->setToolTip(MainShellController::appTitleFor(m_settings.locale));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Tray init skipped: ") + QString::fromUtf8(e.what());
    }
}

void AppStartup::bringToFront() {
    MainShellController::bringWindowToFront(m_window);
}

void AppStartup::handleLaterLink(const QString &link) {
    m_links.handleLaterLink(link);
}

void AppStartup::showQuickAddWindow() {
    if (m_window)
        m_quickAddWindow->show();
}

// The start-up sequence; each step is awaited before the next.
QCoro::Task<void> AppStartup::run() {
    const bool demo = m_options.demo;
    AppContainer *container = m_container.get();
    try {
        if (demo) {
            // The first use of the database opens it and brings its schema up to date.
            co_await seedDemoDatabase(container->dbProvider(),
                                      m_options.demoLocale.value_or(QStringLiteral("en")));
            if (m_options.demoInitialTab)
                container->setPendingInitialTab(m_options.demoInitialTab);
            co_await m_screenshot->prepareStore(container);
        }

        // Read straight from the store: the shared settings state is built after the migrations,
        // so that it never holds the flags from before they ran.
        QCoro::Task<AppSettings> settingsRead = container->settingsRepoProvider()->load();
        // The read runs on the database's thread; this one meanwhile loads the text's font.
        Theme::loadApplicationFont();
        m_settings = co_await std::move(settingsRead);
        m_strings.setLocaleName(m_settings.locale);
        notificationService().languageCode = m_settings.locale;

        AppDatabase *db = container->dbProvider();
        SettingsRepository settingsRepo = *container->settingsRepoProvider();
        co_await runStartupMigrations(db, settingsRepo);

        if (!demo) {
            co_await supabaseService().init();
            supabaseService().prewarm();
            co_await notificationService().init();
        }

        co_await loadWindow();
    } catch (const SqliteException &e) {
        const int primary = e.code() & 0xff;
        showFailure(e.message(), StoreFailure{container->dbProvider()->filePath(),
                                              primary == SQLITE_BUSY || primary == SQLITE_LOCKED});
        co_return;
    } catch (const DatabaseException &e) {
        showFailure(e.message(), StoreFailure{container->dbProvider()->filePath(), false});
        co_return;
    } catch (const std::exception &e) {
        showFailure(QString::fromUtf8(e.what()));
        co_return;
    }

    if (m_options.quickAddRoute) {
        startQuickAddRoute();
        co_return;
    }

    if (!demo) {
        co_await initTray();
        autostartService().init();
        co_await autostartService().sync(m_settings.autostart);
        // Registers nothing at run time here; the desktop entry holds the link scheme.
        windowsProtocolService();
    }

    co_await initDeepLinks();
    showShell();
    if (demo)
        m_screenshot->start(this);
    m_started = true;
    emit startedUp();
}

// The card alone: it ends the process when it closes.
void AppStartup::startQuickAddRoute() {
    m_quickAdd = std::make_unique<QuickAddController>(QuickAddController::servicesFor(m_container.get()));
    QObject::connect(
        m_quickAdd.get(), &QuickAddController::popRequested, this, [this] { exitWith(0); },
        Qt::QueuedConnection);
    QQuickWindow *window = m_window;
    QMetaObject::invokeMethod(window, "showQuickAdd", Q_ARG(QVariant, QVariant::fromValue(m_quickAdd.get())),
                              Q_ARG(QVariant, themeModeName(m_settings.themeMode)));
    if (m_options.demo)
        m_screenshot->start(this);
    m_started = true;
    emit startedUp();
}

// Incoming links: the one that launched the app now, before the root view exists (so it opens no
// editor), later ones as they arrive.
QCoro::Task<void> AppStartup::initDeepLinks() {
    AppContainer *container = m_container.get();
    TaskRepository *tasks = container->taskRepoProvider();
    m_links.setTaskLoader([tasks](QString id) { return tasks->getById(id); });
    m_links.setSignInMark(supabaseService().pendingSignIn());
    m_links.setSignInHandler([] { return supabaseService().initialized(); },
                             [](QString link) -> QCoro::Task<void> {
                                 BackendClient *client = supabaseService().client();
                                 if (!client)
                                     throw std::runtime_error("the backend client is not set up");
                                 co_await client->getSessionFromUrl(link);
                             });
    // The settings page starts a sign-in; the callback link from the browser completes it.
    DeepLinkHandler *links = &m_links;
    container->settingsPageServices().beginSignIn = [links] { links->beginSignIn(); };
    QObject::connect(&m_links, &DeepLinkHandler::pendingTabRequested, container,
                     [container](int tab) { container->setPendingInitialTab(tab); });
    TaskEditSheetOpener *editor = m_editor.get();
    QObject::connect(&m_links, &DeepLinkHandler::editTaskRequested, editor,
                     [editor](const Task &task) { editor->showTaskEditSheet(task); });
    QObject::connect(&m_links, &DeepLinkHandler::newTaskRequested, editor,
                     [editor] { editor->showTaskEditSheet(); });
    if (m_options.initialLink)
        co_await m_links.handleInitialLink(*m_options.initialLink);
}

// The root view's shell, timer tab and attribution sheet.
void AppStartup::showShell() {
    AppContainer *container = m_container.get();
    // The tomato counts (a count over every stored session) are read once the first frame is out,
    // unless that frame shows the timer tab.
    const bool countsNow = startTab() == 1;
    m_timer = makeTimerViewModel(container, nullptr, countsNow);
    m_shell = std::make_unique<MainShellController>(mainShellServices(container, m_options.demo, &m_strings),
                                                    startTab());
    if (!countsNow) {
        TimerViewModel *timer = m_timer.get();
        MainShellController *shell = m_shell.get();
        connect(
            shell, &MainShellController::startedChanged, timer,
            [timer, shell, container] {
                if (shell->started())
                    followPomodoroCounts(timer, container);
            },
            Qt::SingleShotConnection);
    }
    connectMainShell(m_shell.get(), container);
    m_shell->attachWindow(m_window);
    m_attribution = std::make_unique<AttributionSheetDriver>(container, m_shell.get());
    // The sheet's add-subtask and edit results open the task editor and wait for it to close.
    TaskEditSheetOpener *editor = m_editor.get();
    m_attribution->setTaskEditor([editor](TaskEditRequest request) {
        return editor->showTaskEditSheet(request.existing, request.parentId);
    });
    showMainShell(m_window, m_shell.get(), m_timer.get(), m_attribution.get());
    m_links.setEditorAvailable(true);
}
