// Walks of saves the store refuses (a full disk, a busy file), as a user meets them: what the
// window shows stays what is stored, the bar at the bottom says why in the user's language, and
// the same tap works once the store does.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walker.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// Makes the app's store refuse the next statement matching `pattern` with `code`, once.
std::shared_ptr<std::atomic<bool>> refuseNext(Launch &launch, const QString &pattern, int code) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    const QRegularExpression match(pattern);
    launch.app->container()->dbProvider()->setFaultHook([armed, match, code](const QString &sql) {
        if (armed->load() && match.match(sql).hasMatch()) {
            armed->store(false);
            return code;
        }
        return int(SQLITE_OK);
    });
    return armed;
}

std::unique_ptr<AppLocalizations> userTexts() {
    return appStringsFor(notificationService().languageCode == QLatin1String("en") ? QStringLiteral("en")
                                                                                   : QStringLiteral("zh"));
}

bool showsMessage(Walker &walk, const QString &text) {
    return Walker::waitFor([&] {
        QQuickItem *message = walk.named(QStringLiteral("messageText"));
        return message && message->isVisible() && message->property("text").toString() == text.toHtmlEscaped();
    });
}

}  // namespace

class TestWalkFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void refusedTimerStartLeavesItIdle();
    void refusedEditorSaveKeepsTheSheet();
};

// Start with a full disk: the session cannot be stored, so the timer does not run; the user reads
// why, and the next Start runs it.
void TestWalkFaults::refusedTimerStartLeavesItIdle() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem1")));
    QVERIFY(walk.waitNamed(QStringLiteral("startButton")));
    auto armed = refuseNext(launch, QStringLiteral("^INSERT INTO \"pomodoro_sessions\""), SQLITE_FULL);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Timer start failed: .*SqliteException\\(13\\)")));
    QVERIFY(walk.tapNamed(QStringLiteral("startButton")));
    QVERIFY(showsMessage(walk, userTexts()->saveFailedFull()));
    QVERIFY(!armed->load());
    QVERIFY(walk.named(QStringLiteral("startButton")));
    QVERIFY(!walk.named(QStringLiteral("pauseButton")));
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions")), QStringLiteral("0"));

    QVERIFY(walk.tapNamed(QStringLiteral("startButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions")), QStringLiteral("1"));
}

// Save while another program holds the file past the wait: the editor stays open with the edit,
// the list keeps the stored title, and Save again stores it.
void TestWalkFaults::refusedEditorSaveKeepsTheSheet() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Call mom"))));
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    QVERIFY(walk.tap(field));
    QTRY_VERIFY(field->property("fieldFocused").toBool());
    walk.key(Qt::Key_End);
    walk.type(QStringLiteral(" tonight"));
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("#personal Call mom tonight"));

    auto armed = refuseNext(launch, QStringLiteral("^UPDATE \"tasks\""), SQLITE_BUSY);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Task save failed: .*SqliteException\\(5\\)")));
    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));
    QVERIFY(showsMessage(walk, userTexts()->saveFailedBusy()));
    QVERIFY(!armed->load());
    QVERIFY(walk.named(QStringLiteral("taskEditSheet")));
    QCOMPARE(field->property("text").toString(), QStringLiteral("#personal Call mom tonight"));
    QCOMPARE(launch.taskTitle(QStringLiteral("demo-task-callmom")), QStringLiteral("Call mom"));
    QVERIFY(launch.rowTitle(QStringLiteral("Call mom")));

    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.taskTitle(QStringLiteral("demo-task-callmom")),
                              QStringLiteral("Call mom tonight"), Walker::kTimeoutMs);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Call mom tonight")));
}

QTEST_MAIN(TestWalkFaults)
#include "tst_walk_faults.moc"
