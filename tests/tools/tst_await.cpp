// The tests' await: a task's result and its error come back; a task that ends only after its wait
// gave up touches nothing of that wait, whose place on the stack the next wait takes.

#include "support/await.h"

#include <QCoroTimer>
#include <QtTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value) {
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failing() {
    co_await QCoro::sleepFor(1ms);
    throw std::logic_error("refused");
}

// One wait, from one place: both calls below use the same stack.
int awaitFrom(QCoro::Task<int> task, int timeoutMs) {
    return await(std::move(task), timeoutMs);
}

} // namespace

class TestAwait : public QObject {
    Q_OBJECT
private slots:
    void resultAndErrorComeBack() {
        QCOMPARE(awaitFrom(valueAfter(1ms, 7), 5000), 7);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, awaitFrom(failing(), 5000));
    }

    void lateTaskLeavesTheNextWaitAlone() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitFrom(valueAfter(100ms, 1), 10));
        // The first task ends while this wait runs: the result is this task's, not the first's.
        QCOMPARE(awaitFrom(valueAfter(400ms, 2), 5000), 2);
    }
};

QTEST_GUILESS_MAIN(TestAwait)
#include "tst_await.moc"
