/*
 * Fills the controller's Services with lambdas over the container's providers and routes the
 * container's change signals to the controller and to the timer tab's model. The controller is
 * told that something changed without being given the new value, and can read it back through
 * Services; the timer model is handed a converted copy of the state. The provider pointers are
 * captured raw, so those objects have to outlive the callables, while the lambdas that call the
 * container itself hold it through a QPointer. The last two functions choose the QML views of the
 * first frame and start compiling them ahead of use.
 */
#include "app/main_shell_wiring.h"

#include "app/attribution_sheet_driver.h"
#include "core/build_info.h"
#include "core/providers.h"
#include "core/save_failure.h"
#include "core/settings_notifier.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_state.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <iterator>

MainShellController::Services mainShellServices(AppContainer *container, bool demoMode, Strings *strings,
                                                TrayIconService *tray, NotificationService *notifications) {
    MainShellController::Services s;
    s.demoMode = demoMode;
    SettingsNotifier *settings = container->settingsProvider();
    // Evaluated at each call, so the caller gets the settings of that moment rather than a copy
    // from start-up.
    s.settings = [settings] { return settings->currentOrDefault(); };
    s.settingsLoaded = [settings]() -> QCoro::Task<void> { co_await settings->future(); };
    s.strings = strings;
    s.auth = container->authServiceProvider();
    s.sync = container->syncServiceProvider();
    s.notifications = notifications ? notifications : &notificationService();
    s.tray = tray ? tray : trayIconService();

    TaskRepository *tasks = container->taskRepoProvider();
    s.missedReminders = [tasks]() -> QCoro::Task<QList<MissedReminder>> {
        const QList<Task> due = co_await tasks->getMissedReminders();
        QList<MissedReminder> missed;
        // The repository's order is kept. The second member says whether the task has a parent,
        // and the stored tags are decoded here so that the receiver needs no knowledge of their
        // format.
        for (const Task &task : due)
            missed << MissedReminder{task.id, task.parentId.has_value(),
                                     TaskRepository::decodeTags(task.tags), task.title};
        co_return missed;
    };
    // The repository marks a whole list at once, so the single id is wrapped in a list of one.
    s.markReminded = [tasks](QString id) { return tasks->markReminded(QStringList{id}); };
    s.rescheduleAllReminders = [tasks] { return tasks->rescheduleAllReminders(); };
    PomodoroRepository *pomodoros = container->pomodoroRepoProvider();
    // The user id is taken by value: a coroutine keeps its parameters in its own frame, so the id
    // lives on across the waits. The captures belong to the lambda object instead, and are used
    // here before the first co_await.
    s.claimOrphans = [tasks, pomodoros](QString userId) -> QCoro::Task<void> {
        // Both start at once; neither waits for the other.
        QCoro::Task<void> claimTasks = tasks->claimOrphans(userId);
        QCoro::Task<void> claimSessions = pomodoros->claimOrphans(userId);
        co_await std::move(claimTasks);
        co_await std::move(claimSessions);
    };
    SettingsRepository *settingsRepo = container->settingsRepoProvider();
    s.setSetting = [settingsRepo](QString key, QString value) { return settingsRepo->setString(key, value); };
    s.getSetting = [settingsRepo](QString key) { return settingsRepo->getString(key); };
    s.checkForUpdate = [] { return updateChecker().check(); };
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    s.siteBaseUrl = BuildInfo::siteBaseUrl();
    // Turns null when the container is destroyed, so a late call of the lambdas below does nothing
    // or reports no pending tab.
    QPointer<AppContainer> c(container);
    s.startAutoSync = [c] {
        if (c)
            c->autoSyncTriggerProvider();
    };
    s.pendingTab = [c] { return c ? c->pendingInitialTabProvider() : std::nullopt; };
    s.setPendingTab = [c](std::optional<int> tab) {
        if (c)
            c->setPendingInitialTab(tab);
    };

    TimerEngine *timer = container->timerProvider();
    // Copies the three values at each call, so a snapshot the shell keeps does not change under
    // it. Anything but idle counts as active, a paused timer included.
    s.timer = [timer] {
        const TimerState &state = timer->state();
        return MainShellController::TimerSnapshot{state.pendingAttributionSessionId, state.breakEndedTick,
                                                  state.status != TimerStatus::idle};
    };
    // The service returns nothing to its caller, so the outcome of the engine's call goes to
    // runReportingFailure, with a label naming the action.
    s.startTimer = [timer] { runReportingFailure(timer->start(), QStringLiteral("Timer start")); };
    s.restAgain = [timer] { runReportingFailure(timer->restAgain(), QStringLiteral("Timer rest")); };
    return s;
}

// The shell is the context object of the connections, so they end when it is destroyed. Connecting
// comes before the closing onSettingsChanged(), which leaves no gap in which a change could be
// missed. Call it once per shell: a second call would add a second set of connections and run each
// handler twice.
void connectMainShell(MainShellController *shell, AppContainer *container) {
    QObject::connect(container->timerProvider(), &TimerEngine::stateChanged, shell,
                     [shell] { shell->onTimerStateChanged(); });
    QObject::connect(container->settingsProvider(), &SettingsNotifier::stateChanged, shell,
                     [shell] { shell->onSettingsChanged(); });
    QObject::connect(container, &AppContainer::pendingInitialTabChanged, shell,
                     [shell] { shell->onPendingTabChanged(); });
    // Settings that finished loading before the shell existed.
    shell->onSettingsChanged();
}

