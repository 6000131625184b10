/*
 * Builds the shared objects of one run on demand and wires them together. An accessor creates its
 * entry on the first call through the accessors of what it depends on, so asking for the timer
 * also brings up the repositories, the settings and the database. Entries read from the store hold
 * a query watcher that is replaced when authStateChanged fires; its signals refresh the cached
 * value and are passed on as the container's own signal. Repository writes restart a short timer
 * that ends in one sync run. Entries receive plain pointers to one another, so the destructor
 * takes dependants down before what they were given.
 */
#include "core/providers.h"

#include "core/audio_service.h"
#include "core/autostart_service.h"
#include "core/build_info.h"
#include "core/notification_service.h"
#include "core/settings_notifier.h"
#include "core/strings.h"
#include "core/supabase_service.h"
#include "data/local/app_database.h"
#include "data/local/profile_dao.h"
#include "data/local/query_watcher.h"
#include "data/local/settings_dao.h"
#include "data/local/task_list_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/backend_client.h"
#include "data/sync/supabase_sync_service.h"
#include "data/sync/sync_service.h"
#include "features/timer/pomodoro_counts.h"
#include "features/timer/timer_engine.h"

#include <QDebug>
#include <QDesktopServices>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// One automatic run: its message goes to the debug log; a failure is dropped, the rows stay
// pending for the next run.
QCoro::Task<void> runAutoSync(QPointer<SyncService> service) {
    if (!service)
        co_return;
    // The timer's handler drops the returned task, so no caller could receive an exception; it has
    // to end here. After the await just the returned status is used, not the service pointer.
    try {
        const SyncStatus status = co_await service->syncNow();
        if (status.message)
            qDebug().noquote() << QStringLiteral("[autoSync] ") + *status.message;
    } catch (...) {
    }
}

// A code without texts gets the "zh" ones, so a stored locale that is not supported still yields
// strings. The fallback call stands outside the try, so an exception from it reaches the caller.
std::shared_ptr<const AppLocalizations> stringsFor(const QString &code) {
    try {
        return appStringsFor(code);
    } catch (const UnsupportedLocaleError &) {
        return appStringsFor(QStringLiteral("zh"));
    }
}

} // namespace

namespace {

// Most used first, equal counts in ascending code-unit order.
QStringList byUse(QStringList order, const QHash<QString, int> &counts) {
    // Each count looked up once, not twice in every comparison.
    std::vector<std::pair<int, QString>> ranked;
    ranked.reserve(order.size());
    // The tags are moved out of `order`, which leaves unspecified strings behind; that is why the
    // list is cleared before it is refilled below.
    for (QString &tag : order) {
        const int count = counts.value(tag);
        ranked.emplace_back(count, std::move(tag));
    }
    // std::sort is not stable, but the callers list a tag once, so the text settles every tie.
    // Counts a=2, b=3, c=2 come out as b, a, c.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        // QString's operator< compares UTF-16 code units.
        return a.second < b.second;
    });
    order.clear();
    for (auto &r : ranked)
        order << std::move(r.second);
    return order;
}

} // namespace

// Adds one per decoded tag of a task that is not deleted. Tasks tagged [x] and [x, y] plus a
// deleted one tagged [y] count x=2, y=1 and give x, y.
QStringList knownTagsOf(const QList<Task> &tasks) {
    QHash<QString, int> counts;
    QStringList order;
    for (const Task &t : tasks) {
        if (t.deletedAt)
            continue;
        for (const QString &tag : TaskRepository::decodeTags(t.tags)) {
            // Tested before the increment, because operator[] inserts the missing key and the tag
            // would then look already listed.
            if (!counts.contains(tag))
                order << tag;
            ++counts[tag];
        }
    }
    return byUse(std::move(order), counts);
}

// Weighs a text by the number of rows that carry it, so a text is decoded once however many tasks
// share it. A text of [x, y] on 3 rows and one of [y] on 2 count x=3, y=5 and give y, x.
QStringList knownTagsOfTexts(const QList<QPair<QString, int>> &texts) {
    QHash<QString, int> counts;
    QStringList order;
    for (const auto &[text, rows] : texts) {
        for (const QString &tag : TaskRepository::decodeTags(text)) {
            if (!counts.contains(tag))
                order << tag;
            counts[tag] += rows;
        }
    }
    return byUse(std::move(order), counts);
}

