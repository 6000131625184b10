/*
 * Filters the wheel events of the window that holds the target and turns those over the target
 * into steps. setTarget() and the target's windowChanged signal both lead to watchWindow(), which
 * moves the filter whenever the window differs.
 */
#include "core/wheel_stepper.h"

#include <QQuickWindow>
#include <QWheelEvent>

namespace {
constexpr int kNotch = 120; // QWheelEvent::angleDelta of one notch
} // namespace

WheelStepper::WheelStepper(QObject *parent) : QObject(parent) {}

void WheelStepper::setTarget(QQuickItem *target) {
    if (target == m_target)
        return;
    if (m_target)
        disconnect(m_target, &QQuickItem::windowChanged, this, nullptr);
    m_target = target;
    if (m_target)
        connect(m_target, &QQuickItem::windowChanged, this, [this] { watchWindow(); });
    watchWindow();
    emit targetChanged();
}

void WheelStepper::watchWindow() {
    QQuickWindow *window = m_target ? m_target->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Installed last, so it sees the events before the overlay's own filter.
    if (m_window)
        m_window->installEventFilter(this);
}

bool WheelStepper::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel || watched != m_window || !m_target || !m_target->isVisible() ||
        !m_target->isEnabled())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!m_target->contains(m_target->mapFromScene(wheel->position())))
        return false;
    const QPoint delta = wheel->angleDelta();
    m_pendingAngle += delta.y() != 0 ? delta.y() : delta.x();
    // Division truncates toward zero, so both directions behave alike: three turns of 50 make 150,
    // which emits stepped(-1) and keeps 30.
    const int notches = m_pendingAngle / kNotch;
    if (notches != 0) {
        m_pendingAngle -= notches * kNotch;
        emit stepped(-notches);
    }
    // Consumed even when no whole notch is reached, so that nothing beneath scrolls meanwhile.
    wheel->accept();
    return true;
}
