#include "app/single_instance.h"

#include "app/log_capture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    void runningAppThatDoesNotAnswerIsNeverJoined();
    void lockFileNamingNoProcessIsTakenOver_data();
    void lockFileNamingNoProcessIsTakenOver();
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
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    QVERIFY(first.socketPath().startsWith(m_runtime->path()));
    QSignalSpy links(&first, &SingleInstance::linkReceived);
    QSignalSpy shows(&first, &SingleInstance::activationRequested);

    const QString link = u"quillmere://edit-task?id=a%20b&x=\u756a\u8304"_s;
    SingleInstance second;
    QCOMPARE(second.start(link), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(links.count(), 1);
    QCOMPARE(links.at(0).at(0).toString(), link);
    QCOMPARE(shows.count(), 0);

    // Every later launch reaches it too.
    SingleInstance third;
    QCOMPARE(third.start(u"quillmere://open?tab=timer"_s), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(links.count(), 2);
    QCOMPARE(links.at(1).at(0).toString(), u"quillmere://open?tab=timer"_s);
}

void TestSingleInstance::quickAddGoesToTheRunningApp() {
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    QSignalSpy cards(&first, &SingleInstance::quickAddRequested);
    QSignalSpy shows(&first, &SingleInstance::activationRequested);
    SingleInstance second;
    QCOMPARE(second.handOverQuickAdd(), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(cards.count(), 1);
    QCOMPARE(shows.count(), 0);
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
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    QSignalSpy links(&first, &SingleInstance::linkReceived);
    QSignalSpy shows(&first, &SingleInstance::activationRequested);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(shows.count(), 1);
    QCOMPARE(links.count(), 0);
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
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    QSignalSpy shows(&first, &SingleInstance::activationRequested);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(shows.count(), 1);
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

void TestSingleInstance::runningAppThatDoesNotAnswerIsNeverJoined() {
    // A live process holds the lock but does not listen (hung, or still starting for too long).
    QLockFile held(QDir(m_runtime->path()).filePath(u"quillmere.lock"_s));
    QVERIFY(held.tryLock(0));
    SingleInstance second;
    QCOMPARE(second.start(u"quillmere://new-task"_s), SingleInstance::Role::Unreachable);
}

void TestSingleInstance::lockFileNamingNoProcessIsTakenOver_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("junk") << QByteArray("\x8f\x00\xff junk\nmore\n", 17);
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
    SingleInstance first;
    QCOMPARE(first.start(std::nullopt), SingleInstance::Role::Primary);
    // The lock now names this process, and the next launch is handed to it.
    QLockFile probe(lockPath);
    qint64 pid = 0;
    QString host, app;
    QVERIFY(probe.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    SingleInstance second;
    QCOMPARE(second.start(std::nullopt), SingleInstance::Role::Forwarded);
    QTRY_COMPARE(shown.size(), 1);
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet(kPrimaryModeVariable))
        return runAsPrimary(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_single_instance.moc"
