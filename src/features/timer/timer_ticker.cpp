/*
 * Runs a callback on every timeout of a QTimer until it is stopped.
 */
#include "features/timer/timer_ticker.h"

QTimerTicker::QTimerTicker(int intervalMs) {
    m_timer.setInterval(intervalMs);
}

void QTimerTicker::start(std::function<void()> onTick) {
    // Drops the earlier callback first, so a restart leaves only one connected.
    stop();
    m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTick));
    m_timer.start();
}

void QTimerTicker::stop() {
    m_timer.stop();
    QObject::disconnect(m_connection);
}
