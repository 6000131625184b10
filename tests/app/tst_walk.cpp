// The app as a user drives it: started through the very start-up that `main` runs, offscreen in a
// home of its own, then used with mouse presses and key presses on what the window shows. Each
// route checks what the user sees and what the database holds. Any QML warning fails a route.
//
// Every screen that is built or changed gets its route here, or in a tst_walk_*.cpp of its own
// beside this file (the launch and the store reads are in support/walk_launch.h).

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/demo_seed.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/await.h"
#include "support/qml_warnings.h"
#include "support/temp_home.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTextEdit>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <sqlite3.h>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

class TestWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tapTaskEditsItsTitle();
    void menuAddsASubtodo();
    void scheduleSheetOpensEveryTime();
    void repeatScopeSheetOpensEveryTime();
    void historyOpensOnItsMode_data();
    void historyOpensOnItsMode();
    void customDayRangeIsPicked();
    void settingsDropdownsApply();
    void timerRunsThroughItsButtons();
    void missedRemindersShowAtStart();

    // By keys alone.
    void keysAddAndWorkATask();
    void keysStartTheTimer();
    void keysOpenAndCloseTheDetailSheet();
    void keysWalkTheSettingsPage();

    // Faults of a failing store.
    void failedStartShowsItsReason_data();
    void failedStartShowsItsReason();
    void failedAddKeepsTheTypedTitle();
    void addWhileAnotherProgramReadsIsToldAndTriedAgain();

private:
    QElapsedTimer m_walk;
};

void TestWalk::initTestCase() {
    setApplicationIdentity();
    m_walk.start();
}

void TestWalk::init() {
    failOnQmlWarnings();
    // Routes that hold the file for another program wait past this, not the app's 30 s.
    AppDatabase::setDefaultBusyWait(1500);
}

void TestWalk::cleanup() {
    qInfo().noquote() << QStringLiteral("walk so far: %1 ms").arg(m_walk.elapsed());
}

// Route 1: a tap on a task's title opens the editor on that title; Save stores the new one.
void TestWalk::tapTaskEditsItsTitle() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QQuickItem *field = tapRowToTitleField(launch, QStringLiteral("Call mom"));
    QVERIFY(field);
    // The title as typed: its tag first.
    QCOMPARE(field->property("text").toString(), QStringLiteral("#personal Call mom"));

    QVERIFY(walk.tap(field));
    QTRY_VERIFY(field->property("fieldFocused").toBool());
    walk.key(Qt::Key_End);
    walk.type(QStringLiteral(" tonight"));
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("#personal Call mom tonight"));
    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));

    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.taskTitle(QStringLiteral("demo-task-callmom")),
                              QStringLiteral("Call mom tonight"), Walker::kTimeoutMs);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Call mom tonight")));
}

// Route 2: a parent row's menu, "Add sub-todo": the editor of a new subtask; Plant adds it to the
// parent's count.
void TestWalk::menuAddsASubtodo() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    const QString parent = QStringLiteral("Quarterly report");
    QVERIFY(launch.waitRowTitle(parent));
    QQuickItem *count = walk.named(QStringLiteral("subtaskCountText"), launch.row(parent));
    QVERIFY(count);
    // "done/all sub-todos"
    const auto allOf = [](QQuickItem *item) {
        static const QRegularExpression pattern(QStringLiteral("(\\d+)/(\\d+)"));
        const QRegularExpressionMatch m = pattern.match(item ? item->property("text").toString() : QString());
        return m.hasMatch() ? m.captured(2).toInt() : -1;
    };
    const int all = allOf(count);
    QVERIFY2(all > 0, qPrintable(count->property("text").toString()));

    QVERIFY(walk.tapNamed(QStringLiteral("menuButton"), launch.row(parent)));
    QVERIFY(walk.tapNamed(QStringLiteral("menuAddSub")));
    QVERIFY(walk.waitNamed(QStringLiteral("taskEditSheet")));
    TaskEditSheetState *editing = launch.app->editor()->current();
    QVERIFY(editing);
    QVERIFY(editing->property("isSubtask").toBool());
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(walk.tap(field));
    QTRY_VERIFY(field->hasActiveFocus());
    walk.type(QStringLiteral("Book a room"));
    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));

    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(), QStringLiteral("SELECT parent_id FROM tasks WHERE title = 'Book a room'")),
        QStringLiteral("demo-task-report"), Walker::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(allOf(walk.named(QStringLiteral("subtaskCountText"), launch.row(parent))),
                              all + 1, Walker::kTimeoutMs);
}

