#include "app/single_instance.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Run as a child process with this set, the test executable plays the running app: it takes the
// single-instance role, says "ready", then reports the first request it receives and ends.
constexpr auto kPrimaryModeVariable = "QLM_TST_SINGLE_INSTANCE_PRIMARY";

int runAsPrimary(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SingleInstance single;
    if (single.start(std::nullopt) != SingleInstance::Role::Primary)
        return 3;
    auto report = [](const QByteArray &line) {
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QObject::connect(&single, &SingleInstance::activationRequested, &app, [report] { report("show"); });
    QObject::connect(&single, &SingleInstance::linkReceived, &app,
                     [report](const QString &link) { report("link " + QByteArray::number(link.size())); });
    QTimer::singleShot(15000, &app, [] { QCoreApplication::exit(2); });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

// Run with this set, the test executable is one launch of the app: it starts the single
// instance (with the link in its first argument, if any; "--quick-add" hands over the quick-add
// card instead) and says which role it got. As the
// running app it then reports every request it receives, one line each, until it is killed.
constexpr auto kLaunchModeVariable = "QLM_TST_SINGLE_INSTANCE_LAUNCH";
// Run with this set, it is an app that takes requests and never answers them (hung, or being
// killed): it holds the lock, listens on the socket, says "ready", then reports each request it
// reads as "got " and the request.
constexpr auto kMuteModeVariable = "QLM_TST_SINGLE_INSTANCE_MUTE";

void printLine(const QByteArray &line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray roleName(SingleInstance::Role role) {
    switch (role) {
    case SingleInstance::Role::Primary:
        return "primary";
    case SingleInstance::Role::Forwarded:
        return "forwarded";
    case SingleInstance::Role::Unreachable:
        return "unreachable";
    case SingleInstance::Role::Failed:
        return "failed";
    case SingleInstance::Role::NotRunning:
        return "not running";
    }
    return "?";
}

int runAsLaunch(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SingleInstance single;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1) == u"--quick-add"_s) {
        printLine(roleName(single.handOverQuickAdd()));
        return 0;
    }
    const SingleInstance::Role role =
        single.start(args.size() > 1 ? std::optional<QString>(args.at(1)) : std::nullopt);
    printLine(roleName(role));
    if (role != SingleInstance::Role::Primary)
        return 0;
    QObject::connect(&single, &SingleInstance::activationRequested, &app, [] { printLine("show"); });
    QObject::connect(&single, &SingleInstance::linkReceived, &app,
                     [](const QString &link) { printLine("link " + link.toUtf8()); });
    QObject::connect(&single, &SingleInstance::quickAddRequested, &app, [] { printLine("quick-add"); });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}

int runAsMute(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SingleInstance probe;
    QLockFile lock(QFileInfo(probe.socketPath()).dir().filePath(u"quillmere.lock"_s));
    if (!lock.tryLock(0))
        return 3;
    QLocalServer server;
    if (!server.listen(probe.socketPath()))
        return 4;
    QObject::connect(&server, &QLocalServer::newConnection, &app, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection())
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->canReadLine())
                    printLine("got " + socket->readLine().trimmed());
            });
    });
    printLine("ready");
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}

// The next line a child process writes, or empty when none comes.
QByteArray nextLine(QProcess &process, int timeoutMs = 30000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired())
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
            process.state() == QProcess::NotRunning)
            break;
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

