/*
 * Works out the phase that follows a period: the day's window selects the sessions, their trailing
 * run is counted, and that count picks the break.
 */
#include "features/timer/timer_cycle.h"

int countWorkCycleSessions(const QList<PomodoroSession> &sessions) {
    if (sessions.isEmpty())
        return 0;
    int count = 1;
    for (qsizetype i = sessions.size() - 1; i > 0; --i) {
        const PomodoroSession &prev = sessions.at(i - 1);
        const QDateTime prevEnd = prev.endedAt.value_or(prev.startedAt);
        // A pause of 1,800,000 ms still counts; one millisecond more ends the run, whatever came
        // earlier.
        if (prevEnd.msecsTo(sessions.at(i).startedAt) > kWorkCycleMaxGapSecs * 1000)
            break;
        ++count;
    }
    return count;
}

TimerPhase decideNextPhase(bool workFinished, int n, qint64 longBreakInterval) {
    if (!workFinished)
        return TimerPhase::work;
    // Leaving here also keeps a zero interval out of the modulo below.
    if (longBreakInterval <= 0)
        return TimerPhase::rest;
    // With an interval of 4, n = 4 gives a long break and n = 5 a short one.
    return n % longBreakInterval == 0 ? TimerPhase::longRest : TimerPhase::rest;
}

std::pair<QDateTime, QDateTime> todayWindow(const QDateTime &now) {
    // startOfDay: the first valid time of the day where a clock change skips midnight.
    const QDateTime start = now.toLocalTime().date().startOfDay();
    return {start, start.addSecs(86400)};
}
