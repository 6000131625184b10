#include "features/timer/timer_engine.h"

#include "core/audio_service.h"
#include "core/clock.h"
#include "core/error_text.h"
#include "core/notification_service.h"
#include "core/save_failure.h"
#include "core/settings_notifier.h"
#include "core/tray_icon_service.h"
#include "data/local/settings_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_cycle.h"
#include "features/timer/timer_persistence.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

QString sessionType(TimerPhase phase) {
    return phase == TimerPhase::work ? QStringLiteral("work") : QStringLiteral("break");
}

// The stored form of a state: every key, then the end of a running period or the time left of
// any other.
QList<QPair<QString, QString>> timerEntries(const TimerState &s, const QDateTime &endAt) {
    return {
        {TimerKeys::phase, timerPhaseName(s.phase)},
        {TimerKeys::status, timerStatusName(s.status)},
        {TimerKeys::totalSeconds, QString::number(s.totalSeconds)},
        {TimerKeys::completedWorkCount, QString::number(s.completedWorkCount)},
        {TimerKeys::activeSessionId, s.activeSessionId.value_or(QString())},
        {TimerKeys::activeTaskId, s.activeTaskId.value_or(QString())},
        {TimerKeys::pendingAttributionSessionId, s.pendingAttributionSessionId.value_or(QString())},
        s.status == TimerStatus::running
            ? QPair<QString, QString>{TimerKeys::endAt, formatTimerEndAt(endAt)}
            : QPair<QString, QString>{TimerKeys::remainingSeconds, QString::number(s.remainingSeconds)},
    };
}

std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// Hands the engine to one operation at a time, in the order they asked.
struct TimerEngine::Queue {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiters;

