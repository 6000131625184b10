#pragma once

#include "support/wait_for.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

// Counts the mouse, wheel and touch events a window gets while it lives.
class PointerEventCounter : public QObject {
public:
    explicit PointerEventCounter(QQuickWindow *window);
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
};

// Drives a window the way a user does: finds what is on screen by its objectName or by its text,
// and taps it with a real mouse press and release at its centre, or presses keys into the window.
// Only what a user could see counts as found: visible, not transparent, and with its centre inside
// the window and inside every clipping view above it.
class Walker {
public:
    // How long the waits give a busy machine.
    static constexpr int kTimeoutMs = testsupport::kWaitMs;
    // How long an item stands still before a tap: an animation is over.
    static constexpr int kStillMs = 80;

    explicit Walker(QQuickWindow *window);

    QQuickWindow *window() const { return m_window; }

    // The first shown item called `name` (a popup counts through its content), or null.
    QQuickItem *named(const QString &name, QObject *under = nullptr) const;
    // Every shown item called `name`, in tree order.
    QList<QQuickItem *> allNamed(const QString &name, QObject *under = nullptr) const;
    // The first shown item whose `text` is `text` (exactly), or null.
    QQuickItem *withText(const QString &text, QObject *under = nullptr) const;
    // The first shown item whose `text` contains `part`, or null.
    QQuickItem *withTextContaining(const QString &part, QObject *under = nullptr) const;
    // Any object called `name`, shown or not (a popup, a model, a hidden item).
    QObject *object(const QString &name, QObject *under = nullptr) const;

    // Waits until such an item shows; null when none showed in time.
    QQuickItem *waitNamed(const QString &name, QObject *under = nullptr, int timeoutMs = kTimeoutMs) const;
    QQuickItem *waitText(const QString &text, QObject *under = nullptr, int timeoutMs = kTimeoutMs) const;
    QQuickItem *waitTextContaining(const QString &part, QObject *under = nullptr,
                                   int timeoutMs = kTimeoutMs) const;
    // Waits until no item called `name` shows.
    bool waitGone(const QString &name, QObject *under = nullptr, int timeoutMs = kTimeoutMs) const;

    // Whether a user can see the item: see the class comment.
    bool isShown(const QQuickItem *item) const;
    // The item that draws on top at a point in window coordinates (popups and their overlay
    // included), as a user sees it there and a tap reaches it; null where nothing draws.
    QQuickItem *topAt(const QPointF &point) const;
    // Whether the item is shown and nothing covers its centre: what draws on top there is the
    // item or inside it.
    bool isOnTop(const QQuickItem *item) const;
    // The item's centre in window coordinates. A null item fails the case (a point outside the
    // window comes back), so that no step touches an item it has not found.
    static QPointF centreOf(const QQuickItem *item);
    // Waits for the item called `name` and gives its centre; when it never shows, the case fails
    // naming it and a point outside the window comes back.
    QPointF centreOfNamed(const QString &name, QObject *under = nullptr) const;
    // The text of the shown item called `name`; empty when none shows (for conditions waited on).
    QString textOf(const QString &name, QObject *under = nullptr) const;
    // Waits for the item called `name` and gives its text; when it never shows, the case fails
    // naming it and the text is empty.
    QString waitTextOf(const QString &name, QObject *under = nullptr) const;

    // Waits until the item shows and has stood still (place, size and opacity) for kStillMs: an
    // animation or a layout that moves it is over. False when it never did in time.
    bool waitStill(const QQuickItem *item, int timeoutMs = kTimeoutMs) const;
    // The name of the item with the focus, or "no focus", for messages.
    QString focusName() const;

    // Waits until the item shows and stands still, then moves the mouse there, presses and
    // releases the left button. False (and no input) when the item is not shown in time.
    bool tap(QQuickItem *item);
    void tapAt(const QPointF &point);
    // Waits for the item to show, then taps it. False when it never showed.
    bool tapNamed(const QString &name, QObject *under = nullptr);
    bool tapText(const QString &text, QObject *under = nullptr);

    // Turns the mouse wheel over the view that holds the item called `name` until the item shows,
    // as a user scrolls a long page down to it. The item, or null when it never showed.
    QQuickItem *scrollTo(const QString &name, QObject *under = nullptr);

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);

    // The item with the keyboard focus, or null.
    QQuickItem *focus() const;
    // Whether the focus is on an item called `name` or inside one.
    bool focusIn(const QString &name) const;
    // Presses Tab (Shift+Tab with `backwards`) until the focus is in an item called `name`, as a
    // keyboard user does; false when it never got there within `maxPresses`.
    bool tabTo(const QString &name, bool backwards = false, int maxPresses = 40);

    // The mouse, wheel and touch events the window has had since the walker came: a route driven
    // by keys alone checks that none reached it.
    int pointerEvents() const { return m_pointer.count(); }

private:
    QPointer<QQuickWindow> m_window;
    PointerEventCounter m_pointer;
};
