/*
 * Delays work until a window has put out a frame, or to the next event loop turn when none is to
 * be expected. afterNextFrame races two queued signals and lets the first one run the callback;
 * NextFrame wraps it for QML, finding its window through its parents and merging repeated
 * requests.
 */
#include "core/next_frame.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> fn) {
    if (!window || !window->isVisible() || !window->isExposed()) {
        QTimer::singleShot(0, context, std::move(fn));
        return;
    }
    // The frame, or the window hidden before it draws one, whichever comes first. Queued: with a
    // threaded render loop the frame is reported from the render thread.
    struct Wait {
        std::function<void()> fn;
        QMetaObject::Connection frame;
        QMetaObject::Connection hidden;
    };
    auto wait = std::make_shared<Wait>();
    wait->fn = std::move(fn);
    const auto finish = [wait] {
        QObject::disconnect(wait->frame);
        QObject::disconnect(wait->hidden);
        // Both signals may be queued before either is handled. Emptying fn before the call makes
        // the second one do nothing.
        if (const std::function<void()> f = std::exchange(wait->fn, nullptr))
            f();
    };
    wait->frame =
        QObject::connect(window, &QQuickWindow::frameSwapped, context, finish, Qt::QueuedConnection);
    wait->hidden = QObject::connect(
        window, &QWindow::visibleChanged, context,
        [finish](bool visible) {
            if (!visible)
                finish();
        },
        Qt::QueuedConnection);
    // An idle window may draw nothing by itself, so a frame is requested.
    window->update();
}

void NextFrame::start() {
    if (m_waiting)
        return;
    QQuickWindow *window = nullptr;
    for (QObject *o = parent(); o && !window; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            window = item->window();
    m_waiting = true;
    afterNextFrame(window, this, [this] {
        // Cleared before the signal, so a handler can call start() again.
        m_waiting = false;
        emit frameShown();
    });
}
