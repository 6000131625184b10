// The app by keyboard through its sheets and dialogs: the schedule sheet opened again starts from
// the task, a save that moves the row gives it the focus back, the cancel question holds its
// harmless answer, and the smaller points: the attribution sheet's add row in the drawn Tab order,
// rings on the repeat sheet's day chips, the reminder dropdowns opened with Enter, a ring as soon
// as a sheet or dialog opens by keys, rings that show whole, the calendar's ring of its own, the
// note editor's Tab order and the custom reminder dialog that keeps its field. Started through
// the real start-up as tst_walk is; every route fails if any mouse event reaches the window.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "support/qml_warnings.h"
#include "support/temp_home.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>


Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

bool isTextInput(const QQuickItem *item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// The popup called `name` has just opened by keys: the focus shows at once (a ring, or a text
// field's caret), and a round of Tab through it meets no stop that shows nothing. The message
// names the stops that showed nothing.
QByteArray everyStopShows(Walker &walk, const QString &name) {
    QObject *popup = walk.object(name);
    if (!popup)
        return "no popup " + name.toUtf8();
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    auto *root = content ? content->parentItem() : nullptr;
    const auto inside = [&](QQuickItem *item) {
        for (QQuickItem *at = item; at; at = at->parentItem())
            if (at == root)
                return true;
        return false;
    };
    const auto shows = [&] { return ringShows(walk) || isTextInput(walk.focus()); };
    if (!waitFor([&] { return inside(walk.focus()) && shows(); }))
        return "on opening: " + describe(walk.focus()).toUtf8() + " shows nothing";
    QQuickItem *first = walk.focus();
    QStringList blind;
    for (int i = 0; i < 60; ++i) {
        walk.key(Qt::Key_Tab);
        QQuickItem *now = walk.focus();
        if (!inside(now))
            return "Tab left the popup for " + describe(now).toUtf8();
        if (!shows())
            blind << describe(now);
        if (now == first)
            break;
    }
    if (!blind.isEmpty())
        return "stops that show nothing: " + blind.join(QStringLiteral(", ")).toUtf8();
    return {};
}

#define QVERIFY_EVERY_STOP_SHOWS(walk, name) QVERIFY_STEP(everyStopShows(walk, QStringLiteral(name)))

// The part of the window in which `item` can draw: the window cut by every clipping item above it.
QRectF drawable(const QQuickItem *item, const QQuickWindow *window) {
    QRectF room(QPointF(0, 0), window->size());
    for (const QQuickItem *at = item ? item->parentItem() : nullptr; at; at = at->parentItem())
        if (at->clip())
            room &= sceneBox(at);
    return room;
}

// The ring of the focused item called `name` lies whole in the part of the window it can draw in.
QByteArray ringWhole(const Walker &walk, const QString &name) {
    QQuickItem *focus = walk.focus();
    QQuickItem *ring = focus ? walk.named(QStringLiteral("focusRing"), focus) : nullptr;
    if (!walk.focusIn(name) || !ring)
        return "no ring on " + name.toUtf8() + ", the focus is on " + describe(focus).toUtf8();
    const QRectF r = sceneBox(ring);
    const QRectF room = drawable(ring, walk.window());
    if (room.contains(r))
        return {};
    QString why;
    QDebug(&why) << name << "ring" << r << "drawn within" << room;
    return why.toUtf8();
}

#define QVERIFY_RING_WHOLE(walk, name) QVERIFY_STEP(ringWhole(walk, QStringLiteral(name)))

// By keys from a tab's top: the settings page, its deadline section opened, and "Custom…" (the
// last entry) of the days menu of the reminder tile called `tile`; empty once the custom days'
// dialog is fully in, else where the way stopped.
QByteArray keysOpenCustomDays(Walker &walk, const QString &tile) {
    QByteArray why = tabTo(walk, QStringLiteral("settingsButton"));
    if (!why.isEmpty())
        return why;
    walk.key(Qt::Key_Space);
    if (!walk.waitNamed(QStringLiteral("settingsScreen")) ||
        !walk.waitNamed(QStringLiteral("deadlineSectionHeader")))
        return "no settings page with its deadline section";
    why = tabTo(walk, QStringLiteral("deadlineSectionHeader"));
    if (!why.isEmpty())
        return why;
    QObject *section = walk.object(QStringLiteral("deadlineSection"));
    if (!section)
        return "no deadline section";
    if (!section->property("expanded").toBool())
        walk.key(Qt::Key_Right);
    if (!walk.waitStill(walk.waitNamed(tile)))
        return tile.toUtf8() + " never stood still";
    why = tabTo(walk, tile);
    if (!why.isEmpty())
        return why;
    walk.key(Qt::Key_Space);
    if (!waitFor([&] { return popupOpen(walk, tile + QStringLiteral("Menu")); }))
        return tile.toUtf8() + "'s menu never opened";
    for (int i = 0; i < 8; ++i)
        walk.key(Qt::Key_Down);
    walk.key(Qt::Key_Return);
    if (!waitOpened(walk, tile + QStringLiteral("CustomDialog")))
        return tile.toUtf8() + "'s custom dialog never opened";
    return {};
}

#define QVERIFY_CUSTOM_DAYS(walk, tile) QVERIFY_STEP(keysOpenCustomDays(walk, QStringLiteral(tile)))

} // namespace

class TestWalkKeysSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void keysScheduleSheetStartsFromTheTask();
    void keysSaveThatMovesTheRowKeepsTheFocus();
    void keysCancelQuestionKeepsTheTomato();
    void keysAttributionAddRowComesLast();
    void keysRepeatChipsAndReminderDropdowns();
    void keysSheetsShowTheFocusAtOnce();
    void keysEditorRingsShowWhole_data();
    void keysEditorRingsShowWhole();
    void keysCalendarRingStandsOut();
    void keysNoteEditorInDrawnOrder();
    void keysCustomDaysKeepTheField();
    void keysRingsInBothLanguagesAndThemes_data();
    void keysRingsInBothLanguagesAndThemes();
};

// By keys alone: "Repeating" chosen and cancelled leaves the task one-off: the sheet opened again
// shows "One-off" with its calendar. The other way round, a repeating rule kept while "One-off"
// is chosen and cancelled opens on "Repeating" again.
void TestWalkKeysSheets::keysScheduleSheetStartsFromTheTask() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndSchedule(launch, QStringLiteral("Water the plants")));
    QCOMPARE(scheduleMode(walk), 0);
    QVERIFY_TAB_TO(walk, "segment1");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return scheduleMode(walk) == 1; }));
    QVERIFY(walk.waitGone(QStringLiteral("scheduleCalendar")));
    QVERIFY_TAB_TO(walk, "scheduleCancel");
    walk.key(Qt::Key_Return);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));

    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QCOMPARE(scheduleMode(walk), 0);
    QVERIFY(walk.waitNamed(QStringLiteral("scheduleCalendar")));
    QQuickItem *oneOff = walk.named(QStringLiteral("segment0"));
    QVERIFY(oneOff && oneOff->property("selected").toBool());

    // A daily rule, taken with OK.
    QVERIFY_TAB_TO(walk, "segment1");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return scheduleMode(walk) == 1; }));
    QVERIFY_TAB_TO(walk, "scheduleOk");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("scheduleSheet")));
    QVERIFY(waitFor(
        [&] { return walk.textOf(QStringLiteral("scheduleSummary")).startsWith(QStringLiteral("Daily")); }));

    // "One-off" chosen and cancelled: the rule is still the sheet's state.
    QVERIFY_FOCUS_RING(walk, "scheduleRow");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QCOMPARE(scheduleMode(walk), 1);
    QVERIFY_TAB_TO(walk, "segment0");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return scheduleMode(walk) == 0; }));
    walk.key(Qt::Key_Escape);
    QVERIFY_STEP(keysReopenSchedule(walk));
    QCOMPARE(scheduleMode(walk), 1);
    QVERIFY(walk.waitNamed(QStringLiteral("typeChip-daily")));
    QVERIFY(!walk.named(QStringLiteral("scheduleCalendar")));
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a row given tomorrow's deadline moves to the future group when saved; the
// focus follows it there (the group opens to show it) with its ring, and Up and Down walk on.
void TestWalkKeysSheets::keysSaveThatMovesTheRowKeepsTheFocus() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddTask(launch, QStringLiteral("Post the letter")));
    QVERIFY(keysAddAndGoTo(launch, QStringLiteral("Water the plants")));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QVERIFY(walk.waitNamed(QStringLiteral("titleField")));
    QVERIFY(keysOpenSchedule(walk));
    // Tomorrow in the month grid: the keys start on today.
    QVERIFY_TAB_TO(walk, "calendarGrid");
    walk.key(Qt::Key_Right);
    walk.key(Qt::Key_Return);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    QVERIFY(waitFor([&] {
        QObject *grid = walk.object(QStringLiteral("scheduleCalendar"));
        return grid && grid->property("selectedDay").toInt() == tomorrow.day();
    }));
    QVERIFY_TAB_TO(walk, "scheduleOk");
    walk.key(Qt::Key_Return);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));
    QVERIFY(keysSaveEditor(walk));
    QTRY_VERIFY_WITH_TIMEOUT(
        !sqlValue(launch.file(), QStringLiteral("SELECT deadline FROM tasks WHERE title = 'Water the plants'"))
             .isEmpty(),
        Walker::kTimeoutMs);

    QVERIFY2(waitFor([&] { return focusOnRow(walk, QStringLiteral("Water the plants")) && ringShows(walk); }),
             qPrintable(describe(walk.focus())));
    // Up walks to the future header, then the current row.
    walk.key(Qt::Key_Up);
    QVERIFY2(waitFor([&] { return walk.focusIn(QStringLiteral("futureHeader")); }),
             qPrintable(describe(walk.focus())));
    walk.key(Qt::Key_Up);
    QVERIFY(waitFor([&] { return focusOnRow(walk, QStringLiteral("Post the letter")) && ringShows(walk); }));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: Enter on "Cancel pomodoro" asks with "Keep growing" in focus; a second Enter