    void release() {
        if (waiters.empty()) {
            busy = false;
            return;
        }
        // The queue stays busy: it passes straight to the next operation, resumed from the event
        // loop so that a long queue never nests resumptions.
        const std::coroutine_handle<> next = waiters.front();
        waiters.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

// Held by an operation for as long as it runs; releases the queue when the operation ends,
// whether it returns or throws.
class TimerEngine::Turn {
public:
    explicit Turn(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}
    Turn(Turn &&other) noexcept : m_queue(std::move(other.m_queue)) {}
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    Turn &operator=(Turn &&) = delete;
    ~Turn() {
        if (m_queue)
            m_queue->release();
    }

private:
    std::shared_ptr<Queue> m_queue;
};

class TimerEngine::TurnAwaiter {
public:
    explicit TurnAwaiter(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}
    bool await_ready() {
        if (m_queue->busy)
            return false;
        m_queue->busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { m_queue->waiters.push_back(h); }
    Turn await_resume() { return Turn(m_queue); }

private:
    std::shared_ptr<Queue> m_queue;
};

TimerEngine::TimerEngine(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_queue(std::make_shared<Queue>()) {
    m_audio = m_deps.audio ? m_deps.audio : &audioService();
    m_tray = m_deps.tray ? m_deps.tray : trayIconService();
    m_notifications = m_deps.notifications ? m_deps.notifications : &notificationService();
    if (!m_deps.ticker)
        m_deps.ticker = std::make_unique<QTimerTicker>();

    connect(m_deps.settings, &SettingsNotifier::stateChanged, this, &TimerEngine::onSettingsChanged);

    // After a failed settings load the defaults stand in for the initial state.
    int work = timerSecondsOfMinutes(AppSettings{}.workDuration);
    try {
        work = durationFor(TimerPhase::work);
    } catch (...) {
    }
    m_state.totalSeconds = work;
    m_state.remainingSeconds = work;

    // The restore takes the first turn now, so that an operation asked for before it ran waits
    // for it instead of being overwritten by it.
    [](QPointer<TimerEngine> self, TurnAwaiter awaiter) -> QCoro::Task<void> {
        Turn turn = co_await awaiter;
        if (!self)
            co_return;
        co_await self->restore();
    }(this, nextTurn());
}

TimerEngine::~TimerEngine() {
    if (m_deps.ticker)
        m_deps.ticker->stop();
}

TimerEngine::TurnAwaiter TimerEngine::nextTurn() {
    return TurnAwaiter(m_queue);
}

QCoro::Task<void> TimerEngine::inTurn(QCoro::Task<void> (TimerEngine::*locked)()) {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self)
        co_return;
    co_await (this->*locked)();
}

// --- Operations -------------------------------------------------------------------------------
//
// Each transition writes first and changes the state, the ticker and the end only once the store
// has taken the write: a refused write (a busy file, a full disk) leaves the timer exactly as
// stored and reaches the caller, which tells the user; pressing again tries again.

QCoro::Task<void> TimerEngine::start() {
    return inTurn(&TimerEngine::startLocked);
}

QCoro::Task<void> TimerEngine::startLocked() {
    if (m_state.status == TimerStatus::running)
        co_return;
    if (m_state.status == TimerStatus::paused) {
        co_await resumeLocked();
        co_return;
    }
    co_await startPeriod(m_state.phase);
}

// A new period of the phase from idle: its session row and the running state in one transaction.
QCoro::Task<void> TimerEngine::startPeriod(TimerPhase phase) {
    QPointer<TimerEngine> self = this;
    syncAudio();
    const int d = durationFor(phase);
    const QDateTime endAt = Clock::now().addSecs(d);
    const TimerState next = m_state.copyWith(
        {.phase = phase, .status = TimerStatus::running, .totalSeconds = d, .remainingSeconds = d});
    const QString id = co_await m_deps.pomodoros->startSession(
        d / 60, m_state.activeTaskId, sessionType(phase),
        [next, endAt](SqlExecutor &ex, const QString &newId) {
            SettingsDao::writeMany(ex, timerEntries(next.copyWith({.activeSessionId = newId}), endAt));
        });
    if (!self)
        co_return;
    m_endAt = endAt;
    setState(next.copyWith({.activeSessionId = id}));
    co_await announceRunning();
}

// A period that has just started or resumed (and been stored) is told to the platform's timer
// and widget, then ticked.
QCoro::Task<void> TimerEngine::announceRunning() {
    QPointer<TimerEngine> self = this;
    co_await nativeTimerHook(m_endAt);
    co_await widgetHook();
    if (!self)
        co_return;
    startTicker();
}

QCoro::Task<void> TimerEngine::pause() {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self || m_state.status != TimerStatus::running)
        co_return;
    // The time left when the user pressed, also when the write waited for a busy file meanwhile.
    const TimerState next = m_state.copyWith({.status = TimerStatus::paused});
    co_await persist(next);
    if (!self)
        co_return;
    stopCountdown();
    setState(next);
    co_await nativeTimerHook(std::nullopt);
    co_await widgetHook();
}

QCoro::Task<void> TimerEngine::resume() {
    return inTurn(&TimerEngine::resumeLocked);
}

QCoro::Task<void> TimerEngine::resumeLocked() {
    QPointer<TimerEngine> self = this;
    if (m_state.status != TimerStatus::paused)
        co_return;
    syncAudio();
    const QDateTime endAt = Clock::now().addSecs(m_state.remainingSeconds);
    const TimerState next = m_state.copyWith({.status = TimerStatus::running});
    co_await persist(next, endAt);
    if (!self)
        co_return;
    m_endAt = endAt;
    setState(next);
    co_await announceRunning();
}

QCoro::Task<void> TimerEngine::restAgain() {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self || m_state.status != TimerStatus::idle)
        co_return;
    co_await startPeriod(TimerPhase::rest);
}

QCoro::Task<void> TimerEngine::abandon() {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self)
        co_return;
    const int d = durationFor(TimerPhase::work);
    const TimerState next = m_state.copyWith({.phase = TimerPhase::work,
                                              .status = TimerStatus::idle,
                                              .totalSeconds = d,
                                              .remainingSeconds = d,
                                              .clearSession = true});
    if (const std::optional<QString> sid = m_state.activeSessionId)
        co_await m_deps.pomodoros->abandonSession(*sid, storing(next));
    else
        co_await persist(next);
    if (!self)
        co_return;
    stopCountdown();
    setState(next);
    co_await nativeTimerHook(std::nullopt);
    co_await widgetHook();
}

