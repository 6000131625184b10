#include "app/single_instance.h"

#include "app/deep_link_handler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kShow = "show";
const QByteArray kQuickAdd = "quick-add";
const QByteArray kLinkPrefix = "link ";
constexpr int kConnectTimeoutMs = 3000;
constexpr int kWriteTimeoutMs = 2000;
// A launch that connects but never finishes its request is dropped after this.
constexpr int kRequestTimeoutMs = 5000;
// How much of a dropped link the log shows.
constexpr qsizetype kLoggedLinkChars = 200;

// The runtime directory is private to the user already; checking the peer as well costs nothing
// and holds even if that directory was set up carelessly.
bool peerIsSameUser(QLocalSocket *socket) {
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

SingleInstance::SingleInstance(QObject *parent, const QString &directory)
    : QObject(parent),
      m_directory(directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                      : directory) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return m_directory.isEmpty() ? QString() : QDir(m_directory).filePath(u"quillmere.sock"_s);
}

SingleInstance::Role SingleInstance::start(const std::optional<QString> &link) {
    if (m_directory.isEmpty()) {
        qDebug().noquote() << u"Single instance skipped: no runtime directory"_s;
        return Role::Failed;
    }
    m_lock = std::make_unique<QLockFile>(QDir(m_directory).filePath(u"quillmere.lock"_s));
    // Held for the whole run; a lock left by a crashed run is recognised by its dead process.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (listen())
            return Role::Primary;
        m_lock.reset();
        return Role::Failed;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_lock.reset();
        qDebug().noquote() << u"Single instance skipped: cannot lock in "_s + m_directory;
        return Role::Failed;
    }
    // Another process holds the lock, so the app runs: never become a second one beside it.
    if (forward(link)) {
        m_lock.reset();
        return Role::Forwarded;
    }
    // Nobody answered. A lock file that names no process (damaged, emptied, junk) belongs to no
    // running app: take it over rather than refuse every launch until someone deletes it.
    if (takeOverUnnamedLock() && listen())
        return Role::Primary;
    m_lock.reset();
    return Role::Unreachable;
}

bool SingleInstance::takeOverUnnamedLock() {
    // A launch that is creating the file right now writes its process id at once; the wait for
    // an answer before this has given it far more than that time.
    qint64 pid = 0;
    QString host;
    QString app;
    if (m_lock->getLockInfo(&pid, &host, &app) && pid > 0)
        return false;
    if (!m_lock->removeStaleLockFile() || !m_lock->tryLock(0))
        return false;
    qDebug().noquote() << u"Single instance: the lock file named no running app; taken over"_s;
    return true;
}

SingleInstance::Role SingleInstance::handOverQuickAdd() {
    if (m_directory.isEmpty()) {
        qDebug().noquote() << u"Single instance skipped: no runtime directory"_s;
        return Role::Failed;
    }
    QLockFile lock(QDir(m_directory).filePath(u"quillmere.lock"_s));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return Role::NotRunning;
    }
    if (lock.error() != QLockFile::LockFailedError) {
        qDebug().noquote() << u"Single instance skipped: cannot lock in "_s + m_directory;
        return Role::Failed;
    }
    if (send(kQuickAdd + '\n'))
        return Role::Forwarded;
    // A lock that names no process stands for no running app: the card runs alone.
    qint64 pid = 0;
    QString host;
    QString app;
    return lock.getLockInfo(&pid, &host, &app) && pid > 0 ? Role::Failed : Role::NotRunning;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    // We hold the lock, so a socket file here is a leftover of a run that crashed.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qDebug().noquote() << u"Single instance skipped: "_s + server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::forward(const std::optional<QString> &link) {
    QByteArray request = kShow;
    if (link && !link->isEmpty()) {
        QString text = *link;
        // One request is one line; a link never needs a raw line break.
        text.replace(u'\n', u"%0A"_s).replace(u'\r', u"%0D"_s);
        request = kLinkPrefix + text.toUtf8();
    }
    request += '\n';
    if (request.size() > kMaxRequestBytes) {
        // Still ask the running app to come forward; the link alone is lost.
        QString shown = DeepLinkHandler::redactedForLog(*link);
        if (shown.size() > kLoggedLinkChars)
            shown = shown.left(kLoggedLinkChars) + u"..."_s;
        qDebug().noquote() << u"Single instance: link too long to hand over, dropped: "_s + shown;
        request = kShow + '\n';
    }
    return send(request);
}

bool SingleInstance::send(const QByteArray &request) {
    // The running app may hold the lock but not listen yet: retry for a moment.
    const QDeadlineTimer deadline(kConnectTimeoutMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(qMax<qint64>(1, deadline.remainingTime())))
            break;
        socket.abort();
        if (deadline.hasExpired()) {
            qDebug().noquote() << u"Single instance: running app did not answer: "_s + socket.errorString();
            return false;
        }
        QThread::msleep(100);
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
            qDebug().noquote() << u"Single instance: could not hand over: "_s + socket.errorString();
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readRequest(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        // Data may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket) {
    if (socket->property("qlmHandled").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxRequestBytes) {
            socket->setProperty("qlmHandled", true);
            socket->abort();
        }
        return;
    }
    socket->setProperty("qlmHandled", true);
    QByteArray line = socket->readLine(kMaxRequestBytes);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line == kShow) {
        emit activationRequested();
    } else if (line == kQuickAdd) {
        emit quickAddRequested();
    } else if (line.startsWith(kLinkPrefix)) {
        const QString link = QString::fromUtf8(line.mid(kLinkPrefix.size()));
        if (!link.isEmpty())
            emit linkReceived(link);
    }
    socket->disconnectFromServer();
}
