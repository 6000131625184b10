/*
 * Tests the task list screen end to end in a real window. Every test builds its own Screen, which
 * loads the QML over the rig's container, then sends mouse and key events to items found by object
 * name. The effects are read back in three places: properties of the QML items, the groups of the
 * view-model, and the tasks stored in the repository. Writes reach the list asynchronously, so the
 * helpers settle the event loop after an input and most later checks retry. What outlives a single
 * test is the process-wide time zone and font, set once before the first one.
 */
#include "core/clock.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_list_view_model.h"
#include "support/await.h"
#include "support/fake_auth.h"
#include "core/find_named.h"
#include "support/task_tab_rig.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "support/type_text.h"
#include "support/qml_warnings.h"

#include <ctime>

// A statically linked QML plugin has to be referenced from the executable, or the linker can drop
// it and the module cannot be loaded.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// The task tab in a window of its own, over a container with a private database.
struct Screen : TaskTabRig<Screen> {
    explicit Screen(const QString &locale = QStringLiteral("en"), bool buildAhead = true) : strings(locale) {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The strings and the container are put in place before setSource(), because that call
        // creates the screen and evaluates its bindings.
        RunInstance<Strings>::set(&strings);
        RunInstance<AppContainer>::set(container.get());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 700);
        // Initial properties apply only to a source set after them. With buildAhead true nothing
        // is passed, and the screen keeps its own default.
        if (!buildAhead)
            view.setInitialProperties({{QStringLiteral("buildAhead"), false}});
        view.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/TaskListScreen.qml")));
        if (!view.errors().isEmpty())
            qWarning() << view.errors();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The key tests read activeFocusItem, and keyboard focus inside the scene needs an active
        // window, so being exposed is not enough.
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        settle();
    }
    ~Screen() {
        // Unloads the screen while the view, the strings and the container are all still alive;
        // settle() then lets work posted by the teardown run before the members go.
        view.setSource({});
        settle();
    }

    TaskListViewModel *vm() const {
        // Read from the root object at each call, so it also gives the right view-model after a
        // test has loaded the source again. A screen must be loaded.
        return view.rootObject()->property("viewModel").value<TaskListViewModel *>();
    }
    const TaskListViewModel *viewModel() const { return vm(); }
    // Waits a fixed time, at least 15 x 10 ms, and not for a condition. A check that depends on
    // the database should still retry with QTRY_.
    void settle() {
        for (int i = 0; i < 15; ++i) {
            QTest::qWait(10);
            settleEvents();
        }
    }
    template <typename T = QQuickItem> T *find(const QString &name, QObject *under = nullptr) const {
        // A null `under` means the whole screen, so passing the row of a task that is not shown
        // widens the search. The cast gives null when the named object is of another type: popups
        // such as dialogs and menus are no QQuickItem and are looked up with T = QObject.
        return qobject_cast<T *>(findNamed(under ? under : view.rootObject(), name));
    }
    // Null when the row has not been made, which tests use to check that a task is not shown.
    QQuickItem *row(const Task &t) const { return find(QStringLiteral("taskRow_") + t.id); }
    QQuickItem *in(const Task &t, const char *name) const {
        QQuickItem *r = row(t);
        // Without this test a missing row would reach find() as null, and the search would return
        // the same part of some other row.
        return r ? find(QString::fromLatin1(name), r) : nullptr;
    }
    QPoint centre(QQuickItem *item) {
        // Rendering a frame brings pending layout up to date, so the position below is the one on
        // screen. A 20 x 20 item at (100, 50) in the scene gives (110, 60).
        view.grabWindow();
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem *item) {
        QVERIFY(item);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre(item));
        settle();
    }
    // Reads the task from the repository and not from the view-model, to show that a change was
    // really written. Deleted tasks are found too: tickPinAndMenuDelete reads deletedAt from one.
    std::optional<Task> stored(const QString &id) { return await(repo()->getById(id)); }
    QQuickItem *focus() const { return view.activeFocusItem(); }
    // The focus is on the row (or subtask row) of `t`, on its tile.
    bool focusOn(const Task &t) const {
        // Only the tile counts: focus on a button inside the same row gives false, as does no
        // focus at all.
        QQuickItem *f = focus();
        if (!f || f->objectName() != QLatin1String("taskTile"))
            return false;
        // The tile itself carries no task id, so the walk goes up through its parents until one is
        // named after the task.
        for (QQuickItem *it = f; it; it = it->parentItem())
            if (it->objectName() == QStringLiteral("taskRow_") + t.id
                || it->objectName() == QStringLiteral("subtaskRow_") + t.id)
                return true;
        return false;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
        settle();
    }

    // Declared before the view, because members are destroyed in reverse order: the view goes
    // first and the strings outlive it.
    Strings strings;
    QQuickView view;
};

} // namespace

class TestTaskListScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function, while initTestCase() runs once for the whole
    // class.
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void addBarAddsOnceOnDoubleEnter();
    void listAlreadyReadShowsAtOnce();
    void rowsOutOfViewComeOnceAllowed();
    void blankTitleAddsNothing();
    void tickPinAndMenuDelete();
    void completionAsksForOpenSubtasks();
    void expandShowsSubtasks();
    void metaLineKeepsToTheMiddle();
    void dragReordersTheCurrentGroup();
    void futureParentHandleStartsNothing();
    void futureHeaderFolds();
    void hooksForTheEditorAndSettings();
    void rowsByKeys();
};

void TestTaskListScreen::initTestCase() {
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up the changed TZ only when told to; from here on local times are the
    // same on every machine.
    tzset();
    // Text widths depend on the font, and metaLineKeepsToTheMiddle checks what fits in a row, so
    // it is installed before any screen is built.
    Theme::installApplicationFont();
}

void TestTaskListScreen::addBarAddsOnceOnDoubleEnter() {
    Screen s;
    QQuickItem *field = s.find("addTaskField");
    QVERIFY(field);
    s.click(s.find("tagFieldEdit", field));
    typeText(&s.view, QStringLiteral("#home fix the door"));
    // Two quick Enters: the field is empty by the second.
    QTest::keyClick(&s.view, Qt::Key_Return);
    // Sent with QTest::keyClick() and not with key(), whose settle() would give the first add time
    // to finish before the second Enter arrives.
    QTest::keyClick(&s.view, Qt::Key_Return);
    QCOMPARE(field->property("text").toString(), QString());
    s.settle();
    QTRY_COMPARE(s.currentTitles(), QStringList{"fix the door"});
    // The hashtag is cut from the title and stored as a tag without its "#".
    QCOMPARE(s.vm()->groups().current.at(0).tags, std::optional<QString>("home"));
    QTRY_VERIFY(s.row(s.vm()->groups().current.at(0)));
    QCOMPARE(s.find("currentHeaderLabel")->property("text").toString(), QStringLiteral("Current (1)"));
}

void TestTaskListScreen::listAlreadyReadShowsAtOnce() {
    Screen s;
    s.add("ready");
    QVERIFY(s.container->openTaskTreeProvider().hasData());
    // A screen built over a list the container has already read shows it as it is built, with
    // no turn of the event loop in between: no spinner frame at start-up.
    s.view.setSource({});
    s.view.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/TaskListScreen.qml")));
    QVERIFY(s.vm());
    // Plain comparisons on purpose: a QTRY_ macro would run the event loop while retrying, and a
    // list that arrives late would pass.
    QCOMPARE(s.vm()->status(), QStringLiteral("data"));
    QCOMPARE(s.currentTitles(), QStringList{"ready"});
    QVERIFY(!s.find("taskListSpinner")->isVisible());
}

// Until the host allows it (after the window's first frame), only the rows in view are made;
// then the rows below the view follow, and the ones in view stay as they are.
void TestTaskListScreen::rowsOutOfViewComeOnceAllowed() {
    Screen s(QStringLiteral("en"), false);
    QList<Task> tasks;
    for (int i = 0; i < 40; ++i)
        tasks << await(s.repo()->create(QStringLiteral("task %1").arg(i)));
    QVERIFY(waitFor([&] { return s.listed(tasks.constLast().id); }));
    s.settle();
    QQuickItem *list = s.find("taskList");
    QVERIFY(list);
    // A new task goes in front, so the first row is "task 39", the last one created, and it lies
    // in view.
    QTRY_VERIFY(s.row(s.vm()->groups().current.constFirst()));
    // Rows made, and rows made wholly below the view.
    const auto made = [&] {
        int all = 0, below = 0;
        for (const Task &t : s.vm()->groups().current)
            if (QQuickItem *r = s.row(t); r && r->isVisible()) {
                ++all;
                // A row counts as below only when its top edge is at or past the bottom of the
                // list. In a list 600 high, a row at y = 590 is still in view and one at 600 is
                // not.
                if (r->mapToItem(list, QPointF(0, 0)).y() >= list->height())
                    ++below;
            }
        return std::pair{all, below};
    };
    const auto [inView, beyond] = made();
    QVERIFY(inView > 0);
    QVERIFY(inView < 40);
    QCOMPARE(beyond, 0);
    // Kept to compare identity later: the same pointer after the other rows have come means that
    // this row was not built anew.
    QQuickItem *first = s.row(s.vm()->groups().current.constFirst());
    // Plays the part of the host, which gives its permission after the first frame.
    s.view.rootObject()->setProperty("buildAhead", true);
    QTRY_VERIFY(made().second > 0);
    QCOMPARE(s.row(s.vm()->groups().current.constFirst()), first);
    QVERIFY(made().first > inView);
}

