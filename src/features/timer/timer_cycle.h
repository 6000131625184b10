#pragma once

#include "data/local/rows.h"
#include "features/timer/timer_state.h"

#include <QDateTime>
#include <QList>

#include <utility>

// The cycle rule: which break follows a work period, from how many work sessions of the current
// run lie behind it. Shared by the timer engine and the home-widget's background actions.

// The longest pause between two sessions that still continues a run.
inline constexpr qint64 kWorkCycleMaxGapSecs = 30 * 60;

// Length of the trailing run of `sessions` (sorted by start, oldest first) in which each session
// started at most 30 minutes after the one before it ended (its start when it has no end). A gap
// of exactly 30 minutes, or an overlap, keeps the run going. An empty list gives 0.
int countWorkCycleSessions(const QList<PomodoroSession> &sessions);

// The phase after one that ended: always work after a break. After work, with the count n of the
// run's work sessions: a long break when n is a multiple of interval (0 included), else a short
// one; an interval of 0 or less never gives a long break.
TimerPhase decideNextPhase(bool workFinished, int n, qint64 longBreakInterval);

// Today: local midnight of the current date and that instant plus 86,400 seconds.
std::pair<QDateTime, QDateTime> todayWindow(const QDateTime &now);
