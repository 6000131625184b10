/*
 * Supplies the single shared channel, whose stop() finishes without ever suspending its caller.
 */
#include "core/timer_service_channel.h"

TimerServiceChannel &TimerServiceChannel::instance() {
    static TimerServiceChannel channel;
    return channel;
}

QCoro::Task<void> TimerServiceChannel::stop() {
    co_return;
}

TimerServiceChannel &timerServiceChannel() {
    return TimerServiceChannel::instance();
}
