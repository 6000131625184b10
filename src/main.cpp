#include "app/attribution_sheet_driver.h"
#include "app/deep_link_handler.h"
#include "app/main_shell_controller.h"
#include "app/main_shell_wiring.h"
#include "app/screenshot_mode.h"
#include "app/single_instance.h"
#include "core/app_identity.h"
#include "core/autostart_service.h"
#include "core/clock.h"
#include "core/demo_seed.h"
#include "core/error_text.h"
#include "core/local_zone.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "core/strings.h"
#include "core/supabase_service.h"
#include "core/theme/theme.h"
#include "core/tray_icon_service.h"
#include "core/widget_background.h"
#include "core/windows_protocol_service.h"
#include "data/local/app_database.h"
#include "data/local/migrations.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/repeat_rules.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/backend_client.h"
#include "features/history/history_model.h"
#include "features/settings/settings_screen_hooks.h"
#include "features/tasks/quick_add_screen.h"
#include "features/tasks/task_editor.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_view_model.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtDebug>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// Everything the run shares, in the order it is built.
struct Run {
    std::unique_ptr<AppContainer> container;
    AppSettings settings;
    Strings strings;
    DeepLinkHandler links;
    std::optional<QString> initialLink;
    QQmlApplicationEngine engine;
    QPointer<QQuickWindow> window;
    std::unique_ptr<TimerViewModel> timer;
    std::unique_ptr<MainShellController> shell;
    std::unique_ptr<AttributionSheetDriver> attribution;
    std::unique_ptr<TaskEditor> editor;
    // The start route "/quickAdd": the window shows only the quick-add card.
    bool quickAddRoute = false;
    std::unique_ptr<QuickAddController> quickAdd;
    // The quick-add card of a running app, in a small window of its own.
    QPointer<QQuickWindow> quickAddWindow;
    const QElapsedTimer *sinceStart = nullptr;
};

constexpr QSize kQuickAddWindowSize(400, 260);

AppSettings currentSettings(AppContainer *container) {
    try {
        return container->settingsProvider()->currentOrDefault();
    } catch (...) {
        return AppSettings{};
    }
}

// The task editor of the run, reachable from QML as the singleton TaskEditor.
void makeTaskEditor(Run *run) {
    AppContainer *container = run->container.get();
    TaskEditServices services;
    services.tasks = container->taskRepoProvider();
    services.settings = [container] { return currentSettings(container); };
    services.strings = &run->strings;
    run->editor = std::make_unique<TaskEditor>(services);
    TaskEditor::install(&run->engine, run->editor.get());
}

// A running app shows the card handed over by a later `--quick-add` launch in a window of its
// own, so that its task list takes the new task at once.
void showQuickAddWindow(Run *run) {
    if (!run->window || !run->editor)
        return;
    if (run->quickAddWindow) {
        MainShellController::bringWindowToFront(run->quickAddWindow);
        return;
    }
    auto *controller = new QuickAddController(QuickAddController::servicesFor(run->container.get()));
    QQmlComponent component(&run->engine,
                            QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/QuickAddWindow.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning().noquote() << QStringLiteral("Quick add window failed: ") + component.errorString();
        delete object;
        delete controller;
        return;
    }
    controller->setParent(window);
    window->setTitle(MainShellController::appTitleFor(currentSettings(run->container.get()).locale));
    window->resize(kQuickAddWindowSize);
    run->quickAddWindow = window;
    QObject::connect(controller, &QuickAddController::popRequested, window, [window] {
        window->close();
        window->deleteLater();
    });
    MainShellController::bringWindowToFront(window);
}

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

// The task list's first reading, for a little while: the task tab then shows the tasks at its
// first frame rather than a spinner for a frame or two.
QCoro::Task<void> taskListRead(AppContainer *container) {
    QPointer<AppContainer> alive(container);
    QElapsedTimer waited;
    waited.start();
    constexpr qint64 kMaxWaitMs = 250;
    while (alive && alive->taskListProvider().isLoading() && waited.elapsed() < kMaxWaitMs)
        co_await qCoro(alive.data(), &AppContainer::taskListChanged,
                       std::chrono::milliseconds(kMaxWaitMs - waited.elapsed()));
}

