/*
 * Shows queued messages one at a time. An empty m_text means the bar is idle: enqueue() then shows
 * the message directly, and otherwise leaves it for dismiss(), which the timer or the view calls
 * and which moves on to the next.
 */
#include "app/message_bar_controller.h"

MessageBarController::MessageBarController(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBarController::dismiss);
}

MessageBarController::~MessageBarController() {
    if (m_key)
        m_key->uninstall(this);
}

void MessageBarController::setKey(MessageAreaKey *key) {
    if (key == m_key)
        return;
    // The bar has to leave the old key before m_key changes, or the old key would keep pointing to
    // it. Afterwards it joins the new one if it was installed.
    const bool wasInstalled = m_installed;
    setInstalled(false);
    m_key = key;
    setInstalled(wasInstalled);
}

void MessageBarController::setInstalled(bool installed) {
    if (installed == m_installed)
        return;
    m_installed = installed;
    if (!m_key)
        m_key = &notificationService().messengerKey;
    if (installed)
        m_key->install(this);
    else
        m_key->uninstall(this);
    emit installedChanged();
}

void MessageBarController::setPrimaryColor(const QColor &color) {
    if (color == m_primary)
        return;
    m_primary = color;
    emit primaryColorChanged();
}

void MessageBarController::showMessage(const QString &richText, int durationMs) {
    enqueue({richText, durationMs, false});
}

void MessageBarController::showWrappingMessage(const QString &richText, int durationMs) {
    enqueue({richText, durationMs, true});
}

void MessageBarController::enqueue(const Pending &message) {
    m_queue.enqueue(message);
    if (m_text.isEmpty())
        showNext();
}

void MessageBarController::dismiss() {
    m_timer.stop();
    if (!m_text.isEmpty()) {
        m_text.clear();
        emit textChanged();
    }
    showNext();
}

void MessageBarController::showNext() {
    if (m_queue.isEmpty())
        return;
    const Pending next = m_queue.dequeue();
    m_text = next.text;
    m_wraps = next.wraps;
    emit textChanged();
    // A duration of 0 or less becomes 1 ms, so such a message still times out and the queue moves
    // on.
    m_timer.start(std::max(next.durationMs, 1));
}
