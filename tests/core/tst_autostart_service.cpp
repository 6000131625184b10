/*
 * Checks that the service writes, rewrites and removes the desktop entry that starts the program
 * at login, and that it fails with a log message instead of writing a bad entry. The tests work
 * inside a TempHome, so paths are compared with that directory. A call to sync() needs an earlier
 * init() with the executable's path, while entryPath() and entryText() are static and can be
 * checked without it.
 */
#include "core/autostart_service.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using testsupport::await;

namespace {
QString readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace

class TestAutostartService : public QObject {
    Q_OBJECT
private slots:
    void entryWrittenAndRemoved();
    void entryFollowsXdgConfigHome();
    void execQuotesThePath_data();
    void execQuotesThePath();
    void withoutInitTheCallFailsAndIsLogged();
};

void TestAutostartService::entryWrittenAndRemoved() {
    TempHome home;
    // The executable is reached through a link; the entry names the file itself.
    const QString real = home.path() + QStringLiteral("/bin/quillmere");
    QDir().mkpath(QFileInfo(real).absolutePath());
    // The temporary QFile creates an empty file and closes it at once. The file has to exist,
    // because canonicalFilePath() returns an empty string for a missing one.
    QFile(real).open(QIODevice::WriteOnly);
    const QString link = home.path() + QStringLiteral("/quillmere-link");
    QVERIFY(QFile::link(real, link));

    AutostartService service;
    service.init(link);
    const QString entry = home.path() + QStringLiteral("/.config/autostart/quillmere.desktop");
    QCOMPARE(AutostartService::entryPath(), entry);

    LogCapture log;
    await(service.sync(true));
    const QString text = readAll(entry);
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
    // The canonical path is used on the expected side as well, since the temporary home may itself
    // lie behind a link.
    QVERIFY2(text.contains(QStringLiteral("\nExec=\"") + QFileInfo(real).canonicalFilePath() + QStringLiteral("\"\n")),
             qPrintable(text));
    // Enabling twice keeps one entry.
    await(service.sync(true));
    // Comparing the whole text shows that the second call replaces the file and does not append to
    // it.
    QCOMPARE(readAll(entry), text);

    await(service.sync(false));
    QVERIFY(!QFile::exists(entry));
    // Disabling without an entry is no failure.
    await(service.sync(false));
    QVERIFY(!log.anyContains(QStringLiteral("Autostart sync skipped: ")));
}

void TestAutostartService::entryFollowsXdgConfigHome() {
    TempHome home;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/cfg")).toUtf8());
    QCOMPARE(AutostartService::entryPath(), home.path() + QStringLiteral("/cfg/autostart/quillmere.desktop"));
    // A relative value is ignored, as the base directory rules say.
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    QCOMPARE(AutostartService::entryPath(), home.path() + QStringLiteral("/.config/autostart/quillmere.desktop"));
    qputenv("XDG_CONFIG_HOME", old);
}

void TestAutostartService::execQuotesThePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/quillmere/quillmere")
                           << QStringLiteral("Exec=\"/opt/quillmere/quillmere\"");
    QTest::newRow("blank") << QStringLiteral("/home/a b/quillmere") << QStringLiteral("Exec=\"/home/a b/quillmere\"");
    // Each special character gets two backslashes in the file: one escapes it inside the quoted
    // argument, and the desktop entry's own string escaping doubles that one. So $HOME becomes
    // \\$HOME, and by the same two steps one backslash in the path becomes four.
    QTest::newRow("shell characters") << QStringLiteral("/x/$HOME`id`\"q\"")
                                      << QStringLiteral(R"(Exec="/x/\\$HOME\\`id\\`\\"q\\"")");
    // A percent sign starts a field code in Exec, so a literal one is doubled.
    QTest::newRow("percent") << QStringLiteral("/x/100%u") << QStringLiteral("Exec=\"/x/100%%u\"");
    QTest::newRow("backslash") << QStringLiteral("/x/a\\b") << QStringLiteral(R"(Exec="/x/a\\\\b")");
}

void TestAutostartService::execQuotesThePath() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    const QStringList lines = AutostartService::entryText(path).split(u'\n');
    // Whole lines are compared, so text before or after the expected value fails too.
    QVERIFY2(lines.contains(exec), qPrintable(lines.join(u'|')));
}

void TestAutostartService::withoutInitTheCallFailsAndIsLogged() {
    TempHome home;
    AutostartService service; // as in demo mode, where start-up never calls init()
    LogCapture log;
    await(service.sync(true));
    QVERIFY(log.anyContains(QStringLiteral("Autostart sync skipped: ")));
    QVERIFY(!QFile::exists(AutostartService::entryPath()));

    // A path that a desktop entry cannot hold is refused the same way.
    service.init(QStringLiteral("/tmp/a\nX-Injected=1"));
    // A second capture keeps the message of the first call from satisfying this check.
    LogCapture log2;
    await(service.sync(true));
    QVERIFY(log2.anyContains(QStringLiteral("Autostart sync skipped: ")));
    QVERIFY(!QFile::exists(AutostartService::entryPath()));
}

QTEST_GUILESS_MAIN(TestAutostartService)
#include "tst_autostart_service.moc"