void TestTaskListScreen::blankTitleAddsNothing() {
    Screen s;
    QQuickItem *field = s.find("addTaskField");
    s.click(s.find("tagFieldEdit", field));
    typeText(&s.view, QStringLiteral("   "));
    QTest::keyClick(&s.view, Qt::Key_Return);
    // The wait has to come before the checks. An empty list satisfies them at once, so a task
    // added a little later would otherwise go unnoticed.
    s.settle();
    QCOMPARE(field->property("text").toString(), QStringLiteral("   "));
    QTRY_VERIFY(s.vm()->groups().current.isEmpty());
    QVERIFY(!s.find("currentHeaderLabel"));
}

void TestTaskListScreen::tickPinAndMenuDelete() {
    Screen s;
    // Added in reverse, since each new task goes in front: C, B, A are listed as A, B, C.
    const Task c = s.add("C");
    const Task b = s.add("B");
    const Task a = s.add("A");
    QTRY_COMPARE(s.currentTitles(), (QStringList{"A", "B", "C"}));

    s.click(s.in(b, "checkCircle"));
    QTRY_COMPARE(s.currentTitles(), (QStringList{"A", "C"}));
    QTRY_VERIFY(s.stored(b.id)->isCompleted);

    s.click(s.in(c, "pinButton"));
    QTRY_COMPARE(s.currentTitles(), (QStringList{"C", "A"}));
    QTRY_VERIFY(s.stored(c.id)->isPinned);

    s.click(s.in(a, "menuButton"));
    // Looked up once, after click() has settled; the retry below only reads its visibility again.
    QQuickItem *del = s.find("menuDelete", s.row(a));
    QTRY_VERIFY(del && del->isVisible());
    s.click(del);
    QTRY_COMPARE(s.currentTitles(), QStringList{"C"});
    // Deleting sets deletedAt and keeps the record, so the task can still be read by its id.
    QTRY_VERIFY(s.stored(a.id)->deletedAt);
}