// keeps the tomato growing, and the focus is back on the button.
void TestWalkKeysSheets::keysCancelQuestionKeepsTheTomato() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(startTimerByKeys(walk));
    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("abandonDialog")));
    QVERIFY_FOCUS_RING(walk, "keepGrowingButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("abandonDialog")));
    QVERIFY_FOCUS_RING(walk, "cancelButton");
    QVERIFY(walk.named(QStringLiteral("pauseButton")));
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT status FROM pomodoro_sessions")),
             QStringLiteral("running"));
    // Tab goes on in the drawn order, to the cancel on the right.
    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("abandonDialog")));
    QVERIFY_FOCUS_RING(walk, "keepGrowingButton");
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "confirmAbandonButton");
    const QRectF keep = sceneBox(walk.named(QStringLiteral("keepGrowingButton")));
    const QRectF confirm = sceneBox(walk.named(QStringLiteral("confirmAbandonButton")));
    QVERIFY2(keep.right() <= confirm.left(), "\"Keep growing\" stands left of the cancel");
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone, on the sheet of a finished tomato: Tab goes from the rows to "New todo" below
// them, then on to the buttons; the row that takes the focus and the add row both come into view.
void TestWalkKeysSheets::keysAttributionAddRowComesLast() {
    Waiting waiting;
    StoreSetup setup = english();
    setup.settings << qMakePair(QStringLiteral("workDuration"), QStringLiteral("1"));
    setup.write = [](AppContainer &container) {
        for (int i = 12; i >= 1; --i)
            await(container.taskRepoProvider()->create(QStringLiteral("Errand %1").arg(i)));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(startTimerByKeys(walk));
    waiting.pass(61);
    QVERIFY(waitOpened(walk, QStringLiteral("attributionSheet")));
    QQuickItem *list = walk.waitNamed(QStringLiteral("attributionList"));
    QVERIFY(list);
    const auto inView = [&](QQuickItem *item) {
        return item && list && sceneBox(list).contains(sceneBox(item).center());
    };

    // From the top of the sheet, Tab meets the rows before the add row.
    QVERIFY_TAB_TO(walk, "attributionList");
    QVERIFY2(!walk.focusIn(QStringLiteral("attributionAddRow")), qPrintable(describe(walk.focus())));
    // The last row, reached with Down, then Tab: the add row, in view.
    for (int i = 0; i < 20; ++i)
        walk.key(Qt::Key_Down);
    QVERIFY(waitFor([&] { return inView(walk.focus()); }));
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "attributionAddButton");
    QVERIFY(waitFor([&] { return inView(walk.focus()); }));
    QVERIFY_RING_WHOLE(walk, "attributionAddButton");
    saveShot(walk, QStringLiteral("attribution-add-row"));
    // Back to the rows, then up to the top: Tab into the list again brings its row into view.
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(waitFor([&] {
        return walk.focusIn(QStringLiteral("attributionList")) &&
               !walk.focusIn(QStringLiteral("attributionAddRow"));
    }));
    for (int i = 0; i < 20; ++i)
        walk.key(Qt::Key_Up);
    QVERIFY_TAB_TO(walk, "attributionAddButton");
    QVERIFY(waitFor([&] { return inView(walk.focus()); }));
    QVERIFY_TAB_TO(walk, "attributionAbandonButton");
    // Shift+Tab from the buttons: the add row, then the rows, whose current row comes into view.
    QVERIFY_TAB_TO(walk, "attributionAddButton", true);
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(waitFor([&] {
        return walk.focusIn(QStringLiteral("attributionList")) &&
               !walk.focusIn(QStringLiteral("attributionAddRow")) && inView(walk.focus());
    }));
    // Space on "New todo" opens its field in view.
    QVERIFY_TAB_TO(walk, "attributionAddButton");
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("attributionAddField")); }));
    QVERIFY(waitFor([&] { return inView(walk.named(QStringLiteral("attributionAddField"))); }));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the weekly rule's day chips show their ring as Tab reaches them; in the editor