// Phase and status cross over as names, not as the engine's enums, and the time text is computed
// from the same state as the seconds, so the two agree.
TimerViewModel::TimerView timerViewOf(const TimerState &state) {
    return TimerViewModel::TimerView{timerPhaseName(state.phase), timerStatusName(state.status),
                                     state.totalSeconds, state.remainingSeconds, state.displayTime()};
}

namespace {
// Passes on the value alone; an AsyncValue without one gives nullopt, so the model receives "no
// count" rather than 0.
std::optional<int> lastValue(const AsyncValue<int> &count) {
    return count.value;
}
} // namespace

// The returned pointer owns the model even when a parent is given. As a QObject deletes its
// children, the pointer has to be reset or released before that parent goes.
std::unique_ptr<TimerViewModel> makeTimerViewModel(AppContainer *container, QObject *parent, bool countsNow) {
    TimerEngine *timer = container->timerProvider();
    auto model = std::make_unique<TimerViewModel>(TimerViewModel::Actions{
                                                      [timer] { runReportingFailure(timer->start(), QStringLiteral("Timer start")); },
                                                      [timer] { runReportingFailure(timer->pause(), QStringLiteral("Timer pause")); },
                                                      [timer] { runReportingFailure(timer->resume(), QStringLiteral("Timer resume")); },
                                                      [timer] { runReportingFailure(timer->abandon(), QStringLiteral("Timer cancel")); },
                                                  },
                                                  parent);
    TimerViewModel *m = model.get();
    // The first state is set by hand, because the signal connected next reports later changes
    // only.
    m->setTimer(timerViewOf(timer->state()));
    QObject::connect(timer, &TimerEngine::stateChanged, m,
                     [m](const TimerState &state) { m->setTimer(timerViewOf(state)); });
    if (countsNow)
        followPomodoroCounts(m, container);
    return model;
}

// Meant to run once per model, and makeTimerViewModel() has already done so unless countsNow was
// false; another call would connect the handler again.
void followPomodoroCounts(TimerViewModel *model, AppContainer *container) {
    model->setCounts(lastValue(container->pomodoroTodayCountProvider()),
                     lastValue(container->pomodoroTotalCountProvider()));
    QPointer<AppContainer> c(container);
    // The handler takes no values from the signal and reads both counts anew, so they are replaced
    // together.
    QObject::connect(container, &AppContainer::pomodoroCountsChanged, model, [model, c] {
        if (c)
            model->setCounts(lastValue(c->pomodoroTodayCountProvider()),
                             lastValue(c->pomodoroTotalCountProvider()));
    });
}

void showMainShell(QQuickWindow *root, MainShellController *shell, TimerViewModel *timer,
                   AttributionSheetDriver *attribution) {
    // The method is looked up by name at run time, so renaming it in the QML goes unnoticed by the
    // compiler. Parameters of a QML function are QVariants, hence the wrapping of each pointer; a
    // missing attribution driver arrives as null.
    QMetaObject::invokeMethod(root, "showShell", Q_ARG(QVariant, QVariant::fromValue(shell)),
                              Q_ARG(QVariant, QVariant::fromValue(timer)),
                              Q_ARG(QVariant, QVariant::fromValue(attribution)));
}

// Tab 1 without the quick-add route gives Main.qml, MainShell.qml and TimerScreen.qml; tab 7 gives
// the first two alone. With the route, the tab is ignored.
QList<QUrl> firstFrameViews(bool quickAddRoute, int initialTab) {
    const QString root = QStringLiteral("qrc:/Quillmere/");
    QList<QUrl> views{QUrl(root + QStringLiteral("app/Main.qml"))};
    if (quickAddRoute) {
        views << QUrl(root + QStringLiteral("features/tasks/QuickAddScreen.qml"));
        return views;
    }
    views << QUrl(root + QStringLiteral("app/MainShell.qml"));
    // The shell's tabs, in its order.
    static const char *const tabs[] = {"features/tasks/TaskListScreen.qml", "features/timer/TimerScreen.qml",
                                       "features/history/HistoryScreen.qml"};
    // Keeps the index inside the array. The array follows the controller's tab numbers, so a new
    // tab needs its entry at the same position.
    if (initialTab >= 0 && initialTab < int(std::size(tabs)))
        views << QUrl(root + QLatin1String(tabs[initialTab]));
    return views;
}

// Returns before the compiling is done. The components are children of the engine and are deleted
// with it, which is why no pointer to them is kept.
void compileAhead(QQmlEngine *engine, const QList<QUrl> &views) {
    // Each component holds its compiled view for the run: the views built later are found ready.
    for (const QUrl &view : views)
        new QQmlComponent(engine, view, QQmlComponent::Asynchronous, engine);
}