void TestTaskListScreen::completionAsksForOpenSubtasks() {
    Screen s;
    const Task parent = s.add("parent");
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    const Task s1 = s.add("s1", sub);
    s.add("s2", sub);
    const Task s3 = s.add("s3", sub);
    // One of three subtasks is complete, so the row reads 1/3 and the question below speaks of 3 -
    // 1 = 2.
    await(s.repo()->complete(s3.id));
    QTRY_COMPARE(s.in(parent, "subtaskCountText")->property("text").toString(),
                 QStringLiteral("1/3 sub-todos"));

    s.click(s.in(parent, "checkCircle"));
    QObject *dialog = s.find<QObject>("completeSubtasksDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(s.find("completeSubtasksText")->property("text").toString(),
             QStringLiteral("This todo has 2 unfinished sub-todos. Mark them complete too?"));
    // The two answers share a line, their texts at one height.
    const auto textMiddle = [&s](const char *name) {
        auto *text = s.find(name)->property("contentItem").value<QQuickItem *>();
        // Taken in scene coordinates, so that texts inside different buttons can be compared. A
        // text 20 high whose top is at y = 100 gives 110.
        return text->mapToScene(QPointF(0, text->height() / 2)).y();
    };
    QCOMPARE(s.find("notYetButton")->y(), s.find("completeAllButton")->y());
    QVERIFY(qAbs(textMiddle("notYetButton") - textMiddle("completeAllButton")) < 0.5);
    s.click(s.find("notYetButton"));
    // Waits for `visible` and not for `opened`, which turns false as soon as closing begins; the
    // dialog must be gone before the row under it is clicked again.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(!s.stored(parent.id)->isCompleted);
    QTRY_VERIFY(!s.stored(s1.id)->isCompleted);

    s.click(s.in(parent, "checkCircle"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    s.click(s.find("completeAllButton"));
    QTRY_VERIFY(s.stored(parent.id)->isCompleted);
    QTRY_VERIFY(s.stored(s1.id)->isCompleted);
    QTRY_VERIFY(s.vm()->groups().current.isEmpty());
}

void TestTaskListScreen::expandShowsSubtasks() {
    Screen s;
    const Task parent = s.add("parent");
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    const Task child = s.add("child", sub);
    QVERIFY(!s.find(QStringLiteral("subtaskRow_") + child.id));
    s.click(s.in(parent, "chevronButton"));
    QTRY_VERIFY(s.find(QStringLiteral("subtaskRow_") + child.id));
    QQuickItem *childRow = s.find(QStringLiteral("subtaskRow_") + child.id);
    // A subtask row has no tags, no count, no chevron and no "add sub-todo" (parts a row does not
    // show are not made at all).
    for (const char *name : {"chevronButton", "subtaskCount"}) {
        const QQuickItem *part = s.find(QString::fromLatin1(name), childRow);
        QVERIFY2(!part || !part->isVisible(), name);
    }
    s.click(s.find("checkCircle", childRow));
    QTRY_VERIFY(s.stored(child.id)->isCompleted);
    // A completed subtask stays listed.
    QVERIFY(s.find(QStringLiteral("subtaskRow_") + child.id));
    // Opened with the chevron and closed with the count: both controls act on the same expanded
    // state.
    s.click(s.in(parent, "subtaskCount"));
    QTRY_VERIFY(!s.find(QStringLiteral("subtaskRow_") + child.id));
}

// A repeating parent with an all-day deadline, a reminder and a subtask, at the default width: the
// meta line stays inside the middle part, and the reminder's time stays readable.
void TestTaskListScreen::metaLineKeepsToTheMiddle() {
    Screen s;
    s.view.resize(360, 700);
    const QDate day = QDate::currentDate();
    TaskCreateOptions o;
    // An all-day deadline is held as midnight UTC of its date, while the reminder below is a local
    // time. For 14 March that is 00:00 UTC on the 14th and 09:00 Berlin time on the 14th.
    o.deadline = QDateTime(day, QTime(0, 0), Qt::UTC);
    o.deadlineIsDateOnly = true;
    o.reminderAt = QDateTime(day, QTime(9, 0));
    o.repeatType = QStringLiteral("daily");
    await(s.repo()->create(QStringLiteral("Water the plants"), o));
    QVERIFY(waitFor([&] { return s.currentTitles().contains(QStringLiteral("Water the plants")); }));
    QCOMPARE(s.currentTitles(), QStringList{QStringLiteral("Water the plants")});
    const Task parent = s.viewModel()->groups().current.first();
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    s.add(QStringLiteral("Fill the can"), sub);
    QTRY_VERIFY(s.in(parent, "subtaskCount") && s.in(parent, "subtaskCount")->isVisible());
    // Renders once more so that the widths and positions read below include the subtask count that
    // has just appeared.
    s.view.grabWindow();
    QQuickItem *body = s.in(parent, "rowBody");
    QVERIFY(body);
    // Right edge of the middle part in scene coordinates, the same system as the label edges
    // below. With half a pixel allowed for rounding, an edge at 300 lets a label end at 300.4 but
    // not at 300.6.
    const qreal right = body->mapToScene(QPointF(body->width(), 0)).x();
    for (const char *name : {"deadlineLabel", "reminderLabel", "subtaskCountText"}) {
        QQuickItem *label = s.in(parent, name);
        QVERIFY2(label && label->isVisible(), name);
        QVERIFY2(label->mapToScene(QPointF(label->width(), 0)).x() <= right + 0.5, name);
    }
    // Short of room, the reminder drops its words before the time and the count its words, and
    // nothing is cut.
    QCOMPARE(s.in(parent, "reminderLabel")->property("text").toString(), QStringLiteral("09:00"));
    QCOMPARE(s.in(parent, "subtaskCountText")->property("text").toString(), QStringLiteral("0/1"));
    for (const char *name : {"deadlineLabel", "reminderLabel", "subtaskCountText"})
        QVERIFY2(!s.in(parent, name)->property("truncated").toBool(), name);
}

void TestTaskListScreen::dragReordersTheCurrentGroup() {
    Screen s;
    s.add("C");
    s.add("B");
    const Task a = s.add("A");
    QTRY_COMPARE(s.currentTitles(), (QStringList{"A", "B", "C"}));
    QQuickItem *list = s.find("taskList");
    QQuickItem *rowA = s.row(a);
    // Hovering shows the handle; a press on it lifts the row at once.
    const QPoint start = s.centre(s.in(a, "dragHandle"));
    QTest::mouseMove(&s.view, start);
    QTest::mousePress(&s.view, Qt::LeftButton, {}, start);
    // dragRow counts the rows of the list, where the header is row 0 and A is row 1. dragTarget
    // below counts within the group, where the last of three tasks is 2.
    QCOMPARE(list->property("dragRow").toInt(), 1);
    // The pointer goes down 2.3 row heights, past B and C, in moves of 10 pixels like a real drag.
    // With rows 56 high that is 128 pixels: moves to 10, 20 and so on up to 120, then the last one
    // to 128.
    const int step = int(rowA->height());
    for (int dy = 10; dy <= int(2.3 * step); dy += 10)
        QTest::mouseMove(&s.view, start + QPoint(0, dy));
    QTest::mouseMove(&s.view, start + QPoint(0, int(2.3 * step)));
    QCOMPARE(list->property("dragTarget").toInt(), 2);
    QTest::mouseRelease(&s.view, Qt::LeftButton, {}, start + QPoint(0, int(2.3 * step)));
    QTRY_COMPARE(s.currentTitles(), (QStringList{"B", "C", "A"}));
    QTRY_COMPARE(list->property("dragRow").toInt(), -1);
    // The drop renumbers the group in steps of 1000: B gets 0, C 1000 and A 2000.
    QTRY_COMPARE(s.stored(a.id)->sortOrder, 2000);
}

void TestTaskListScreen::futureParentHandleStartsNothing() {
    Screen s;
    TaskCreateOptions future;
    future.deadline = Clock::now().addDays(4);
    const Task far = s.add("far", future);
    // Has no deadline, so it goes into the current group above "far" and gives the upward drag
    // somewhere to go.
    s.add("near");
    QQuickItem *list = s.find("taskList");
    const QPoint start = s.centre(s.in(far, "dragHandle"));
    QTest::mouseMove(&s.view, start);
    QTest::mousePress(&s.view, Qt::LeftButton, {}, start);
    QTest::mouseMove(&s.view, start - QPoint(0, 60));
    // Checked while the button is still down, since -1 is also the value after a finished drag.
    QCOMPARE(list->property("dragRow").toInt(), -1);
    QTest::mouseRelease(&s.view, Qt::LeftButton, {}, start - QPoint(0, 60));
    QCOMPARE(s.row(far)->property("opacity").toReal(), 1.0);
}

void TestTaskListScreen::futureHeaderFolds() {
    Screen s;
    TaskCreateOptions future;
    future.deadline = Clock::now().addDays(4);
    const Task far = s.add("far", future);
    QCOMPARE(s.find("futureHeaderLabel")->property("text").toString(), QStringLiteral("Future (1)"));
    QVERIFY(s.row(far));
    s.click(s.find("futureHeaderLabel"));
    QVERIFY(!s.row(far));
    // The header stays while its group is folded, so the same label can be clicked to bring the
    // rows back.
    s.click(s.find("futureHeaderLabel"));
    QVERIFY(s.row(far));
}

void TestTaskListScreen::hooksForTheEditorAndSettings() {
    Screen s;
    const Task t = s.add("task");
    QQuickItem *root = s.view.rootObject();
    // The string form of SIGNAL is needed because these signals are declared in QML and have no
    // C++ member to point to.
    QSignalSpy edit(root, SIGNAL(editTaskRequested(QString)));
    QSignalSpy addSub(root, SIGNAL(newSubtaskRequested(QString)));
    QSignalSpy settings(root, SIGNAL(settingsRequested()));
    s.click(s.in(t, "taskTitle"));
    QCOMPARE(edit.count(), 1);
    QCOMPARE(edit.at(0).at(0).toString(), t.id);
    s.click(s.in(t, "menuButton"));
    QQuickItem *item = s.find("menuAddSub", s.row(t));
    QTRY_VERIFY(item && item->isVisible());
    s.click(item);
    QCOMPARE(addSub.count(), 1);
    QCOMPARE(addSub.at(0).at(0).toString(), t.id);
    s.click(s.find("settingsButton"));
    QCOMPARE(settings.count(), 1);
}

void TestTaskListScreen::rowsByKeys() {
    Screen s;
    // Added before the parent, so it is listed below it: parent first, then b, with the child
    // between them once the parent is expanded.
    const Task b = s.add("b");
    const Task parent = s.add("parent");
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    const Task child = s.add("child", sub);
    QQuickItem *root = s.view.rootObject();
    QSignalSpy edit(root, SIGNAL(editTaskRequested(QString)));

    // The list is one stop after the settings button; it starts on its first row, which shows
    // the focus ring.
    s.find("tagFieldEdit")->forceActiveFocus();
    s.key(Qt::Key_Tab);
    QCOMPARE(s.focus()->objectName(), QStringLiteral("settingsButton"));
    s.key(Qt::Key_Tab);
    QTRY_VERIFY(s.focusOn(parent));
    QVERIFY(s.find("focusRing", s.focus())->isVisible());

    // Right opens the subtasks, Up and Down walk the rows and subtasks, Left closes them.
    s.key(Qt::Key_Right);
    QTRY_VERIFY(s.find(QStringLiteral("subtaskRow_") + child.id));
    s.key(Qt::Key_Down);
    QTRY_VERIFY(s.focusOn(child));
    s.key(Qt::Key_Down);
    QTRY_VERIFY(s.focusOn(b));
    s.key(Qt::Key_Down);
    // Down on the last row neither leaves the list nor wraps round to the top.
    QVERIFY(s.focusOn(b));
    s.key(Qt::Key_Up);
    QTRY_VERIFY(s.focusOn(child));
    s.key(Qt::Key_Up);
    QTRY_VERIFY(s.focusOn(parent));
    s.key(Qt::Key_Left);
    QTRY_VERIFY(!s.find(QStringLiteral("subtaskRow_") + child.id));

    // Enter opens the editor; the menu key and Shift+F10 open the row menu, Escape closes it and
    // the row has the focus again.
    s.key(Qt::Key_Return);
    QCOMPARE(edit.count(), 1);
    QCOMPARE(edit.at(0).at(0).toString(), parent.id);
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}}, std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        s.key(key, modifiers);
        QObject *menu = nullptr;
        // The lookup is part of the retried condition because the menu exists only while it is in
        // use; after Escape the test waits until it can no longer be found.
        QTRY_VERIFY((menu = s.find<QObject>("taskMenu", s.row(parent))) && menu->property("opened").toBool());
        s.key(Qt::Key_Escape);
        QTRY_VERIFY(!s.find<QObject>("taskMenu", s.row(parent)));
        QTRY_VERIFY(s.focusOn(parent));
    }

    // Space completes, through the question about the open subtask: Escape keeps everything,
    // Enter completes all; the focus moves to the row now in its place.
    QObject *dialog = s.find<QObject>("completeSubtasksDialog");
    s.key(Qt::Key_Space);
    QTRY_VERIFY(dialog->property("opened").toBool());
    s.key(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTRY_VERIFY(s.focusOn(parent));
    // Escape must leave the parent open in the repository as well, not just close the dialog.
    QVERIFY(!s.stored(parent.id)->isCompleted);
    s.key(Qt::Key_Space);
    QTRY_VERIFY(dialog->property("opened").toBool());
    s.key(Qt::Key_Return);
    QTRY_VERIFY(s.stored(parent.id)->isCompleted);
    QTRY_VERIFY(s.stored(child.id)->isCompleted);
    // With the parent and its subtask gone, b is the row in the first place and takes the focus.
    QTRY_VERIFY(s.focusOn(b));

    // Shift+Tab leaves the list for the settings button.
    s.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(s.focus()->objectName(), QStringLiteral("settingsButton"));
}

// Creates a GUI application, which a QQuickView needs, and runs the private slots as tests.
QTEST_MAIN(TestTaskListScreen)
#include "tst_task_list_screen.moc"
