#pragma once

#include "app/deep_link_handler.h"
#include "app/start_up_failure_window.h"
#include "core/slice_incubation_controller.h"
#include "core/strings.h"
#include "data/models/app_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class AttributionSheetDriver;
class MainShellController;
class QElapsedTimer;
class QuickAddController;
class QuickAddWindowHost;
class ScreenshotMode;
class TaskEditSheetOpener;
class TimerViewModel;

// One launch of the window app: the start steps up to the first frame (the container, the QML
// engine with every type and singleton, the views compiled ahead, the stored settings and
// migrations, the window, the tray, launch at login, the incoming links, the main shell), then
// what the run holds until it ends. `main` keeps only the process around it (arguments, the
// application object, the single instance, the event loop); the walk test starts the app through
// this very class. A failed step shows StartUpFailureWindow; a demo run hands the window to
// ScreenshotMode once it shows.
class AppStartup : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool demo = false;
        // Demo runs: the language of the seeded data ("en" when none) and the tab to open on.
        std::optional<QString> demoLocale;
        std::optional<int> demoInitialTab;
        // Empty: the default database file.
        QString databasePath;
        // The link that launched the app.
        std::optional<QString> initialLink;
        // The start route "/quickAdd": the window shows only the quick-add card.
        bool quickAddRoute = false;
        // Since the process started, for the first-frame benchmark; may be none.
        const QElapsedTimer *sinceStart = nullptr;
        // Ends the event loop with a code (by default QCoreApplication::exit).
        std::function<void(int code)> exit;
    };

    // The options of this process: demo mode from the environment, the link and the quick-add
    // route from the arguments.
    static Options optionsFromProcess(const QStringList &arguments);

    explicit AppStartup(Options options, QObject *parent = nullptr);
    // The views go before the shell, the timer and the editor they show.
    ~AppStartup() override;

    // Runs the start-up: the synchronous part (the engine, its types and singletons, the views
    // compiled ahead) at once, the rest as the event loop turns. Call once.
    void start();

    // The start-up reached the shell (startedUp), or stopped at a step (startUpFailed, after the
    // failure window showed).
    bool isStarted() const { return m_started; }
    bool hasFailed() const { return m_failed; }

    // The card handed over by a later `--quick-add` launch, once the window is there.
    void showQuickAddWindow();
    void bringToFront();
    // A link that arrived while the app runs.
    void handleLaterLink(const QString &link);

    AppContainer *container() const { return m_container.get(); }
    QQmlApplicationEngine *engine() { return &m_engine; }
    QQuickWindow *window() const { return m_window; }
    QuickAddWindowHost *quickAddWindow() const { return m_quickAddWindow.get(); }
    TaskEditSheetOpener *editor() const { return m_editor.get(); }
    MainShellController *shell() const { return m_shell.get(); }
    AttributionSheetDriver *attribution() const { return m_attribution.get(); }
    const Options &options() const { return m_options; }

signals:
    void startedUp();
    void startUpFailed(const QString &text);

private:
    void prepareEngine();
    QCoro::Task<void> run();
    QCoro::Task<void> loadWindow();
    QCoro::Task<void> initTray();
    void startQuickAddRoute();
    QCoro::Task<void> initDeepLinks();
    void showShell();
    void showFailure(const QString &error, const std::optional<StoreFailure> &store = std::nullopt);
    void exitWith(int code);
    int startTab() const;

    Options m_options;
    std::unique_ptr<AppContainer> m_container;
    AppSettings m_settings;
    Strings m_strings;
    DeepLinkHandler m_links;
    QQmlApplicationEngine m_engine;
    // What the views build asynchronously is built in short slices (set before the window's own).
    SliceIncubationController m_incubation;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<TaskEditSheetOpener> m_editor;
    std::unique_ptr<TimerViewModel> m_timer;
    std::unique_ptr<MainShellController> m_shell;
    std::unique_ptr<AttributionSheetDriver> m_attribution;
    std::unique_ptr<QuickAddController> m_quickAdd;
    std::unique_ptr<QuickAddWindowHost> m_quickAddWindow;
    // Demo runs only.
    std::unique_ptr<ScreenshotMode> m_screenshot;
    std::unique_ptr<StartUpFailureWindow> m_failureWindow;
    bool m_started = false;
    bool m_failed = false;
};