QCoro::Task<void> TimerEngine::abandonPending(QString sessionId) {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self)
        co_return;
    co_await m_deps.pomodoros->abandonSession(sessionId,
                                              storing(m_state.copyWith({.clearAttribution = true})));
    if (!self)
        co_return;
    setState(m_state.copyWith({.clearAttribution = true}));
    // The discarded tomato no longer counts, although completedWorkCount did not move.
    emit completedSessionsChanged();
}

QCoro::Task<void> TimerEngine::attribute(QString sessionId, std::optional<QString> note,
                                         QStringList taskIds) {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    if (!self)
        co_return;
    const std::optional<QString> first =
        taskIds.isEmpty() ? std::nullopt : std::optional<QString>(taskIds.first());
    // The links and counts come first and the cleared attribution last: each of them gives the
    // same result when repeated, so a write refused on the way leaves the tomato pending (as
    // stored), and the next Harvest does it all again.
    co_await m_deps.pomodoros->attribute(sessionId, note, first);
    if (!self)
        co_return;
    const QStringList changed = co_await m_deps.attributions->setAttribute(sessionId, taskIds);
    if (!self)
        co_return;
    for (const QString &taskId : changed) {
        const int count = co_await m_deps.attributions->countLiveForTask(taskId);
        if (!self)
            co_return;
        co_await m_deps.tasks->setCompletedPomodoros(taskId, count);
        if (!self)
            co_return;
    }
    co_await commit({.clearAttribution = true});
}

QCoro::Task<void> TimerEngine::syncCompletedCountFromDb() {
    return inTurn(&TimerEngine::syncCompletedCountLocked);
}

QCoro::Task<void> TimerEngine::syncCompletedCountLocked() {
    QPointer<TimerEngine> self = this;
    const int n = co_await m_deps.pomodoros->countCompletedWork();
    if (!self)
        co_return;
    co_await commit({.completedWorkCount = n});
}

QCoro::Task<void> TimerEngine::settled() {
    Turn turn = co_await nextTurn();
}

// --- Ticking and completion -----------------------------------------------------------------

void TimerEngine::startTicker() {
    m_deps.ticker->start([this] { tick(); });
}

void TimerEngine::stopCountdown() {
    m_deps.ticker->stop();
    m_endAt.reset();
    m_quietEnd = false;
}

void TimerEngine::tick() {
    if (m_state.status != TimerStatus::running)
        return;
    // The time left is read from the period's end rather than counted down, so that a suspend
    // or a stalled event loop catches up at the next tick. On a steady clock this gives one
    // second less per tick, exactly as counting would.
    int remaining = m_state.remainingSeconds - 1;
    bool endMoved = false;
    if (m_endAt) {
        const QDateTime now = Clock::now();
        const qint64 ms = now.msecsTo(*m_endAt);
        remaining = ms <= 0 ? 0 : int(std::min<qint64>((ms + 500) / 1000, std::numeric_limits<int>::max()));
        // More time left than a second ago: the clock was set back. The countdown goes on from
        // where it was, and the end moves with it, so the time left never grows.
        if (remaining > m_state.remainingSeconds) {
            remaining = std::max(0, m_state.remainingSeconds - 1);
            m_endAt = now.addSecs(remaining);
            endMoved = true;
        }
    }
    if (remaining >= 1) {
        setState(m_state.copyWith({.remainingSeconds = remaining}));
        // The moved end is stored, so that a start after a kill goes on from it too.
        if (endMoved)
            runReportingFailure(persist(m_state), QStringLiteral("Timer state save"));
        return;
    }
    // Stopped before anything waits, so no further tick arrives while the completion writes.
    m_deps.ticker->stop();
    runReportingFailure(completeFromTick(), QStringLiteral("Timer completion"));
}