// the reminder's dropdowns open with Enter, as the Schedule row beside them does.
void TestWalkKeysSheets::keysRepeatChipsAndReminderDropdowns() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndSchedule(launch, QStringLiteral("Water the plants")));
    QVERIFY_TAB_TO(walk, "segment1");
    walk.key(Qt::Key_Return);
    QVERIFY_TAB_TO(walk, "typeChip-weekly");
    QVERIFY_FOCUS_RING(walk, "typeChip-weekly");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("weekdayChip-1")));
    QVERIFY_TAB_TO(walk, "weekdayChip-1");
    QVERIFY_FOCUS_RING(walk, "weekdayChip-1");
    walk.key(Qt::Key_Space);
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "weekdayChip-2");
    QVERIFY_TAB_TO(walk, "scheduleOk");
    walk.key(Qt::Key_Return);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));

    // The all-day rule preset a reminder: days, then the hour.
    for (const char *name : {"reminderDays", "reminderSecond"}) {
        const QString dropdown = QString::fromLatin1(name);
        QVERIFY_STEP(tabTo(walk, dropdown));
        QObject *box = walk.object(dropdown);
        QVERIFY(box);
        auto *popup = box->property("popup").value<QObject *>();
        QVERIFY(popup);
        walk.key(Qt::Key_Return);
        QVERIFY2(waitFor([&] { return popup->property("opened").toBool(); }), name);
        walk.key(Qt::Key_Escape);
        QVERIFY(waitFor([&] { return !popup->property("visible").toBool(); }));
        QVERIFY(popupOpen(walk, QStringLiteral("taskEditSheet")));
        QVERIFY(walk.focusIn(dropdown));
    }
    // Enter in the open list takes the highlighted entry: Down to "Same day"... and the entry
    // chosen is the one shown.
    QVERIFY_TAB_TO(walk, "reminderDays", true);
    walk.key(Qt::Key_Return);
    auto *popup = walk.object(QStringLiteral("reminderDays"))->property("popup").value<QObject *>();
    QVERIFY(waitFor([&] { return popup->property("opened").toBool(); }));
    walk.key(Qt::Key_Up);
    walk.key(Qt::Key_Up);
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return !popup->property("visible").toBool(); }));
    QVERIFY(waitFor(
        [&] { return walk.object(QStringLiteral("reminderDays"))->property("value").toInt() == -1; }));
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the schedule sheet, the history detail sheet, the day range dialog and the
// range picked with "✎ Pick" show where the focus is as soon as they open, and every Tab stop in
// them shows its ring.
void TestWalkKeysSheets::keysSheetsShowTheFocusAtOnce() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    // The schedule sheet of a task's editor.
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }));
    QVERIFY_TAB_TO(walk, "taskTile");
    walk.key(Qt::Key_Return);
    if (waitFor([&] { return popupOpen(walk, QStringLiteral("repeatScopeSheet")); }, 2000))
        walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QVERIFY(walk.waitNamed(QStringLiteral("titleField")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
    // Forward: the row before its clear button.
    QVERIFY_TAB_TO(walk, "scheduleRow");
    walk.key(Qt::Key_Return);
    QVERIFY2(waitOpened(walk, QStringLiteral("scheduleSheet")), qPrintable(describe(walk.focus())));
    QVERIFY_EVERY_STOP_SHOWS(walk, "scheduleSheet");
    walk.key(Qt::Key_Escape);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QVERIFY_FOCUS_RING(walk, "taskTile");

    // The history's detail sheet.
    QVERIFY(keysOpenHistoryDetail(walk));
    QVERIFY_EVERY_STOP_SHOWS(walk, "historyDetailSheet");
    QVERIFY(walk.waitStill(walk.named(QStringLiteral("recordList"))));
    QTest::qWait(300);
    saveShot(walk, QStringLiteral("detail-sheet"));
    walk.key(Qt::Key_Escape);
    QVERIFY(waitClosed(walk, QStringLiteral("historyDetailSheet")));

    // The custom mode's day range dialog, then "✎ Pick" for another range.
    QVERIFY_TAB_TO(walk, "modeTab5");
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return walk.named(QStringLiteral("grainCard0")); }));
    QVERIFY_TAB_TO(walk, "grainCard0");
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY_EVERY_STOP_SHOWS(walk, "dayRangeDialog");
    QVERIFY_TAB_TO(walk, "dayRangeConfirm");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY(waitTabReady(walk, 2));
    QVERIFY_TAB_TO(walk, "customRangeRepick");
    walk.key(Qt::Key_Space);
    // The picker takes the button's place, and its first choice the focus.
    QVERIFY_FOCUS_RING(walk, "grainCard0");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY_EVERY_STOP_SHOWS(walk, "dayRangeDialog");
    walk.key(Qt::Key_Escape);
    QVERIFY(waitClosed(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY_FOCUS_RING(walk, "grainCard0");
    QCOMPARE(walk.pointerEvents(), 0);
}

void TestWalkKeysSheets::keysEditorRingsShowWhole_data() {
    localeRows();
}

// By keys alone: the rings of the editor's Delete, Close and Save, of the repeating sheet's OK
// and Cancel, show whole inside the scrolling sheets; the Schedule row's ring stands clear of its
// "Not set".
void TestWalkKeysSheets::keysEditorRingsShowWhole() {
    QFETCH(QString, locale);
    StoreSetup setup = inLanguage(locale);
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndEdit(launch, QStringLiteral("Water the plants")));
    for (const char *name : {"editorDelete", "editorClose"}) {
        QVERIFY2(tabTo(walk, QString::fromLatin1(name), true).isEmpty(), name);
        QVERIFY_STEP(ringWhole(walk, QString::fromLatin1(name)));
    }
    QVERIFY_TAB_TO(walk, "editorSave", true);
    QVERIFY_RING_WHOLE(walk, "editorSave");
    QVERIFY_TAB_TO(walk, "scheduleRow", true);
    QVERIFY_RING_WHOLE(walk, "scheduleRow");
    QQuickItem *ring = walk.named(QStringLiteral("focusRing"), walk.focus());
    QQuickItem *summary = walk.named(QStringLiteral("scheduleSummary"));
    QVERIFY(ring && summary);
    // The ring's inner edge, less a few pixels of room.
    const QRectF inner = sceneBox(ring).adjusted(6, 6, -6, -6);
    const auto *text = summary;
    const qreal textRight = text->mapToScene(QPointF(text->width(), 0)).x();
    QVERIFY2(textRight <= inner.right(), qPrintable(QStringLiteral("\"Not set\" ends at %1, the ring's inner edge at %2")
                                                         .arg(textRight)
                                                         .arg(inner.right())));

    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QVERIFY_TAB_TO(walk, "segment1");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return scheduleMode(walk) == 1; }));
    for (const char *name : {"scheduleOk", "scheduleCancel", "scheduleClose"}) {
        QVERIFY2(tabTo(walk, QString::fromLatin1(name), true).isEmpty(), name);
        // Once the sheet has scrolled the focused button into view.
        QVERIFY(walk.waitStill(walk.focus()));
        QVERIFY_STEP(ringWhole(walk, QString::fromLatin1(name)));
    }
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: in the schedule sheet's calendar, the ring of the day the keys are on stands
// out from the selected day's fill and from today's outline: a colour of its own, clear of the
// fill by a gap of the card's colour.
void TestWalkKeysSheets::keysCalendarRingStandsOut() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndSchedule(launch, QStringLiteral("Water the plants")));
    QVERIFY_TAB_TO(walk, "calendarGrid");
    const QDate today = QDate::currentDate();
    const QString todayName = QStringLiteral("day-%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day());
    QQuickItem *day = walk.waitNamed(todayName);
    QVERIFY(day);
    QVERIFY(waitFor([&] { return walk.named(QStringLiteral("calendarCursor"), day); }));
    QVERIFY(walk.waitStill(day));

    const auto look = [&](QQuickItem *cell, QColor *fill, QColor *gap, QColor *ring, QColor *card) {
        const QImage image = walk.window()->grabWindow();
        const QRectF r = sceneBox(cell);
        const qreal d = std::min({r.width(), r.height(), 36.0});
        const QPointF c = r.center();
        *fill = pixel(image, QPointF(c.x(), c.y() - d / 2 + 3));
        *gap = pixel(image, QPointF(c.x(), c.y() - d / 2 - 0.5));
        *ring = pixel(image, QPointF(c.x(), c.y() - d / 2 - 2));
        // Beside the cell, between two days.
        *card = pixel(image, QPointF(r.left() + 1, r.top() + 1));
    };
    // Today is the selected day: the ring against the fill.
    QColor fill, gap, ring, card;
    look(day, &fill, &gap, &ring, &card);
    QVERIFY2(distance(fill, card) > 120, qPrintable(fill.name() + QStringLiteral(" vs ") + card.name()));
    QVERIFY2(distance(ring, fill) > 200, qPrintable(ring.name() + QStringLiteral(" vs fill ") + fill.name()));
    QVERIFY2(distance(ring, card) > 200, qPrintable(ring.name() + QStringLiteral(" vs card ") + card.name()));
    QVERIFY2(distance(gap, card) < 60, qPrintable(gap.name() + QStringLiteral(" vs card ") + card.name()));

    // Tomorrow, under the keys but not selected: its ring is not today's outline colour.
    walk.key(Qt::Key_Right);
    const QDate next = today.addDays(1);
    QQuickItem *other = walk.waitNamed(QStringLiteral("day-%1-%2-%3").arg(next.year()).arg(next.month()).arg(next.day()));
    QVERIFY(other);
    QVERIFY(waitFor([&] { return walk.named(QStringLiteral("calendarCursor"), other); }));
    QVERIFY(walk.waitStill(other));
    QColor otherFill, otherGap, otherRing, otherCard;
    look(other, &otherFill, &otherGap, &otherRing, &otherCard);
    QVERIFY2(distance(otherRing, fill) > 200, qPrintable(otherRing.name() + QStringLiteral(" vs primary ") + fill.name()));
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a tomato's dialog in the history's detail sheet: "Edit note" then "Close" as
// drawn; the note editor's field, then "Cancel", then "Save", as drawn left to right.
void TestWalkKeysSheets::keysNoteEditorInDrawnOrder() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysOpenHistoryDetail(walk));
    // Tab on to the first tomato's row.
    QVERIFY(waitFor([&] {
        QQuickItem *focus = walk.focus();
        if (focus && focus->objectName().startsWith(QLatin1String("sessionRow_")))
            return true;
        walk.key(Qt::Key_Tab);
        return false;
    }));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("sessionDetailDialog")));
    QVERIFY_TAB_TO(walk, "editNote");
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "closeDetail");
    QVERIFY(sceneBox(walk.named(QStringLiteral("editNote"))).right() <=
            sceneBox(walk.named(QStringLiteral("closeDetail"))).left());
    QVERIFY_TAB_TO(walk, "editNote");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("noteEditor")));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("noteField")); }));
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "cancelNote");
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "saveNote");
    QVERIFY(sceneBox(walk.named(QStringLiteral("cancelNote"))).right() <=
            sceneBox(walk.named(QStringLiteral("saveNote"))).left());
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY_FOCUS_RING(walk, "cancelNote");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("noteEditor")));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the custom days of the default reminder: 61, then OK: the dialog stays, the
// field has the focus back, and the allowed range shows under it; 60 is taken.
void TestWalkKeysSheets::keysCustomDaysKeepTheField() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY_CUSTOM_DAYS(walk, "dateOnlyReminderTileDays");
    QVERIFY(
        waitFor([&] { return walk.focusIn(QStringLiteral("dateOnlyReminderTileDaysCustomDialogField")); }));
    walk.key(Qt::Key_A, Qt::ControlModifier);
    walk.type(QStringLiteral("61"));
    // The range stays in sight while the field holds text.
    QQuickItem *range = walk.waitNamed(QStringLiteral("dateOnlyReminderTileDaysCustomDialogRange"));
    QVERIFY(range);
    QVERIFY(range->property("text").toString().contains(QStringLiteral("1–60")));
    QVERIFY_TAB_TO(walk, "dateOnlyReminderTileDaysCustomDialogOk");
    walk.key(Qt::Key_Return);
    QVERIFY(
        waitFor([&] { return walk.focusIn(QStringLiteral("dateOnlyReminderTileDaysCustomDialogField")); }));
    QVERIFY(popupOpen(walk, QStringLiteral("dateOnlyReminderTileDaysCustomDialog")));
    QVERIFY(walk.named(QStringLiteral("dateOnlyReminderTileDaysCustomDialogRange")));
    // The text is selected: typing replaces it.
    walk.type(QStringLiteral("60"));
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("dateOnlyReminderTileDaysCustomDialog")));
    QTRY_COMPARE_WITH_TIMEOUT(launch.setting(QStringLiteral("dateOnlyReminderDaysBefore")), QStringLiteral("60"),
                              Walker::kTimeoutMs);
    QCOMPARE(walk.pointerEvents(), 0);
}

