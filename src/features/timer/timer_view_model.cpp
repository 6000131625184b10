/*
 * Turns the timer states and counts it is given into the properties shown by the tab, and passes
 * button presses on to the given callbacks. New data is compared with the stored values, and a
 * signal goes out only for a difference. Both setters end in updateCounters, because the counters
 * depend on the state and on the counts.
 */
#include "features/timer/timer_view_model.h"

TimerViewModel::TimerViewModel(Actions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions)) {
    m_progress = progressOf(m_view);
    updateCounters();
}

qreal TimerViewModel::progressOf(const TimerView &view) {
    if (view.status == QLatin1String("idle"))
        return 1.0;
    // A length of 0 would otherwise divide by zero. With 1500 seconds in total and 1200 remaining,
    // the share is 300 / 1500 = 0.2.
    if (view.totalSeconds < 1)
        return 0.0;
    return qreal(view.totalSeconds - view.remainingSeconds) / qreal(view.totalSeconds);
}

void TimerViewModel::setTimer(const TimerView &view) {
    const TimerView previous = m_view;
    // Stored before the first signal, so a handler that reads phase, status or time already gets
    // the new values.
    m_view = view;
    if (view.phase != previous.phase)
        emit phaseChanged();
    if (view.status != previous.status)
        emit statusChanged();
    const qreal progress = progressOf(view);
    if (progress != m_progress) {
        m_progress = progress;
        emit progressChanged();
    }
    if (view.displayTime != previous.displayTime)
        emit displayTimeChanged();
    updateCounters();
}

void TimerViewModel::setCounts(std::optional<int> today, std::optional<int> total) {
    if (today && *today != m_today) {
        m_today = *today;
        emit todayCountChanged();
    }
    if (total)
        m_total = *total;
    updateCounters();
}

void TimerViewModel::updateCounters() {
    // A running or paused tomato counts as the next one.
    const int current =
        m_view.status == QLatin1String("running") || m_view.status == QLatin1String("paused") ? 1 : 0;
    // With counts 2 and 10, a running work period shows 3 and 11, an idle one 2 and 10; a break
    // hides both and sets them to 0.
    const bool visible = m_view.phase == QLatin1String("work") && m_today + m_total + current > 0;
    const int today = visible ? m_today + current : 0;
    const int total = visible ? m_total + current : 0;
    if (visible == m_countersVisible && today == m_todayOrdinal && total == m_totalOrdinal)
        return;
    m_countersVisible = visible;
    m_todayOrdinal = today;
    m_totalOrdinal = total;
    emit countersChanged();
}

void TimerViewModel::start() {
    // Calling an empty std::function throws, so an action that was not supplied does nothing.
    if (m_actions.start)
        m_actions.start();
}

void TimerViewModel::pause() {
    if (m_actions.pause)
        m_actions.pause();
}

void TimerViewModel::resume() {
    if (m_actions.resume)
        m_actions.resume();
}

void TimerViewModel::abandon() {
    if (m_actions.abandon)
        m_actions.abandon();
}
