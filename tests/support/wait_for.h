#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace testsupport {

// How long a wait gives a busy machine.
constexpr int kWaitMs = 15000;

// Turns the event loop until the condition holds. False when it did not within the timeout: the
// caller fails the case (QVERIFY) or says where its step stopped.
[[nodiscard]] inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace testsupport

using testsupport::waitFor;
