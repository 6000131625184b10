/*
 * Starts the built app binary as child processes in a throwaway home and checks what `--quick-add`
 * does with and without a running app. init() must run before startApp(), which builds each
 * child's environment from the directories made there. The test process and its children share one
 * runtime directory, so the SingleInstance created here competes for the same place as they do.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// `quillmere --quick-add` as a person starts it: handed to a running app, or shown alone.
class TestQuickAddLaunch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void handedToTheRunningApp();
    void shownAloneWithoutClaimingTheApp();

private:
    void startApp(QProcess &process, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_runtime;
    QByteArray m_oldRuntime;
};

void TestQuickAddLaunch::init() {
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_runtime = m_home->filePath(u"run"_s);
    QVERIFY(QDir().mkpath(m_runtime));
    QFile::setPermissions(m_runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set for this process too, not just the children, because the second test starts a
    // SingleInstance of its own here.
    qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
}

void TestQuickAddLaunch::cleanup() {
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_home.reset();
}

void TestQuickAddLaunch::startApp(QProcess &process, const QStringList &arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home->path();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    // Values inherited from the shell that runs the tests must not steer the app under test.
    for (const QString &name : {u"QLM_SEED_DEMO"_s, u"seed"_s, u"QLM_SCREENSHOT_PATH"_s})
        env.remove(name);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(QLM_APP_BINARY), arguments);
    QVERIFY(process.waitForStarted(5000));
}

void TestQuickAddLaunch::handedToTheRunningApp() {
    QProcess app;
    startApp(app, {});
    const QString socket = QDir(m_runtime).filePath(u"quillmere.sock"_s);
    // The socket shows that the app can take requests. Without this wait the card could start
    // first, find nobody and stay open, and the wait for its exit below would time out.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);

    QProcess card;
    startApp(card, {u"--quick-add"_s});
    // Ending by itself is the sign of a hand-over; a card shown alone stays up, as the next test
    // checks.
    QVERIFY(card.waitForFinished(10000));
    QCOMPARE(card.exitStatus(), QProcess::NormalExit);
    QCOMPARE(card.exitCode(), 0);
    // The running app carries on (and shows the card itself).
    QCOMPARE(app.state(), QProcess::Running);

    app.kill();
    app.waitForFinished(5000);
}

void TestQuickAddLaunch::shownAloneWithoutClaimingTheApp() {
    QProcess card;
    startApp(card, {u"--quick-add"_s});
    // The card stays up until it is closed.
    QVERIFY(!card.waitForFinished(2500));
    QCOMPARE(card.state(), QProcess::Running);
    // It does not hold the place of the running app: a normal launch still becomes it.
    SingleInstance app;
    QCOMPARE(app.start(std::nullopt), SingleInstance::Role::Primary);

    card.kill();
    card.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestQuickAddLaunch)
#include "tst_quick_add_launch.moc"