// Route 3: the editor's schedule sheet opens again after OK, Cancel and a tap outside; each time
// the editor stays open with its edits, and Escape closes the sheet alone.
void TestWalk::scheduleSheetOpensEveryTime() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Call mom"))));
    QVERIFY(walk.waitNamed(QStringLiteral("taskEditSheet")));
    const QString notSet = walk.waitTextOf(QStringLiteral("scheduleSummary"));
    const QDate today = QDate::currentDate();
    const QString todayCell =
        QStringLiteral("day-%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day());

    // OK with today picked.
    QVERIFY(walk.tapNamed(QStringLiteral("scheduleRow")));
    QVERIFY(walk.tapNamed(todayCell, walk.waitNamed(QStringLiteral("scheduleSheet"))));
    QVERIFY(walk.tapNamed(QStringLiteral("scheduleOk")));
    QVERIFY(walk.waitGone(QStringLiteral("scheduleSheet")));
    QVERIFY(walk.named(QStringLiteral("taskEditSheet")));
    QTRY_VERIFY(walk.textOf(QStringLiteral("scheduleSummary")) != notSet);
    const QString picked = walk.waitTextOf(QStringLiteral("scheduleSummary"));

    // Cancel, then a tap outside the sheet: nothing changes, the editor stays.
    for (const char *dismiss : {"cancel", "outside"}) {
        QVERIFY(walk.tapNamed(QStringLiteral("scheduleRow")));
        QVERIFY2(walk.waitNamed(QStringLiteral("scheduleOk")), dismiss);
        if (qstrcmp(dismiss, "cancel") == 0)
            QVERIFY(walk.tapNamed(QStringLiteral("scheduleCancel")));
        else
            walk.tapAt(QPointF(launch.app->window()->width() / 2.0, 8));
        QVERIFY2(walk.waitGone(QStringLiteral("scheduleSheet")), dismiss);
        QVERIFY2(walk.named(QStringLiteral("taskEditSheet")), dismiss);
        QCOMPARE(walk.waitTextOf(QStringLiteral("scheduleSummary")), picked);
    }

    // Escape with the sheet open closes the sheet only.
    QVERIFY(walk.tapNamed(QStringLiteral("scheduleRow")));
    QVERIFY(walk.waitNamed(QStringLiteral("scheduleOk")));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("scheduleSheet")));
    QVERIFY(walk.named(QStringLiteral("taskEditSheet")));
    QCOMPARE(walk.waitTextOf(QStringLiteral("scheduleSummary")), picked);

    // The edit survived all of it: Save stores today as the deadline.
    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !sqlValue(launch.file(), QStringLiteral("SELECT deadline FROM tasks WHERE id = 'demo-task-callmom'"))
             .isEmpty(),
        Walker::kTimeoutMs);
}

// Route 3b: a repeating row asks for the edit scope every time it is tapped, whatever the last
// answer was.
void TestWalk::repeatScopeSheetOpensEveryTime() {
    StoreSetup setup = english();
    setup.dailySeries = {QStringLiteral("Stretch")};
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    for (const char *answer : {"instance", "outside", "series"}) {
        QVERIFY2(walk.tap(launch.waitRowTitle(QStringLiteral("Stretch"))), answer);
        QVERIFY2(walk.waitText(QStringLiteral("Choose edit scope")), answer);
        if (qstrcmp(answer, "outside") == 0) {
            walk.tapAt(QPointF(launch.app->window()->width() / 2.0, 8));
            QVERIFY(walk.waitGone(QStringLiteral("repeatScopeSheet")));
            QVERIFY(!walk.named(QStringLiteral("taskEditSheet")));
            continue;
        }
        QVERIFY(walk.tapNamed(qstrcmp(answer, "instance") == 0 ? QStringLiteral("scopeThisInstance")
                                                               : QStringLiteral("scopeSeries")));
        QVERIFY2(walk.waitNamed(QStringLiteral("taskEditSheet")), answer);
        QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
        QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    }
}

