#include "core/slice_incubation_controller.h"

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