QCoro::Task<void> loadWindow(Run *run, bool demo) {
    // The read runs on the database's thread while the root view compiles.
    if (!run->quickAddRoute)
        run->container->taskListProvider();
    run->engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
    if (run->engine.rootObjects().isEmpty())
        throw std::runtime_error("the root view failed to load");
    run->window = qobject_cast<QQuickWindow *>(run->engine.rootObjects().constFirst());
    if (!run->window)
        throw std::runtime_error("the root view is not a window");
    QQuickWindow *window = run->window;
    window->resize(run->quickAddRoute ? kQuickAddWindowSize : demo ? QSize(420, 820) : QSize(360, 700));
    window->setMinimumSize(QSize(300, 500));
    if (QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->setTitle(MainShellController::appTitleFor(run->settings.locale));
    if (!run->quickAddRoute)
        co_await taskListRead(run->container.get());
    if (!run->window)
        throw std::runtime_error("the root view went away");
    installBenchFirstFrameHook(run->window, run->sinceStart);
    run->window->show();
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

// Popups sit in the window's overlay and in their opener's object tree: search both.
QObject *findByName(QObject *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findByName(child, name))
                return found;
    for (QObject *child : root->children())
        if (QObject *found = findByName(child, name))
            return found;
    return nullptr;
}

// The screenshot mode's sheets, opened once the root view has settled.
QCoro::Task<void> openScreenshotSheet(Run *run, QString sheet) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1200));
    if (sheet == QLatin1String("quickadd")) {
        showQuickAddWindow(run);
        co_return;
    }
    TaskEditor *editor = run->editor.get();
    if (sheet == QLatin1String("new")) {
        editor->showTaskEditSheet();
        co_return;
    }
    std::optional<Task> pick;
    for (const Task &t : co_await run->container->taskRepoProvider()->getAllActive()) {
        if (!t.parentId && t.deadline && !repeatrules::isRepeating(t.repeatType)) {
            pick = t;
            break;
        }
    }
    editor->showTaskEditSheet(pick);
    if (sheet == QLatin1String("schedule")) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        if (QObject *row =
                run->window ? findByName(run->window->contentItem(), QStringLiteral("scheduleRow")) : nullptr)
            QMetaObject::invokeMethod(row, "clicked");
    }
}

// QLM_SCREENSHOT_SHEET=attribution: the attribution sheet of the latest finished demo tomato.
QCoro::Task<void> openDemoAttributionSheet(Run *run) {
    try {
        // The sheet picks the timer's task up when it opens, so the restore goes first.
        co_await run->container->timerProvider()->settled();
        const QList<PomodoroSession> done = co_await run->container->pomodoroRepoProvider()->getCompletedWorkByDateRange(
            QDateTime::fromSecsSinceEpoch(0), Clock::now());
        if (!done.isEmpty() && run->attribution)
            run->attribution->showAttributionSheet(done.constFirst().id);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Demo attribution sheet skipped: ") +
                                    exceptionText(std::current_exception());
    }
}

// The tab the shell opens on; a link's tab follows at its first frame.
int startTab(bool demo) {
    return demo ? kDemoInitialTab().value_or(0) : 0;
}