// Creates no entry; it just prepares the sync timer, which stays idle until restartAutoSyncTimer
// starts it.
AppContainer::AppContainer(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
    m_autoSyncTimer.setSingleShot(true);
    m_autoSyncTimer.setInterval(kAutoSyncDelayMs);
    // The service is looked up when the timer fires, not when the connection is made. The
    // coroutine starts at once and goes on after its task object is dropped.
    connect(&m_autoSyncTimer, &QTimer::timeout, this,
            [this] { runAutoSync(QPointer<SyncService>(m_sync.get())); });
}

AppContainer::~AppContainer() {
    // Dependants first; the database last, closed when it is destroyed.
    m_autoSyncTimer.stop();
    // The receiver of these connections is the container itself, which is still a live QObject
    // here, so Qt would not have cut them yet. A write signalled during the teardown would
    // otherwise start the timer again.
    for (const auto &c : std::as_const(m_autoSyncConnections))
        disconnect(c);
    m_autoSyncConnections.clear();
    // The counts listen to the timer and read the session repository; the timer in turn was given
    // the settings notifier and four repositories. Hence counts, then timer, then the rest.
    m_counts.reset();
    m_timer.reset();
    // The watchers run queries on the database, so they go before it and before the repositories
    // that made some of them.
    m_taskWatcher.reset();
    m_openTreeWatcher.reset();
    m_tagTextsWatcher.reset();
    m_profileWatcher.reset();
    // The backend's sync service was given all five repositories and has to go before them.
    m_sync.reset();
    m_settings.reset();
    m_attributionRepo.reset();
    m_pomodoroRepo.reset();
    m_taskRepo.reset();
    m_profileRepo.reset();
    m_settingsRepo.reset();
    // Empty when the auth service came in through the options; that one belongs to the caller and
    // is left alone.
    m_ownedAuth.reset();
    m_db.reset();
}

// Leaves beginSignIn empty, for start-up to fill in; calling an empty std::function throws
// std::bad_function_call. The player and the site address are fixed at this moment, while the
// lambdas look up their service when called.
SettingsPageServices SettingsPageServices::defaults() {
    // How long a message stays at the bottom of the window.
    constexpr int kMessageMs = 4000;
    SettingsPageServices s;
    s.autostartSync = [](bool enabled) { return autostartService().sync(enabled); };
    s.audio = &audioService();
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    s.siteBaseUrl = BuildInfo::siteBaseUrl();
    s.showMessage = [](const QString &text) { showWindowMessage(text, kMessageMs); };
    // Asked at call time, so a backend initialised after this struct was filled is still noticed.
    s.backendConfigured = [] { return supabaseService().initialized(); };
    // A callback URL pasted into the manual sign-in dialog is the user's own action.
    s.sessionFromUrl = [](QString url) -> QCoro::Task<void> {
        // The URL parameter is taken by value, so it lives in the coroutine's frame across the
        // await. The exception thrown without a client reaches whoever awaits the task, not the
        // plain call.
        BackendClient *client = supabaseService().client();
        if (!client)
            throw std::runtime_error("the backend client is not set up");
        co_await client->getSessionFromUrl(url);
    };
    s.localeName = [] { return QLocale::system().name(); };
    return s;
}

// Returns a reference into the container, so a field replaced by one caller is replaced for later
// callers too.
SettingsPageServices &AppContainer::settingsPageServices() {
    if (!m_settingsPage)
        m_settingsPage = SettingsPageServices::defaults();
    return *m_settingsPage;
}

// --- Database, auth service and repositories -------------------------------------------------

AppDatabase *AppContainer::dbProvider() {
    // Every repository and DAO made here goes through this accessor, so they share one
    // AppDatabase.
    if (!m_db) {
        const QString path =
            m_options.databasePath.isEmpty() ? AppDatabase::defaultFilePath() : m_options.databasePath;
        m_db = std::make_unique<AppDatabase>(path);
    }
    return m_db.get();
}

