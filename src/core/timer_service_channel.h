#pragma once

#include <QCoroTask>

// The bridge to a native timer service of the platform (for instance a system-level countdown
// shown outside the app). The desktop has none, so every call completes at once and does nothing.
class TimerServiceChannel {
public:
    // The process-wide channel, created on first use.
    static TimerServiceChannel &instance();

    // Stops the native countdown; nothing on the desktop.
    QCoro::Task<void> stop();

private:
    TimerServiceChannel() = default;
};

TimerServiceChannel &timerServiceChannel();
