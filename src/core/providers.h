#pragma once

#include "core/async_value.h"
#include "core/run_instance.h"
#include "data/local/rows.h"
#include "data/sync/auth_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppLocalizations;
class AudioService;
class NotificationService;
class PomodoroCounts;
class PomodoroRepository;
class ProfileRepository;
class QJSEngine;
class QQmlEngine;
class SessionAttributionRepository;
class SettingsNotifier;
class SettingsRepository;
class SyncService;
class TaskRepository;
class TimerEngine;
class TimerTicker;
class TrayIconService;
template <typename T> class QueryWatcher;
class AppContainer;

// What the settings page reaches outside the store: launch at login, the bell player, the browser,
// the bottom-of-window messages and the backend client's sign-in. The defaults are the
// process-wide services; start-up adds the step that opens a sign-in, tests put fakes here.
struct SettingsPageServices {
    std::function<QCoro::Task<void>(bool enabled)> autostartSync;
    AudioService *audio = nullptr;
    // Opens a page in the external browser; false when it could not.
    std::function<bool(const QUrl &)> openUrl;
    // The product web site; empty: no sign-in page.
    QString siteBaseUrl;
    // A short message at the bottom of the window (plain text, wrapped to show it whole).
    std::function<void(const QString &text)> showMessage;
    // Whether the backend client was initialised.
    std::function<bool()> backendConfigured;
    // Opens the window in which a callback link from the browser is accepted.
    std::function<void()> beginSignIn;
    // Establishes the session from a callback URL; throws for one it cannot use.
    std::function<QCoro::Task<void>(QString url)> sessionFromUrl;
    // The platform's locale name, for the country guess ("en_US").
    std::function<QString()> localeName;

    static SettingsPageServices defaults();
};

// What the run is built over; tests put a temporary database and fakes here.
struct AppContainerOptions {
    // Empty: the database file in the application-support directory.
    QString databasePath;
    // A demo run (seeded demo data; the views open as the demo shows them).
    bool demoMode = false;
    // None: a new AuthService owned by the container.
    AuthService *authService = nullptr;
    // The sync service to use. None: the backend's sync service over the container's five
    // repositories when the backend client is set up, otherwise the do-nothing service.
    std::function<std::unique_ptr<SyncService>(AppContainer &)> syncServiceFactory;
    // None: the process-wide bell player, tray icon and reminder service.
    AudioService *audio = nullptr;
    TrayIconService *tray = nullptr;
    NotificationService *notifications = nullptr;
    // None: the timer ticks on a one-second QTimer.
    std::function<std::unique_ptr<TimerTicker>()> tickerFactory;
};

// The shared state of one run: the database, the repositories, the auth state, the settings,
// the sync service with its automatic trigger, the timer and the states derived from them. Each
// entry is built the first time it is asked for, from the entries it depends on, and kept until
// the container is destroyed, which also closes the database.
//
// The accessors keep the names by which screens and services know the entries. Entries whose
// value changes announce it through the signal named in their comment.
//
// The run's container is its RunInstance: QML sees it as the singleton `AppContainer`, and the
// view models that QML makes take it from there unless they are given one.
class AppContainer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Options = AppContainerOptions;

    // How long the automatic sync waits after the last write of a burst.
    static constexpr int kAutoSyncDelayMs = 300;

    // Takes its options always: QML would build a default-constructible singleton itself rather
    // than ask create().
    explicit AppContainer(Options options, QObject *parent = nullptr);
    ~AppContainer() override;

    // A demo run: see AppContainerOptions::demoMode.
    bool demoMode() const { return m_options.demoMode; }

    // What the settings page uses outside the store; the defaults until someone sets them.
    SettingsPageServices &settingsPageServices();

    // The singleton factory: the run's container, none without one.
    static AppContainer *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
        return RunInstance<AppContainer>::create(qmlEngine, jsEngine);
    }

    AppDatabase *dbProvider();
    AuthService *authServiceProvider();
    SettingsRepository *settingsRepoProvider();
    ProfileRepository *profileRepoProvider();
    TaskRepository *taskRepoProvider();
    PomodoroRepository *pomodoroRepoProvider();
    SessionAttributionRepository *sessionAttributionRepoProvider();

    // The latest auth snapshot (authStateChanged).
    std::optional<AuthStateSnapshot> authStateProvider();
    // The signed-in user's listed tasks, subscribed afresh after every auth event
    // (taskListChanged). Keeps the last list while a new subscription loads.
    const AsyncValue<QList<Task>> &taskListProvider();
    // Of the listed tasks, what the task tab shows: the open top-level tasks with their
    // subtasks (open and completed), in list order; subscribed afresh after every auth event
    // (openTaskTreeChanged). Keeps the last value while a new subscription loads. Reads only
    // these rows, so that the tab's first frame and every change after it cost what the tab
    // shows, not what the account has ever held.
    const AsyncValue<QList<Task>> &openTaskTreeProvider();
    // The open, live tasks of the list in list order; empty while the list has none
    // (taskListChanged).
    QList<Task> activeTasksProvider();
    // The tags of the live listed tasks, most used first, equal counts by text; empty until
    // they are first read (knownTagsChanged). Counted in the store from the distinct tag texts.
    QStringList knownTagsProvider();
    // The signed-in user's profile row, none when signed out (currentProfileChanged).
    const AsyncValue<std::optional<Profile>> &currentProfileProvider();

    // The settings state; SettingsNotifier::stateChanged announces changes.
    SettingsNotifier *settingsProvider();
    // The `locale` setting, "zh" while the settings load (localeChanged).
    QString localeProvider();
    // The texts of localeProvider (localeChanged).
    std::shared_ptr<const AppLocalizations> stringsProvider();
    // The `deadlineNotifyMode` setting, "system" while the settings load.
    QString deadlineNotifyModeProvider();

    // The tab the main shell should switch to, none when there is no request
    // (pendingInitialTabChanged).
    std::optional<int> pendingInitialTabProvider() const { return m_pendingInitialTab; }
    void setPendingInitialTab(std::optional<int> tab);
    // Raised by one after each session row applied from the backend
    // (pomodoroRemoteWritesTickChanged).
    int pomodoroRemoteWritesTickProvider() const { return m_remoteWritesTick; }
    void setPomodoroRemoteWritesTick(int tick);
    void raisePomodoroRemoteWritesTick() { setPomodoroRemoteWritesTick(m_remoteWritesTick + 1); }

    SyncService *syncServiceProvider();
    // Builds the automatic sync: one sync run 300 ms after the last of a burst of task, session
    // and attribution writes. Nothing is subscribed for the do-nothing sync service.
    void autoSyncTriggerProvider();
    // Whether the automatic sync listens to writes (for tests and diagnostics).
    bool autoSyncActive() const { return !m_autoSyncConnections.isEmpty(); }

    TimerEngine *timerProvider();
    // The finished tomatoes of the current user, in all and today (pomodoroCountsChanged).
    const AsyncValue<int> &pomodoroTotalCountProvider();
    const AsyncValue<int> &pomodoroTodayCountProvider();
    // The object behind the two counts.
    PomodoroCounts *pomodoroCounts();

