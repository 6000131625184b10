#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs the event loop until the task has finished and returns its result, rethrowing its
// error. Fails (throws) when the task takes longer than the timeout instead of hanging.
namespace testsupport {

template <typename T> struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, AwaitState<T> *state, QEventLoop *loop) {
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
    loop->quit();
}

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000) {
    QEventLoop loop;
    AwaitState<T> state;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    auto driver = drive(std::move(task), &state, &loop);
    if (!state.done)
        loop.exec();
    if (!state.done)
        throw std::runtime_error("task did not finish in time");
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

}  // namespace testsupport

using testsupport::await;
