#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Turns the mouse wheel over `target` into whole steps: `stepped(steps)` with +1 for each notch
// turned down (towards the next value) and -1 for each notch up; a touchpad's small turns add up.
//
// It watches the target's window itself, ahead of the popups' overlay: while two modal popups are
// open (a dialog over a bottom sheet), the overlay of Qt 6.4 drops every wheel event, also those
// over the dialog on top.
class WheelStepper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit WheelStepper(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);

signals:
    void targetChanged();
    void stepped(int steps);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    // Angle turned that has not made a whole notch yet.
    int m_pendingAngle = 0;
};
