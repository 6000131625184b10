#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

// `co_await SignalWait(sender, &Sender::signal, timeout)`: waits for the signal, for at most
// `timeout` when one is given, and ends too when the sender goes; gives true when the signal came.
//
// The coroutine goes on exactly once, from the event loop (never inside the sender's emit). The
// first of the three cuts the others and stops the timer before it posts the resume, and every
// connection is direct and made with the awaiter's own timer as context: nothing is left that
// could call into the awaiter once its coroutine has gone on. (A queued connection would be: Qt
// delivers a call already queued even after the disconnect.) The posted resume holds only the
// coroutine's handle, and a suspended coroutine's frame lives until it is resumed.
// The sender lives on the waiting coroutine's thread.
template <typename Sender, typename Signal> class SignalWait {
public:
    SignalWait(Sender *sender, Signal signal) : m_sender(sender), m_signal(signal) {}
    SignalWait(Sender *sender, Signal signal, std::chrono::milliseconds timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout) {}
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    bool await_ready() const noexcept { return !m_sender || (m_timeout && m_timeout->count() <= 0); }

    void await_suspend(std::coroutine_handle<> waiting) {
        Q_ASSERT(m_sender->thread() == QThread::currentThread());
        m_waiting = waiting;
        m_signalConnection = QObject::connect(
            m_sender, m_signal, &m_timer, [this] { end(true); }, Qt::DirectConnection);
        m_goneConnection = QObject::connect(
            m_sender, &QObject::destroyed, &m_timer, [this] { end(false); }, Qt::DirectConnection);
        if (!m_timeout)
            return;
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { end(false); });
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(*m_timeout);
    }

    bool await_resume() const noexcept { return m_signalled; }

private:
    void end(bool signalled) {
        if (m_ended)
            return;
        m_ended = true;
        m_signalled = signalled;
        QObject::disconnect(m_signalConnection);
        QObject::disconnect(m_goneConnection);
        m_timer.stop();
        QTimer::singleShot(0, [waiting = m_waiting] { waiting.resume(); });
    }

    Sender *m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    QTimer m_timer;
    QMetaObject::Connection m_signalConnection;
    QMetaObject::Connection m_goneConnection;
    std::coroutine_handle<> m_waiting;
    bool m_ended = false;
    bool m_signalled = false;
};