// Route 4: the first visit of the history tab marks the mode whose body it shows, in view.
void TestWalk::historyOpensOnItsMode_data() {
    QTest::addColumn<bool>("demo");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty store: day") << false << 0;
    QTest::newRow("demo: week") << true << 1;
}

void TestWalk::historyOpensOnItsMode() {
    QFETCH(bool, demo);
    QFETCH(int, mode);
    Launch launch(demo);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem2")));
    QVERIFY(waitTabReady(walk, 2));
    QObject *model = walk.object(QStringLiteral("historyModel"));
    QVERIFY(model);
    QCOMPARE(model->property("mode").toInt(), mode);
    QVERIFY(walk.waitNamed(mode == 0 ? QStringLiteral("todayView") : QStringLiteral("periodStats")));

    QQuickItem *bar = walk.waitNamed(QStringLiteral("modeSelector"));
    QVERIFY(bar);
    QTRY_COMPARE_WITH_TIMEOUT(bar->property("currentIndex").toInt(), mode, Walker::kTimeoutMs);
    QQuickItem *tab = walk.waitNamed(QStringLiteral("modeTab%1").arg(mode));
    QVERIFY(tab);
    QVERIFY(tab->property("checked").toBool());
    // Once the bar has scrolled the marked tab into view.
    QTRY_VERIFY_WITH_TIMEOUT(bar->mapRectToScene(bar->boundingRect())
                                 .contains(tab->mapRectToScene(tab->boundingRect()).adjusted(1, 1, -1, -1)),
                             Walker::kTimeoutMs);
}

// Route 5: History, Custom, Day: a calendar of seven columns whose days can be tapped; two days
// make a range of two buckets.
void TestWalk::customDayRangeIsPicked() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem2")));
    QVERIFY(walk.tapNamed(QStringLiteral("modeTab5")));
    QVERIFY(walk.tapNamed(QStringLiteral("grainCard0")));
    QQuickItem *grid = walk.waitNamed(QStringLiteral("dayRangeCalendar"));
    QVERIFY(grid);

    // The day cells: the shown texts "1" to "28" at least, each at a place of its own, in seven
    // columns.
    QList<QQuickItem *> cells;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 cells.clear();
                                 for (int day = 1; day <= 28; ++day)
                                     if (QQuickItem *cell = walk.withText(QString::number(day), grid))
                                         cells << cell;
                                 return cells.size() == 28;
                             }()),
                             Walker::kTimeoutMs);
    QSet<QPair<int, int>> places;
    QSet<int> columns;
    for (QQuickItem *cell : std::as_const(cells)) {
        const QPointF c = Walker::centreOf(cell);
        places.insert({qRound(c.x()), qRound(c.y())});
        columns.insert(qRound(c.x()));
    }
    QCOMPARE(places.size(), cells.size());
    QCOMPARE(columns.size(), 7);

    // Yesterday and today (both in the month shown when today is not the first).
    const QDate today = QDate::currentDate();
    if (today.day() == 1)
        QVERIFY(walk.tapNamed(QStringLiteral("calendarPrevious"), grid));
    QVERIFY(walk.tapText(QString::number(today.addDays(-1).day()), grid));
    if (today.day() == 1)
        QVERIFY(walk.tapNamed(QStringLiteral("calendarNext"), grid));
    QVERIFY(walk.tapText(QString::number(today.day()), grid));
    QVERIFY(walk.tapNamed(QStringLiteral("dayRangeConfirm")));

    QObject *model = walk.object(QStringLiteral("historyModel"));
    QTRY_VERIFY_WITH_TIMEOUT(model->property("hasCustomRange").toBool(), Walker::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(model->property("chartBuckets").toList().size(), 2, Walker::kTimeoutMs);
    QVERIFY(walk.waitNamed(QStringLiteral("customRangeBar")));
}

