/*
 * Checks in two ways that termination signals become an orderly shutdown. The first raises each
 * signal in the test's own process and waits for it to come back as a Qt signal. The second starts
 * the application binary in a throwaway home, waits for a late start-up log line, then sends
 * SIGTERM and judges the exit status and the collected output.
 */
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void signalArrivesOnTheEventLoop_data();
    void signalArrivesOnTheEventLoop();
    void appEndsCleanlyAndSilentlyOnSigterm();
};

void TestTerminationSignals::signalArrivesOnTheEventLoop_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestTerminationSignals::signalArrivesOnTheEventLoop() {
    QFETCH(int, number);
    {
        TerminationSignals termination;
        QVERIFY(termination.isActive());
        // The spy has to be connected before the raise, or an early emission would go uncounted.
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        // The process lives on: the handler only reports it.
        QCOMPARE(::raise(number), 0);
        // raise() returns once the handler has run, but the report may still need the event loop,
        // which this wait keeps turning.
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.constFirst().constFirst().toInt(), number);
    }
    // Once it is gone the default action is back.
    struct sigaction now = {};
    // A null new action only reads the current one, so the check changes nothing.
    QCOMPARE(::sigaction(number, nullptr, &now), 0);
    QVERIFY(now.sa_handler == SIG_DFL);
}

// The shipped binary, told to stop by SIGTERM, ends with code 0 and logs no warning on the way.
void TestTerminationSignals::appEndsCleanlyAndSilentlyOnSigterm() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[key, dir] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"},
                                   {"XDG_CACHE_HOME", "/k"}, {"XDG_RUNTIME_DIR", "/run"}}) {
        // An empty suffix gives the temporary home itself, "/d" a directory below it.
        QDir().mkpath(home.path() + QString::fromLatin1(dir));
        env.insert(QString::fromLatin1(key), home.path() + QString::fromLatin1(dir));
    }
    // The XDG rules want the runtime directory open to its owner alone (0700), and Qt warns about
    // other permissions.
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(env);
    // Logging goes to stderr by default; merged, readAll() returns it too.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QLM_APP_BINARY), {});
    QVERIFY(app.waitForStarted(10000));
    // The last step of a start without a tray host.
    QByteArray log;
    // Each retry appends the new output, so a marker split between two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("Tray init skipped"), 60000);
    app.terminate();
    QVERIFY(app.waitForFinished(30000));
    log += app.readAll();
    // A process killed by the signal itself would report CrashExit, and its exit code would mean
    // nothing.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    for (const QByteArray &line : log.split('\n'))
        QVERIFY2(!line.contains("QObject::") && !line.contains("QML") && !line.contains("Warning"),
                 line.constData());
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
