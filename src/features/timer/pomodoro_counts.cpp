#include "features/timer/pomodoro_counts.h"

#include "core/clock.h"
#include "data/repositories/pomodoro_repository.h"

#include <QPointer>

#include <algorithm>

PomodoroCounts::PomodoroCounts(PomodoroRepository *repository, QObject *parent)
    : QObject(parent), m_repository(repository) {
    // Never early: a coarse timer may fire a little before midnight, when "today" is still
    // the old day.
    m_rollover.setSingleShot(true);
    m_rollover.setTimerType(Qt::PreciseTimer);
    connect(&m_rollover, &QTimer::timeout, this, &PomodoroCounts::onRolloverTimer);
    refresh();
    armRollover();
}

void PomodoroCounts::refresh() {
    readTotal();
    readToday();
}

QCoro::Task<void> PomodoroCounts::readTotal() {
    // One read at a time: a refresh during a read asks for one more after it (a pull that
    // applies a page of sessions refreshes once per row).
    if (m_totalReading) {
        m_totalAgain = true;
        co_return;
    }
    QPointer<PomodoroCounts> self = this;
    m_totalReading = true;
    do {
        m_totalAgain = false;
        m_total = m_total.reloading();
        try {
            const int n = co_await m_repository->countCompletedWork();
            if (!self)
                co_return;
            if (!m_totalAgain)
                m_total = AsyncValue<int>::data(n);
        } catch (...) {
            if (!self)
                co_return;
            if (!m_totalAgain)
                m_total = m_total.failed(std::current_exception(), exceptionText(std::current_exception()));
        }
        // The latest read wins: one asked for meanwhile replaces this one's result.
        if (!m_totalAgain)
            emit changed();
    } while (m_totalAgain);
    m_totalReading = false;
}

QCoro::Task<void> PomodoroCounts::readToday() {
    if (m_todayReading) {
        m_todayAgain = true;
        co_return;
    }
    QPointer<PomodoroCounts> self = this;
    m_todayReading = true;
    do {
        m_todayAgain = false;
        m_today = m_today.reloading();
        try {
            const int n = co_await m_repository->countCompletedWorkToday();
            if (!self)
                co_return;
            if (!m_todayAgain)
                m_today = AsyncValue<int>::data(n);
        } catch (...) {
            if (!self)
                co_return;
            if (!m_todayAgain)
                m_today = m_today.failed(std::current_exception(), exceptionText(std::current_exception()));
        }
        if (!m_todayAgain)
            emit changed();
    } while (m_todayAgain);
    m_todayReading = false;
}

void PomodoroCounts::armRollover() {
    const QDateTime now = Clock::now();
    m_rolloverAt = now.toLocalTime().date().addDays(1).startOfDay();
    m_rollover.start(int(std::clamp<qint64>(now.msecsTo(m_rolloverAt), 0, 25LL * 3600 * 1000)));
}

void PomodoroCounts::onRolloverTimer() {
    // The clock may have been changed or the machine suspended: read only once the new day has
    // really begun, else wait for it.
    if (Clock::now() < m_rolloverAt) {
        armRollover();
        return;
    }
    readToday();
    armRollover();
}
