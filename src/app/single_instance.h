#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps one running app per user. The first launch holds a lock file and listens on a local
// socket in the user's runtime directory (a folder only that user can enter; the socket itself is
// user-only too). A later launch hands its link, or a plain "show" request, to the running process
// and then exits, once that process has answered that it holds the request.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process is the running app and now listens for later launches
        Forwarded,   // another process runs the app and has answered our request: exit now
        Unreachable, // another process runs the app but did not answer in time: exit too
        Failed,      // neither could be arranged (no runtime directory, no lock file, no socket);
                     // the caller runs on without the guard
        NotRunning,  // (handOverQuickAdd) no app runs; nothing was claimed
    };

    // `directory` defaults to the user's runtime directory.
    explicit SingleInstance(QObject *parent = nullptr, const QString &directory = QString());
    ~SingleInstance() override;

    // Becomes the running app or hands `link` (or "show" without one) to the one that runs. A
    // link too long for one request is dropped (logged) and "show" is sent in its place. While
    // the running app does not answer, the lock is looked at again; when its owner is gone (a
    // run killed a moment ago), this process becomes the running app.
    Role start(const std::optional<QString> &link);

    // For the quick-add card: hands the request to the running app (Forwarded), or reports that
    // none runs (NotRunning) without becoming the running app, so that a later normal launch
    // still starts the full app while the card is open.
    Role handOverQuickAdd();

    QString socketPath() const;

    // How long a launch waits in all for the running app's answer (it may still be starting).
    void setAnswerTimeout(int milliseconds) { m_answerTimeoutMs = milliseconds; }

    // Largest request accepted from another launch.
    static constexpr qint64 kMaxRequestBytes = 64 * 1024;
    static constexpr int kAnswerTimeoutMs = 10000;

signals:
    // A later launch passed this link: handle it as a link that arrived while running.
    void linkReceived(const QString &link);
    // A later launch without a link: bring the window to the front.
    void activationRequested();
    // A later launch asked for the quick-add card.
    void quickAddRequested();

private:
    enum class HandOver {
        Answered,  // the running app holds the request
        LockTaken, // its owner went away before answering; `lock` is now held
        Unowned,   // the lock file names no process
        NoAnswer,  // the owner lives but did not answer in time
    };

    QString lockPath() const;
    bool listen();
    // Takes the lock over when its file names no process; false (lock not held) otherwise.
    bool takeOverUnnamedLock();
    static QByteArray request(const std::optional<QString> &link);
    HandOver handOver(QLockFile &lock, const QByteArray &request) const;
    bool sendAndAwaitAnswer(const QByteArray &request, QLockFile &lock, const QDeadlineTimer &deadline,
                            QString *error) const;
    static bool lockNamesAProcess(QLockFile &lock);
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_directory;
    int m_answerTimeoutMs = kAnswerTimeoutMs;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
