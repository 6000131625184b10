/*
 * Carries out the home widget's actions directly on the stored data.
 * homeWidgetBackgroundCallback() takes the action from the link's host and the task id from its
 * path, opens the database and passes both to runAction(), which makes the change, reads the
 * stored state again and pushes it to the widget's store. The timer's state is held in string keys
 * of the settings, so the toggle and cancel functions write what the refresh then reads. The
 * database is closed before an error travels on to the caller.
 */
#include "core/widget_background.h"

#include "core/clock.h"
#include "core/home_widget_store.h"
#include "core/home_widget_sync.h"
#include "core/timer_service_channel.h"
#include "data/local/app_database.h"
#include "data/local/settings_dao.h"
#include "data/models/app_settings.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "features/timer/timer_cycle.h"
#include "features/timer/timer_persistence.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

QString key(const char *name) {
    return QString::fromLatin1(name);
}

qint64 durationMinutes(TimerPhase phase, const AppSettings &settings) {
    switch (phase) {
    case TimerPhase::work:
        return settings.workDuration;
    case TimerPhase::rest:
        return settings.breakDuration;
    case TimerPhase::longRest:
        return settings.longBreakDuration;
    }
    // Reached only by a value outside the three phases; such a value counts as work.
    return settings.workDuration;
}

int durationSeconds(TimerPhase phase, const AppSettings &settings) {
    return timerSecondsOfMinutes(durationMinutes(phase, settings));
}

// The timer clears a stored id by writing an empty text, so empty and absent must mean the same to
// readers.
std::optional<QString> nonEmpty(std::optional<QString> text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The stored length of the period, as the app restores it: the stored total when it is one a
// period can have, else the phase's duration in the settings.
QCoro::Task<int> periodSeconds(SettingsRepository *settings, TimerPhase phase, AppSettings values) {
    // A stored total of 0, a negative one or one above the longest duration is ignored in favour
    // of the settings.
    const std::optional<int> stored = parseTimerInt(co_await settings->getString(key(TimerKeys::totalSeconds)));
    if (stored && *stored >= 1 && *stored <= kMostDurationMinutes * 60)
        co_return *stored;
    co_return durationSeconds(phase, values);
}

// Whole seconds from now to the stored end, truncated toward zero; 0 when absent or unreadable.
QCoro::Task<qint64> secondsToStoredEnd(SettingsRepository *settings) {
    const std::optional<QString> text = co_await settings->getString(key(TimerKeys::endAt));
    if (!text)
        co_return 0;
    const std::optional<QDateTime> endAt = parseTimerEndAt(*text);
    if (!endAt)
        co_return 0;
    // 1999 ms ahead gives 1, and 500 ms ahead gives 0, so toggling treats a period with less than
    // one second left as ended. A past end can give a negative number, which callers have to
    // handle.
    co_return Clock::now().msecsTo(*endAt) / 1000;
}

// The time left as the app would show it: never below 0 nor above the period's length, whatever
// a changed zone, a clock set back or the store holds.
QCoro::Task<int> currentRemainingSeconds(SettingsRepository *settingsRepo, TimerPhase phase,
                                         AppSettings settings, TimerStatus status) {
    switch (status) {
    case TimerStatus::running: {
        const qint64 d = co_await secondsToStoredEnd(settingsRepo);
        // In a period of 1500 seconds, an end 2400 seconds ahead shows 1500 and an end already
        // past shows 0.
        co_return int(std::clamp<qint64>(d, 0, co_await periodSeconds(settingsRepo, phase, settings)));
    }
    case TimerStatus::paused: {
        const int total = co_await periodSeconds(settingsRepo, phase, settings);
        const std::optional<int> stored =
            parseTimerInt(co_await settingsRepo->getString(key(TimerKeys::remainingSeconds)));
        // Without a readable remainder a paused period counts as untouched and shows its full
        // length.
        co_return std::clamp(stored.value_or(total), 0, total);
    }
    case TimerStatus::idle:
        break;
    }
    co_return durationSeconds(phase, settings);
}

// The id is taken by value, because the coroutine still needs it after suspending, when a caller's
// temporary might be gone.
QCoro::Task<void> toggleTaskComplete(QString taskId, TaskRepository *tasks) {
    const std::optional<Task> task = co_await tasks->getById(taskId);
    if (!task || task->deletedAt)
        co_return;
    // Handled before the subtask test below, so a completed parent can be reopened whatever its
    // subtasks are.
    if (task->isCompleted) {
        co_await tasks->uncomplete(taskId);
        co_return;
    }
    // A parent with open subtasks is ticked through its subtasks.
    if (!task->parentId && !(co_await tasks->activeChildrenOf(taskId)).isEmpty())
        co_return;
    co_await tasks->complete(taskId);
}

// The keys of one transition together, so that the app's next restore never sees half of it.
QCoro::Task<void> writeKeys(SettingsRepository *settings, QList<QPair<QString, QString>> entries) {
    co_await settings->setStrings(entries);
}

bool isWidgetAction(const QString &action) {
    return action == QLatin1String("toggle_timer") || action == QLatin1String("cancel_timer") ||
           action == QLatin1String("toggle_task") || action == QLatin1String("refresh_widget");
}

// Keeps everything one action needs together. The order of the members matters: the repositories
// receive the addresses of db and auth, so those two must be constructed before them and destroyed
// after them.
struct Background {
    AppDatabase db;
    AuthService auth;
    SettingsRepository settings;
    PomodoroRepository sessions;
    TaskRepository tasks;

    explicit Background(const QString &path)
        : db(path), settings(SettingsDao(&db)), sessions(&db, &auth), tasks(&db, &auth) {}
};

// Everything after the database is open; returns false when the action asks for no refresh.
QCoro::Task<bool> runAction(Background *bg, QString action, QString taskId, HomeWidgetStore *store) {
    // "refresh_widget" matches none of these branches and goes straight on to the refresh.
    if (action == QLatin1String("cancel_timer")) {
        co_await cancelTimerInBackground(&bg->sessions, &bg->settings);
    } else if (action == QLatin1String("toggle_timer")) {
        co_await toggleTimerInBackground(&bg->sessions, &bg->settings);
    } else if (action == QLatin1String("toggle_task")) {
        // Without an id nothing has changed, so the push to the widget is skipped as well.
        if (taskId.isEmpty())
            co_return false;
        co_await toggleTaskComplete(taskId, &bg->tasks);
    }

    // Read after the action, so that the widget gets the values just written. An unknown phase
    // falls back to work and an unknown status to idle.
    const AppSettings settings = co_await bg->settings.load();
    const TimerPhase phase =
        timerPhaseFromName((co_await bg->settings.getString(key(TimerKeys::phase))).value_or(QString()))
            .value_or(TimerPhase::work);
    const TimerStatus status =
        timerStatusFromName(
            (co_await bg->settings.getString(key(TimerKeys::status))).value_or(QStringLiteral("idle")))
            .value_or(TimerStatus::idle);
    const int remaining = co_await currentRemainingSeconds(&bg->settings, phase, settings, status);

    TimerState state;
    state.phase = phase;
    state.status = status;
    state.totalSeconds = 1500;
    state.remainingSeconds = remaining;

    const std::optional<QString> owner =
        nonEmpty(co_await bg->settings.getString(key(SettingsRepository::kCachedUserIdKey)));
    const QList<Task> tasks = co_await bg->tasks.getAllActive(owner);
    co_await pushHomeWidgetData(tasks, tasks, state, store);
    // Idle here covers a cancelled timer, a period just completed and a timer that was not running
    // at all.
    if (status == TimerStatus::idle)
        co_await timerServiceChannel().stop();
    co_return true;
}

} // namespace

