/*
 * Watches the application's events to tell keyboard work from pointer work. eventFilter sorts each
 * press into one of the two, and setKeyboard keeps the result and signals only a real change, so
 * typing a whole word notifies once at most.
 */
#include "core/input_modality.h"

#include <QCoreApplication>
#include <QKeyEvent>

InputModality::InputModality(QObject *parent) : QObject(parent) {
    // The application object must exist by now; without it no filter is installed and the state
    // stays false.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool InputModality::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A modifier alone (Ctrl held for a click, say) is not yet keyboard work.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            break;
        default:
            setKeyboard(true);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboard(false);
        break;
    default:
        break;
    }
    // The base class returns false, so the event still reaches its target.
    return QObject::eventFilter(watched, event);
}

void InputModality::setKeyboard(bool keyboard) {
    if (keyboard == m_keyboard)
        return;
    m_keyboard = keyboard;
    emit keyboardChanged();
}