// Route 6: the settings page's dropdowns: the list closes on a pick and the pick applies, for the
// language and both bell timbres.
void TestWalk::settingsDropdownsApply() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(tapOpenSettings(walk));

    // Language: English to Chinese.
    if (!walk.named(QStringLiteral("languageRowDropdown")))
        QVERIFY(walk.tapNamed(QStringLiteral("displaySectionHeader")));
    QQuickItem *languageRow = walk.waitNamed(QStringLiteral("languageRow"));
    QVERIFY(languageRow);
    const QString englishLabel = languageRow->property("text").toString();
    QVERIFY(walk.tapNamed(QStringLiteral("languageRowDropdown")));
    QVERIFY(walk.tapNamed(QStringLiteral("languageRowDropdownItem0")));
    QVERIFY(walk.waitGone(QStringLiteral("languageRowDropdownItem0")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("locale")), QStringLiteral("zh"),
                              Walker::kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(languageRow->property("text").toString() != englishLabel, Walker::kTimeoutMs);

    // The bells: each dropdown takes another sound.
    for (const char *picker : {"workBellPicker", "breakBellPicker"}) {
        const QString dropdown = QString::fromLatin1(picker) + QStringLiteral("Dropdown");
        QObject *section = walk.object(QStringLiteral("timerSection"));
        QVERIFY(section);
        if (!section->property("expanded").toBool())
            QVERIFY(walk.tap(walk.scrollTo(QStringLiteral("timerSectionHeader"))));
        QQuickItem *button = walk.scrollTo(dropdown);
        QVERIFY2(button, picker);
        const QString key = qstrcmp(picker, "workBellPicker") == 0 ? QStringLiteral("workBellSound")
                                                                   : QStringLiteral("breakBellSound");
        const int current = button->property("currentIndex").toInt();
        const int other = current == 1 ? 2 : 1;
        QVERIFY(walk.tap(button));
        QVERIFY2(walk.tapNamed(dropdown + QStringLiteral("Item%1").arg(other)), picker);
        QVERIFY2(walk.waitGone(dropdown + QStringLiteral("Item%1").arg(other)), picker);
        QTRY_COMPARE_WITH_TIMEOUT(button->property("currentIndex").toInt(), other, Walker::kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!launch.setting(key).isEmpty(), Walker::kTimeoutMs);
    }
}

