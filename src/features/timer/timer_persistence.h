#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The settings keys under which the timer state survives a restart, and the text form of the
// running period's end. The engine writes them after every transition; the home-widget's
// background actions read and write the same keys.
struct TimerKeys {
    static constexpr auto phase = "timer_phase";
    static constexpr auto status = "timer_status";
    static constexpr auto totalSeconds = "timer_totalSeconds";
    static constexpr auto completedWorkCount = "timer_completedWorkCount";
    static constexpr auto activeSessionId = "timer_activeSessionId";
    static constexpr auto activeTaskId = "timer_activeTaskId";
    static constexpr auto pendingAttributionSessionId = "timer_pendingAttributionSessionId";
    // Written only while running.
    static constexpr auto endAt = "timer_endAt";
    // Written only while not running.
    static constexpr auto remainingSeconds = "timer_remainingSeconds";
};

// Local date and time without a zone: "2024-03-14T09:05:07.250".
QString formatTimerEndAt(const QDateTime &endAt);
// Reads that form back as a local time, also with three more (microsecond) digits, a shorter
// fraction or none; other ISO-8601 forms with a zone are accepted too. None for anything else.
std::optional<QDateTime> parseTimerEndAt(const QString &text);
// A stored decimal integer; none when absent or not a number.
std::optional<int> parseTimerInt(const std::optional<QString> &text);
