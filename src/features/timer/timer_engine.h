#pragma once

#include "core/async_value.h"
#include "data/local/base_dao.h"
#include "data/models/app_settings.h"
#include "features/timer/timer_state.h"
#include "features/timer/timer_ticker.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

class AudioService;
class NotificationService;
class PomodoroRepository;
class SessionAttributionRepository;
class SettingsNotifier;
class SettingsRepository;
class TaskRepository;
class TrayIconService;

// The one owner of the focus timer for the whole run. It holds the current TimerState, counts
// down on a one-second ticker, opens and closes the session rows, chooses the break that follows
// a work period (the cycle rule), records which tasks a finished tomato served, rings the bell,
// keeps the tray icon in step and writes every transition to the settings table, so that a
// restart resumes the timer. A transition changes the state, the ticker and the tray only once
// the store has taken its writes (a session's row and the timer's keys in one transaction); a
// refused one fails with the store's error and leaves the timer as stored.
//
// Operations never overlap: each waits until the one before it (the restore at construction
// included) has finished, so that a second press of Start while the first still waits for its
// database write cannot open a second session. Ticks are not queued; an operation reads the
// state again after each of its awaits.
class TimerEngine : public QObject {
    Q_OBJECT
public:
    // What the engine works with. The objects must outlive it; none for the bell, the tray and
    // the reminder service means the process-wide one.
    struct Dependencies {
        PomodoroRepository *pomodoros = nullptr;
        SessionAttributionRepository *attributions = nullptr;
        TaskRepository *tasks = nullptr;
        SettingsRepository *settingsRepository = nullptr;
        SettingsNotifier *settings = nullptr;
        AudioService *audio = nullptr;
        TrayIconService *tray = nullptr;
        NotificationService *notifications = nullptr;
        // None: a one-second QTimer.
        std::unique_ptr<TimerTicker> ticker;
    };

    // Starts in an idle work period of the configured length and restores the stored state
    // right after.
    explicit TimerEngine(Dependencies deps, QObject *parent = nullptr);
    ~TimerEngine() override;

    const TimerState &state() const { return m_state; }

    // Starts a period from idle (a new session row), resumes a paused one, nothing while running.
    QCoro::Task<void> start();
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    // From idle in any phase: a short break at once.
    QCoro::Task<void> restAgain();
    // Cancels the current period (its session becomes "abandoned") and returns to an idle work
    // period. Nothing rings and nothing is counted.
    QCoro::Task<void> abandon();
    // Discards a finished tomato instead of attributing it.
    QCoro::Task<void> abandonPending(QString sessionId);
    // Gives a finished tomato its tasks (first one stored on the session) and remark, and
    // recounts the tomatoes of every task whose link changed.
    QCoro::Task<void> attribute(QString sessionId, std::optional<QString> note, QStringList taskIds);
    // completedWorkCount = the finished tomatoes in the store.
    QCoro::Task<void> syncCompletedCountFromDb();

    // Completes once every operation started before it has finished (the restore included).
    QCoro::Task<void> settled();

signals:
    // Every new state, also one equal to the previous.
    void stateChanged(const TimerState &state);
    // A finished tomato stopped counting while completedWorkCount stayed as it was (it was
    // discarded); the tomato counts read again.
    void completedSessionsChanged();

private:
    struct Queue;
    class Turn;
    class TurnAwaiter;

    TurnAwaiter nextTurn();
    // Waits for the next turn, then runs the operation's body (one that expects to hold it).
    QCoro::Task<void> inTurn(QCoro::Task<void> (TimerEngine::*locked)());

    QCoro::Task<void> startLocked();
    QCoro::Task<void> startPeriod(TimerPhase phase);
    QCoro::Task<void> resumeLocked();
    QCoro::Task<void> announceRunning();
    QCoro::Task<void> syncCompletedCountLocked();
    QCoro::Task<void> completeFromTick();
    QCoro::Task<void> onComplete();
    QCoro::Task<void> restore();
    QCoro::Task<void> restoreStored(bool *recount);
    QCoro::Task<void> completeQuietly(TimerPhase phase, std::optional<QString> sessionId, int count,
                                      std::optional<QString> taskId, QDateTime endAt);
    // The keys of a state; `endAt` is the end of a period that starts running now, none for the
    // end of the one running (or the time left of a state that does not run).
    QList<QPair<QString, QString>> entriesFor(const TimerState &state, std::optional<QDateTime> endAt) const;
    // Writes the keys; fails with the store's error.
    QCoro::Task<void> persist(TimerState state, std::optional<QDateTime> endAt = std::nullopt);
    // The keys of the state, stored in the transaction of a session's write.
    BaseDao::Alongside storing(const TimerState &state) const;
    // Stores the change, then makes it the state.
    QCoro::Task<void> commit(TimerStateCopy change);
    // Stores the end of the period of `phase` (its session completed at `endedAt`) and the idle
    // state that follows, `change` holding what the caller sets besides; gives that state, none
    // when the engine went meanwhile.
    QCoro::Task<std::optional<TimerState>> storeEnd(TimerPhase phase, std::optional<QString> sessionId,
                                                    int count, QDateTime endedAt, TimerStateCopy change);
    // Today's run of work sessions, the finishing one included.
    QCoro::Task<int> completedInCycleToday(std::optional<QString> finishingId, QDateTime endedAt);

    void tick();
    void startTicker();
    // Ticker, end and quiet end go together when a period stops running.
    void stopCountdown();
    void setState(TimerState next);
    void onSettingsChanged(const AsyncValue<AppSettings> &previous);
    AppSettings settings() const;
    int durationFor(TimerPhase phase) const;
    void syncAudio();
    void syncTrayIcon(const TimerState &state);

    // The platform's native timer service and home-widget refresh; neither exists on the
    // desktop, so both complete at once. `endAt` is the period's end when one is running.
    QCoro::Task<void> nativeTimerHook(std::optional<QDateTime> endAt);
    QCoro::Task<void> widgetHook();

    Dependencies m_deps;
    AudioService *m_audio;
    TrayIconService *m_tray;
    NotificationService *m_notifications;
    TimerState m_state;
    // The end of the running period, as stored; none while nothing runs.
    std::optional<QDateTime> m_endAt;
    // The running period ended while the app was closed, and its end is still to be stored.
    bool m_quietEnd = false;
    std::shared_ptr<Queue> m_queue;
};