// A child process in one of the modes above, killed at the end if it still runs.
struct ChildProcess {
    QProcess process;
    void start(const char *modeVariable, const QStringList &arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(modeVariable), u"1"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~ChildProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The running app on a thread of its own, so that it answers while the test's thread waits in a
// later launch, as another process would. What it receives is counted on the test's thread.
struct PrimaryThread : QObject {
    QThread thread;
    SingleInstance *instance = nullptr;
    QStringList links;
    int shows = 0;
    int cards = 0;

    SingleInstance::Role start() {
        instance = new SingleInstance;
        instance->moveToThread(&thread);
        connect(instance, &SingleInstance::linkReceived, this,
                [this](const QString &link) { links << link; });
        connect(instance, &SingleInstance::activationRequested, this, [this] { ++shows; });
        connect(instance, &SingleInstance::quickAddRequested, this, [this] { ++cards; });
        thread.start();
        SingleInstance::Role role = SingleInstance::Role::Failed;
        QMetaObject::invokeMethod(
            instance, [this, &role] { role = instance->start(std::nullopt); }, Qt::BlockingQueuedConnection);
        return role;
    }
    QString socketPath() const { return instance->socketPath(); }
    ~PrimaryThread() override {
        if (instance)
            QMetaObject::invokeMethod(
                instance, [this] { delete instance; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The running app in a process of its own.
struct PrimaryProcess {
    QProcess process;
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPrimaryModeVariable), u"1"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        if (!process.waitForStarted(5000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        return process.readLine().trimmed() == "ready";
    }
    // The request the running app received, or empty when none came.
    QByteArray received() {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return {};
        return process.readLine().trimmed();
    }
    ~PrimaryProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondLaunchHandsItsLinkToTheFirst();
    void secondLaunchWithoutLinkAsksForTheWindow();
    void socketIsPrivateToTheUser();
    void leftoverSocketOfACrashedRunIsReplaced();
    void nextLaunchAfterTheFirstEndedRunsTheApp();
    void overLongLinkIsDroppedButTheRunningAppComesForward();
    void runningAppThatDoesNotAnswerIsNeverJoined_data();
    void runningAppThatDoesNotAnswerIsNeverJoined();
    void launchRightAfterAKillRunsTheApp_data();
    void launchRightAfterAKillRunsTheApp();
    void quickAddRightAfterAKillRunsAlone();
    void lockFileNamingNoProcessIsTakenOver_data();
    void lockFileNamingNoProcessIsTakenOver();
    void directoryInPlaceOfLockOrSocketIsCleared_data();
    void directoryInPlaceOfLockOrSocketIsCleared();
    void quickAddGoesToTheRunningApp();
    void quickAddAloneClaimsNothing();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    QByteArray m_oldRuntime;
};

void TestSingleInstance::init() {
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    QFile::setPermissions(m_runtime->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), m_runtime->path());
}

void TestSingleInstance::cleanup() {
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_runtime.reset();
}

void TestSingleInstance::secondLaunchHandsItsLinkToTheFirst() {
    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    QVERIFY(first.socketPath().startsWith(m_runtime->path()));

    const QString link = u"quillmere://edit-task?id=a%20b&x=\u756a\u8304"_s;
    SingleInstance second;
    QCOMPARE(second.start(link), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.links.count(), 1);
    QCOMPARE(first.links.at(0), link);
    QCOMPARE(first.shows, 0);

    // Every later launch reaches it too.
    SingleInstance third;
    QCOMPARE(third.start(u"quillmere://open?tab=timer"_s), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.links.count(), 2);
    QCOMPARE(first.links.at(1), u"quillmere://open?tab=timer"_s);
}

void TestSingleInstance::quickAddGoesToTheRunningApp() {
    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    SingleInstance second;
    QCOMPARE(second.handOverQuickAdd(), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.cards, 1);
    QCOMPARE(first.shows, 0);
}

void TestSingleInstance::quickAddAloneClaimsNothing() {
    SingleInstance card;
    QCOMPARE(card.handOverQuickAdd(), SingleInstance::Role::NotRunning);
    QVERIFY(!QFileInfo::exists(card.socketPath()));
    // A normal launch while the card is open still becomes the running app.
    SingleInstance app;
    QCOMPARE(app.start(std::nullopt), SingleInstance::Role::Primary);
}

void TestSingleInstance::secondLaunchWithoutLinkAsksForTheWindow() {
    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.shows, 1);
    QCOMPARE(first.links.count(), 0);
}

void TestSingleInstance::socketIsPrivateToTheUser() {
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    const QFileInfo socket(first.socketPath());
    QVERIFY(socket.exists());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(socket.permissions() & others, QFileDevice::Permissions());
}

void TestSingleInstance::leftoverSocketOfACrashedRunIsReplaced() {
    const QString path = QDir(m_runtime->path()).filePath(u"quillmere.sock"_s);
    {
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.shows, 1);
}

void TestSingleInstance::nextLaunchAfterTheFirstEndedRunsTheApp() {
    {
        SingleInstance first;
        QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    }
    SingleInstance next;
    QCOMPARE(next.start(u"quillmere://new-task"_s), SingleInstance::Role::Primary);
}

void TestSingleInstance::overLongLinkIsDroppedButTheRunningAppComesForward() {
    PrimaryProcess primary;
    QVERIFY(primary.start());

    const QString link = u"quillmere://edit-task?access_token=SECRET-AT&id="_s + QString(70 * 1024, u'x');
    LogCapture log;
    SingleInstance second;
    // The second launch hands over what it can and ends: it never runs as a second app.
    QCOMPARE(second.start(link), SingleInstance::Role::Forwarded);
    QCOMPARE(primary.received(), QByteArray("show"));
    QVERIFY(primary.process.waitForFinished(5000));
    QCOMPARE(primary.process.exitCode(), 0);

    QVERIFY(log.anyContains(u"link too long to hand over"_s));
    QVERIFY(!log.anyContains(u"SECRET"_s));
    for (const QString &line : log.lines)
        QVERIFY2(line.size() < 400, qPrintable(line.left(100)));
    QVERIFY(log.anyContains(u"quillmere://edit-task?access_token=***&id=xxx"_s));
}

void TestSingleInstance::runningAppThatDoesNotAnswerIsNeverJoined_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("not listening") << false;
    // Its socket takes the request, but nobody reads it: that is no hand-over.
    QTest::newRow("listening, never answering") << true;
}

void TestSingleInstance::runningAppThatDoesNotAnswerIsNeverJoined() {
    QFETCH(bool, listening);
    // A live process holds the lock (hung, or still starting for too long).
    QLockFile held(QDir(m_runtime->path()).filePath(u"quillmere.lock"_s));
    QVERIFY(held.tryLock(0));
    QLocalServer server;
    if (listening)
        QVERIFY(server.listen(QDir(m_runtime->path()).filePath(u"quillmere.sock"_s)));
    LogCapture log;
    SingleInstance second;
    second.setAnswerTimeout(1500);
    QCOMPARE(second.start(u"quillmere://new-task"_s), SingleInstance::Role::Unreachable);
    QVERIFY(log.anyContains(u"running app did not answer"_s));
    SingleInstance card;
    card.setAnswerTimeout(1500);
    QCOMPARE(card.handOverQuickAdd(), SingleInstance::Role::Failed);
}

// The app was killed a moment ago and is launched again at once: the new launch finds the lock
// still held and hands over to a process that will never answer. It looks at the lock again and
// runs the app as soon as the dead process is gone; the next launch is handed to it.
void TestSingleInstance::launchRightAfterAKillRunsTheApp_data() {
    QTest::addColumn<bool>("tookTheRequest");
    QTest::newRow("killed before the launch") << false;
    QTest::newRow("killed after taking the request") << true;
}

void TestSingleInstance::launchRightAfterAKillRunsTheApp() {
    QFETCH(bool, tookTheRequest);
    const QString link = u"quillmere://open?tab=history"_s;
    ChildProcess killed;
    ChildProcess next;
    if (tookTheRequest) {
        killed.start(kMuteModeVariable);
        QCOMPARE(nextLine(killed.process), QByteArray("ready"));
        next.start(kLaunchModeVariable, {link});
        // Its socket has the request, and nobody answers it.
        QCOMPARE(nextLine(killed.process), "got link " + link.toUtf8());
        killed.process.kill();
    } else {
        killed.start(kLaunchModeVariable);
        QCOMPARE(nextLine(killed.process), QByteArray("primary"));
        killed.process.kill();
        next.start(kLaunchModeVariable, {link});
    }
    QVERIFY(killed.process.waitForFinished(10000));
    QCOMPARE(killed.process.exitStatus(), QProcess::CrashExit);

    QCOMPARE(nextLine(next.process), QByteArray("primary"));
    SingleInstance later;
    QCOMPARE(later.start(u"quillmere://open?tab=timer"_s), SingleInstance::Role::Forwarded);
    QCOMPARE(nextLine(next.process), QByteArray("link quillmere://open?tab=timer"));
    SingleInstance card;
    QCOMPARE(card.handOverQuickAdd(), SingleInstance::Role::Forwarded);
    QCOMPARE(nextLine(next.process), QByteArray("quick-add"));
}

// The card alone after a kill: it waits for the dead app no longer than it takes to go.
void TestSingleInstance::quickAddRightAfterAKillRunsAlone() {
    ChildProcess killed;
    killed.start(kMuteModeVariable);
    QCOMPARE(nextLine(killed.process), QByteArray("ready"));
    ChildProcess card;
    card.start(kLaunchModeVariable, {u"--quick-add"_s});
    QCOMPARE(nextLine(killed.process), QByteArray("got quick-add"));
    killed.process.kill();
    QVERIFY(killed.process.waitForFinished(10000));
    QCOMPARE(nextLine(card.process), QByteArray("not running"));
    // It claimed nothing: a normal launch is the app.
    QVERIFY(card.process.waitForFinished(10000));
    SingleInstance app;
    QCOMPARE(app.start(std::nullopt), SingleInstance::Role::Primary);
}

void TestSingleInstance::lockFileNamingNoProcessIsTakenOver_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("junk") << QByteArrayLiteral("\x8f\x00\xff junk\nmore\n");
    QTest::newRow("no process id") << QByteArray("0\nquillmere\nhost\n");
}

void TestSingleInstance::lockFileNamingNoProcessIsTakenOver() {
    QFETCH(QByteArray, content);
    const QString lockPath = QDir(m_runtime->path()).filePath(u"quillmere.lock"_s);
    auto leaveLock = [&] {
        QFile junk(lockPath);
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write(content);
    };

    // The card alone does not wait on it either.
    leaveLock();
    QCOMPARE(SingleInstance().handOverQuickAdd(), SingleInstance::Role::NotRunning);

    leaveLock();
    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    // The lock now names this process, and the next launch is handed to it.
    QLockFile probe(lockPath);
    qint64 pid = 0;
    QString host, app;
    QVERIFY(probe.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.shows, 1);
}

void TestSingleInstance::directoryInPlaceOfLockOrSocketIsCleared_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("link");
    QTest::newRow("lock") << u"quillmere.lock"_s << false;
    QTest::newRow("socket") << u"quillmere.sock"_s << false;
    QTest::newRow("lock, link to a directory") << u"quillmere.lock"_s << true;
    QTest::newRow("socket, link to a directory") << u"quillmere.sock"_s << true;
}

// A directory (or a link to one) under the lock's or the socket's name belongs to no running app,
// like a junk file there: the launch clears it and is the app, and the next launch is handed to it
// rather than running beside it. A link goes, never what it points to.
void TestSingleInstance::directoryInPlaceOfLockOrSocketIsCleared() {
    QFETCH(QString, name);
    QFETCH(bool, link);
    const QDir runtime(m_runtime->path());
    QTemporaryDir elsewhere;
    const QString directory = link ? elsewhere.path() : runtime.filePath(name);
    QVERIFY(QDir().mkpath(directory + u"/inner"_s));
    const QString kept = directory + u"/inner/file"_s;
    {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (link)
        QVERIFY(QFile::link(directory, runtime.filePath(name)));

    PrimaryThread first;
    QCOMPARE(first.start(), SingleInstance::Role::Primary);
    const QFileInfo there(runtime.filePath(name));
    QVERIFY(!there.isDir() && !there.isSymLink());
    QCOMPARE(QFileInfo::exists(kept), link);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(first.shows, 1);
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet(kPrimaryModeVariable))
        return runAsPrimary(argc, argv);
    if (qEnvironmentVariableIsSet(kLaunchModeVariable))
        return runAsLaunch(argc, argv);
    if (qEnvironmentVariableIsSet(kMuteModeVariable))
        return runAsMute(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_single_instance.moc"