// Route 7: the timer tab's buttons: start, pause, resume, cancel and confirm.
void TestWalk::timerRunsThroughItsButtons() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(tapStartTimer(walk));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), QStringLiteral("SELECT status FROM pomodoro_sessions")),
                              QStringLiteral("running"), Walker::kTimeoutMs);

    QVERIFY(walk.tapNamed(QStringLiteral("pauseButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("resumeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("paused"),
                              Walker::kTimeoutMs);
    const QString pausedAt = walk.waitTextOf(QStringLiteral("displayTime"));
    QVERIFY(walk.tapNamed(QStringLiteral("resumeButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(walk.textOf(QStringLiteral("displayTime")) !=
                                 pausedAt,
                             Walker::kTimeoutMs);

    QVERIFY(walk.tapNamed(QStringLiteral("cancelButton")));
    QVERIFY(walk.tapNamed(QStringLiteral("confirmAbandonButton")));
    QVERIFY(walk.waitNamed(QStringLiteral("startButton")));
    QVERIFY(walk.waitGone(QStringLiteral("abandonDialog")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("idle"),
                              Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT status FROM pomodoro_sessions")),
             QStringLiteral("abandoned"));
}

namespace {

// Tab and Shift+Tab from where the focus is go only through what the task tab shows and the
// bar; returns the names of the bar buttons passed.
QSet<QString> tabAroundTheTaskTab(Walker &walk) {
    QSet<QString> passed;
    for (const bool backwards : {false, true}) {
        for (int i = 0; i < 24; ++i) {
            walk.key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QQuickItem *focus = walk.focus();
            if (!focus)
                return {QStringLiteral("no focus")};
            for (const char *hidden : {"timerScreen", "historyScreen"})
                if (walk.focusIn(QString::fromLatin1(hidden)))
                    return {QStringLiteral("hidden: ") + focus->objectName()};
            if (!walk.isShown(focus))
                return {QStringLiteral("not shown: ") + focus->objectName()};
            for (int b = 0; b < 3; ++b)
                if (walk.focusIn(QStringLiteral("bottomBarItem%1").arg(b)))
                    passed << QStringLiteral("bottomBarItem%1").arg(b);
        }
    }
    return passed;
}

} // namespace

// By keys alone, from start: typing adds a task; Tab never leaves what shows; on a row, Enter
// opens the editor (Escape closes it and the row has the focus again) and Space completes it.
void TestWalk::keysAddAndWorkATask() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddTask(launch, QStringLiteral("Water the plants")));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title = 'Water the plants'");
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), count), QStringLiteral("1"), Walker::kTimeoutMs);
    // The field is ready for the next one.
    QVERIFY(walk.focusIn(QStringLiteral("addTaskField")));
    walk.type(QStringLiteral("Post the letter"));
    walk.key(Qt::Key_Return);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Post the letter")));

    const QSet<QString> passed = tabAroundTheTaskTab(walk);
    QVERIFY2(passed.contains(QStringLiteral("bottomBarItem1")), qPrintable(QStringList(passed.values()).join(", ")));

    // Enter on a row opens its editor; Escape closes it, and the row has the focus again.
    QVERIFY(walk.tabTo(QStringLiteral("addTaskField")));
    QVERIFY(waitFor([&] {
        if (focusOnRow(walk, QStringLiteral("Water the plants")))
            return true;
        walk.key(walk.focus() && walk.focus()->objectName() == QLatin1String("taskTile") ? Qt::Key_Down : Qt::Key_Tab);
        return false;
    }));
    walk.key(Qt::Key_Return);
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("Water the plants"));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QVERIFY(waitFor([&] { return focusOnRow(walk, QStringLiteral("Water the plants")); }));

    // The same through the row's menu (the menu key, then Edit): the row has the focus again.
    walk.key(Qt::Key_Menu);
    QVERIFY(walk.waitNamed(QStringLiteral("menuEdit")));
    QVERIFY(waitFor([&] {
        if (walk.focusIn(QStringLiteral("menuEdit")))
            return true;
        walk.key(Qt::Key_Down);
        return false;
    }));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitNamed(QStringLiteral("titleField")));
    walk.key(Qt::Key_Escape);

    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QVERIFY(waitFor([&] { return focusOnRow(walk, QStringLiteral("Water the plants")); }));

    // Space completes it.
    walk.key(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(), QStringLiteral("SELECT is_completed FROM tasks WHERE title = 'Water the plants'")),
        QStringLiteral("1"), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT is_completed FROM tasks WHERE title = 'Post the letter'")),
             QStringLiteral("0"));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: Tab to the bar's timer button, Space; Tab to Start, Space: the timer runs.
void TestWalk::keysStartTheTimer() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(startTimerByKeys(walk));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("timer_status")), QStringLiteral("running"),
                              Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the history tab's "View detailed records" opens the detail sheet with Space;
// Escape closes it, and the button has the focus again.
void TestWalk::keysOpenAndCloseTheDetailSheet() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysOpenHistoryDetail(walk));
    walk.key(Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !walk.object(QStringLiteral("historyDetailSheet")); }));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("viewDetailButton")); }));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the settings page opens from its button; Tab goes down the whole page, Right
