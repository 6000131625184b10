/*
 * Gives phases and statuses their names, reads those names back, derives changed copies of a state
 * and formats the time left. Reading back compares against the naming functions, so each spelling
 * stands in one place.
 */
#include "features/timer/timer_state.h"

// The switch has no default, so a compiler can warn about an unhandled new phase; a value outside
// the enumerators is named "work".
QString timerPhaseName(TimerPhase phase) {
    switch (phase) {
    case TimerPhase::work:
        return QStringLiteral("work");
    case TimerPhase::rest:
        return QStringLiteral("rest");
    case TimerPhase::longRest:
        return QStringLiteral("longRest");
    }
    return QStringLiteral("work");
}

QString timerStatusName(TimerStatus status) {
    switch (status) {
    case TimerStatus::idle:
        return QStringLiteral("idle");
    case TimerStatus::running:
        return QStringLiteral("running");
    case TimerStatus::paused:
        return QStringLiteral("paused");
    }
    return QStringLiteral("idle");
}

// The match is exact, so "Work" gives none. A new phase must join this list too, or its name will
// not be recognised.
std::optional<TimerPhase> timerPhaseFromName(const QString &name) {
    for (TimerPhase p : {TimerPhase::work, TimerPhase::rest, TimerPhase::longRest}) {
        if (timerPhaseName(p) == name)
            return p;
    }
    return std::nullopt;
}

// An unknown name gives none, not the "idle" that timerStatusName falls back to.
std::optional<TimerStatus> timerStatusFromName(const QString &name) {
    for (TimerStatus s : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused}) {
        if (timerStatusName(s) == name)
            return s;
    }
    return std::nullopt;
}

QString timerPhaseText(TimerPhase phase) {
    return QStringLiteral("TimerPhase.") + timerPhaseName(phase);
}

QString timerStatusText(TimerStatus status) {
    return QStringLiteral("TimerStatus.") + timerStatusName(status);
}

// An unset field of the change keeps the present value; the state itself is not modified.
TimerState TimerState::copyWith(const TimerStateCopy &c) const {
    TimerState s = *this;
    if (c.phase)
        s.phase = *c.phase;
    if (c.status)
        s.status = *c.status;
    if (c.totalSeconds)
        s.totalSeconds = *c.totalSeconds;
    if (c.remainingSeconds)
        s.remainingSeconds = *c.remainingSeconds;
    // Assigned without unwrapping, because the state's own field is optional too. An empty value
    // here means "keep", so removing the session needs clearSession.
    if (c.activeSessionId)
        s.activeSessionId = c.activeSessionId;
    if (c.activeTaskId)
        s.activeTaskId = c.activeTaskId;
    if (c.completedWorkCount)
        s.completedWorkCount = *c.completedWorkCount;
    if (c.pendingAttributionSessionId)
        s.pendingAttributionSessionId = c.pendingAttributionSessionId;
    if (c.breakEndedTick)
        s.breakEndedTick = *c.breakEndedTick;
    // The clear flags come after the values and win: a change with both a session id and
    // clearSession ends with no session.
    if (c.clearSession)
        s.activeSessionId.reset();
    if (c.clearTask)
        s.activeTaskId.reset();
    if (c.clearAttribution)
        s.pendingAttributionSessionId.reset();
    return s;
}

// Minutes do not roll over into hours: 65 seconds give "01:05", 6000 give "100:00".
QString TimerState::displayTime() const {
    const auto pad = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return pad(remainingSeconds / 60) + QLatin1Char(':') + pad(remainingSeconds % 60);
}
