// The app by keyboard: where the focus goes and whether it shows its ring after the keys that
// hand it on (a tab switch, Escape of a sheet or dialog, a dropdown choice), the rows and pickers
// of the task editor and its schedule sheet, the history's today header, the last row completed,
// and the quick-add card closed with Escape. Started through the real start-up as tst_walk is;
// the `keys…` routes fail if any mouse event reaches the window.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <optional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// A task due today and reminded tomorrow: after its deadline, so no preset says it and the
// editor shows the reminder as a summary chip.
StoreSetup customReminder() {
    StoreSetup setup = english();
    setup.write = [](AppContainer &c) {
        const QDate today = QDate::currentDate();
        TaskCreateOptions o;
        o.deadline = QDateTime(today, QTime(0, 0));
        o.deadlineIsDateOnly = true;
        o.reminderAt = QDateTime(today.addDays(1), QTime(9, 0));
        await(c.taskRepoProvider()->create(QStringLiteral("Call the bank"), o));
    };
    return setup;
}

} // namespace

class TestWalkKeysHandoff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void keysShowTheRingWhereTheFocusIsHandedOn();
    void clickedControlsShowNoRing();
    void keysCompleteTheLastRow();
    void keysOpenTodaysDetail();
    void keysPickAScheduleTime();
    void keysChooseTheEditScope();
    void keysWorkACustomReminder();
    void keysCloseTheQuickAddCard_data();
    void keysCloseTheQuickAddCard();
};

void TestWalkKeysHandoff::initTestCase() {
    setApplicationIdentity();
}

void TestWalkKeysHandoff::init() {
    failOnQmlWarnings();
}

// By keys alone: the control that takes the focus after a tab switch, after Escape of a dialog,
// a sheet or the settings page, and after a dropdown choice shows its ring; a filled button's
// ring stands clear of its fill.
void TestWalkKeysHandoff::keysShowTheRingWhereTheFocusIsHandedOn() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    // The timer tab (the demo's tomato is growing): its Pause button has the focus.
    QVERIFY_TAB_TO(walk, "bottomBarItem1");
    walk.key(Qt::Key_Space);
    QVERIFY_FOCUS_RING(walk, "pauseButton");

    // Between the filled button and its ring lies the page's own colour (once the tab has slid
    // into place).
    QQuickItem *start = walk.focus();
    QPointF at = start->mapToScene(QPointF());
    QVERIFY(waitFor([&] {
        QTest::qWait(150);
        const QPointF now = start->mapToScene(QPointF());
        const bool still = now == at;
        at = now;
        return still;
    }));
    const QRectF r = start->mapRectToScene(QRectF(0, 0, start->width(), start->height()));
    const QImage image = walk.window()->grabWindow();
    const qreal mid = r.center().y();
    const QColor fill = pixel(image, QPointF(r.left() + 6, mid));
    const QColor gap = pixel(image, QPointF(r.left() - 1, mid));
    const QColor ring = pixel(image, QPointF(r.left() - 3, mid));
    const QColor page = pixel(image, QPointF(r.left() - 12, mid));
    QVERIFY2(distance(gap, page) < 40, qPrintable(gap.name() + QStringLiteral(" vs ") + page.name()));
    QVERIFY2(distance(ring, page) > 120, qPrintable(ring.name() + QStringLiteral(" vs ") + page.name()));
    QVERIFY2(distance(fill, page) > 120, qPrintable(fill.name()));

    // Escape of the cancel question gives the focus back to "Cancel pomodoro".
    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("abandonDialog")); }));
    walk.key(Qt::Key_Escape);
    QVERIFY_FOCUS_RING(walk, "cancelButton");

    // The history tab: its first control; Escape of the detail sheet gives it back to the button.
    QVERIFY_STEP(keysOpenTab(walk, 2, Qt::Key_Return));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("historyScreen")); }));
    QVERIFY2(waitFor([&] { return ringShows(walk); }), qPrintable(walk.focusName()));
    QVERIFY_TAB_TO(walk, "viewDetailButton");
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("historyDetailSheet")); }));
    walk.key(Qt::Key_Escape);
    QVERIFY_FOCUS_RING(walk, "viewDetailButton");

    // The settings page: a choice of Theme made with Enter leaves the focus on its dropdown;
    // Escape of the page gives it back to the gear.
    QVERIFY_TAB_TO(walk, "bottomBarItem0");
    walk.key(Qt::Key_Space);
    QVERIFY_TAB_TO(walk, "settingsButton", true);
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("settingsScreen")));
    QVERIFY(walk.waitNamed(QStringLiteral("displaySectionHeader")));
    QVERIFY_TAB_TO(walk, "displaySectionHeader");
    QObject *display = walk.object(QStringLiteral("displaySection"));
    QVERIFY(display);
    if (!display->property("expanded").toBool())
        walk.key(Qt::Key_Right);
    // Once the section has opened.
    QVERIFY(walk.waitStill(walk.waitNamed(QStringLiteral("themeRow"))));
    QVERIFY_TAB_TO(walk, "themeRow");
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("themeRowDropdownMenu")); }));
    walk.key(Qt::Key_Down);
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("themeRowDropdownMenu")));
    QVERIFY_FOCUS_RING(walk, "themeRow");
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("settingsScreen")));
    QVERIFY_FOCUS_RING(walk, "settingsButton");
    QCOMPARE(walk.pointerEvents(), 0);
}