// Moves the stored timer one step on: a running period is paused, or completed if its end has
// passed; a paused one resumes; with any other status a new period of the stored phase starts.
// Each branch gathers its values first and stores them with a single writeKeys() call.
QCoro::Task<void> toggleTimerInBackground(PomodoroRepository *sessions, SettingsRepository *settingsRepo) {
    const AppSettings settings = co_await settingsRepo->load();
    const TimerPhase phase =
        timerPhaseFromName((co_await settingsRepo->getString(key(TimerKeys::phase))).value_or(QString()))
            .value_or(TimerPhase::work);
    const QString statusText =
        (co_await settingsRepo->getString(key(TimerKeys::status))).value_or(QStringLiteral("idle"));
    const std::optional<QString> taskId = nonEmpty(co_await settingsRepo->getString(key(TimerKeys::activeTaskId)));
    const std::optional<QString> sessionId =
        nonEmpty(co_await settingsRepo->getString(key(TimerKeys::activeSessionId)));
    const int count =
        parseTimerInt(co_await settingsRepo->getString(key(TimerKeys::completedWorkCount))).value_or(0);

    if (statusText == QLatin1String("running")) {
        const qint64 d = co_await secondsToStoredEnd(settingsRepo);
        if (d > 0) {
            // Limited like the time on display: with 1500 seconds in the period and an end 1800
            // seconds ahead, 1500 is stored. The old end may stay in the store, since a paused
            // timer is read from its remainder and resuming writes a new end.
            const qint64 left = std::min<qint64>(d, co_await periodSeconds(settingsRepo, phase, settings));
            co_await writeKeys(settingsRepo, {{key(TimerKeys::status), QStringLiteral("paused")},
                                              {key(TimerKeys::remainingSeconds), QString::number(left)}});
            co_return;
        }
        // The period ended while nobody looked: complete it quietly, as the app does at start.
        const bool workFinished = phase == TimerPhase::work;
        // Completed before today's sessions are fetched below, so that the count can include this
        // one.
        if (sessionId)
            co_await sessions->completeSession(*sessionId);
        int n = count;
        if (workFinished) {
            const auto [start, end] = todayWindow(Clock::now());
            QList<PomodoroSession> today = co_await sessions->getCompletedWorkByDateRange(start, end);
            // Puts the sessions in order of their start before they are counted; those with equal
            // starts keep the order of the query.
            std::stable_sort(today.begin(), today.end(), [](const PomodoroSession &a, const PomodoroSession &b) {
                return a.startedAt < b.startedAt;
            });
            n = countWorkCycleSessions(today);
        }
        const TimerPhase next = decideNextPhase(workFinished, n, settings.longBreakInterval);
        // The next phase is stored as idle, so it takes another toggle to start it. After work the
        // count rises by one and the session's id is kept as pending attribution; after a break
        // the count stays and that key is emptied.
        co_await writeKeys(
            settingsRepo,
            {{key(TimerKeys::phase), timerPhaseName(next)},
             {key(TimerKeys::status), QStringLiteral("idle")},
             {key(TimerKeys::totalSeconds), QString::number(durationSeconds(next, settings))},
             {key(TimerKeys::completedWorkCount), QString::number(workFinished ? count + 1 : count)},
             {key(TimerKeys::activeSessionId), QString()},
             {key(TimerKeys::pendingAttributionSessionId),
              workFinished && sessionId ? *sessionId : QString()}});
        co_return;
    }

    if (statusText == QLatin1String("paused")) {
        const int total = co_await periodSeconds(settingsRepo, phase, settings);
        // The end is reckoned anew from the present, so the time spent paused does not count: 600
        // seconds left at 10:00 give an end at 10:10.
        const int remaining = std::clamp(
            parseTimerInt(co_await settingsRepo->getString(key(TimerKeys::remainingSeconds))).value_or(total), 0,
            total);
        co_await writeKeys(settingsRepo,
                           {{key(TimerKeys::status), QStringLiteral("running")},
                            {key(TimerKeys::endAt), formatTimerEndAt(Clock::now().addSecs(remaining))}});
        co_return;
    }

    // The length comes from the current settings, not from a stored total. Short and long breaks
    // are both recorded as "break", and 1500 seconds become a session of 25 minutes.
    const int seconds = durationSeconds(phase, settings);
    const int minutes = seconds / 60;
    const QString type = phase == TimerPhase::work ? QStringLiteral("work") : QStringLiteral("break");
    // The session comes first because the keys need its id; if starting it throws, the stored
    // timer is still as it was.
    const QString newId = co_await sessions->startSession(minutes, taskId, type);
    co_await writeKeys(settingsRepo,
                       {{key(TimerKeys::status), QStringLiteral("running")},
                        {key(TimerKeys::totalSeconds), QString::number(seconds)},
                        {key(TimerKeys::endAt), formatTimerEndAt(Clock::now().addSecs(seconds))},
                        {key(TimerKeys::activeSessionId), newId}});
}