// m_auth is what callers get, while m_ownedAuth is filled just when the container had to make the
// service itself. A service passed in through the options must outlive the container, whose
// repositories receive its pointer.
AuthService *AppContainer::authServiceProvider() {
    if (!m_auth) {
        if (m_options.authService) {
            m_auth = m_options.authService;
        } else {
            m_ownedAuth = std::make_unique<AuthService>();
            m_auth = m_ownedAuth.get();
        }
    }
    return m_auth;
}

SettingsRepository *AppContainer::settingsRepoProvider() {
    if (!m_settingsRepo)
        m_settingsRepo = std::make_unique<SettingsRepository>(SettingsDao(dbProvider()));
    return m_settingsRepo.get();
}

ProfileRepository *AppContainer::profileRepoProvider() {
    if (!m_profileRepo)
        m_profileRepo = std::make_unique<ProfileRepository>(ProfileDao(dbProvider()));
    return m_profileRepo.get();
}

// The notification service is passed on as it stands in the options, null included; the container
// puts no replacement in.
TaskRepository *AppContainer::taskRepoProvider() {
    if (!m_taskRepo)
        m_taskRepo =
            std::make_unique<TaskRepository>(dbProvider(), authServiceProvider(), m_options.notifications);
    return m_taskRepo.get();
}

PomodoroRepository *AppContainer::pomodoroRepoProvider() {
    if (!m_pomodoroRepo)
        m_pomodoroRepo = std::make_unique<PomodoroRepository>(dbProvider(), authServiceProvider());
    return m_pomodoroRepo.get();
}

SessionAttributionRepository *AppContainer::sessionAttributionRepoProvider() {
    if (!m_attributionRepo)
        m_attributionRepo =
            std::make_unique<SessionAttributionRepository>(dbProvider(), authServiceProvider());
    return m_attributionRepo.get();
}

// --- Auth state, task list, profile ------------------------------------------------------------

std::optional<AuthStateSnapshot> AppContainer::authStateProvider() {
    // A separate flag is needed because an empty m_authState could mean either "not read yet" or
    // "no snapshot".
    if (!m_authStateBuilt) {
        m_authStateBuilt = true;
        AuthService *auth = authServiceProvider();
        // A signal does not repeat earlier emissions, so the present state is read here and later
        // ones arrive through the connection.
        m_authState = auth->current();
        connect(auth, &AuthService::stateChanged, this, [this](const AuthStateSnapshot &snapshot) {
            // Stored before the signal goes out, because the subscribe methods connected to it
            // read m_authState directly.
            m_authState = snapshot;
            emit authStateChanged();
        });
    }
    return m_authState;
}

const AsyncValue<QList<Task>> &AppContainer::taskListProvider() {
    if (!m_taskListBuilt) {
        m_taskListBuilt = true;
        // Must come before subscribing: it fills m_authState, from which the user id is taken, and
        // it connects the source of authStateChanged. Without it the first query would run without
        // a user and sign-ins would go unnoticed.
        authStateProvider();
        connect(this, &AppContainer::authStateChanged, this, &AppContainer::subscribeTaskList);
        subscribeTaskList();
    }
    return m_taskList;
}

// Runs once by hand from the accessor and again on each authStateChanged. Assigning the new
// watcher destroys the old one together with its connections, so a late result for the previous
// user cannot reach m_taskList. Entering the loading state emits nothing; listeners hear of the
// next result or failure.
void AppContainer::subscribeTaskList() {
    // No snapshot and a snapshot without a user both give nullopt.
    const std::optional<QString> userId = m_authState ? m_authState->userId() : std::nullopt;
    m_taskWatcher = taskRepoProvider()->watchAll(userId);
    m_taskList = m_taskList.reloading();
    // The lambda may keep this raw pointer because the watcher is also the sender: once it is
    // destroyed, the connection is gone.
    QueryWatcher<QList<Task>> *watcher = m_taskWatcher.get();
    connect(watcher, &QueryWatcherBase::updated, this, [this, watcher] {
        m_taskList = AsyncValue<QList<Task>>::data(watcher->value());
        emit taskListChanged();
    });
    connect(watcher, &QueryWatcherBase::failed, this, [this](const QString &message) {
        m_taskList =
            m_taskList.failed(std::make_exception_ptr(std::runtime_error(message.toStdString())), message);
        emit taskListChanged();
    });
}

