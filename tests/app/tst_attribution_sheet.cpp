// The attribution sheet: its lists, selecting and marking, the add row, the draft that survives a
// visit to the task editor, and the QML sheet driven through its object names.

#include "support/attribution_fixture.h"

#include "app/attribution_sheet_driver.h"
#include "app/main_shell_controller.h"
#include "core/settings_notifier.h"
#include "core/strings.h"
#include "core/find_named.h"
#include "core/text_fit.h"
#include "support/qml_warnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// With a statically linked QML module nothing else refers to the plugin, so the linker may drop
// it. This reference keeps it in, and without it the "import Quillmere" in SheetWindow could not
// be resolved.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace attributiontest;
using testsupport::await;

namespace {

// The ids of the task rows and the kinds of the other items, in list order.
QStringList shape(const AttributionSheetController &c) {
    // Headers become "group:count" followed by + when open or - when closed, so a closed completed
    // group of three reads "completed:3-". Any other kind, such as the tile for no task, stands as
    // its kind alone.
    QStringList out;
    for (const QVariant &v : c.items()) {
        const QVariantMap item = v.toMap();
        const QString kind = item.value("kind").toString();
        if (kind == "task")
            out << item.value("id").toString();
        else if (kind == "header")
            out << item.value("group").toString() + ":" + item.value("count").toString() +
                       (item.value("open").toBool() ? "+" : "-");
        else
            out << kind;
    }
    return out;
}

// Returns the first item whose id matches, or an empty map when there is none. Reading a flag from
// the empty map gives false, so a check that expects false also passes when the row is missing.
QVariantMap row(const AttributionSheetController &c, const QString &id) {
    for (const QVariant &v : c.items())
        if (v.toMap().value("id") == id)
            return v.toMap();
    return {};
}

// The keys go to whatever holds the focus in the window, so a caller first waits for the field to
// have active focus. The text is taken byte by byte, which suits ASCII only.
void typeText(QWindow *window, const char *text) {
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Reads the chips' own list, selectedTasks(), not selectedIds(), so a test can tell a task that is
// merely chosen from one that already has data to show as a chip.
QStringList chipIds(const AttributionSheetController &c) {
    QStringList ids;
    for (const QVariant &v : c.selectedTasks())
        ids << v.toMap().value("id").toString();
    return ids;
}

// The QML sheet over a controller, in a window of its own, driven by real clicks.
struct SheetWindow {
    // The strings and the container are installed before the component is created, so that
    // bindings evaluated during creation can already find them. The controller follows afterwards,
    // because the sheet it belongs to is reached through the root's alias.
    explicit SheetWindow(Tomato &t, AttributionSheetController *controller, const QString &locale = QStringLiteral("en"))
        : strings(locale) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        RunInstance<Strings>::set(&strings);
        RunInstance<AppContainer>::set(t.rig.container.get());
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Quillmere
            Window {
                width: 360; height: 700; visible: true
                property alias sheet: sheet
                AttributionSheet { id: sheet }
                MessageBar {}
            }
        )",
                          QUrl());
        root.reset(component.create());
        // A failed creation only logs the QML error and leaves window null. Each test therefore
        // checks screen.window before it uses find() or click(), both of which dereference it.
        if (!root)
            qWarning() << component.errorString();
        window = qobject_cast<QQuickWindow *>(root.get());
        if (window) {
            sheet = root->property("sheet").value<QObject *>();
            sheet->setProperty("controller", QVariant::fromValue(controller));
        }
    }
    // Gives null both for a missing name and for an object that is not a QQuickItem. The discard
    // dialog is for that reason looked up with findNamed directly and handled through its
    // properties.
    QQuickItem *find(const QString &name) const {
        return qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
    }
    // Grabbing the window forces a polish and a render, so the centre is computed from the settled
    // layout. A failing QVERIFY leaves only this helper: the failure is recorded, but the calling
    // test runs on.
    void click(QQuickItem *item) const {
        QVERIFY(item);
        window->grabWindow();
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, c.toPoint());
    }

    // Members are destroyed in reverse order: the QML objects in root go before the engine that
    // made them, and the strings go last. Keep this order when adding members.
    Strings strings;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QObject *sheet = nullptr;
};

} // namespace

