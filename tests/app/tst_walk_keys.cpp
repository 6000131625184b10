// Walk routes of the task rows' hover, the month calendars, the multi-line note fields and the
// focus after the row menu's editor entries. The `keys…` routes drive the app by keyboard alone.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

class TestWalkKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void rowHoverComesBackAfterTheSettingsPage_data();
    void rowHoverComesBackAfterTheSettingsPage();

    // By keys alone.
    void keysPickADayInTheScheduleCalendar();
    void keysPickARangeInTheCustomDayCalendar();
    void keysTabLeavesTheEditorNotes();
    void keysTabLeavesTheSessionNote();
    void keysMenuEditorsGiveTheRowItsFocusBack_data();
    void keysMenuEditorsGiveTheRowItsFocusBack();
};

void TestWalkKeys::initTestCase() {
    setApplicationIdentity();
}

void TestWalkKeys::init() {
    failOnQmlWarnings();
}

namespace {

QString dayName(const QDate &day) {
    return QStringLiteral("day-%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

// The day cell the calendar's keys are on, by its name ("day-y-m-d"), when its ring shows.
QString cursorDay(const Walker &walk, QObject *under) {
    QQuickItem *ring = walk.named(QStringLiteral("calendarCursor"), under);
    return ring && ring->parentItem() ? ring->parentItem()->objectName() : QString();
}

// The same day a month on, or the month's last day where it has no such day.
QDate monthOn(const QDate &day, int months) {
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), qMin(day.day(), first.daysInMonth()));
}

void moveTo(QQuickWindow *window, QQuickItem *item) {
    QTest::mouseMove(window, Walker::centreOf(item).toPoint());
}

} // namespace

// A task row's drag handle fades in under the pointer and its repeat icon shows its tooltip,
// also after the settings page was opened and closed again (by its close button or Escape).
void TestWalkKeys::rowHoverComesBackAfterTheSettingsPage_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

void TestWalkKeys::rowHoverComesBackAfterTheSettingsPage() {
    QFETCH(bool, byEscape);
    // As on a desktop with a mouse: the controls follow the pointer too (offscreen they do not).
    QStyleHints *hints = QGuiApplication::styleHints();
    const bool hoverEffects = hints->useHoverEffects();
    hints->setUseHoverEffects(true);
    const auto restore = qScopeGuard([&] { hints->setUseHoverEffects(hoverEffects); });
    StoreSetup setup = english();
    setup.dailySeries = {QStringLiteral("Stretch")};
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickWindow *window = walk.window();
    QVERIFY(launch.waitRowTitle(QStringLiteral("Stretch")));
    const QString tooltip = QStringLiteral("每天");

    const auto hoverRow = [&](const char *when) {
        QQuickItem *row = launch.row(QStringLiteral("Stretch"));
        QVERIFY2(row, when);
        auto *handle = qobject_cast<QQuickItem *>(walk.object(QStringLiteral("dragHandle"), row));
        QQuickItem *repeat = walk.named(QStringLiteral("repeatIcon"), row);
        QVERIFY2(handle && repeat, when);
        // Away from the row first, then onto its title.
        moveTo(window, walk.waitNamed(QStringLiteral("addTaskField")));
        QVERIFY2(waitFor([&] { return handle->opacity() < 0.01; }), when);
        moveTo(window, walk.named(QStringLiteral("taskTitle"), row));
        QVERIFY2(waitFor([&] { return qAbs(handle->opacity() - 0.6) < 0.01; }), when);
        QVERIFY2(!walk.withText(tooltip), when);
        moveTo(window, repeat);
        QVERIFY2(walk.waitText(tooltip), when);
        moveTo(window, walk.named(QStringLiteral("addTaskField")));
        QVERIFY2(waitFor([&] { return !walk.withText(tooltip) && handle->opacity() < 0.01; }), when);
    };

    hoverRow("before");
    // As a user does: the pointer rests on the button until its tooltip shows, then presses it.
    QQuickItem *settings = walk.waitNamed(QStringLiteral("settingsButton"));
    moveTo(window, settings);
    QVERIFY(walk.waitText(QStringLiteral("Settings")));
    QVERIFY(walk.tap(settings));
    QQuickItem *close = walk.waitNamed(QStringLiteral("settingsCloseButton"));
    QVERIFY(close);
    if (byEscape)
        walk.key(Qt::Key_Escape);
    else
        QVERIFY(walk.tap(close));
    QVERIFY(walk.waitGone(QStringLiteral("settingsScreen")));
    hoverRow("after the settings page");
}

