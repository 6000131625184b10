#pragma once

#include <QDateTime>

#include <functional>

// The one source of "now" for code whose behaviour depends on the current time. It reads the
// system clock unless a test has pinned it.
class Clock {
public:
    using Source = std::function<QDateTime()>;

    // The current time as a local time.
    static QDateTime now();
    // The current time in UTC.
    static QDateTime nowUtc();

    // Replaces the source of the current time (an empty function restores the system clock).
    static void setSource(Source source);
    // Pins the current time to `t` until the next change.
    static void setFixed(const QDateTime &t);
    // Back to the system clock.
    static void reset();
};

// Pins the clock for the lifetime of the object (for tests).
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime &t) { Clock::setFixed(t); }
    explicit ScopedClock(Clock::Source source) { Clock::setSource(std::move(source)); }
    ~ScopedClock() { Clock::reset(); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};
