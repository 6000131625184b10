#include "app/single_instance.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