// The start-up sequence; each step is awaited before the next.
QCoro::Task<void> startUp(Run *run) {
    const bool demo = kDemoSeed();
    AppContainer *container = run->container.get();
    try {
        if (demo) {
            // The first use of the database opens it and brings its schema up to date.
            co_await seedDemoDatabase(container->dbProvider(), kDemoLocale().value_or(QStringLiteral("en")));
            if (kDemoInitialTab())
                container->setPendingInitialTab(kDemoInitialTab());
            HistoryModel::setDemoStart({ScreenshotMode::historyModeFromEnvironment(),
                                        ScreenshotMode::historySheetFromEnvironment()});
            if (const std::optional<QString> theme = ScreenshotMode::themeFromEnvironment())
                co_await container->settingsRepoProvider()->setString(QStringLiteral("themeMode"), *theme);
        }

        // Read straight from the store: the shared settings state is built after the migrations,
        // so that it never holds the flags from before they ran.
        QCoro::Task<AppSettings> settingsRead = container->settingsRepoProvider()->load();
        // The read runs on the database's thread; this one meanwhile loads the text's font.
        Theme::loadApplicationFont();
        run->settings = co_await std::move(settingsRead);
        run->strings.setLocaleName(run->settings.locale);
        notificationService().languageCode = run->settings.locale;

        AppDatabase *db = container->dbProvider();
        SettingsRepository settingsRepo = *container->settingsRepoProvider();
        co_await runMigrationV1ParentOnlyRepeat(db, settingsRepo);
        co_await runMigrationV2TemplateInstanceSplit(db, settingsRepo);
        co_await runMigrationV3RestoreHiddenCompletedRepeats(db, settingsRepo);

        if (!demo) {
            co_await supabaseService().init();
            supabaseService().prewarm();
            co_await notificationService().init();
        }

        makeTaskEditor(run);
        co_await loadWindow(run, demo);
    } catch (const std::exception &e) {
        // Nothing can run without the store or the window.
        qCritical().noquote() << QStringLiteral("Start-up failed: ") + QString::fromUtf8(e.what());
        QCoreApplication::exit(1);
        co_return;
    }

    if (run->quickAddRoute) {
        // The card alone: it ends the process when it closes.
        run->quickAdd = std::make_unique<QuickAddController>(QuickAddController::servicesFor(container));
        QObject::connect(run->quickAdd.get(), &QuickAddController::popRequested, qApp, quitApp,
                         Qt::QueuedConnection);
        QQuickWindow *window = run->window;
        window->setProperty("themeMode", themeModeName(run->settings.themeMode));
        window->setProperty("quickAdd", QVariant::fromValue(run->quickAdd.get()));
        window->setProperty("route", QStringLiteral("/quickAdd"));
        window->setProperty("started", true);
        if (demo)
            ScreenshotMode::maybeAutoScreenshot(window);
        co_return;
    }

    if (!demo) {
        co_await initTray(run);
        autostartService().init();
        co_await autostartService().sync(run->settings.autostart);
        // Registers nothing at run time here; the desktop entry holds the link scheme.
        windowsProtocolService();
    }

    // Incoming links: the one that launched the app now, before the root view exists (so it
    // opens no editor), later ones as they arrive.
    TaskRepository *tasks = container->taskRepoProvider();
    run->links.setTaskLoader([tasks](QString id) { return tasks->getById(id); });
    run->links.setSignInMark(supabaseService().pendingSignIn());
    run->links.setSignInHandler([] { return supabaseService().initialized(); },
                                [](QString link) -> QCoro::Task<void> {
                                    BackendClient *client = supabaseService().client();
                                    if (!client)
                                        throw std::runtime_error("the backend client is not set up");
                                    co_await client->getSessionFromUrl(link);
                                });
    // The settings page starts a sign-in; the callback link from the browser completes it.
    settingsScreenHooks().beginSignIn = [run] { run->links.beginSignIn(); };
    // A callback URL pasted into the manual sign-in dialog is the user's own action.
    settingsScreenHooks().sessionFromUrl = [](QString url) -> QCoro::Task<void> {
        BackendClient *client = supabaseService().client();
        if (!client)
            throw std::runtime_error("the backend client is not set up");
        co_await client->getSessionFromUrl(url);
    };
    QObject::connect(&run->links, &DeepLinkHandler::pendingTabRequested, container,
                     [container](int tab) { container->setPendingInitialTab(tab); });
    TaskEditor *editor = run->editor.get();
    QObject::connect(&run->links, &DeepLinkHandler::editTaskRequested, editor,
                     [editor](const Task &task) { editor->showTaskEditSheet(task); });
    QObject::connect(&run->links, &DeepLinkHandler::newTaskRequested, editor,
                     [editor] { editor->showTaskEditSheet(); });
    if (run->initialLink)
        co_await run->links.handleInitialLink(*run->initialLink);

    // The root view.
    run->timer = makeTimerViewModel(container);
    const int initialTab = startTab(demo);
    run->shell =
        std::make_unique<MainShellController>(mainShellServices(container, demo, &run->strings), initialTab);
    connectMainShell(run->shell.get(), container);
    run->shell->attachWindow(run->window);
    run->attribution = std::make_unique<AttributionSheetDriver>(container, run->shell.get());
    // The sheet's add-subtask and edit results open the task editor and wait for it to close.
    run->attribution->setTaskEditor(
        [editor](TaskEditRequest request) { return editor->showTaskEditSheet(request.existing, request.parentId); });
    QQuickWindow *window = run->window;
    window->setProperty("controller", QVariant::fromValue(run->shell.get()));
    window->setProperty("timer", QVariant::fromValue(run->timer.get()));
    window->setProperty("taskEditor", QVariant::fromValue<QObject *>(editor));
    window->setProperty("attribution", QVariant::fromValue(run->attribution.get()));
    window->setProperty("started", true);
    run->links.setEditorAvailable(true);

    if (demo) {
        if (ScreenshotMode::pageFromEnvironment() == QLatin1String("settings"))
            QMetaObject::invokeMethod(window, "openSettings", Q_ARG(QVariant, true),
                                      Q_ARG(QVariant, ScreenshotMode::scrollFromEnvironment()));
        QPointer<QQuickWindow> w(window);
        const QString sheet = ScreenshotMode::sheetFromEnvironment();
        if (sheet == QLatin1String("attribution")) {
            openDemoAttributionSheet(run);
            // The sheet lives in the window's overlay, outside the shell's view.
            ScreenshotMode::maybeAutoScreenshot(window);
        } else {
            if (!sheet.isEmpty())
                openScreenshotSheet(run, sheet);
            // A history sheet or dialog lives in the window's overlay too.
            const bool historyOverlay = !ScreenshotMode::historySheetFromEnvironment().isEmpty();
            ScreenshotMode::maybeAutoScreenshot(window, [w, sheet, run, historyOverlay]() -> QQuickItem * {
                if (sheet == QLatin1String("quickadd"))
                    return run->quickAddWindow ? run->quickAddWindow->contentItem() : nullptr;
                // Sheets live in the window's overlay, outside the shell's view.
                if (!sheet.isEmpty() || historyOverlay)
                    return w ? w->contentItem() : nullptr;
                return w ? w->property("shellView").value<QQuickItem *>() : nullptr;
            });
        }
    }
}