QCoro::Task<void> TimerEngine::completeFromTick() {
    QPointer<TimerEngine> self = this;
    Turn turn = co_await nextTurn();
    // An operation that ran first (a cancel, a pause) has taken the period out of the running state.
    if (!self || m_state.status != TimerStatus::running)
        co_return;
    try {
        co_await onComplete();
    } catch (...) {
        // The store did not take the end: the period stays as stored, running at its last
        // second, and the next tick tries again.
        if (self && m_state.status == TimerStatus::running)
            startTicker();
        throw;
    }
}

QCoro::Task<void> TimerEngine::onComplete() {
    QPointer<TimerEngine> self = this;
    const bool workEnded = m_state.phase == TimerPhase::work;
    // A tick that came late (the machine slept, or the store was busy) ends the period when it
    // really ended, as a period that ended while the app was closed does.
    const QDateTime now = Clock::now();
    const QDateTime endedAt = m_endAt && m_endAt->msecsTo(now) >= 1000 ? *m_endAt : now;
    const std::optional<TimerState> done =
        co_await storeEnd(m_state.phase, m_state.activeSessionId, m_state.completedWorkCount, endedAt, {});
    if (!self || !done)
        co_return;

    const bool quiet = m_quietEnd;
    stopCountdown();
    // A period that ended while the app was closed ends without a sound, a flash or a notification.
    if (quiet) {
        setState(*done);
        co_return;
    }
    // Rung and flashed once the end is stored, so a refused completion that is tried again
    // rings once. The flash image stays while the state moves on to idle.
    const AppSettings s = settings();
    m_audio->playBell(workEnded ? s.workBellSound : s.breakBellSound);
    m_tray->flashCompletion(
        [self] {
            if (self)
                self->syncTrayIcon(self->m_state);
        },
        workEnded);
    setState(*done);
    co_await nativeTimerHook(std::nullopt);
    co_await widgetHook();
    if (!self)
        co_return;
    const QString mode =
        workEnded ? s.pomodoroNotifyMode
                  : (s.splitNotifyMode && s.breakNotifyMode ? *s.breakNotifyMode : s.pomodoroNotifyMode);
    if (mode == QLatin1String("system")) {
        if (workEnded)
            m_notifications->showSystemNotification(s.workCompleteTitleOrNull(), s.workCompleteBodyOrNull());
        else
            m_notifications->showSystemNotification(s.breakCompleteTitleOrNull(),
                                                    s.breakCompleteBodyOrNull());
    }
}

QCoro::Task<std::optional<TimerState>> TimerEngine::storeEnd(TimerPhase phase, std::optional<QString> sid,
                                                             int count, QDateTime endedAt,
                                                             TimerStateCopy change) {
    QPointer<TimerEngine> self = this;
    const bool workEnded = phase == TimerPhase::work;
    int n = count;
    if (workEnded) {
        n = co_await completedInCycleToday(sid, endedAt);
        if (!self)
            co_return std::nullopt;
    }
    const TimerPhase next = decideNextPhase(workEnded, n, settings().longBreakInterval);
    const int d = durationFor(next);
    change.phase = next;
    change.status = TimerStatus::idle;
    change.totalSeconds = change.remainingSeconds = d;
    change.clearSession = true;
    if (workEnded) {
        change.completedWorkCount = count + 1;
        if (sid)
            change.pendingAttributionSessionId = sid;
    } else {
        change.breakEndedTick = m_state.breakEndedTick + 1;
        change.clearAttribution = true;
    }
    const TimerState done = m_state.copyWith(change);
    // The session's completion and the state after it are stored together or not at all: a
    // refused end leaves the period running, as stored.
    if (sid)
        co_await m_deps.pomodoros->completeSession(*sid, endedAt, storing(done));
    else
        co_await persist(done);
    if (!self)
        co_return std::nullopt;
    co_return done;
}

