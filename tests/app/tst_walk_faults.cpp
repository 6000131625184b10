// Walks of saves the store refuses (a full disk, a busy file), as a user meets them: what the
// window shows stays what is stored, the bar at the bottom says why in the user's language, above
// whatever sheet or dialog is open, and the same tap works once the store does. A reminder that
// fell due while the app was closed shows above the sheet that the restart opens too.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/clock.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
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

// Waits until the bar shows `text` with nothing over it (no sheet, no dialog, no dimming).
bool showsMessage(Walker &walk, const QString &text) {
    return waitFor([&] {
        QQuickItem *message = walk.named(QStringLiteral("messageText"));
        return message && message->property("text").toString() == text.toHtmlEscaped() &&
               walk.isOnTop(message);
    });
}

// A tap on the message reaches it, not what lies under it: the message goes, and the popup
// called `under` is still open.
bool tapDismissesMessage(Walker &walk, const QString &under) {
    return walk.tapNamed(QStringLiteral("messageBox")) && walk.waitGone(QStringLiteral("messageBox")) &&
           popupOpen(walk, under);
}

// Another program holds the file for reading: the app's writes wait a second for it, then fail.
std::unique_ptr<FileLock> holdTheFile(Launch &launch) {
    launch.app->container()->dbProvider()->setBusyWait(1000);
    auto lock = std::make_unique<FileLock>(launch.file(), FileLock::Hold::read);
    return lock->held() ? std::move(lock) : nullptr;
}

// The first shown item whose name starts with `prefix` (a record row), or null.
QQuickItem *firstStartingWith(const Walker &walk, QQuickItem *root, const QString &prefix) {
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(prefix) && walk.isShown(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = firstStartingWith(walk, child, prefix))
            return found;
    return nullptr;
}

QQuickItem *waitRow(const Walker &walk, const QString &prefix) {
    QQuickItem *found = nullptr;
    return waitFor([&] { return (found = firstStartingWith(walk, walk.window()->contentItem(), prefix)); })
               ? found
               : nullptr;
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
    return waitFor([&] { return secondsShown(walk) != shown; }, 5000);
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
    void refusedHarvestIsToldOverTheSheet();
    void refusedNoteSaveIsToldOverTheDialog();
    void refusedMarkNotDoneIsToldOverTheSheet_data();
    void refusedMarkNotDoneIsToldOverTheSheet();
    void missedReminderShowsOverTheSheetOfTheRestart();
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
    QVERIFY(tapStartTimer(walk));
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
    QQuickItem *field = tapRowToTitleField(launch, QStringLiteral("Call mom"));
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

// Harvest while another program holds the file: the sheet stays open with the choice, the user
// reads why above it (the sheet moves up, so the message covers none of its buttons), and
// Harvest once the file is free stores the tomato.
void TestWalkFaults::refusedHarvestIsToldOverTheSheet() {
    Waiting waiting;
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    waiting.pass(940); // the demo's running tomato ends
    QVERIFY(waitOpened(walk, QStringLiteral("attributionSheet")));
    const QString session = launch.setting(QStringLiteral("timer_pendingAttributionSessionId"));
    QVERIFY(!session.isEmpty());

    auto lock = holdTheFile(launch);
    QVERIFY(lock);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Harvest failed: .*database is locked")));
    QVERIFY(walk.tapNamed(QStringLiteral("attributionHarvestButton")));
    QVERIFY(showsMessage(walk, appStringsFor(QStringLiteral("en"))->saveFailedBusy()));
    QVERIFY(popupOpen(walk, QStringLiteral("attributionSheet")));
    QQuickItem *box = walk.named(QStringLiteral("messageBox"));
    for (const char *name : {"attributionHarvestButton", "attributionAbandonButton"}) {
        QQuickItem *button = walk.named(QString::fromLatin1(name));
        QVERIFY2(button && walk.waitStill(button) && walk.isOnTop(button), name);
        QVERIFY2(!sceneBox(box).intersects(sceneBox(button)), name);
    }
    QVERIFY(tapDismissesMessage(walk, QStringLiteral("attributionSheet")));
    lock.reset();
    QCOMPARE(launch.setting(QStringLiteral("timer_pendingAttributionSessionId")), session);

    QVERIFY(walk.tapNamed(QStringLiteral("attributionHarvestButton")));
    QVERIFY(waitClosed(walk, QStringLiteral("attributionSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_pendingAttributionSessionId")), QString(),
                              Walker::kTimeoutMs);
}

// Edit note -> Save while the file is held: the editor stays open over the tomato's dialog with
// the typed note, the message shows above both, and Save once the file is free stores the note.
void TestWalkFaults::refusedNoteSaveIsToldOverTheDialog() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysOpenHistoryDetail(walk));
    QQuickItem *row = waitRow(walk, QStringLiteral("sessionRow_"));
    QVERIFY(row);
    const QString session = row->objectName().mid(11);
    const QString before = sqlValue(
        launch.file(), QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(session));
    QVERIFY(walk.tap(row));
    QVERIFY(waitOpened(walk, QStringLiteral("sessionDetailDialog")));
    QVERIFY(walk.tapNamed(QStringLiteral("editNote")));
    QVERIFY(waitOpened(walk, QStringLiteral("noteEditor")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("noteField")); }));
    walk.key(Qt::Key_A, Qt::ControlModifier);
    walk.type(QStringLiteral("Deep work"));

    auto lock = holdTheFile(launch);
    QVERIFY(lock);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^History note save failed: .*database is locked")));
    QVERIFY(walk.tapNamed(QStringLiteral("saveNote")));
    QVERIFY(showsMessage(walk, appStringsFor(QStringLiteral("en"))->saveFailedBusy()));
    QVERIFY(popupOpen(walk, QStringLiteral("noteEditor")));
    QCOMPARE(walk.textOf(QStringLiteral("noteField")), QStringLiteral("Deep work"));
    QVERIFY(tapDismissesMessage(walk, QStringLiteral("noteEditor")));
    lock.reset();
    QCOMPARE(sqlValue(launch.file(),
                      QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(session)),
             before);

    QVERIFY(walk.tapNamed(QStringLiteral("saveNote")));
    QVERIFY(waitClosed(walk, QStringLiteral("noteEditor")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(session)),
        QStringLiteral("Deep work"), Walker::kTimeoutMs);
    QVERIFY(
        waitFor([&] { return walk.textOf(QStringLiteral("detail_note")) == QStringLiteral("Deep work"); }));
}