signals:
    void authStateChanged();
    void taskListChanged();
    void openTaskTreeChanged();
    void knownTagsChanged();
    void currentProfileChanged();
    void localeChanged();
    void pendingInitialTabChanged();
    void pomodoroRemoteWritesTickChanged();
    void pomodoroCountsChanged();

private:
    void subscribeTaskList();
    void subscribeOpenTaskTree();
    void subscribeKnownTags();
    void subscribeProfile();
    void restartAutoSyncTimer();

    Options m_options;

    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<AuthService> m_ownedAuth;
    AuthService *m_auth = nullptr;
    std::unique_ptr<SettingsRepository> m_settingsRepo;
    std::unique_ptr<ProfileRepository> m_profileRepo;
    std::unique_ptr<TaskRepository> m_taskRepo;
    std::unique_ptr<PomodoroRepository> m_pomodoroRepo;
    std::unique_ptr<SessionAttributionRepository> m_attributionRepo;
    std::unique_ptr<SettingsNotifier> m_settings;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<TimerEngine> m_timer;
    std::unique_ptr<PomodoroCounts> m_counts;

    bool m_authStateBuilt = false;
    std::optional<AuthStateSnapshot> m_authState;

    bool m_taskListBuilt = false;
    AsyncValue<QList<Task>> m_taskList;
    std::unique_ptr<QueryWatcher<QList<Task>>> m_taskWatcher;

    bool m_openTreeBuilt = false;
    AsyncValue<QList<Task>> m_openTree;
    std::unique_ptr<QueryWatcher<QList<Task>>> m_openTreeWatcher;

    bool m_knownTagsBuilt = false;
    QStringList m_knownTags;
    std::unique_ptr<QueryWatcher<QStringList>> m_tagTextsWatcher;

    bool m_profileBuilt = false;
    AsyncValue<std::optional<Profile>> m_profile;
    std::unique_ptr<QueryWatcher<std::optional<Profile>>> m_profileWatcher;

    QString m_locale;
    std::shared_ptr<const AppLocalizations> m_strings;

    std::optional<int> m_pendingInitialTab;
    int m_remoteWritesTick = 0;

    bool m_autoSyncBuilt = false;
    QTimer m_autoSyncTimer;
    QList<QMetaObject::Connection> m_autoSyncConnections;

    int m_countedWorkCount = 0;

    std::optional<SettingsPageServices> m_settingsPage;
};

// The tags of the live tasks (completed ones too), most used first, equal counts in ascending
// code-unit order of the tag text.
QStringList knownTagsOf(const QList<Task> &tasks);
// The same from the distinct `tags` texts of those tasks, each with the number of tasks that
// carry it.
QStringList knownTagsOfTexts(const QList<QPair<QString, int>> &texts);