// With the mouse: the control a click focuses, or that gets the focus back after a click closed
// what it opened, shows no ring.
void TestWalkKeysHandoff::clickedControlsShowNoRing() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem1")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("startButton")); }));
    QVERIFY(!ringShows(walk));
    // Keys bring the ring; the next click takes it away.
    walk.key(Qt::Key_Tab);
    QVERIFY(waitFor([&] { return ringShows(walk); }));
    QVERIFY(walk.tapNamed(QStringLiteral("startButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QVERIFY(waitFor([&] { return walk.focus() != nullptr; }));
    QVERIFY2(!ringShows(walk), qPrintable(walk.focusName()));

    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem0")));
    QVERIFY(tapOpenSettings(walk));
    QVERIFY(walk.tapNamed(QStringLiteral("settingsCloseButton")));
    QVERIFY(walk.waitGone(QStringLiteral("settingsScreen")));
    // Once the focus has settled where the closed page hands it.
    QPointer<QQuickItem> settled;
    QElapsedTimer still;
    QVERIFY(waitFor([&] {
        QQuickItem *now = walk.focus();
        if (!now || now != settled || !still.isValid()) {
            settled = now;
            still.start();
            return false;
        }
        return still.elapsed() >= Walker::kStillMs;
    }));
    QVERIFY2(!ringShows(walk), qPrintable(walk.focusName()));
}

// By keys alone: Space completes the only row; the add field has the focus, ready for the next.
void TestWalkKeysHandoff::keysCompleteTheLastRow() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndGoTo(launch, QStringLiteral("Water the plants")));
    walk.key(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT is_completed FROM tasks WHERE title = 'Water the plants'")),
        QStringLiteral("1"), Walker::kTimeoutMs);
    QVERIFY(waitFor([&] { return !launch.rowTitle(QStringLiteral("Water the plants")); }));
    QVERIFY2(waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }),
             qPrintable(walk.focus() ? walk.focus()->objectName() : QStringLiteral("no focus")));
    walk.type(QStringLiteral("Post the letter"));
    walk.key(Qt::Key_Return);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Post the letter")));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: in the history's day mode Tab reaches the today header, which shows its ring;
// Enter opens today's detail sheet, and Escape gives the header the focus back.
void TestWalkKeysHandoff::keysOpenTodaysDetail() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY_STEP(keysOpenTab(walk, 2));
    QVERIFY_TAB_TO(walk, "modeTab0");
    walk.key(Qt::Key_Space);
    // The day mode loaded and its view in place.
    QVERIFY(waitTabReady(walk, 2));
    QVERIFY(walk.waitStill(walk.waitNamed(QStringLiteral("todayHeader"))));
    QVERIFY_TAB_TO(walk, "todayHeader");
    QVERIFY_FOCUS_RING(walk, "todayHeader");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("historyDetailSheet")); }));
    const QString today = QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("M/d"));
    QQuickItem *title = walk.waitNamed(QStringLiteral("sheetTitle"));
    QVERIFY(title);
    QVERIFY2(title->property("text").toString().contains(today),
             qPrintable(title->property("text").toString()));
    walk.key(Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !walk.object(QStringLiteral("historyDetailSheet")); }));
    QVERIFY_FOCUS_RING(walk, "todayHeader");
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: in the editor, the Schedule row shows its ring and Enter opens the schedule
// sheet; there the Time row does the same for the time picker, which opens with its hours in
// focus; Up and Down turn the focused column and Enter takes the time. Saved, the task has that
// time.
void TestWalkKeysHandoff::keysPickAScheduleTime() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndGoTo(launch, QStringLiteral("Water the plants")));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitNamed(QStringLiteral("titleField")));
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("taskEditSheet")); }));

    // Backwards from the title: past the header's close button, round to the foot of the sheet.
    QVERIFY_TAB_TO(walk, "scheduleRow", true);
    QVERIFY_FOCUS_RING(walk, "scheduleRow");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("scheduleSheet")); }));
    // Backwards, from OK up.
    QVERIFY_TAB_TO(walk, "allDaySwitch", true);
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("timeRow")));
    QVERIFY_TAB_TO(walk, "timeRow", true);
    QVERIFY_FOCUS_RING(walk, "timeRow");
    QCOMPARE(walk.waitTextOf(QStringLiteral("timeText")), QStringLiteral("09:00"));
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("scheduleTimePicker")); }));
    QVERIFY_FOCUS_RING(walk, "timePickerHours");

    QObject *hours = walk.object(QStringLiteral("timePickerHours"));
    QObject *minutes = walk.object(QStringLiteral("timePickerMinutes"));
    const int hourBefore = hours->property("currentIndex").toInt();
    walk.key(Qt::Key_Down);
    QVERIFY(waitFor([&] { return hours->property("currentIndex").toInt() != hourBefore; }));
    const int hour = hours->property("currentIndex").toInt();
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "timePickerMinutes");
    walk.key(Qt::Key_Down);
    QVERIFY(waitFor([&] { return minutes->property("currentIndex").toInt() != 0; }));
    const int minute = minutes->property("currentIndex").toInt();
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("scheduleTimePicker")));
    const QString picked = QTime(hour, minute).toString(QStringLiteral("HH:mm"));
    QTRY_COMPARE_WITH_TIMEOUT(walk.textOf(QStringLiteral("timeText")), picked,
                              Walker::kTimeoutMs);
    QVERIFY_FOCUS_RING(walk, "timeRow");

    QVERIFY_TAB_TO(walk, "scheduleOk", true);
    walk.key(Qt::Key_Return);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));
    QVERIFY(keysSaveEditor(walk));
    const QString sql = QStringLiteral("SELECT deadline FROM tasks WHERE title = 'Water the plants'");
    QTRY_VERIFY_WITH_TIMEOUT(!sqlValue(launch.file(), sql).isEmpty(), Walker::kTimeoutMs);
    const QDateTime deadline = QDateTime::fromSecsSinceEpoch(sqlValue(launch.file(), sql).toLongLong());
    QCOMPARE(deadline.time().toString(QStringLiteral("HH:mm")), picked);
    QCOMPARE(deadline.date(), QDate::currentDate());
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: Enter on a repeating task asks for the edit scope with the first choice in focus
// and its ring; Tab and Enter take "Edit repeating task", and the editor opens on the series.
void TestWalkKeysHandoff::keysChooseTheEditScope() {
    StoreSetup setup = english();
    setup.dailySeries = {QStringLiteral("Stretch")};
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(launch.waitRowTitle(QStringLiteral("Stretch")));
    QVERIFY(keysToRow(walk, QStringLiteral("Stretch")));
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("repeatScopeSheet")); }));
    QVERIFY_FOCUS_RING(walk, "scopeThisInstance");
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "scopeSeries");
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitNamed(QStringLiteral("titleField")));
    QVERIFY(launch.app->editor()->current());
    QCOMPARE(launch.app->editor()->current()->property("scope").toInt(), 1);
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QCOMPARE(walk.pointerEvents(), 0);
}

