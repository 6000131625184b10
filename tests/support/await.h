#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs the event loop until the task has finished and returns its result, rethrowing its
// error. Fails (throws) when the task takes longer than the timeout instead of hanging.
namespace testsupport {

// Shared with the driver, which outlives a wait that timed out: it still finishes the task later,
// and then writes here and finds the loop gone.
template <typename T> struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000) {
    QEventLoop loop;
    auto state = std::make_shared<AwaitState<T>>();
    state->loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto driver = drive(std::move(task), state);
    if (!state->done)
        loop.exec();
    if (!state->done)
        throw std::runtime_error("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace testsupport

using testsupport::await;