// Has its own flag, watcher and signal, so asking for the tree does not start the query for the
// full list.
const AsyncValue<QList<Task>> &AppContainer::openTaskTreeProvider() {
    if (!m_openTreeBuilt) {
        m_openTreeBuilt = true;
        authStateProvider();
        connect(this, &AppContainer::authStateChanged, this, &AppContainer::subscribeOpenTaskTree);
        subscribeOpenTaskTree();
    }
    return m_openTree;
}

void AppContainer::subscribeOpenTaskTree() {
    const std::optional<QString> userId = m_authState ? m_authState->userId() : std::nullopt;
    // The DAO is a temporary; what keeps the subscription going is the returned watcher, held in
    // the member.
    m_openTreeWatcher = TaskListDao(dbProvider()).watchOpenTree(userId);
    m_openTree = m_openTree.reloading();
    QueryWatcher<QList<Task>> *watcher = m_openTreeWatcher.get();
    connect(watcher, &QueryWatcherBase::updated, this, [this, watcher] {
        m_openTree = AsyncValue<QList<Task>>::data(watcher->value());
        emit openTaskTreeChanged();
    });
    connect(watcher, &QueryWatcherBase::failed, this, [this](const QString &message) {
        m_openTree =
            m_openTree.failed(std::make_exception_ptr(std::runtime_error(message.toStdString())), message);
        emit openTaskTreeChanged();
    });
}

// Filters a fresh copy on each call. The first call also starts the task list's subscription, so
// callers should expect an empty result then and ask again on taskListChanged.
QList<Task> AppContainer::activeTasksProvider() {
    const AsyncValue<QList<Task>> &list = taskListProvider();
    QList<Task> active;
    if (!list.value)
        return active;
    for (const Task &t : *list.value) {
        if (!t.isCompleted && !t.deletedAt)
            active << t;
    }
    return active;
}

QStringList AppContainer::knownTagsProvider() {
    if (!m_knownTagsBuilt) {
        m_knownTagsBuilt = true;
        authStateProvider();
        connect(this, &AppContainer::authStateChanged, this, &AppContainer::subscribeKnownTags);
        subscribeKnownTags();
    }
    return m_knownTags;
}

// Unlike the task lists this one has no loading state: m_knownTags keeps its last value until the
// new watcher reports.
void AppContainer::subscribeKnownTags() {
    const std::optional<QString> userId = m_authState ? m_authState->userId() : std::nullopt;
    // knownTagsOfTexts is handed to the watcher as the step that turns the rows read into the
    // finished tag list.
    m_tagTextsWatcher = TaskListDao(dbProvider()).watchTagTexts(userId, knownTagsOfTexts);
    QueryWatcher<QStringList> *watcher = m_tagTextsWatcher.get();
    connect(watcher, &QueryWatcherBase::updated, this, [this, watcher] {
        QStringList tags = watcher->value();
        // Many writes leave the ranking as it was: x=5, y=2 becoming x=6, y=2 gives the same list,
        // and listeners are spared the signal.
        if (tags == m_knownTags)
            return;
        m_knownTags = std::move(tags);
        emit knownTagsChanged();
    });
}

const AsyncValue<std::optional<Profile>> &AppContainer::currentProfileProvider() {
    if (!m_profileBuilt) {
        // Set before subscribing, because a signed-out user makes subscribeProfile emit at once; a
        // slot that calls this accessor again then gets the value instead of subscribing a second
        // time.
        m_profileBuilt = true;
        authStateProvider();
        connect(this, &AppContainer::authStateChanged, this, &AppContainer::subscribeProfile);
        subscribeProfile();
    }
    return m_profile;
}