QCoro::Task<int> TimerEngine::completedInCycleToday(std::optional<QString> finishingId, QDateTime endedAt) {
    QPointer<TimerEngine> self = this;
    PomodoroRepository *pomodoros = m_deps.pomodoros;
    const auto [start, end] = todayWindow(Clock::now());
    QList<PomodoroSession> sessions = co_await pomodoros->getCompletedWorkByDateRange(start, end);
    // The finishing session counts as the completed one it is about to be, when it started today.
    if (finishingId && self) {
        std::optional<PomodoroSession> row = co_await pomodoros->getById(*finishingId);
        const bool listed = std::any_of(sessions.cbegin(), sessions.cend(),
                                        [&](const PomodoroSession &s) { return s.id == *finishingId; });
        if (row && !listed && !row->deletedAt && row->type == QLatin1String("work") &&
            row->startedAt >= start && row->startedAt <= end) {
            row->status = QStringLiteral("completed");
            row->endedAt = std::max(endedAt, row->startedAt);
            sessions << *row;
        }
    }
    std::stable_sort(
        sessions.begin(), sessions.end(),
        [](const PomodoroSession &a, const PomodoroSession &b) { return a.startedAt < b.startedAt; });
    co_return countWorkCycleSessions(sessions);
}

// --- Persistence and restore ----------------------------------------------------------------

QList<QPair<QString, QString>> TimerEngine::entriesFor(const TimerState &s,
                                                       std::optional<QDateTime> endAt) const {
    // A running period keeps the end it was given when its countdown started.
    return timerEntries(s, endAt ? *endAt : m_endAt ? *m_endAt : Clock::now().addSecs(s.remainingSeconds));
}

QCoro::Task<void> TimerEngine::persist(TimerState s, std::optional<QDateTime> endAt) {
    // One transaction: a kill or a refused write leaves the transition before it or after it,
    // never a mix (a break phase without its pending tomato, a running status after work).
    return m_deps.settingsRepository->setStrings(entriesFor(s, endAt));
}

BaseDao::Alongside TimerEngine::storing(const TimerState &s) const {
    return [entries = entriesFor(s, std::nullopt)](SqlExecutor &ex, const QString &) {
        SettingsDao::writeMany(ex, entries);
    };
}

QCoro::Task<void> TimerEngine::commit(TimerStateCopy change) {
    QPointer<TimerEngine> self = this;
    co_await persist(m_state.copyWith(change));
    if (self)
        setState(m_state.copyWith(change));
}

QCoro::Task<void> TimerEngine::restore() {
    QPointer<TimerEngine> self = this;
    bool recount = false;
    if (!co_await runReportingFailure(restoreStored(&recount), QStringLiteral("Timer restore")) || !self ||
        !recount)
        co_return;
    try {
        co_await syncCompletedCountLocked();
    } catch (...) {
        // The count stays as restored; the next recount corrects it.
    }
}