void TestWalkKeysSheets::keysRingsInBothLanguagesAndThemes_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("theme");
    for (const char *locale : {"en", "zh"})
        for (const char *theme : {"light", "dark"})
            QTest::addRow("%s-%s", locale, theme) << QString::fromLatin1(locale) << QString::fromLatin1(theme);
}

// By keys alone, in both languages and both themes at 360 px: the rings this round touched show
// where the keys are: the editor's Close, a weekday chip, the calendar's day, "Keep growing" and
// the custom days' field with its range after a refused OK.
void TestWalkKeysSheets::keysRingsInBothLanguagesAndThemes() {
    QFETCH(QString, locale);
    QFETCH(QString, theme);
    StoreSetup setup = inLanguage(locale, theme);
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QCOMPARE(walk.window()->width(), 360);
    const QString tag = locale + QLatin1Char('-') + theme + QLatin1Char('-');

    QVERIFY(keysAddAndEdit(launch, QStringLiteral("Water the plants")));
    QVERIFY_TAB_TO(walk, "editorClose", true);
    QVERIFY_RING_WHOLE(walk, "editorClose");
    saveShot(walk, tag + QStringLiteral("editor-close"));
    QVERIFY_TAB_TO(walk, "scheduleRow", true);
    QVERIFY_RING_WHOLE(walk, "scheduleRow");
    saveShot(walk, tag + QStringLiteral("editor-schedule-row"));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QVERIFY_FOCUS_RING(walk, "segment0");
    QVERIFY_TAB_TO(walk, "calendarGrid");
    QVERIFY(waitFor([&] { return walk.named(QStringLiteral("calendarCursor")); }));
    saveShot(walk, tag + QStringLiteral("calendar-today"));
    walk.key(Qt::Key_Right);
    saveShot(walk, tag + QStringLiteral("calendar-next"));
    QVERIFY_TAB_TO(walk, "segment1", true);
    walk.key(Qt::Key_Return);
    QVERIFY_TAB_TO(walk, "typeChip-weekly");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("weekdayChip-3")));
    QVERIFY_TAB_TO(walk, "weekdayChip-3");
    QVERIFY_FOCUS_RING(walk, "weekdayChip-3");
    walk.key(Qt::Key_Space);
    QVERIFY(
        waitFor([&] { return walk.named(QStringLiteral("weekdayChip-3"))->property("checked").toBool(); }));
    saveShot(walk, tag + QStringLiteral("repeat-chip"));
    QVERIFY_TAB_TO(walk, "scheduleOk");
    QVERIFY(walk.waitStill(walk.focus()));
    QVERIFY_RING_WHOLE(walk, "scheduleOk");
    saveShot(walk, tag + QStringLiteral("repeat-ok"));
    walk.key(Qt::Key_Escape);
    QVERIFY_STEP(scheduleClosedToTheRow(walk));
    QVERIFY_TAB_TO(walk, "editorSave");
    QVERIFY_RING_WHOLE(walk, "editorSave");
    saveShot(walk, tag + QStringLiteral("editor-save"));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QVERIFY_FOCUS_RING(walk, "taskTile");

    QVERIFY(startTimerByKeys(walk));
    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("abandonDialog")));
    QVERIFY_FOCUS_RING(walk, "keepGrowingButton");
    saveShot(walk, tag + QStringLiteral("cancel-question"));
    walk.key(Qt::Key_Escape);
    QVERIFY(waitClosed(walk, QStringLiteral("abandonDialog")));

    QVERIFY_STEP(keysOpenTab(walk, 0));
    QVERIFY_CUSTOM_DAYS(walk, "timedReminderTileDays");
    walk.key(Qt::Key_A, Qt::ControlModifier);
    walk.type(QStringLiteral("0"));
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return walk.named(QStringLiteral("timedReminderTileDaysCustomDialogRange")); }));
    QVERIFY(walk.focusIn(QStringLiteral("timedReminderTileDaysCustomDialogField")));
    saveShot(walk, tag + QStringLiteral("custom-days"));
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkKeysSheets)
#include "tst_walk_keys_sheets.moc"
