#pragma once

#include <QString>

#include <optional>

// The phase shown, running or paused. Stored and sent by the value name.
enum class TimerPhase { work, rest, longRest };
// Whether the countdown runs. Stored and sent by the value name.
enum class TimerStatus { idle, running, paused };

// "work", "rest", "longRest".
QString timerPhaseName(TimerPhase phase);
// "idle", "running", "paused".
QString timerStatusName(TimerStatus status);
// The phase or status of a stored name; none for any other text.
std::optional<TimerPhase> timerPhaseFromName(const QString &name);
std::optional<TimerStatus> timerStatusFromName(const QString &name);
// "TimerPhase.work", "TimerStatus.idle"... as shown in debug texts.
QString timerPhaseText(TimerPhase phase);
QString timerStatusText(TimerStatus status);

// The fields that TimerState::copyWith may replace (an unset one keeps its value), and the
// flags that empty the three ids, whatever was given for them.
struct TimerStateCopy {
    std::optional<TimerPhase> phase{};
    std::optional<TimerStatus> status{};
    std::optional<int> totalSeconds{};
    std::optional<int> remainingSeconds{};
    std::optional<QString> activeSessionId{};
    std::optional<QString> activeTaskId{};
    std::optional<int> completedWorkCount{};
    std::optional<QString> pendingAttributionSessionId{};
    std::optional<int> breakEndedTick{};
    bool clearSession = false;
    bool clearTask = false;
    bool clearAttribution = false;
};

// One moment of the focus timer. A value: every change makes a new one through copyWith. It
// deliberately has no equality: the engine publishes every new state, also one that happens to
// equal the one before.
struct TimerState {
    TimerPhase phase = TimerPhase::work;
    TimerStatus status = TimerStatus::idle;
    // Length of the current phase.
    int totalSeconds = 25 * 60;
    // Counts down while running; never shows 0 (the tick that finds 1 completes the period).
    int remainingSeconds = 25 * 60;
    // The session row of the running or paused period.
    std::optional<QString> activeSessionId{};
    // The task a new period is started for.
    std::optional<QString> activeTaskId{};
    // Finished work periods, raised per completion and recounted from the store.
    int completedWorkCount = 0;
    // The finished work session still waiting for its attribution.
    std::optional<QString> pendingAttributionSessionId{};
    // Breaks that ended in this run.
    int breakEndedTick = 0;

    TimerState copyWith(const TimerStateCopy &changes) const;

    // "25:00", "04:07", "120:00": minutes and seconds, each at least two digits.
    QString displayTime() const;
};
