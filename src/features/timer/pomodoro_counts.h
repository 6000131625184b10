#pragma once

#include "core/async_value.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

class PomodoroRepository;

// The two tomato counts of the timer tab: the current user's finished tomatoes of all time and
// of today. Each reads again on refresh() (the latest read wins; refreshes during a read cost one
// more read after it), and today's count also at every local midnight, so that a window left open overnight stops showing yesterday's count.
class PomodoroCounts : public QObject {
    Q_OBJECT
public:
    // Reads both counts at once.
    explicit PomodoroCounts(PomodoroRepository *repository, QObject *parent = nullptr);

    const AsyncValue<int> &total() const { return m_total; }
    const AsyncValue<int> &today() const { return m_today; }

    // Reads both counts again.
    void refresh();

    // When today's count is read again next (the coming local midnight).
    QDateTime nextRolloverAt() const { return m_rolloverAt; }

signals:
    // After either count got a new state.
    void changed();

private:
    QCoro::Task<void> readTotal();
    QCoro::Task<void> readToday();
    void armRollover();
    void onRolloverTimer();

    PomodoroRepository *m_repository;
    AsyncValue<int> m_total;
    AsyncValue<int> m_today;
    // A read under way, and whether another was asked for meanwhile.
    bool m_totalReading = false;
    bool m_totalAgain = false;
    bool m_todayReading = false;
    bool m_todayAgain = false;
    QTimer m_rollover;
    QDateTime m_rolloverAt;
};