// Sets *recount once a stored state has been taken whole.
QCoro::Task<void> TimerEngine::restoreStored(bool *recount) {
    QPointer<TimerEngine> self = this;
    SettingsRepository *repo = m_deps.settingsRepository;
    // Read in one statement, so that a transition written meanwhile (by a widget action) is
    // seen whole or not at all.
    const QHash<QString, QString> stored = co_await repo->getStrings(
        {TimerKeys::phase, TimerKeys::status, TimerKeys::totalSeconds, TimerKeys::completedWorkCount,
         TimerKeys::activeSessionId, TimerKeys::activeTaskId, TimerKeys::pendingAttributionSessionId,
         TimerKeys::endAt, TimerKeys::remainingSeconds});
    if (!self)
        co_return;
    const auto read = [&stored](const char *key) -> std::optional<QString> {
        const auto it = stored.constFind(QString::fromLatin1(key));
        if (it == stored.constEnd())
            return std::nullopt;
        return *it;
    };
    const std::optional<QString> phaseText = read(TimerKeys::phase);
    if (!phaseText)
        co_return;
    const TimerPhase phase = timerPhaseFromName(*phaseText).value_or(TimerPhase::work);
    const QString statusText = read(TimerKeys::status).value_or(QStringLiteral("idle"));
    // A total that no setting can give (none, negative, beyond the longest period) is the
    // phase's length instead.
    const std::optional<int> storedTotal = parseTimerInt(read(TimerKeys::totalSeconds));
    const int total = storedTotal && *storedTotal >= 1 && *storedTotal <= kMostDurationMinutes * 60
                          ? *storedTotal
                          : durationFor(phase);
    const int count = parseTimerInt(read(TimerKeys::completedWorkCount)).value_or(0);
    const std::optional<QString> sessionId = nonEmpty(read(TimerKeys::activeSessionId));
    const std::optional<QString> taskId = nonEmpty(read(TimerKeys::activeTaskId));
    const std::optional<QString> pendingId = nonEmpty(read(TimerKeys::pendingAttributionSessionId));
    // The stored period with the given status and time left, its ids as read.
    const auto storedPeriod = [&](TimerStatus status, int remaining) {
        TimerStateCopy change{.phase = phase,
                              .status = status,
                              .totalSeconds = total,
                              .remainingSeconds = remaining,
                              .activeSessionId = sessionId,
                              .activeTaskId = taskId,
                              .completedWorkCount = count,
                              .pendingAttributionSessionId = pendingId};
        change.clearSession = !sessionId;
        change.clearTask = !taskId;
        change.clearAttribution = !pendingId;
        return change;
    };

    if (statusText == QLatin1String("running")) {
        const std::optional<QString> endText = read(TimerKeys::endAt);
        const std::optional<QDateTime> storedEnd = endText ? parseTimerEndAt(*endText) : std::nullopt;
        // Without a readable end the stored period is dropped for this run.
        if (!storedEnd)
            co_return;
        std::optional<QDateTime> startedAt;
        if (sessionId) {
            const std::optional<PomodoroSession> row = co_await m_deps.pomodoros->getById(*sessionId);
            if (!self)
                co_return;
            if (row)
                startedAt = row->startedAt;
        }
        const QDateTime now = Clock::now();
        // The end is stored as local time without a zone. Read in another zone than it was
        // written in, or after the clock was set, it can lie before the period began or
        // further ahead than the period is long. Then the period's start plus its length
        // stands in (right unless it was paused), never further ahead than that length.
        // A start ahead of the clock means the clock was set back since: then only the end
        // counts.
        const QDateTime latest = now.addSecs(total);
        const bool startKnown = startedAt && *startedAt <= now;
        QDateTime endAt = *storedEnd;
        if (endAt > latest || (startKnown && endAt < *startedAt))
            endAt = startKnown ? std::min(startedAt->addSecs(total), latest) : latest;
        const qint64 d = now.msecsTo(endAt) / 1000;
        const TimerStateCopy change =
            storedPeriod(TimerStatus::running, int(std::clamp<qint64>(d, 1, total)));
        const auto showRunning = [this, endAt, change] {
            m_endAt = endAt;
            setState(m_state.copyWith(change));
            startTicker();
        };
        if (d < 1) {
            try {
                co_await completeQuietly(phase, sessionId, count, taskId, endAt);
            } catch (...) {
                // The end could not be stored: the period shows as stored, at its last
                // second, and the next tick tries again, as quietly.
                if (self) {
                    m_quietEnd = true;
                    showRunning();
                }
                throw;
            }
            if (!self)
                co_return;
        } else {
            syncAudio();
            showRunning();
            co_await nativeTimerHook(endAt);
            co_await widgetHook();
            if (!self)
                co_return;
        }
    } else if (statusText == QLatin1String("paused")) {
        const std::optional<int> storedRemaining = parseTimerInt(read(TimerKeys::remainingSeconds));
        m_deps.ticker->stop();
        setState(m_state.copyWith(
            storedPeriod(TimerStatus::paused, std::clamp(storedRemaining.value_or(total), 0, total))));
        co_await nativeTimerHook(std::nullopt);
        if (!self)
            co_return;
    } else {
        m_deps.ticker->stop();
        TimerStateCopy change{.phase = phase,
                              .totalSeconds = total,
                              .remainingSeconds = total,
                              .activeTaskId = taskId,
                              .completedWorkCount = count,
                              .pendingAttributionSessionId = pendingId};
        change.clearTask = !taskId;
        change.clearAttribution = !pendingId;
        setState(m_state.copyWith(change));
    }
    *recount = true;
}