// `--widget-action <link>`: the home widget's background entry. Runs the action without a
// window; prints nothing on success, the error and a non-zero code on failure.
std::optional<QString> widgetActionArgument(int argc, char *argv[], bool *missing) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--widget-action") != 0)
            continue;
        if (i + 1 >= argc) {
            *missing = true;
            return QString();
        }
        return QString::fromLocal8Bit(argv[i + 1]);
    }
    return std::nullopt;
}

QCoro::Task<void> runWidgetAction(QString link, int *code) {
    try {
        co_await homeWidgetBackgroundCallback(QUrl(link));
        *code = 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        *code = 1;
    }
    QCoreApplication::exit(*code);
}

int widgetActionMain(int argc, char *argv[], const QString &link) {
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // The refresh and the repositories log their steps; a widget host wants silence on success.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    int code = 1;
    // Started inside the event loop, so that an action that ends at once can still end it.
    QTimer::singleShot(0, &app, [&link, &code] { runWidgetAction(link, &code); });
    app.exec();
    return code;
}

} // namespace

int main(int argc, char *argv[]) {
    // Before any thread starts: local times then cost no look at the zone file each.
    LocalZone::pinSystemZone();
    bool widgetLinkMissing = false;
    if (const std::optional<QString> link = widgetActionArgument(argc, argv, &widgetLinkMissing)) {
        if (widgetLinkMissing) {
            std::fprintf(stderr, "--widget-action needs a link, e.g. quillmere-widget://toggle_timer\n");
            return 2;
        }
        // The widget's own scheme only: a public quillmere:// link is never a widget action.
        if (!isWidgetActionLink(QUrl(*link))) {
            std::fprintf(stderr, "--widget-action takes a quillmere-widget:// link, not %s\n",
                         qPrintable(*link));
            return 2;
        }
        return widgetActionMain(argc, argv, *link);
    }

    QElapsedTimer sinceStart;
    sinceStart.start();
    // GStreamer plays our bells; the ffmpeg backend crashes on machines without an audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    setApplicationIdentity();
    setApplicationDesktopIdentity();
    // Closing the window hides it, or quits where there is no tray; the shell decides.
    QApplication::setQuitOnLastWindowClosed(false);

    Run run;
    AppContainer::Options options;
    if (kDemoSeed())
        options.databasePath = demoDatabaseFilePath();
    run.container = std::make_unique<AppContainer>(options);
    run.initialLink = DeepLinkHandler::initialLinkFromArguments(QCoreApplication::arguments());
    run.quickAddRoute = QCoreApplication::arguments().contains(QStringLiteral("--quick-add"));
    // The card alone ends the process when its window goes.
    if (run.quickAddRoute)
        QApplication::setQuitOnLastWindowClosed(true);

    // One running app per user: a second launch hands its link (or a request to show the window)
    // to the first and ends. Demo runs have a database of their own and stand apart.
    SingleInstance single;
    if (!kDemoSeed() && run.quickAddRoute) {
        // A running app shows the card itself; otherwise this process shows it alone and ends.
        if (single.handOverQuickAdd() == SingleInstance::Role::Forwarded)
            return 0;
    } else if (!kDemoSeed()) {
        switch (single.start(run.initialLink)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Unreachable:
            // A second app over the same database would fight the first one's timer and store.
            qWarning().noquote() << QStringLiteral("Quillmere is already running; this launch ends.");
            return 1;
        case SingleInstance::Role::Primary:
        case SingleInstance::Role::Failed:
        case SingleInstance::Role::NotRunning:
            break;
        }
        QObject::connect(&single, &SingleInstance::quickAddRequested, &app,
                         [&run] { showQuickAddWindow(&run); });
        QObject::connect(&single, &SingleInstance::linkReceived, &run.links,
                         [&run](const QString &link) { run.links.handleLaterLink(link); });
        QObject::connect(&single, &SingleInstance::activationRequested, &app,
                         [&run] { MainShellController::bringWindowToFront(run.window); });
    }

    Theme::installApplicationFont();
    run.engine.addImportPath(QStringLiteral("qrc:/"));
    Strings::install(&run.engine, &run.strings);
    // Screens reach the shared state (task list, repositories) through the container singleton.
    AppContainer::install(&run.engine, run.container.get());
    QObject::connect(
        &run.engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    run.sinceStart = &sinceStart;
    // The first frame's views compile while the database opens and the settings are read.
    compileAhead(&run.engine, firstFrameViews(run.quickAddRoute, startTab(kDemoSeed())));
    startUp(&run);
    const int code = app.exec();
    // The views go before the shell and the timer they show.
    run.engine.clearComponentCache();
    for (QObject *root : run.engine.rootObjects())
        delete root;
    run.attribution.reset();
    run.shell.reset();
    run.timer.reset();
    run.quickAdd.reset();
    run.editor.reset();
    return code;
}