void TestWalkKeysHandoff::keysCloseTheQuickAddCard_data() {
    QTest::addColumn<bool>("onCancel");
    QTest::newRow("field") << false;
    QTest::newRow("Cancel") << true;
}

// By keys alone: `--quick-add`, a title typed, then Escape with the field or Cancel focused: the
// card closes (the process is asked to end with 0) and stores nothing.
void TestWalkKeysHandoff::keysCloseTheQuickAddCard() {
    QFETCH(bool, onCancel);
    Launch launch(false, {}, true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("quickAddField")); }));
    walk.type(QStringLiteral("Water the plants"));
    if (onCancel)
        QVERIFY_TAB_TO(walk, "quickAddCancel");
    walk.key(Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(launch.exitCode, std::optional<int>(0), Walker::kTimeoutMs);
    const QString count = sqlValue(databaseFile(false), QStringLiteral("SELECT COUNT(*) FROM tasks"));
    QVERIFY2(count.isEmpty() || count == QLatin1String("0"), qPrintable(count));
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkKeysHandoff)
#include "tst_walk_keys_handoff.moc"

// By keys alone: a reminder no preset expresses shows as a summary chip in the editor; Tab gives
// it its ring, Enter opens the date picker of the custom reminder (Escape closes it), and the
// chip's clear button, next in Tab order, drops the reminder with Space.
void TestWalkKeysHandoff::keysWorkACustomReminder() {
    Launch launch(false, customReminder());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(launch.waitRowTitle(QStringLiteral("Call the bank")));
    QVERIFY(keysToRow(walk, QStringLiteral("Call the bank")));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QVERIFY_TAB_TO(walk, "reminderSummary");
    QVERIFY_FOCUS_RING(walk, "reminderSummary");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("reminderDatePicker")));
    walk.key(Qt::Key_Escape);
    QVERIFY(waitClosed(walk, QStringLiteral("reminderDatePicker")));
    // The editor stays, and the chip has the focus again.
    QVERIFY(popupOpen(walk, QStringLiteral("taskEditSheet")));
    QVERIFY_FOCUS_RING(walk, "reminderSummary");
    QVERIFY_TAB_TO(walk, "reminderSummaryClear");
    QVERIFY_FOCUS_RING(walk, "reminderSummaryClear");
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] {
        return !walk.named(QStringLiteral("reminderSummary")) ||
               !walk.named(QStringLiteral("reminderSummary"))->isVisible();
    }));
    QVERIFY(launch.app->editor()->current());
    QCOMPARE(launch.app->editor()->current()->property("reminderText").toString(), QString());
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}
