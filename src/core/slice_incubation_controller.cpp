#include "core/slice_incubation_controller.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include <algorithm>

SliceIncubationController::SliceIncubationController(QObject *parent) : QObject(parent) {
    // A longer rest after each slice: the UI thread sleeps between them, so that beside busy
    // workers it is woken at once for its input and frames rather than waiting out their turns.
    m_next.setSingleShot(true);
    m_next.setInterval(kRestMs);
    connect(&m_next, &QTimer::timeout, this, &SliceIncubationController::slice);
}

void SliceIncubationController::incubatingObjectCountChanged(int count) {
    if (count > 0 && !m_next.isActive())
        m_next.start();
}

void SliceIncubationController::slice() {
    if (!engine() || incubatingObjectCount() == 0)
        return;
    incubateFor(kSliceMs);
    if (incubatingObjectCount() > 0)
        m_next.start();
}

void SliceIncubationController::finishViews(QQmlApplicationEngine &engine, const QObjectList &more,
                                            QDeadlineTimer deadline) {
    const auto anyLoading = [&] {
        QList<QQmlComponent *> components = engine.findChildren<QQmlComponent *>();
        for (QObject *root : engine.rootObjects() + more)
            if (root)
                components << root->findChildren<QQmlComponent *>();
        return std::any_of(components.cbegin(), components.cend(),
                           [](const QQmlComponent *c) { return c->isLoading(); });
    };
    while (anyLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QQmlIncubationController *slices = engine.incubationController();
    while (slices && slices->incubatingObjectCount() > 0 && !deadline.hasExpired())
        slices->incubateFor(10);
}