// opening each section, and the focused control always shows; Escape closes the page.
void TestWalk::keysWalkTheSettingsPage() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(walk.tabTo(QStringLiteral("settingsButton")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("settingsScreen")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("settingsScreen")); }));
    // Once the stored settings show.
    QVERIFY(walk.waitNamed(QStringLiteral("displaySectionHeader")));
    QSet<QString> reached;
    for (int i = 0; i < 60 && !reached.contains(QStringLiteral("breakBellPickerDropdown")); ++i) {
        walk.key(Qt::Key_Tab);
        QQuickItem *focus = walk.focus();
        QVERIFY(focus);
        QVERIFY2(walk.focusIn(QStringLiteral("settingsScreen")), qPrintable(focus->objectName()));
        const QString name = focus->objectName();
        if (name.endsWith(QLatin1String("SectionHeader")) && walk.object(name.chopped(6)) &&
            !walk.object(name.chopped(6))->property("expanded").toBool())
            walk.key(Qt::Key_Right);
        // The page scrolls to what has the focus.
        QVERIFY2(waitFor([&] { return walk.isShown(focus); }), qPrintable(name));
        reached << name;
    }
    QVERIFY2(reached.contains(QStringLiteral("breakBellPickerDropdown")),
             qPrintable(QStringList(reached.values()).join(", ")));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("settingsScreen")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("settingsButton")); }));
    QCOMPARE(walk.pointerEvents(), 0);
}