void AppContainer::subscribeProfile() {
    const std::optional<QString> userId = m_authState ? m_authState->userId() : std::nullopt;
    // Dropped before the user is checked, since the signed-out branch returns early and the old
    // watcher would otherwise go on writing the former user's profile into m_profile.
    m_profileWatcher.reset();
    // Without a user there is nothing to query, so the entry goes straight to a loaded, empty
    // value and announces it.
    if (!userId) {
        m_profile = AsyncValue<std::optional<Profile>>::data(std::nullopt);
        emit currentProfileChanged();
        return;
    }
    m_profileWatcher = profileRepoProvider()->watch(*userId);
    m_profile = m_profile.reloading();
    QueryWatcher<std::optional<Profile>> *watcher = m_profileWatcher.get();
    connect(watcher, &QueryWatcherBase::updated, this, [this, watcher] {
        m_profile = AsyncValue<std::optional<Profile>>::data(watcher->value());
        emit currentProfileChanged();
    });
    connect(watcher, &QueryWatcherBase::failed, this, [this](const QString &message) {
        m_profile =
            m_profile.failed(std::make_exception_ptr(std::runtime_error(message.toStdString())), message);
        emit currentProfileChanged();
    });
}

// --- Settings and language ---------------------------------------------------------------------

SettingsNotifier *AppContainer::settingsProvider() {
    if (!m_settings) {
        m_settings = std::make_unique<SettingsNotifier>(settingsRepoProvider());
        // Locale and texts are given starting values together with the notifier, so localeProvider
        // and stringsProvider have something to return while the settings load.
        m_locale = QStringLiteral("zh");
        m_strings = stringsFor(m_locale);
        connect(m_settings.get(), &SettingsNotifier::stateChanged, this, [this] {
            const std::optional<AppSettings> &value = m_settings->value();
            const QString locale = value ? value->locale : QStringLiteral("zh");
            // The notifier's signal is not specific to the locale; other changes stop here and do
            // not make the texts reload.
            if (locale == m_locale)
                return;
            // Both members are updated before the signal, so a slot reads a locale and texts that
            // belong together.
            m_locale = locale;
            m_strings = stringsFor(locale);
            emit localeChanged();
        });
    }
    return m_settings.get();
}

QString AppContainer::localeProvider() {
    // Called for its side effect: m_locale is empty until the settings entry has been built.
    settingsProvider();
    return m_locale;
}

std::shared_ptr<const AppLocalizations> AppContainer::stringsProvider() {
    // Without this m_strings would still be a null pointer on a first call.
    settingsProvider();
    return m_strings;
}

QString AppContainer::deadlineNotifyModeProvider() {
    const std::optional<AppSettings> &value = settingsProvider()->value();
    return value ? value->deadlineNotifyMode : QStringLiteral("system");
}

// --- Signalling states ---------------------------------------------------------------------------

void AppContainer::setPendingInitialTab(std::optional<int> tab) {
    // Not compared with the old value, so asking for the same tab twice signals twice.
    m_pendingInitialTab = tab;
    emit pendingInitialTabChanged();
}

void AppContainer::setPomodoroRemoteWritesTick(int tick) {
    m_remoteWritesTick = tick;
    emit pomodoroRemoteWritesTickChanged();
}

// --- Sync ----------------------------------------------------------------------------------------

SyncService *AppContainer::syncServiceProvider() {
    // The choice is made once and kept: the factory's service, then the backend's, then the
    // do-nothing one. A factory that returns null falls through to the next choice, and the result
    // is not null in any case.
    if (!m_sync) {
        // m_sync is still empty while the factory runs, so the factory may ask for repositories
        // but must not call syncServiceProvider, which would call it again.
        if (m_options.syncServiceFactory)
            m_sync = m_options.syncServiceFactory(*this);
        BackendClient *client = supabaseService().client();
        if (!m_sync && supabaseService().initialized() && client) {
            // The callback raises the tick, whose signal makes PomodoroCounts refresh once the
            // counts have been built.
            m_sync = std::make_unique<SupabaseSyncService>(
                client, taskRepoProvider(), pomodoroRepoProvider(), sessionAttributionRepoProvider(),
                settingsRepoProvider(), profileRepoProvider(), [this] { raisePomodoroRemoteWritesTick(); });
        }
        if (!m_sync)
            m_sync = std::make_unique<NoopSyncService>();
    }
    return m_sync.get();
}