// By keys alone: the schedule sheet's month is one Tab stop after its month buttons, ringed on
// a day; the arrows move that day by a day and a week, PageDown and PageUp by a month, and Space
// and Enter pick it; OK and Save store the day picked.
void TestWalkKeys::keysPickADayInTheScheduleCalendar() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysAddAndEdit(launch, QStringLiteral("Pay the rent")));

    QVERIFY(walk.tabTo(QStringLiteral("scheduleRow"), true));
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QQuickItem *sheet = walk.waitNamed(QStringLiteral("scheduleSheet"));
    QVERIFY(sheet);
    QVERIFY(walk.tabTo(QStringLiteral("calendarNext")));
    walk.key(Qt::Key_Tab);
    QVERIFY(walk.focusIn(QStringLiteral("calendarGrid")));
    QVERIFY(walk.focus()->property("visualFocus").toBool());

    // Without a deadline the keys start on today.
    const QDate today = QDate::currentDate();
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(today));
    walk.key(Qt::Key_Right);
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(today.addDays(1)));
    walk.key(Qt::Key_Down);
    const QDate day = today.addDays(8);
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(day));
    walk.key(Qt::Key_Left);
    walk.key(Qt::Key_Up);
    walk.key(Qt::Key_Right);
    walk.key(Qt::Key_Down);
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(day));

    // A month on, the month shown follows; Space picks that day.
    walk.key(Qt::Key_PageDown);
    const QDate later = monthOn(day, 1);
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(later));
    walk.key(Qt::Key_Space);
    QObject *calendar = walk.object(QStringLiteral("scheduleCalendar"));
    QVERIFY(calendar);
    QTRY_COMPARE(calendar->property("selectedMonth").toInt(), later.month());
    QCOMPARE(calendar->property("selectedDay").toInt(), later.day());
    // And back: Enter picks the day a month before.
    walk.key(Qt::Key_PageUp);
    const QDate back = monthOn(later, -1);
    QTRY_COMPARE(cursorDay(walk, sheet), dayName(back));
    walk.key(Qt::Key_Return);
    QTRY_COMPARE(calendar->property("selectedDay").toInt(), back.day());
    QCOMPARE(calendar->property("selectedMonth").toInt(), back.month());
    QVERIFY(walk.named(QStringLiteral("scheduleSheet")));

    QVERIFY(walk.tabTo(QStringLiteral("scheduleOk")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("scheduleSheet")));
    QTRY_VERIFY(walk.named(QStringLiteral("scheduleSummary"))
                    ->property("text")
                    .toString()
                    .startsWith(back.toString(QStringLiteral("MM/dd"))));
    // The focus is back on the row that opened the sheet, then Tab goes on to Save.
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("scheduleRow")); }));
    QVERIFY(walk.tabTo(QStringLiteral("editorSave")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    // An all-day deadline: the UTC midnight of the day picked.
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(), QStringLiteral("SELECT deadline FROM tasks WHERE title = 'Pay the rent'")),
        QString::number(QDateTime(back, QTime(0, 0), Qt::UTC).toSecsSinceEpoch()), Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: History, Custom, the day card; in its calendar Left and Space start the range
// on yesterday, Right and Enter end it on today; Confirm shows two days.
void TestWalkKeys::keysPickARangeInTheCustomDayCalendar() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(walk.tabTo(QStringLiteral("bottomBarItem2")));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitNamed(QStringLiteral("historyScreen")));
    QVERIFY(walk.tabTo(QStringLiteral("modeTab5")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("grainCard0")));
    QVERIFY(walk.tabTo(QStringLiteral("grainCard0")));
    QVERIFY(walk.named(QStringLiteral("focusRing"), walk.named(QStringLiteral("grainCard0"))));
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("dayRangeDialog")));
    QQuickItem *calendar = walk.waitNamed(QStringLiteral("dayRangeCalendar"));
    QVERIFY(calendar);

    // Opened by keys, the dialog starts on its days, their ringed day in sight.
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("calendarGrid")); }));
    QVERIFY(walk.waitNamed(QStringLiteral("calendarCursor"), calendar));
    // The keys start on the range's end, today.
    const QDate today = QDate::currentDate();
    QTRY_COMPARE(cursorDay(walk, calendar), dayName(today));
    walk.key(Qt::Key_Left);
    QTRY_COMPARE(cursorDay(walk, calendar), dayName(today.addDays(-1)));
    walk.key(Qt::Key_Space);
    walk.key(Qt::Key_Right);
    QTRY_COMPARE(cursorDay(walk, calendar), dayName(today));
    // Days after today cannot be picked: Enter there changes nothing.
    walk.key(Qt::Key_Right);
    walk.key(Qt::Key_Return);
    walk.key(Qt::Key_Left);
    walk.key(Qt::Key_Return);
    const int yesterdayKey =
        today.addDays(-1).year() * 10000 + today.addDays(-1).month() * 100 + today.addDays(-1).day();
    const int todayKey = today.year() * 10000 + today.month() * 100 + today.day();
    QTRY_COMPARE(calendar->property("rangeStart").toInt(), yesterdayKey);
    QCOMPARE(calendar->property("rangeEnd").toInt(), todayKey);

    QVERIFY(walk.tabTo(QStringLiteral("dayRangeConfirm")));
    walk.key(Qt::Key_Space);
    QObject *model = walk.object(QStringLiteral("historyModel"));
    QTRY_VERIFY_WITH_TIMEOUT(model->property("hasCustomRange").toBool(), Walker::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(model->property("chartBuckets").toList().size(), 2, Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: in the editor's notes Tab goes on to the controls below (Save among them) and
// Shift+Tab back up to the title; no tab character is typed; Save stores the notes.
void TestWalkKeys::keysTabLeavesTheEditorNotes() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysAddAndEdit(launch, QStringLiteral("Pack the bags")));

    QVERIFY(walk.tabTo(QStringLiteral("notesField")));
    QQuickItem *notes = walk.focus();
    walk.type(QStringLiteral("Passport"));
    walk.key(Qt::Key_Tab);
    // On to the estimate's plus (its minus is off while no estimate is set).
    QVERIFY2(walk.focusIn(QStringLiteral("estimatePlus")), qPrintable(walk.focusName()));
    QVERIFY(walk.tabTo(QStringLiteral("editorSave")));
    QVERIFY(walk.tabTo(QStringLiteral("notesField"), true));
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(walk.focusIn(QStringLiteral("titleField")));
    QCOMPARE(notes->property("text").toString(), QStringLiteral("Passport"));

    QVERIFY(walk.tabTo(QStringLiteral("editorSave")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(), QStringLiteral("SELECT notes FROM tasks WHERE title = 'Pack the bags'")),
        QStringLiteral("Passport"), Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a tomato's "Edit note" in the history's detail sheet: in the note, Tab goes on
// to the buttons and Shift+Tab comes back; no tab character is typed; Save stores the note.
void TestWalkKeys::keysTabLeavesTheSessionNote() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysOpenHistoryDetail(walk));
    QString sessionId;
    QVERIFY(waitFor([&] {
        QQuickItem *focus = walk.focus();
        if (focus && focus->objectName().startsWith(QLatin1String("sessionRow_"))) {
            sessionId = focus->objectName().mid(11);
            return true;
        }
        walk.key(Qt::Key_Tab);
        return false;
    }));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("sessionDetailDialog")));
    QVERIFY(walk.tabTo(QStringLiteral("editNote")));
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("noteEditor")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("noteField")); }));
    QQuickItem *note = walk.focus();
    walk.key(Qt::Key_A, Qt::ControlModifier);
    walk.type(QStringLiteral("Deep work"));
    const auto onAButton = [&] {
        return walk.focusIn(QStringLiteral("saveNote")) || walk.focusIn(QStringLiteral("cancelNote"));
    };
    walk.key(Qt::Key_Tab);
    QVERIFY2(onAButton(), qPrintable(walk.focusName()));
    QVERIFY(walk.tabTo(QStringLiteral("noteField"), true));
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY2(onAButton(), qPrintable(walk.focusName()));
    QCOMPARE(note->property("text").toString(), QStringLiteral("Deep work"));

    QVERIFY(walk.tabTo(QStringLiteral("saveNote")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("noteEditor")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(sessionId)),
        QStringLiteral("Deep work"), Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the row menu's Edit and Add sub-todo open the editor; Escape closes it and the
// row has the focus again, ringed, and takes the keys.
void TestWalkKeys::keysMenuEditorsGiveTheRowItsFocusBack_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("edit") << QStringLiteral("menuEdit");
    QTest::newRow("add sub-todo") << QStringLiteral("menuAddSub");
}

void TestWalkKeys::keysMenuEditorsGiveTheRowItsFocusBack() {
    QFETCH(QString, entry);
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    const QString title = QStringLiteral("Plan the trip");
    QVERIFY(keysAddTask(launch, title));
    QVERIFY(keysToRow(walk, title));

    for (int round = 0; round < 2; ++round) {
        walk.key(Qt::Key_Menu);
        QVERIFY(walk.waitNamed(entry));
        QVERIFY(waitFor([&] {
            if (walk.focusIn(entry))
                return true;
            walk.key(Qt::Key_Down);
            return false;
        }));
        walk.key(Qt::Key_Return);
        QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
        QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
        walk.key(Qt::Key_Escape);
        QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
        QVERIFY2(waitFor([&] { return focusOnRow(walk, title); }), qPrintable(QString::number(round)));
        QVERIFY(walk.named(QStringLiteral("focusRing"), walk.focus()));
    }
    // The keys act on the row: Space completes it.
    walk.key(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT is_completed FROM tasks WHERE title = 'Plan the trip'")),
        QStringLiteral("1"), Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkKeys)
#include "tst_walk_keys.moc"
