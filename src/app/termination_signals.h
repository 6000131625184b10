#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop, so that a session ending or a
// `kill` ends the app the way the tray's Quit does: the window goes, the store is closed, nothing
// is cut off halfway. One per process; the handler only writes a byte to a socket.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place (false where the socket pair could not be made).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // `signalNumber` arrived; emitted on the thread that owns this object.
    void requested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