QCoro::Task<void> TimerEngine::completeQuietly(TimerPhase phase, std::optional<QString> sessionId, int count,
                                               std::optional<QString> taskId, QDateTime endAt) {
    QPointer<TimerEngine> self = this;
    co_await nativeTimerHook(std::nullopt);
    co_await widgetHook();
    if (!self)
        co_return;
    // The period ended while the app was closed: it ended at its stored end, not now, so that the
    // history, the cycle rule and the attribution window see when it really finished.
    TimerStateCopy change{.activeTaskId = taskId};
    change.clearTask = !taskId;
    const std::optional<TimerState> done =
        co_await storeEnd(phase, sessionId, count, std::min(endAt, Clock::now()), change);
    if (self && done)
        setState(*done);
}

// --- State, settings, bell and tray ---------------------------------------------------------

void TimerEngine::setState(TimerState next) {
    m_state = std::move(next);
    emit stateChanged(m_state);
    syncTrayIcon(m_state);
}

void TimerEngine::onSettingsChanged(const AsyncValue<AppSettings> &previous) {
    if (m_state.status != TimerStatus::idle)
        return;
    const std::optional<AppSettings> &next = m_deps.settings->value();
    if (!next)
        return;
    if (previous.value && previous.value->workDuration == next->workDuration &&
        previous.value->breakDuration == next->breakDuration &&
        previous.value->longBreakDuration == next->longBreakDuration)
        return;
    const int d = durationFor(m_state.phase);
    setState(m_state.copyWith({.totalSeconds = d, .remainingSeconds = d}));
}

AppSettings TimerEngine::settings() const {
    return m_deps.settings->currentOrDefault();
}

int TimerEngine::durationFor(TimerPhase phase) const {
    const AppSettings s = settings();
    switch (phase) {
    case TimerPhase::work:
        return timerSecondsOfMinutes(s.workDuration);
    case TimerPhase::rest:
        return timerSecondsOfMinutes(s.breakDuration);
    case TimerPhase::longRest:
        return timerSecondsOfMinutes(s.longBreakDuration);
    }
    return timerSecondsOfMinutes(s.workDuration);
}

void TimerEngine::syncAudio() {
    m_audio->setEnabled(settings().bellSoundEnabled);
}

void TimerEngine::syncTrayIcon(const TimerState &s) {
    if (s.status == TimerStatus::idle) {
        m_tray->setIdle();
        return;
    }
    const double p = s.totalSeconds < 1 ? 0.0 : double(s.totalSeconds - s.remainingSeconds) / s.totalSeconds;
    if (s.phase == TimerPhase::work)
        m_tray->update(p);
    else
        m_tray->setBreak(p);
}

QCoro::Task<void> TimerEngine::nativeTimerHook(std::optional<QDateTime> endAt) {
    Q_UNUSED(endAt);
    co_return;
}

QCoro::Task<void> TimerEngine::widgetHook() {
    co_return;
}