void AppContainer::autoSyncTriggerProvider() {
    if (m_autoSyncBuilt)
        return;
    m_autoSyncBuilt = true;
    // Leaves the connection list empty, which is how autoSyncActive tells that nothing is listened
    // to. The flag stays set, so later calls do not look again.
    if (syncServiceProvider()->isNoop())
        return;
    // The connections are kept so that the destructor can cut them before it takes the
    // repositories down.
    m_autoSyncConnections << connect(taskRepoProvider(), &TaskRepository::writes, this,
                                     &AppContainer::restartAutoSyncTimer);
    m_autoSyncConnections << connect(pomodoroRepoProvider(), &PomodoroRepository::writes, this,
                                     &AppContainer::restartAutoSyncTimer);
    m_autoSyncConnections << connect(sessionAttributionRepoProvider(), &SessionAttributionRepository::writes,
                                     this, &AppContainer::restartAutoSyncTimer);
    // After a realtime reconnect: edits made offline go out, missed changes come in.
    m_autoSyncConnections << connect(syncServiceProvider(), &SyncService::runWanted, this,
                                     &AppContainer::restartAutoSyncTimer);
}

// Starting a running QTimer begins its interval afresh. Writes at 0, 100 and 250 ms therefore lead
// to one run at about 550 ms.
void AppContainer::restartAutoSyncTimer() {
    m_autoSyncTimer.start();
}

// --- Timer ---------------------------------------------------------------------------------------

TimerEngine *AppContainer::timerProvider() {
    if (!m_timer) {
        TimerEngine::Dependencies deps;
        deps.pomodoros = pomodoroRepoProvider();
        deps.attributions = sessionAttributionRepoProvider();
        deps.tasks = taskRepoProvider();
        deps.settingsRepository = settingsRepoProvider();
        deps.settings = settingsProvider();
        deps.audio = m_options.audio;
        deps.tray = m_options.tray;
        deps.notifications = m_options.notifications;
        // Without a factory deps.ticker is left as the struct sets it, and the engine uses its own
        // ticking.
        if (m_options.tickerFactory)
            deps.ticker = m_options.tickerFactory();
        m_timer = std::make_unique<TimerEngine>(std::move(deps));
    }
    return m_timer.get();
}

PomodoroCounts *AppContainer::pomodoroCounts() {
    if (!m_counts) {
        TimerEngine *timer = timerProvider();
        // Makes sure authStateChanged has a source; the counts depend on the user and are
        // refreshed by that signal below.
        authStateProvider();
        // The starting point for the comparison below, so a first state change with an unchanged
        // count causes no refresh.
        m_countedWorkCount = timer->state().completedWorkCount;
        m_counts = std::make_unique<PomodoroCounts>(pomodoroRepoProvider());
        connect(m_counts.get(), &PomodoroCounts::changed, this, &AppContainer::pomodoroCountsChanged);
        connect(timer, &TimerEngine::stateChanged, this, [this](const TimerState &state) {
            // Lets through just the states in which the count moved, up or down: 3 to 3 is
            // ignored, 3 to 4 refreshes.
            if (state.completedWorkCount == m_countedWorkCount)
                return;
            m_countedWorkCount = state.completedWorkCount;
            m_counts->refresh();
        });
        // For these three the counts object is the receiver, so Qt cuts the connections when it is
        // destroyed.
        connect(timer, &TimerEngine::completedSessionsChanged, m_counts.get(), &PomodoroCounts::refresh);
        connect(this, &AppContainer::authStateChanged, m_counts.get(), &PomodoroCounts::refresh);
        connect(this, &AppContainer::pomodoroRemoteWritesTickChanged, m_counts.get(),
                &PomodoroCounts::refresh);
    }
    return m_counts.get();
}

// The first call also builds the timer and what it needs, because pomodoroCounts listens to it.
const AsyncValue<int> &AppContainer::pomodoroTotalCountProvider() {
    return pomodoroCounts()->total();
}

const AsyncValue<int> &AppContainer::pomodoroTodayCountProvider() {
    return pomodoroCounts()->today();
}
