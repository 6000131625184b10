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
#include "features/timer/timer_engine.h"
#include "support/await.h"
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

// "24:57" as seconds.
int secondsShown(Walker &walk) {
    QQuickItem *time = walk.named(QStringLiteral("displayTime"));
    if (!time)
        return -1;
    const QStringList parts = time->property("text").toString().split(QLatin1Char(':'));
    return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
}

// The window shows the tomato as the store holds it: running with the countdown going on toward
// the stored end (Pause shown), or paused at the stored time left (Resume shown).
bool showsStoredTomato(Launch &launch, Walker &walk) {
    const QString status = launch.setting(QStringLiteral("timer_status"));
    if (status == QLatin1String("paused"))
        return walk.named(QStringLiteral("resumeButton")) && !walk.named(QStringLiteral("pauseButton")) &&
               secondsShown(walk) == launch.setting(QStringLiteral("timer_remainingSeconds")).toInt();
    if (status != QLatin1String("running") || !walk.named(QStringLiteral("pauseButton")) ||
        walk.named(QStringLiteral("resumeButton")))
        return false;
    const QDateTime endAt =
        QDateTime::fromString(launch.setting(QStringLiteral("timer_endAt")), Qt::ISODateWithMs);
    const qint64 left = QDateTime::currentDateTime().secsTo(endAt);
    const int shown = secondsShown(walk);
    // Within the ticks a busy machine may hold back, and going on.
    if (shown < left - 3 || shown > left + 3)
        return false;
    return Walker::waitFor([&] { return secondsShown(walk) != shown; }, 5000);
}

}  // namespace

class TestWalkFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void refusedTimerStartLeavesItIdle();
    void heldFileKeepsTheTomatoAsStored();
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

// Pause, then Cancel and its confirmation, while another program holds the file past the wait:
// each is refused with the reason shown, and the tomato goes on running as stored. Once the file
// is free, Pause and Resume work.
void TestWalkFaults::heldFileKeepsTheTomatoAsStored() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    TimerEngine *timer = launch.app->container()->timerProvider();
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem1")));
    QVERIFY(walk.tapNamed(QStringLiteral("startButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    const QString endAt = launch.setting(QStringLiteral("timer_endAt"));
    const QString session = launch.setting(QStringLiteral("timer_activeSessionId"));
    QVERIFY(showsStoredTomato(launch, walk));

    launch.app->container()->dbProvider()->setBusyWait(300);
    auto hold = std::make_unique<FileLock>(launch.file(), FileLock::Hold::immediate);
    QVERIFY(hold->held());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Timer pause failed: .*SqliteException\\(5\\)")));
    QVERIFY(walk.tapNamed(QStringLiteral("pauseButton")));
    QVERIFY(showsMessage(walk, userTexts()->saveFailedBusy()));
    await(timer->settled());
    QVERIFY(showsStoredTomato(launch, walk));
    QCOMPARE(launch.setting(QStringLiteral("timer_endAt")), endAt);

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^Timer cancel failed: .*SqliteException\\(5\\)")));
    QVERIFY(walk.tapNamed(QStringLiteral("cancelButton")));
    QVERIFY(walk.tapNamed(QStringLiteral("confirmAbandonButton")));
    QVERIFY(walk.waitGone(QStringLiteral("abandonDialog")));
    await(timer->settled());
    QVERIFY(showsMessage(walk, userTexts()->saveFailedBusy()));
    QVERIFY(showsStoredTomato(launch, walk));
    QCOMPARE(launch.setting(QStringLiteral("timer_endAt")), endAt);
    QCOMPARE(sqlValue(launch.file(),
                      QStringLiteral("SELECT status FROM pomodoro_sessions WHERE id = ") + quoted(session)),
             QStringLiteral("running"));

    hold.reset();
    QVERIFY(showsStoredTomato(launch, walk));
    QVERIFY(walk.tapNamed(QStringLiteral("pauseButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("resumeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("paused"),
                              Walker::kTimeoutMs);
    QVERIFY(showsStoredTomato(launch, walk));
    QVERIFY(walk.tapNamed(QStringLiteral("resumeButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    QVERIFY(showsStoredTomato(launch, walk));
    QCOMPARE(sqlValue(launch.file(),
                      QStringLiteral("SELECT status FROM pomodoro_sessions WHERE id = ") + quoted(session)),
             QStringLiteral("running"));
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
