/*
 * Checks that a coroutine waiting for a signal through SignalWait goes on exactly once, whether
 * the signal, the timeout or the end of the sender comes first, and that the await tells whether
 * the signal came. Each test starts waitOnce without keeping its task and reads the result from a
 * shared Outcome. Where the wait suspends, the test runs the event loop until one resume is
 * counted, then drains the loop to catch a second one.
 */
#include "core/signal_wait.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

class Sender : public QObject {
    Q_OBJECT
signals:
    void ping();
};

// Shared between test and coroutine, so it can still be read after the coroutine's frame is gone.
// The resumes are counted rather than flagged, because a second one is what the tests look for.
struct Outcome {
    int resumes = 0;
    bool signalled = false;
};

// Started and dropped at once: the frame goes as soon as the coroutine ends, so anything that
// calls into the awaiter later reaches freed memory.
QCoro::Task<void> waitOnce(Sender *sender, std::optional<std::chrono::milliseconds> timeout,
                           std::shared_ptr<Outcome> outcome) {
    // Without a limit the form that takes no duration is awaited, so no timer can end the wait.
    const bool signalled = timeout ? co_await SignalWait(sender, &Sender::ping, *timeout)
                                   : co_await SignalWait(sender, &Sender::ping);
    ++outcome->resumes;
    outcome->signalled = signalled;
}

// Spins instead of running an event loop, so timers that fall due meanwhile stay unhandled until
// the caller returns to the loop.
void holdTheThread(std::chrono::milliseconds ms) {
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < ms.count()) {
    }
}

// Lets whatever is still due (queued calls, timers) run.
void drainEvents() {
    // Several passes, since a handler run in one pass may queue a call for the next.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

class TestSignalWait : public QObject {
    Q_OBJECT
private slots:
    void resumesOnceWhenSignalAndTimeoutMeet_data();
    void resumesOnceWhenSignalAndTimeoutMeet();
    void goesOnFromTheEventLoopAfterTheSignal();
    void endsWhenTheSenderGoes_data();
    void endsWhenTheSenderGoes();
    void timesOutWithoutTheSignal();
    void endsAtOnceWithoutSenderOrTime();
};

void TestSignalWait::resumesOnceWhenSignalAndTimeoutMeet_data() {
    QTest::addColumn<bool>("signalFirst");
    QTest::addColumn<int>("emits");
    QTest::addColumn<int>("timeoutMs"); // -1: no limit
    // Both timers are due when the thread comes back to the event loop, and run in one pass in
    // the order they fell due.
    QTest::newRow("signal just before the timeout") << true << 1 << 1;
    QTest::newRow("timeout just before the signal") << false << 1 << 1;
    QTest::newRow("signal twice, then the timeout") << true << 2 << 1;
    QTest::newRow("signal twice, no limit") << true << 2 << -1;
}

void TestSignalWait::resumesOnceWhenSignalAndTimeoutMeet() {
    QFETCH(bool, signalFirst);
    QFETCH(int, emits);
    QFETCH(int, timeoutMs);
    const std::optional<std::chrono::milliseconds> timeout =
        timeoutMs < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(timeoutMs));
    // How the two events meet depends on timing, so each row is repeated with fresh objects.
    for (int round = 0; round < 200; ++round) {
        Sender sender;
        auto outcome = std::make_shared<Outcome>();
        QTimer emitter;
        emitter.setSingleShot(true);
        emitter.setTimerType(Qt::PreciseTimer);
        connect(&emitter, &QTimer::timeout, &sender, [&sender, emits] {
            for (int i = 0; i < emits; ++i)
                emit sender.ping();
        });
        // Both timers last 1 ms, so the one started first falls due first. The coroutine runs up
        // to its co_await inside the call to waitOnce, which makes starting the emitter before or
        // after that call decide the order.
        if (signalFirst)
            emitter.start(1);
        waitOnce(&sender, timeout, outcome);
        if (!signalFirst)
            emitter.start(1);
        // 3 ms outlast both timers. Without the hold, the loop could handle the first before the
        // second is due, and the two would not meet.
        holdTheThread(std::chrono::milliseconds(3));
        QTRY_COMPARE_WITH_TIMEOUT(outcome->resumes, 1, 10000);
        drainEvents();
        QCOMPARE(outcome->resumes, 1);
        // With the timeout first and a 1 ms limit this is false || false, so false; without a
        // limit only the signal can have ended the wait, so it is true.
        QCOMPARE(outcome->signalled, signalFirst || !timeout);
    }
}

void TestSignalWait::goesOnFromTheEventLoopAfterTheSignal() {
    // The waiting code never runs inside the sender's emit, which may be halfway through a change.
    Sender sender;
    auto outcome = std::make_shared<Outcome>();
    waitOnce(&sender, std::chrono::milliseconds(60000), outcome);
    emit sender.ping();
    // Still 0 right after the emit: the resume was put off to the event loop, not run from the
    // slot.
    QCOMPARE(outcome->resumes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->resumes, 1, 10000);
    QVERIFY(outcome->signalled);
    emit sender.ping();
    drainEvents();
    QCOMPARE(outcome->resumes, 1);
}

void TestSignalWait::endsWhenTheSenderGoes_data() {
    QTest::addColumn<int>("timeoutMs"); // -1: no limit
    QTest::addColumn<bool>("emitFirst");
    QTest::newRow("gone, with a limit") << 60000 << false;
    QTest::newRow("gone, no limit") << -1 << false;
    QTest::newRow("signal, then gone in the same turn") << 60000 << true;
}

void TestSignalWait::endsWhenTheSenderGoes() {
    QFETCH(int, timeoutMs);
    QFETCH(bool, emitFirst);
    const std::optional<std::chrono::milliseconds> timeout =
        timeoutMs < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(timeoutMs));
    auto *sender = new Sender;
    auto outcome = std::make_shared<Outcome>();
    waitOnce(sender, timeout, outcome);
    if (emitFirst)
        emit sender->ping();
    // In the last row the resume is still pending when the sender dies; the signal came first, so
    // the wait must report it.
    delete sender;
    QTRY_COMPARE_WITH_TIMEOUT(outcome->resumes, 1, 10000);
    QCOMPARE(outcome->signalled, emitFirst);
    drainEvents();
    QCOMPARE(outcome->resumes, 1);
}

void TestSignalWait::timesOutWithoutTheSignal() {
    Sender sender;
    auto outcome = std::make_shared<Outcome>();
    QElapsedTimer waited;
    waited.start();
    waitOnce(&sender, std::chrono::milliseconds(50), outcome);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->resumes, 1, 10000);
    // Only a lower bound, as a busy machine may wake the coroutine later.
    QVERIFY(waited.elapsed() >= 50);
    QVERIFY(!outcome->signalled);
    emit sender.ping();
    drainEvents();
    QCOMPARE(outcome->resumes, 1);
}

void TestSignalWait::endsAtOnceWithoutSenderOrTime() {
    Sender sender;
    auto none = std::make_shared<Outcome>();
    // No event loop runs before the check, so a count of 1 means the coroutine never suspended, in
    // spite of the 60 s limit.
    waitOnce(nullptr, std::chrono::milliseconds(60000), none);
    QCOMPARE(none->resumes, 1);
    QVERIFY(!none->signalled);
    auto noTime = std::make_shared<Outcome>();
    waitOnce(&sender, std::chrono::milliseconds(0), noTime);
    QCOMPARE(noTime->resumes, 1);
    QVERIFY(!noTime->signalled);
}

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"
