#include "app/single_instance.h"

#include "app/deep_link_handler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
// What the running app writes back once it holds a request: only then is the hand-over done.
const QByteArray kAnswer = "ok";
constexpr int kWriteTimeoutMs = 2000;
// Between two tries while the running app does not answer, and between two looks at the lock
// while its answer is awaited.
constexpr int kRetryMs = 100;
constexpr int kAnswerSliceMs = 250;
// A lock file that names no process is left alone this long: a launch that is creating it right
// now writes its process id at once.
constexpr int kUnnamedLockGraceMs = 1000;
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

// Removes what lies at `path` in the runtime directory under our lock's or socket's name and
// belongs to no running app: a file, a link (not what it points to), or a directory with all it
// holds. True when nothing is left there.
bool removeJunk(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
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
    m_lock = std::make_unique<QLockFile>(lockPath());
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
    switch (handOver(*m_lock, request(link))) {
    case HandOver::Answered:
        m_lock.reset();
        return Role::Forwarded;
    case HandOver::LockTaken:
        // Its owner went away before it answered (killed, crashed): this launch is the app now.
        if (listen())
            return Role::Primary;
        m_lock.reset();
        return Role::Failed;
    case HandOver::Unowned:
        // A lock file that names no process (damaged, emptied, junk) belongs to no running app:
        // take it over rather than refuse every launch until someone deletes it.
        if (takeOverUnnamedLock() && listen())
            return Role::Primary;
        break;
    case HandOver::NoAnswer:
        break;
    }
    m_lock.reset();
    return Role::Unreachable;
}

QString SingleInstance::lockPath() const {
    return QDir(m_directory).filePath(u"quillmere.lock"_s);
}

bool SingleInstance::takeOverUnnamedLock() {
    if (!removeJunk(lockPath()) || !m_lock->tryLock(0))
        return false;
    qDebug().noquote() << u"Single instance: the lock file named no running app; taken over"_s;
    return true;
}

SingleInstance::Role SingleInstance::handOverQuickAdd() {
    if (m_directory.isEmpty()) {
        qDebug().noquote() << u"Single instance skipped: no runtime directory"_s;
        return Role::Failed;
    }
    QLockFile lock(lockPath());
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return Role::NotRunning;
    }
    if (lock.error() != QLockFile::LockFailedError) {
        qDebug().noquote() << u"Single instance skipped: cannot lock in "_s + m_directory;
        return Role::Failed;
    }
    switch (handOver(lock, kQuickAdd + '\n')) {
    case HandOver::Answered:
        return Role::Forwarded;
    case HandOver::LockTaken:
        // The running app went away meanwhile; the card claims nothing and runs alone.
        lock.unlock();
        return Role::NotRunning;
    case HandOver::Unowned:
        // A lock that names no process stands for no running app: the card runs alone.
        return Role::NotRunning;
    case HandOver::NoAnswer:
        break;
    }
    return Role::Failed;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    // We hold the lock, so whatever has the socket's name here is a leftover of a run that
    // crashed, or junk.
    removeJunk(path);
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

QByteArray SingleInstance::request(const std::optional<QString> &link) {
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
    return request;
}

// The hand-over is done only when the running app answers. A socket can still take a request
// when nobody will ever read it (the app was killed a moment ago, or is being killed), so each
// try that gets no answer is followed by a look at the lock, taken as soon as its owner is gone.
SingleInstance::HandOver SingleInstance::handOver(QLockFile &lock, const QByteArray &request) const {
    const QDeadlineTimer deadline(m_answerTimeoutMs);
    QElapsedTimer waited;
    waited.start();
    QString error;
    while (true) {
        if (sendAndAwaitAnswer(request, lock, deadline, &error))
            return HandOver::Answered;
        if (lock.isLocked() || lock.tryLock(0))
            return HandOver::LockTaken;
        if (lock.error() != QLockFile::LockFailedError)
            break;
        if (waited.elapsed() >= kUnnamedLockGraceMs && !lockNamesAProcess(lock))
            return HandOver::Unowned;
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    qDebug().noquote() << u"Single instance: running app did not answer: "_s + error;
    return HandOver::NoAnswer;
}

bool SingleInstance::lockNamesAProcess(QLockFile &lock) {
    qint64 pid = 0;
    QString host;
    QString app;
    return lock.getLockInfo(&pid, &host, &app) && pid > 0;
}

// One try: connect, write the request, wait for the answer. While the answer is awaited the lock
// is looked at now and then; a lock its owner left ends the try at once (and is then held).
bool SingleInstance::sendAndAwaitAnswer(const QByteArray &request, QLockFile &lock,
                                        const QDeadlineTimer &deadline, QString *error) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(qBound<qint64>(1, deadline.remainingTime(), qint64(kWriteTimeoutMs))))) {
        *error = socket.errorString();
        return false;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
            *error = u"could not hand over: "_s + socket.errorString();
            return false;
        }
    }
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState) {
            *error = u"the connection closed before an answer"_s;
            return false;
        }
        if (deadline.hasExpired()) {
            *error = u"no answer in time"_s;
            return false;
        }
        if (!socket.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), qint64(kAnswerSliceMs)))) &&
            socket.state() == QLocalSocket::ConnectedState && lock.tryLock(0)) {
            *error = u"its owner left the lock"_s;
            return false;
        }
    }
    const bool answered = socket.readLine().trimmed() == kAnswer;
    if (!answered)
        *error = u"an answer it did not understand"_s;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return answered;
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
    // The launch waits for this before it ends; it goes out before the request is acted on.
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(kAnswer + '\n');
        socket->flush();
    }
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