// Route 8: in the foreground reminder mode, reminders that fell due while the app was closed
// show at start, one message each, oldest first, and are marked fired.
void TestWalk::missedRemindersShowAtStart() {
    StoreSetup setup;
    setup.settings = {{QStringLiteral("locale"), QStringLiteral("en")},
                      {QStringLiteral("deadlineNotifyMode"), QStringLiteral("foreground")}};
    setup.missedReminders = {{QStringLiteral("Water the plants"), 90},
                             {QStringLiteral("Pay the rent"), 180},
                             {QStringLiteral("Buy bread"), 30}};
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    for (const QString &title :
         {QStringLiteral("Pay the rent"), QStringLiteral("Water the plants"), QStringLiteral("Buy bread")}) {
        QQuickItem *message = walk.waitNamed(QStringLiteral("messageText"));
        QVERIFY2(message, qPrintable(title));
        QTRY_VERIFY_WITH_TIMEOUT(message->property("text").toString().contains(title), Walker::kTimeoutMs);
        const QString text = message->property("text").toString();
        QVERIFY2(text.contains(QStringLiteral("⏰ Todo reminder")), qPrintable(text));
        // A tap dismisses the message shown; the next one follows.
        QVERIFY(walk.tapNamed(QStringLiteral("messageBox")));
        QTRY_VERIFY_WITH_TIMEOUT(!message->property("text").toString().contains(title), Walker::kTimeoutMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT COUNT(*) FROM tasks WHERE last_reminded_at IS NOT NULL")),
        QStringLiteral("3"), Walker::kTimeoutMs);
}

// A start that cannot open its store says so in a window of its own, in the app's language, with
// the file and what to do, then the logged reason; the file is left as it was. The reason is
// shown whole however long it is (a failed migration statement with its SQL), wrapped to the
// window, and can be selected and copied. Quit ends the process with code 1.
namespace {

enum class StartFault { locked, damaged, refusedMigration };

// A repeating task of the single-row model with an open subtask, so that the template/instance
// migration moves the subtask, and a rule in the file that refuses that move with `message`.
StoreSetup refusedMigrationStore(const QString &message) {
    StoreSetup setup;
    setup.write = [message](AppContainer &container) {
        TaskRepository *tasks = container.taskRepoProvider();
        const Task parent = await(tasks->create(QStringLiteral("Water the plants")));
        TaskCreateOptions sub;
        sub.parentId = parent.id;
        await(tasks->create(QStringLiteral("Fill the can"), sub));
        await(container.dbProvider()->run([message](SqlExecutor &ex) {
            ex.execute(QStringLiteral("UPDATE tasks SET repeat_type = 'daily' WHERE parent_id IS NULL"));
            ex.execute(QStringLiteral("CREATE TRIGGER refuse_moves BEFORE UPDATE OF parent_id ON tasks "
                                      "BEGIN SELECT RAISE(ABORT, %1); END")
                           .arg(quoted(message)));
            return 0;
        }));
    };
    return setup;
}

QWidget *visibleFailureWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("startUpFailureWindow"))
            return w;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(StartFault)

void TestWalk::failedStartShowsItsReason_data() {
    QTest::addColumn<StartFault>("fault");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("held by another program") << StartFault::locked << QString();
    QTest::newRow("damaged file") << StartFault::damaged << QString();
    QTest::newRow("refused migration")
        << StartFault::refusedMigration << QStringLiteral("this change of a subtask's parent was refused");
    // Far more than the screen holds: it scrolls.
    QString endless = QStringLiteral("refused:");
    for (int i = 0; endless.size() < 12000; ++i)
        endless += QStringLiteral(" rule-%1 blocks the move").arg(i);
    QTest::newRow("refused migration, endless reason") << StartFault::refusedMigration << endless;
}

void TestWalk::failedStartShowsItsReason() {
    QFETCH(StartFault, fault);
    QFETCH(QString, refusal);
    Launch launch(false,
                  fault == StartFault::refusedMigration ? refusedMigrationStore(refusal) : StoreSetup{});
    std::optional<FileLock> lock;
    QByteArray damaged;
    if (fault == StartFault::locked) {
        lock.emplace(launch.file());
        QVERIFY(lock->held());
    } else if (fault == StartFault::damaged) {
        QDir().mkpath(QFileInfo(launch.file()).absolutePath());
        QFile file(launch.file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        damaged = QByteArray("SQLite format 3").append('\0').append(QByteArray(8192, '\x5a'));
        file.write(damaged);
    }
    const QString reason = fault == StartFault::locked    ? QStringLiteral("locked")
                           : fault == StartFault::damaged ? QStringLiteral("malformed|not a database")
                                                          : QRegularExpression::escape(refusal);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Start-up failed: .*(%1)").arg(reason)));
    QVERIFY(!launch.start());
    QVERIFY(launch.app->hasFailed());

    QWidget *window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((window = visibleFailureWindow()), Walker::kTimeoutMs);
    auto *text = window->findChild<QTextEdit *>(QStringLiteral("startUpFailureText"));
    QVERIFY(text && text->isVisible());
    // Nothing stored names a language, so the window speaks the default one, Chinese.
    const Strings zh(QStringLiteral("zh"));
    const QString shown = text->toPlainText();
    const QStringList lines = shown.split(u'\n');
    QVERIFY2(lines.size() >= 4, qPrintable(shown));
    QCOMPARE(lines.at(0), zh.startUpStoreFailed());
    QCOMPARE(lines.at(1), QDir::toNativeSeparators(launch.file()));
    QCOMPARE(lines.at(2),
             fault == StartFault::locked ? zh.startUpStoreBusyHint() : zh.startUpStoreDamagedHint());
    QVERIFY2(lines.constLast().startsWith(QStringLiteral("Start-up failed: ")), qPrintable(shown));
    QVERIFY(lines.constLast().contains(QRegularExpression(reason)));
    if (fault == StartFault::refusedMigration)
        QVERIFY2(lines.constLast().contains(QStringLiteral("SQL: UPDATE tasks SET parent_id")),
                 qPrintable(shown));
    QVERIFY(!launch.exitCode);

    // Nothing is cut: the text wraps to the window's width, and what the window cannot hold
    // scrolls into view, down to the reason's last character.
    QVERIFY(window->frameGeometry().height() <= window->screen()->availableGeometry().height());
    QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
    QTextDocument *document = text->document();
    const bool fits = document->size().height() <= text->viewport()->height();
    QVERIFY2(fits == (refusal.size() < 1000), qPrintable(QStringLiteral("%1 of %2 px shown")
                                                             .arg(text->viewport()->height())
                                                             .arg(document->size().height())));
    if (!fits) {
        QScrollBar *bar = text->verticalScrollBar();
        QVERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
    }
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    QTRY_VERIFY2(text->viewport()->rect().contains(text->cursorRect(end)),
                 qPrintable(QStringLiteral("end at %1").arg(text->cursorRect(end).bottom())));

    // The keys a user reaches for copy the whole text.
    text->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::clipboard()->text(), shown);
    QVERIFY(text->isReadOnly());

    auto *quit = window->findChild<QPushButton *>(QStringLiteral("startUpFailureQuit"));
    QVERIFY(quit && quit->isVisible());
    QCOMPARE(quit->text(), QStringLiteral("退出"));
    QTest::mouseClick(quit, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(launch.exitCode, std::optional<int>(1), Walker::kTimeoutMs);
    QVERIFY(!window->isVisible());
    if (fault == StartFault::damaged) {
        QFile file(launch.file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }
}

// A task typed while the store refuses writes stays in the add field, so that Enter can store it
// once the store is free again.
void TestWalk::failedAddKeepsTheTypedTitle() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickItem *field = walk.waitNamed(QStringLiteral("addTaskField"));
    QVERIFY(walk.tap(field));
    QTRY_VERIFY(field->property("fieldFocused").toBool());

    auto lock = std::make_unique<FileLock>(launch.file());
    QVERIFY(lock->held());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Add task failed: ")));
    walk.type(QStringLiteral("Return the books"));
    walk.key(Qt::Key_Return);
    // The field clears at once, and takes the title back when the store refuses it.
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("Return the books"), 30000);

    lock.reset();
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM tasks")), QStringLiteral("0"));
    walk.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(), QStringLiteral("SELECT title FROM tasks WHERE deleted_at IS NULL")),
        QStringLiteral("Return the books"), Walker::kTimeoutMs);
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(launch.waitRowTitle(QStringLiteral("Return the books")));
}