void TestWalkFaults::refusedMarkNotDoneIsToldOverTheSheet_data() {
    localeRows();
}

// "Mark 1 as not done" while the file is held: the todo stays listed, selected and done, the
// message shows above the sheet in the user's language, and the same action once the file is free
// reopens the todo.
void TestWalkFaults::refusedMarkNotDoneIsToldOverTheSheet() {
    QFETCH(QString, locale);
    StoreSetup setup;
    setup.demoLocale = locale;
    Launch launch(true, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysOpenHistoryDetail(walk));
    QVERIFY(walk.tapNamed(QStringLiteral("segment1")));
    QVERIFY(walk.tapNamed(QStringLiteral("selectButton")));
    QQuickItem *row = waitRow(walk, QStringLiteral("taskRow_"));
    QVERIFY(row);
    const QString rowName = row->objectName();
    const QString task = rowName.mid(8);
    QVERIFY(walk.tap(row));
    const auto markNotDone = [&] {
        return walk.tapNamed(QStringLiteral("uncompleteSelectedButton")) &&
               waitOpened(walk, QStringLiteral("confirmDialog")) &&
               walk.tapNamed(QStringLiteral("confirmAction"));
    };
    const QString done = QStringLiteral("SELECT is_completed FROM tasks WHERE id = ") + quoted(task);

    auto lock = holdTheFile(launch);
    QVERIFY(lock);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^History mark not done failed: .*database is locked")));
    QVERIFY(markNotDone());
    QVERIFY(showsMessage(walk, appStringsFor(locale)->saveFailedBusy()));
    QVERIFY(popupOpen(walk, QStringLiteral("historyDetailSheet")));
    QVERIFY(walk.named(rowName));
    QVERIFY(walk.named(QStringLiteral("uncompleteSelectedButton")));
    QVERIFY(tapDismissesMessage(walk, QStringLiteral("historyDetailSheet")));
    lock.reset();
    QCOMPARE(sqlValue(launch.file(), done), QStringLiteral("1"));

    QVERIFY(markNotDone());
    QVERIFY(walk.waitGone(rowName));
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), done), QStringLiteral("0"), Walker::kTimeoutMs);
}

// In-app reminders, a reminder that fell due while the app was closed and a tomato that ended
// meanwhile: the restart opens the attribution sheet, and the reminder shows above it in the
// user's language, and is marked fired.
void TestWalkFaults::missedReminderShowsOverTheSheetOfTheRestart() {
    StoreSetup setup;
    setup.settings = {{QStringLiteral("locale"), QStringLiteral("zh")},
                      {QStringLiteral("deadlineNotifyMode"), QStringLiteral("foreground")}};
    setup.missedReminders = {{QStringLiteral("浇花"), 30}};
    setup.write = [](AppContainer &container) {
        // The tomato began 27 minutes ago.
        const QString session = [&] {
            ScopedClock began(QDateTime::currentDateTime().addSecs(-27 * 60));
            return await(
                container.pomodoroRepoProvider()->startSession(25, std::nullopt, QStringLiteral("work")));
        }();
        const QList<QPair<QString, QString>> timer{
            {QString::fromLatin1(TimerKeys::phase), QStringLiteral("work")},
            {QString::fromLatin1(TimerKeys::status), QStringLiteral("running")},
            {QString::fromLatin1(TimerKeys::totalSeconds), QStringLiteral("1500")},
            {QString::fromLatin1(TimerKeys::completedWorkCount), QStringLiteral("0")},
            {QString::fromLatin1(TimerKeys::activeSessionId), session},
            {QString::fromLatin1(TimerKeys::endAt),
             formatTimerEndAt(QDateTime::currentDateTime().addSecs(-120))},
        };
        for (const auto &[key, value] : timer)
            await(container.settingsRepoProvider()->setString(key, value));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(waitFor([&] {
        QQuickItem *message = walk.named(QStringLiteral("messageText"));
        const QString text = message ? message->property("text").toString() : QString();
        return popupOpen(walk, QStringLiteral("attributionSheet")) &&
               text.contains(QStringLiteral("⏰ 土豆提醒")) && text.contains(QStringLiteral("浇花")) &&
               walk.isOnTop(message);
    }));
    QVERIFY(tapDismissesMessage(walk, QStringLiteral("attributionSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT COUNT(*) FROM tasks WHERE last_reminded_at IS NOT NULL")),
        QStringLiteral("1"), Walker::kTimeoutMs);
}

QTEST_MAIN(TestWalkFaults)
#include "tst_walk_faults.moc"
