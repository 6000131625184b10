#pragma once

// Keys typed as a keyboard types them, how long each waits until a frame shows it, and how long
// the UI thread goes without turning its event loop meanwhile.
//
// The keys come from a thread of its own, so that each waits for the UI thread as a real key
// does: through the display server under X (its XTest extension, loaded at run time so that the
// benchmarks need no X headers), posted to the window otherwise.

#include "core/find_named.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibrary>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

// The longest gap between two ticks of a 1 ms timer on the UI thread while it runs.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setInterval(1);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_gap.nsecsElapsed()) / 1e6);
            m_gap.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_gap.start();
        m_ticker.start();
    }
    double stop() {
        m_longest = std::max(m_longest, double(m_gap.nsecsElapsed()) / 1e6);
        m_ticker.stop();
        return m_longest;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_gap;
    double m_longest = 0;
};

// How many of the letter the task tab's add field shows.
inline int addFieldShows(QQuickWindow *window, QChar letter) {
    QObject *field = window ? findNamed(window->contentItem(), QStringLiteral("addTaskField")) : nullptr;
    auto *editor = field ? field->property("editor").value<QQuickItem *>() : nullptr;
    return editor ? int(editor->property("text").toString().count(letter)) : 0;
}

// Keys typed one after the other, each timed from its sending to the first frame that shows it.
class KeyWaits : public QObject {
public:
    // `shown` gives how many of the keys the window's scene shows now (read as the scene is
    // synchronised); `count` keys of `letter` are typed, the first `firstDelayMs` from now,
    // then one every `gapMs`.
    KeyWaits(QQuickWindow *window, std::function<int()> shown, int count, int firstDelayMs, int gapMs,
             char letter = 'q')
        : m_sentNs(size_t(count)), m_waits(size_t(count), -1) {
        m_clock.start();
        for (auto &at : m_sentNs)
            at = -1;
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this, shown] { m_shownAtSync = shown(); },
            Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const int shownNow = std::min(m_shownAtSync.load(), int(m_waits.size()));
            for (int i = m_framed; i < shownNow; ++i)
                m_waits[size_t(i)] = double(now - m_sentNs[size_t(i)].load()) / 1e6;
            m_framed = std::max(m_framed, shownNow);
        });
        const bool x = QGuiApplication::platformName() == QLatin1String("xcb");
        const WId target = window->winId();
        QQuickWindow *to = window;
        m_sender = std::thread([this, x, target, to, count, firstDelayMs, gapMs, letter] {
            X11 display;
            // The window manager's part: the window takes the keyboard.
            if (x && display.open())
                display.focus(target);
            const auto first = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstDelayMs);
            for (int i = 0; i < count && !m_stop; ++i) {
                std::this_thread::sleep_until(first + std::chrono::milliseconds(qint64(i) * gapMs));
                m_sentNs[size_t(i)] = m_clock.nsecsElapsed();
                if (x) {
                    display.typeLetter(letter);
                    continue;
                }
                const QString text(QLatin1Char{letter});
                const auto key = Qt::Key(Qt::Key_A + (letter - 'a'));
                QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            }
        });
    }
    ~KeyWaits() override { stop(); }
    KeyWaits(const KeyWaits &) = delete;
    KeyWaits &operator=(const KeyWaits &) = delete;

    // Types no more keys.
    void stop() {
        m_stop = true;
        if (m_sender.joinable())
            m_sender.join();
    }
    // How many keys were typed.
    int sent() const {
        return int(std::count_if(m_sentNs.begin(), m_sentNs.end(), [](const auto &at) { return at >= 0; }));
    }
    // How many keys a frame has shown.
    int shownCount() const { return m_framed; }
    // Whether a frame has shown every key (every key typed, once stopped).
    bool allShown() const { return m_framed == (m_stop ? sent() : int(m_waits.size())); }
    // Each key's wait from its sending to the first frame that showed it, in ms; -1 for a key no
    // frame has shown.
    const std::vector<double> &waits() const { return m_waits; }
    double longest() const {
        if (!allShown())
            return -1;
        return m_framed == 0 ? 0 : *std::max_element(m_waits.begin(), m_waits.begin() + m_framed);
    }

private:
    // The calls used, from libX11 and libXtst.
    struct X11 {
        using OpenDisplay = void *(*)(const char *);
        using KeysymToKeycode = unsigned char (*)(void *, unsigned long);
        using SetInputFocus = int (*)(void *, unsigned long, int, unsigned long);
        using Flush = int (*)(void *);
        using CloseDisplay = int (*)(void *);
        using FakeKeyEvent = int (*)(void *, unsigned int, int, unsigned long);
        QLibrary x11{QStringLiteral("X11"), 6};
        QLibrary xtst{QStringLiteral("Xtst"), 6};
        void *display = nullptr;

        template <typename F> F call(QLibrary &lib, const char *name) {
            return reinterpret_cast<F>(lib.resolve(name));
        }
        bool open() {
            const auto openDisplay = call<OpenDisplay>(x11, "XOpenDisplay");
            display = openDisplay && xtst.load() ? openDisplay(nullptr) : nullptr;
            if (!display)
                std::fprintf(stderr, "no X display or no XTest: no key is sent\n");
            return display;
        }
        void focus(unsigned long window) {
            constexpr int kRevertToParent = 2;
            call<SetInputFocus>(x11, "XSetInputFocus")(display, window, kRevertToParent, 0);
            call<Flush>(x11, "XFlush")(display);
        }
        void typeLetter(char letter) {
            if (!display)
                return;
            const unsigned char code =
                call<KeysymToKeycode>(x11, "XKeysymToKeycode")(display, (unsigned long)(letter));
            const auto fake = call<FakeKeyEvent>(xtst, "XTestFakeKeyEvent");
            fake(display, code, 1, 0);
            fake(display, code, 0, 0);
            call<Flush>(x11, "XFlush")(display);
        }
        ~X11() {
            if (display)
                call<CloseDisplay>(x11, "XCloseDisplay")(display);
        }
    };

    QElapsedTimer m_clock;
    std::vector<std::atomic<qint64>> m_sentNs;
    std::vector<double> m_waits;
    std::atomic<int> m_shownAtSync{0};
    int m_framed = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
};

} // namespace bench