// Another program reads the file (a backup, the sqlite3 shell) for longer than the app waits: the
// task added meanwhile is not stored, so it is not listed; the add field keeps it, the bar at the
// bottom says why, and once the file is free the same Enter and two more adds are all stored and
// listed once each.
void TestWalk::addWhileAnotherProgramReadsIsToldAndTriedAgain() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickItem *field = walk.waitNamed(QStringLiteral("addTaskField"));
    QVERIFY(field);
    QVERIFY(walk.tap(field));
    QTRY_VERIFY(field->property("fieldFocused").toBool());

    auto lock = std::make_unique<FileLock>(launch.file(), FileLock::Hold::read);
    QVERIFY(lock->held());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Add task failed: .*database is locked")));
    walk.type(QStringLiteral("Water the plants"));
    walk.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("Water the plants"), 30000);
    const auto texts = appStringsFor(notificationService().languageCode == QLatin1String("en") ? QStringLiteral("en")
                                                                                              : QStringLiteral("zh"));
    QQuickItem *message = walk.waitNamed(QStringLiteral("messageText"));
    QVERIFY(message);
    QTRY_COMPARE(message->property("text").toString(), texts->saveFailedBusy().toHtmlEscaped());
    QVERIFY(!launch.rowTitle(QStringLiteral("Water the plants")));

    lock.reset();
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM tasks")), QStringLiteral("0"));
    walk.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QString(), Walker::kTimeoutMs);
    for (const QString &title : {QStringLiteral("Feed the cat"), QStringLiteral("Post the letter")}) {
        walk.type(title);
        walk.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title = ") + quoted(title)),
            QStringLiteral("1"), Walker::kTimeoutMs);
    }
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL")),
             QStringLiteral("3"));
    for (const QString &title :
         {QStringLiteral("Water the plants"), QStringLiteral("Feed the cat"), QStringLiteral("Post the letter")}) {
        QVERIFY2(launch.waitRowTitle(title), qPrintable(title));
        int shown = 0;
        for (QQuickItem *t : walk.allNamed(QStringLiteral("taskTitle")))
            shown += t->property("text").toString().contains(title);
        QCOMPARE(shown, 1);
    }
    // The store goes on working for the other writers too: the file is not left locked.
    QVERIFY(walk.tapNamed(QStringLiteral("addTaskField")));
}

QTEST_MAIN(TestWalk)
#include "tst_walk.moc"