// Abandons the active session, if there is one, and resets the timer to an idle work period, also
// when a break was under way. A work duration of 25 minutes stores 1500 as both total and
// remainder. The count of completed work periods is left alone.
QCoro::Task<void> cancelTimerInBackground(PomodoroRepository *sessions, SettingsRepository *settingsRepo) {
    const AppSettings settings = co_await settingsRepo->load();
    const std::optional<QString> sessionId =
        nonEmpty(co_await settingsRepo->getString(key(TimerKeys::activeSessionId)));
    if (sessionId)
        co_await sessions->abandonSession(*sessionId);
    const QString full = QString::number(timerSecondsOfMinutes(settings.workDuration));
    co_await writeKeys(settingsRepo, {{key(TimerKeys::phase), QStringLiteral("work")},
                                      {key(TimerKeys::status), QStringLiteral("idle")},
                                      {key(TimerKeys::totalSeconds), full},
                                      {key(TimerKeys::remainingSeconds), full},
                                      {key(TimerKeys::activeSessionId), QString()}});
}

// Tests the scheme alone; whether the action is known is decided in
// homeWidgetBackgroundCallback().
bool isWidgetActionLink(const QUrl &link) {
    return link.scheme() == QLatin1String(kWidgetActionScheme);
}

QCoro::Task<void> homeWidgetBackgroundCallback(std::optional<QUrl> link, WidgetBackgroundOptions options) {
    const QString action = link ? link->host() : QString();
    // A missing link or an unknown action ends here, before the database is opened.
    if (!isWidgetAction(action))
        co_return;
    if (!QCoreApplication::instance())
        throw std::logic_error("the widget action needs an application object");

    const QString path = options.databasePath.isEmpty() ? AppDatabase::defaultFilePath() : options.databasePath;
    if (path.isEmpty())
        throw std::runtime_error("no location for the database");
    // Lives in the coroutine's frame, so the pointer below stays valid until the action has
    // finished.
    HomeWidgetStore ownStore;
    HomeWidgetStore *store = options.store ? options.store : &ownStore;
    // A path of "/42" gives the id "42"; a link without a path gives an empty id, which
    // runAction() handles.
    QString taskId = link->path();
    if (taskId.startsWith(QLatin1Char('/')))
        taskId.remove(0, 1);

    auto bg = std::make_unique<Background>(path);
    // A coroutine cannot await inside a catch handler, so the error is kept here, the database is
    // closed on both outcomes, and only then is the error thrown again.
    std::exception_ptr error;
    try {
        co_await runAction(bg.get(), action, taskId, store);
    } catch (...) {
        error = std::current_exception();
    }
    co_await bg->db.close();
    if (error)
        std::rethrow_exception(error);
}
