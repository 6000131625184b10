#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The timer engine's one-second heartbeat, behind an interface so that tests can drive a whole
// period tick by tick without waiting.
class TimerTicker {
public:
    virtual ~TimerTicker() = default;
    // Calls onTick once a second until stop(); a running ticker is restarted.
    virtual void start(std::function<void()> onTick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Over a periodic QTimer.
class QTimerTicker : public TimerTicker {
public:
    explicit QTimerTicker(int intervalMs = 1000);
    void start(std::function<void()> onTick) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};