class TstAttributionSheet : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so a QML warning fails the very test that caused it.
    void init() { failOnQmlWarnings(); }
    // Deadlines are written in local time and grouped by day, so the zone is pinned once, before
    // any test runs, to keep the groups the same on every machine.
    void initTestCase() { timertest::pinTimeZone(); }

    void listsByDeadlineWithTheCompletedGroup() {
        // The start is fixed because the groups depend on it: a deadline at 18:00 on the 14th is
        // today, the 12th is overdue, and the 20th and 22nd fall in the future group.
        const QDateTime start = local(2024, 3, 14, 10, 0);
        Tomato t(start);
        const Task none = t.create("No deadline");
        const Task today = t.create("Due today", std::nullopt, local(2024, 3, 14, 18, 0));
        const Task overdue = t.create("Overdue", std::nullopt, local(2024, 3, 12, 9, 0));
        const Task later = t.create("Later", std::nullopt, local(2024, 3, 20, 9, 0));
        const Task trip = t.create("Trip #family", std::nullopt, local(2024, 3, 22, 9, 0));
        const Task book = t.create("Book", trip.id);
        const Task pack = t.create("Pack", trip.id);
        const Task visa = t.create("Visa", trip.id);
        const Task before = t.create("Done before");
        await(t.tasks()->complete(before.id));
        // Moves the clock on so that "Done before" was completed one second before the tomato
        // starts. It must then be absent from the completed group, while a completion at the very
        // start is present.
        t.rig.clock.advanceSecs(1);
        // Completed exactly when the tomato starts, during it, and exactly when it ends.
        const Task atStart = t.create("At start");
        const Task parent = t.create("Parent #home");
        const Task sub = t.create("Sub", parent.id);
        const Task atEnd = t.create("At end");
        await(t.tasks()->complete(atStart.id));
        // The callback runs while the tomato is under way, which puts the subtask's completion
        // strictly between the two edges.
        t.finishWork(std::nullopt, [&] { await(t.tasks()->complete(sub.id)); });
        await(t.tasks()->complete(atEnd.id));

        // New tasks go first in manual order, so the list order is the reverse of creation.
        auto sheet = t.sheet();
        // Overdue comes first, then today, then the tasks without a deadline. The completed count
        // is 3 because both edges of the tomato count as inside it. "Sub" is not listed under its
        // open parent, since it is completed.
        QCOMPARE(shape(*sheet), (QStringList{"unlinked", overdue.id, today.id, parent.id, none.id, "completed:3-",
                                              "future:2-"}));
        sheet->toggleCompletedExpanded();
        // Five entries come before this header: the tile and four open tasks. Taking four from
        // index 5 gives the header and its three rows.
        QCOMPARE(shape(*sheet).mid(5, 4), (QStringList{"completed:3+", atEnd.id, atStart.id, sub.id}));
        // In the completed group a subtask stands without its parent above it, so its row is flat,
        // does not look like a subtask, and carries the parent's title and tags for context.
        const QVariantMap subRow = row(*sheet, sub.id);
        QCOMPARE(subRow.value("flat").toBool(), true);
        QCOMPARE(subRow.value("subtaskLook").toBool(), false);
        QCOMPARE(subRow.value("parentTitle").toString(), QString("Parent"));
        QCOMPARE(subRow.value("parentTags").toStringList(), QStringList{"home"});
        sheet->toggleFutureExpanded();
        sheet->toggleExpanded(trip.id);
        const QStringList opened = shape(*sheet);
        // The completed group is open now, so the future header is at index 9: five entries, one
        // header and three rows. Its count rises from 2 to 5 because the three subtasks of the
        // expanded trip are counted as well.
        QCOMPARE(opened.mid(9), (QStringList{"future:5+", trip.id, visa.id, pack.id, book.id, later.id}));
        QCOMPARE(row(*sheet, trip.id).value("childCount").toInt(), 3);
        QCOMPARE(row(*sheet, trip.id).value("tags").toStringList(), QStringList{"family"});
        QCOMPARE(row(*sheet, visa.id).value("subtaskLook").toBool(), true);
        // The parent's "family" tag is not copied into the subtask's own tags.
        QCOMPARE(row(*sheet, visa.id).value("tags").toStringList(), QStringList{});
    }

    void openTimerTaskIsListedInItsGroup() {
        Tomato t;
        const Task parent = t.create("Parent");
        const Task sub = t.create("Sub", parent.id);
        // The id passed here is the task the timer ran for, and the sheet starts with it chosen
        // but not marked.
        t.finishWork(sub.id);
        auto sheet = t.sheet();
        QCOMPARE(sheet->selectedIds(), QStringList{sub.id});
        QVERIFY(sheet->markedIds().isEmpty());
        // The parent opens because its child is chosen; no extra row for the timer's task.
        QCOMPARE(shape(*sheet), (QStringList{"unlinked", parent.id, sub.id}));
        QVERIFY(row(*sheet, parent.id).value("expanded").toBool());
    }

    void completedTimerTaskComesFirst() {
        Tomato t;
        const Task other = t.create("Other");
        const Task a = t.create("A");
        t.finishWork(a.id, [&] { await(t.tasks()->complete(a.id)); });
        auto sheet = t.sheet();
        // The only completed task is the timer's own, and it stands right under the tile as an
        // ordinary row. No completed header appears, so the task is not listed twice.
        QCOMPARE(shape(*sheet), (QStringList{"unlinked", a.id, other.id}));
        const QVariantMap r = row(*sheet, a.id);
        QVERIFY(r.value("selected").toBool());
        QVERIFY(r.value("marked").toBool());
        QVERIFY(r.value("storedCompleted").toBool());
        QVERIFY(r.value("showLineThrough").toBool());
    }

    void noTimerTaskChoosesNothing() {
        Tomato t;
        t.create("A");
        t.finishWork();
        auto sheet = t.sheet();
        // Nothing chosen and "no task" are separate states: the sheet does not take an absent
        // timer task as a choice of the tile.
        QVERIFY(sheet->selectedIds().isEmpty());
        QVERIFY(!sheet->unlinked());
    }

    void selectingAndMarking() {
        Tomato t;
        const Task a = t.create("A");
        const Task b = t.create("B");
        const Task parent = t.create("Parent");
        const Task s1 = t.create("S1", parent.id);
        const Task s2 = t.create("S2", parent.id);
        t.finishWork();
        auto sheet = t.sheet();

        // Marking a task also selects it, but the link runs one way: deselecting it next leaves
        // the mark, and only a second toggle of the mark removes it.
        sheet->toggleMarkedComplete(a.id);
        QCOMPARE(sheet->selectedIds(), QStringList{a.id});
        QCOMPARE(sheet->markedIds(), QStringList{a.id});
        sheet->toggleSelected(a.id);
        QVERIFY(sheet->selectedIds().isEmpty());
        QCOMPARE(sheet->markedIds(), QStringList{a.id});
        sheet->toggleMarkedComplete(a.id);
        QVERIFY(sheet->markedIds().isEmpty());

        // A parent and its subtasks exclude each other. Marking S1 selects it and drops the chosen
        // parent, S2 may join its sibling, and choosing the parent again drops both.
        sheet->toggleSelected(parent.id);
        sheet->toggleMarkedComplete(s1.id);
        QCOMPARE(sheet->selectedIds(), QStringList{s1.id});
        sheet->toggleSelected(s2.id);
        QCOMPARE(sheet->selectedIds(), (QStringList{s1.id, s2.id}));
        sheet->toggleSelected(parent.id);
        QCOMPARE(sheet->selectedIds(), QStringList{parent.id});
        // The mark on S1 went when the parent replaced it, unlike the plain deselection of A
        // above, which kept its mark.
        QVERIFY(sheet->markedIds().isEmpty());

        sheet->toggleSelected(b.id);
        QCOMPARE(chipIds(*sheet), (QStringList{parent.id, b.id}));
        // The tile excludes the tasks in both directions: choosing it clears selection and marks,
        // and marking B below takes the choice away from it.
        sheet->chooseUnlinked();
        QVERIFY(sheet->unlinked());
        QVERIFY(sheet->selectedIds().isEmpty());
        QVERIFY(sheet->markedIds().isEmpty());
        // No item answers to an empty id, so the tile can't be mistaken for a task row. Its
        // selected flag is read from the first item instead.
        QVERIFY(row(*sheet, QString()).isEmpty());
        QVERIFY(sheet->items().first().toMap().value("selected").toBool());
        // Choosing the tile is not a toggle: a second call leaves it chosen.
        sheet->chooseUnlinked();
        QVERIFY(sheet->unlinked());
        sheet->toggleMarkedComplete(b.id);
        QVERIFY(!sheet->unlinked());
    }

    void choosingAFutureTaskKeepsItsGroupOpen() {
        Tomato t;
        const Task f = t.create("Future", std::nullopt, local(2024, 3, 30, 9, 0));
        t.finishWork();
        auto sheet = t.sheet();
        QCOMPARE(shape(*sheet).last(), QString("future:1-"));
        sheet->toggleFutureExpanded();
        sheet->toggleSelected(f.id);
        // This second toggle would close the group and hide a chosen task. The header still reads
        // "future:1+", because a selected task inside holds the group open.
        sheet->toggleFutureExpanded();
        QCOMPARE(shape(*sheet).mid(1), (QStringList{"future:1+", f.id}));
    }

    void addRowCreatesAndSelects() {
        Tomato t;
        t.finishWork();
        auto sheet = t.sheet();
        sheet->chooseUnlinked();
        sheet->setAdding(true);
        // A title of blanks alone creates nothing: the row stays open for typing and no task is
        // selected.
        await(sheet->addTaskAsync("   "));
        QVERIFY(sheet->adding());
        QVERIFY(sheet->selectedIds().isEmpty());

        // The outer blanks are trimmed and the tag is lifted out without leaving a double space: "
        // Write #blog post " is stored as "Write post" with the tag "blog".
        await(sheet->addTaskAsync("  Write #blog post "));
        QCOMPARE(sheet->selectedIds().size(), 1);
        const QString id = sheet->selectedIds().first();
        QVERIFY(!sheet->adding());
        QVERIFY(!sheet->creating());
        QVERIFY(!sheet->unlinked());
        // A chip at once, before the task list has caught up.
        QCOMPARE(chipIds(*sheet), QStringList{id});
        QCOMPARE(sheet->selectedTasks().first().toMap().value("tags").toStringList(), QStringList{"blog"});
        QCOMPARE(t.task(id).title, QString("Write post"));
    }

    // Edit, then back: the choices and remarks return; the completed group and the add row start
    // afresh.
    void draftSurvivesTheEditor() {
        Tomato t;
        const Task a = t.create("A");
        const Task b = t.create("B");
        const Task parent = t.create("Parent");
        t.create("Sub", parent.id);
        const Task f = t.create("Future", std::nullopt, local(2024, 3, 30, 9, 0));
        const Task done = t.create("Done");
        t.finishWork(std::nullopt, [&] { await(t.tasks()->complete(done.id)); });
        t.waitForTaskList();

        AttributionSheetDriver driver(t.rig.container.get(), nullptr);
        QList<TaskEditRequest> requests;
        // The gate is not started yet, so the editor coroutine stays suspended and the test can
        // look at the state while the editor is open. Starting the timer is what closes the
        // editor.
        QTimer editorGate;
        driver.setTaskEditor([&](TaskEditRequest r) -> QCoro::Task<void> {
            requests << r;
            co_await qCoro(&editorGate, &QTimer::timeout);
        });
        driver.showAttributionSheet(t.sessionId);
        QVERIFY(driver.sheet());
        AttributionSheetController *first = driver.sheet();
        // Turns null when the first controller is destroyed. The raw pointer must not be used once
        // the sheet has been popped.
        QPointer<AttributionSheetController> firstGuard(first);
        // The spy is set up before the flag is read, so a signal can't slip between the two. The
        // wait is skipped if the window is already known, since the signal would then not come
        // again.
        QSignalSpy loaded(first, &AttributionSheetController::sessionWindowLoaded);
        QVERIFY(first->sessionWindowKnown() || loaded.wait(5000));
        first->toggleSelected(a.id);
        first->setRemark(a.id, " half");
        first->toggleMarkedComplete(b.id);
        first->toggleExpanded(parent.id);
        first->toggleFutureExpanded();
        first->toggleCompletedExpanded();
        first->setAdding(true);
        // B has an entry with an empty remark although none was typed. The opened completed group
        // and the open add row leave no trace in the draft, which is why the second sheet starts
        // without them.
        const AttributionDraft expected{{a.id, b.id}, {b.id}, true, {parent.id}, false, {{a.id, " half"}, {b.id, ""}}};
        QCOMPARE(first->snapshotDraft(), expected);

        // Popping ends this sheet, and the driver's loop then calls the editor. While the editor
        // is open there is no sheet at all, as the check on driver.sheet() shows.
        first->popForEdit(a.id);
        QTRY_COMPARE(requests.size(), 1);
        QVERIFY(!driver.sheet());
        QCOMPARE(requests.first().existing->id, a.id);
        // An edit request carries the existing task and no parent. The request for a new subtask
        // further down names the parent instead.
        QVERIFY(!requests.first().parentId);

        // Single shot makes each start release exactly one visit to the editor. The setting stays,
        // so the second visit only needs another start(0).
        editorGate.setSingleShot(true);
        editorGate.start(0);
        QTRY_VERIFY(driver.sheet());
        AttributionSheetController *second = driver.sheet();
        // A new sheet with a new state, initialised from the draft.
        QVERIFY(!firstGuard);
        QSignalSpy loaded2(second, &AttributionSheetController::sessionWindowLoaded);
        QVERIFY(second->sessionWindowKnown() || loaded2.wait(5000));
        QCOMPARE(second->selectedIds(), (QStringList{a.id, b.id}));
        QCOMPARE(second->markedIds(), QStringList{b.id});
        QCOMPARE(second->remark(a.id), QString(" half"));
        QVERIFY(!second->adding());
        QVERIFY(row(*second, parent.id).value("expanded").toBool());
        QVERIFY(shape(*second).contains("future:1+"));
        // The group was open when the first sheet was popped, yet it is closed here.
        QVERIFY(shape(*second).contains("completed:1-"));
        QVERIFY(shape(*second).contains(f.id));

        second->popForAddSub(parent.id);
        QTRY_COMPARE(requests.size(), 2);
        QCOMPARE(requests.last().parentId, std::optional<QString>(parent.id));
        editorGate.start(0);
        QTRY_VERIFY(driver.sheet());
        // Created before harvest(), so the end of the loop can't be missed.
        QSignalSpy ended(&driver, &AttributionSheetDriver::loopFinished);
        driver.sheet()->harvest();
        QVERIFY(ended.wait(5000));
        QVERIFY(!driver.sheet());
        QVERIFY(!driver.running());
        // Each task adds its title with its remark directly after it, and the parts are joined by
        // " + ". The typed space in " half" is thus what separates it from "A", while B with no
        // remark gives its bare title.
        QCOMPARE(t.rig.session(t.sessionId)->note, std::optional<QString>("A half + B"));
        // Marking alone left the stored task open: it was still among the choices of the second
        // sheet. Harvesting is what completes it.
        QVERIFY(t.task(b.id).isCompleted);
    }

    // The window stays on top while the sheet is open, when the settings ask for it.
    void focusLockFollowsTheSettings_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("locked");
        // The lock needs both the foreground mode and the force flag. The other two rows each take
        // one of them away.
        QTest::newRow("foreground, forced") << "foreground" << true << true;
        QTest::newRow("system") << "system" << true << false;
        QTest::newRow("not forced") << "foreground" << false << false;
    }
    void focusLockFollowsTheSettings() {
        QFETCH(QString, mode);
        QFETCH(bool, force);
        QFETCH(bool, locked);
        Tomato t;
        t.finishWork();
        // The settings are patched before the shell and the driver exist, so the sheet is opened
        // under the values being tested.
        t.rig.patch([&](AppSettings s) {
            s.pomodoroNotifyMode = mode;
            s.forceFocusOnPhaseEnd = force;
            return s;
        });
        MainShellController::Services services;
        // Reads the provider on each call, so the shell sees the current settings and not a copy
        // taken here.
        services.settings = [&t] { return t.rig.container->settingsProvider()->currentOrDefault(); };
        services.quit = [] {};
        MainShellController shell(std::move(services));
        AttributionSheetDriver driver(t.rig.container.get(), &shell);
        t.waitForTaskList();
        driver.showAttributionSheet(t.sessionId);
        QVERIFY(driver.sheet());
        QCOMPARE(shell.focusLocked(), locked);
        QSignalSpy ended(&driver, &AttributionSheetDriver::loopFinished);
        // Discarding ends the loop too, and the lock has to go with the sheet. Otherwise the
        // window would stay on top with nothing left to answer.
        driver.sheet()->discard();
        QVERIFY(ended.wait(5000));
        QVERIFY(!shell.focusLocked());
    }

    void theSheetOnScreen() {
        Tomato t;
        const Task a = t.create("<b>Bold</b> #work");
        const Task b = t.create("B");
        t.finishWork();
        auto controller = t.sheet();

        // Declared after the controller, so the window and its QML objects are destroyed first and
        // never outlive the controller they point to.
        SheetWindow screen(t, controller.get());
        QVERIFY(screen.window);
        QObject *sheet = screen.sheet;
        auto *window = screen.window;
        QTRY_VERIFY(sheet->property("opened").toBool());
        const auto find = [&](const QString &name) { return screen.find(name); };
        const auto click = [&](QQuickItem *item) { screen.click(item); };

        QVERIFY(find("attributionComposerHint")->isVisible());
        // With nothing chosen, Harvest is refused: a message appears and the controller stays
        // unfinished.
        click(find("attributionHarvestButton"));
        QTRY_VERIFY(find("messageBox")->isVisible());
        QVERIFY(!controller->isFinished());

        click(find("attributionRow_" + a.id));
        QCOMPARE(controller->selectedIds(), QStringList{a.id});
        QTRY_VERIFY(find("attributionChip_" + a.id));
        // Typed markup is shown as typed.
        auto *title = find("attributionTitle_" + a.id);
        QCOMPARE(title->property("text").toString(), QString("<b>Bold</b>"));
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        // The new chip's remark field takes the keyboard.
        QTRY_VERIFY(find("attributionRemark_" + a.id)->hasActiveFocus());
        typeText(window, " first");
        QCOMPARE(controller->remark(a.id), QString(" first"));

        // The circle marks the task done and selects it; the row's own tap stays out of it.
        click(find("attributionCircle_" + b.id));
        QCOMPARE(controller->markedIds(), QStringList{b.id});
        QCOMPARE(controller->selectedIds(), (QStringList{a.id, b.id}));
        // So do the expand control and the menu button: the menu opens, the selection stays.
        click(find("attributionMenu_" + b.id));
        QTRY_VERIFY(find("attributionMenuEdit"));
        QCOMPARE(controller->selectedIds(), (QStringList{a.id, b.id}));
        // The first Escape belongs to the menu. It closes the menu alone and must not reach the
        // sheet, which would ask about discarding.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find("attributionMenuEdit"));
        QVERIFY(!findNamed(window->contentItem(), "attributionDiscardDialog")->property("visible").toBool());
        click(find("attributionUnlinkedTile"));
        QVERIFY(controller->unlinked());
        QVERIFY(controller->selectedIds().isEmpty());

        // Escape asks about discarding; "Back to submit" leaves the sheet as it was.
        find("attributionList")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        auto *dialog = findNamed(window->contentItem(), "attributionDiscardDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(sheet->property("opened").toBool());
        // The two answers are as tall as each other, so where they share a line (not at this
        // width, where they wrap) their texts stand on one line.
        QCOMPARE(find("attributionDiscardConfirm")->height(), find("attributionDiscardBack")->height());
        click(find("attributionDiscardBack"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!controller->isFinished());
        QVERIFY(controller->unlinked());

        // The add row: Enter on an empty field keeps it open; a title creates a selected task.
        click(find("attributionAddButton"));
        QTRY_VERIFY(controller->adding());
        QTRY_VERIFY(find("attributionAddField")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(controller->adding());
        typeText(window, "Fresh");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(controller->selectedIds().size(), 1);
        QTRY_VERIFY(!controller->adding());

        // Abandoning goes through the same dialog as Escape, so the harvest is given up only after
        // the confirm button. The result is read once the controller has finished.
        click(find("attributionAbandonButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(find("attributionDiscardConfirm"));
        QVERIFY(Tomato::waitFinished(controller.get()));
        QCOMPARE(controller->result()->kind, AttributionSheetResult::Kind::abandon);
    }

    // Harvest with nothing chosen: the guard's message shows at the bottom of the window, below
    // the buttons (the sheet makes room for it), and names the tile for no task as it reads.
    void guardMessageShowsBelowTheButtons_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("\"%1\"");
        // The Chinese text puts the name in corner brackets where the English one uses straight
        // quotes. The tile's own title is filled in for %1.
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("\u300c%1\u300d");
    }
    void guardMessageShowsBelowTheButtons() {
        QFETCH(QString, locale);
        QFETCH(QString, quoted);
        Tomato t;
        t.create("A");
        // The locale is set in the stored settings and passed to SheetWindow as well, so that the
        // controller and the QML strings speak the same language.
        t.rig.patch([&](AppSettings s) { return s.copyWith({.locale = locale}); });
        t.finishWork();
        auto controller = t.sheet();
        SheetWindow screen(t, controller.get(), locale);
        QVERIFY(screen.window);
        QTRY_VERIFY(screen.sheet->property("opened").toBool());

        screen.click(screen.find("attributionHarvestButton"));
        QQuickItem *message = screen.find("messageBox");
        QTRY_VERIFY(message->isVisible());
        screen.window->grabWindow();
        // The items have different parents, so their rectangles are comparable only after mapping
        // to the scene.
        const auto rect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF shown = rect(message);
        for (const char *name : {"attributionHarvestButton", "attributionAbandonButton", "attributionList"})
            QVERIFY2(!shown.intersects(rect(screen.find(name))), name);
        QVERIFY(shown.bottom() <= screen.window->height());
        // In a window 700 high the lower edge of the message must lie between 660 and 700.
        QVERIFY(shown.bottom() >= screen.window->height() - 40);

        // The tile's title has the same object name prefix as the task rows, with an empty id
        // after it.
        const QString tile = screen.find("attributionTitle_")->property("text").toString();
        QVERIFY(!tile.isEmpty());
        const QString text = screen.find("messageText")->property("text").toString();
        // The message holds HTML, so the expected part is escaped too: in English the quotes
        // around the name appear as &quot; and a plain search would miss them.
        QVERIFY2(text.contains(quoted.arg(tile).toHtmlEscaped()), qPrintable(text));
        QVERIFY(!controller->isFinished());
    }

    // Each chip shows its task's title after the task's tags, from the first chip on; a subtask's
    // chip shows its title alone.
    void chipsShowTitlesWithTags() {
        Tomato t;
        const Task report = t.create("Report #work");
        const Task parent = t.create("Trip #family");
        const Task sub = t.create("Visa", parent.id);
        t.finishWork(std::nullopt);
        auto controller = t.sheet();
        SheetWindow screen(t, controller.get());
        QVERIFY(screen.window);
        QTRY_VERIFY(screen.sheet->property("opened").toBool());
        // A failed check returns from this lambda only, so the test goes on to its next step with
        // the failure recorded.
        const auto shows = [&](const Task &task, const QString &shown) {
            QQuickItem *title = screen.find("attributionChipTitle_" + task.id);
            QVERIFY2(title && title->isVisible(), qPrintable(task.title));
            screen.window->grabWindow();
            // The chip's text carries markup. Removing everything between angle brackets leaves
            // what the user reads, such as "#work Report".
            QString plain = title->property("text").toString();
            plain.remove(QRegularExpression("<[^>]*>"));
            QCOMPARE(plain, shown);
            // Nothing cut: as wide as the text needs, inside its chip.
            QVERIFY(title->width() >= title->property("naturalWidth").toReal() - 0.5);
            QVERIFY(title->width() > 0);
            QQuickItem *chip = screen.find("attributionChip_" + task.id);
            QVERIFY(chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()))
                        .contains(title->mapRectToScene(QRectF(0, 0, title->width(), title->height()))));
        };

        screen.click(screen.find("attributionRow_" + report.id));
        QTRY_VERIFY(screen.find("attributionChip_" + report.id));
        shows(report, "#work Report");
        // The parent starts collapsed, so the subtask has no row to click until it is expanded.
        controller->toggleExpanded(parent.id);
        QTRY_VERIFY(screen.find("attributionRow_" + sub.id));
        screen.click(screen.find("attributionRow_" + sub.id));
        QTRY_VERIFY(screen.find("attributionChip_" + sub.id));
        // The first chip is measured again, because adding a second one lays the chips out anew
        // and could squeeze it.
        shows(report, "#work Report");
        shows(sub, "Visa");
    }

    // A megabyte title with thousands of tags: its row and its chip lay out a bounded start of
    // it, elided; the task keeps it whole.
    void megabyteTitleShownBoundedInRowAndChip() {
        Tomato t;
        QString typed = QStringLiteral("Write ") + QString(1024 * 1024, u'w');
        for (int i = 0; i < 3000; ++i)
            typed += QStringLiteral(" #tag%1").arg(i);
        const Task big = t.create(typed);
        // The tags are lifted out of the title, so its length comes from the run of letters alone:
        // 1,048,576 plus the six characters of "Write ".
        QVERIFY(big.title.size() > 1024 * 1024);
        t.finishWork(std::nullopt);
        auto controller = t.sheet();
        SheetWindow screen(t, controller.get());
        QVERIFY(screen.window);
        QTRY_VERIFY(screen.sheet->property("opened").toBool());
        QTRY_VERIFY(screen.find("attributionTitle_" + big.id));
        const QString rowTitle = screen.find("attributionTitle_" + big.id)->property("text").toString();
        QVERIFY(rowTitle.startsWith("Write w"));
        QVERIFY(rowTitle.endsWith(u'\u2026'));
        // One more than the limit leaves room for the ellipsis.
        QVERIFY(rowTitle.size() <= kDisplayUnits + 1);
        // The tag list is bounded as well: fewer than 1000 of the 3000 tags reach the row.
        QVERIFY(row(*controller, big.id).value("tags").toStringList().size() < 1000);
        screen.click(screen.find("attributionRow_" + big.id));
        QTRY_VERIFY(screen.find("attributionChipTitle_" + big.id));
        QQuickItem *chip = screen.find("attributionChipTitle_" + big.id);
        screen.window->grabWindow();
        const QString chipText = chip->property("text").toString();
        QVERIFY(chipText.contains("#tag0 "));
        // The chip's text includes markup around the tags, so it may exceed the plain limit. The
        // generous factor only proves that it does not grow with the megabyte title.
        QVERIFY(chipText.size() < 64 * kDisplayUnits);
        // Read back from the repository, not from the sheet, to show that shortening touches the
        // display alone.
        QCOMPARE(await(t.rig.container->taskRepoProvider()->getById(big.id))->title, big.title);
    }
};

QTEST_MAIN(TstAttributionSheet)
#include "tst_attribution_sheet.moc"
