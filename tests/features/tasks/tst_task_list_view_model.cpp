#include "core/clock.h"
#include "core/providers.h"
#include "data/local/task_dao.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_list_view_model.h"
#include "support/await.h"
#include "support/fake_auth.h"
#include "support/task_tab_rig.h"
#include "support/temp_home.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>

namespace {

Task named(const char *id, bool pinned = false) {
    Task t;
    t.id = QString::fromLatin1(id);
    t.title = t.id;
    t.isPinned = pinned;
    return t;
}

QStringList idsOf(const QList<Task> &tasks) {
    QStringList out;
    for (const Task &t : tasks)
        out << t.id;
    return out;
}

// The tab's view-model over the rig's container.
struct Rig : TaskTabRig<Rig> {
    TaskListViewModel vm;
    Rig() {
        vm.setContainer(container.get());
        // The first reading comes from the database's thread: a busy machine can take its time.
        if (!waitFor([this] { return vm.status() != QStringLiteral("loading"); }))
            QTest::qFail("the tab never read its tasks", __FILE__, __LINE__);
        settle();
    }
    const TaskListViewModel *viewModel() const { return &vm; }
    // Lets the repository's write reach the list and the list reach the rows.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(10);
            settleEvents();
        }
    }
    QStringList rowKeys() const {
        QStringList out;
        for (const TaskRowItem &r : vm.rows()->rows())
            out << (r.kind == TaskRowItem::Kind::task            ? r.task.title
                    : r.kind == TaskRowItem::Kind::currentHeader ? QStringLiteral("header:current")
                                                                 : QStringLiteral("header:future"));
        return out;
    }
    qint64 sortOrder(const QString &id) { return (*await(repo()->getById(id))).sortOrder; }
};

} // namespace

class TestTaskListViewModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reorderedSiblings_data();
    void reorderedSiblings();
    void reorderStoresTheNewOrder();
    void groupsAndHeaders();
    void addTrimsAndCutsHashtags();
    void updatesAreIncremental();
    void expandedFollowsTheRow();
    void futureGroupFoldsAndItsParentsDoNotDrag();
    void rowUpdatesReachTheNewRows_data();
    void rowUpdatesReachTheNewRows();
    void manyNewTasksComeInOverSteps();
    void openTreeShowsWhatTheWholeListShows();
};

void TestTaskListViewModel::initTestCase() {
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestTaskListViewModel::reorderedSiblings_data() {
    QTest::addColumn<QList<Task>>("list");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected"); // empty: nothing changes

    const QList<Task> abc{named("A"), named("B"), named("C")};
    const QList<Task> mixed{named("P1", true), named("P2", true), named("U1"), named("U2")};
    QTest::newRow("A below C") << abc << 0 << 2 << QStringList{"B", "C", "A"};
    QTest::newRow("C to the top") << abc << 2 << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("P1 below U2 stays among the pinned")
        << mixed << 0 << 3 << QStringList{"P2", "P1", "U1", "U2"};
    QTest::newRow("U2 to the top stays among the unpinned")
        << mixed << 3 << 0 << QStringList{"P1", "P2", "U2", "U1"};
    QTest::newRow("U1 onto itself") << mixed << 2 << 2 << QStringList{};
    QTest::newRow("P2 clamped onto itself") << mixed << 1 << 3 << QStringList{};
    QTest::newRow("no such row") << abc << 3 << 0 << QStringList{};
}

void TestTaskListViewModel::reorderedSiblings() {
    QFETCH(QList<Task>, list);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    const std::optional<QList<Task>> result = TaskListViewModel::reorderedSiblings(list, from, to);
    if (expected.isEmpty())
        QVERIFY(!result);
    else
        QCOMPARE(idsOf(result.value_or(QList<Task>{})), expected);
}

void TestTaskListViewModel::reorderStoresTheNewOrder() {
    Rig rig;
    // Each new task goes in front: added C, B, A they read A, B, C.
    const Task c = rig.add("C");
    const Task b = rig.add("B");
    const Task a = rig.add("A");
    QCOMPARE(rig.currentTitles(), (QStringList{"A", "B", "C"}));
    QVERIFY(rig.vm.reorderCurrent(0, 2));
    QTRY_COMPARE(rig.currentTitles(), (QStringList{"B", "C", "A"}));
    QCOMPARE(rig.sortOrder(b.id), 0);
    QCOMPARE(rig.sortOrder(c.id), 1000);
    QCOMPARE(rig.sortOrder(a.id), 2000);
    // Onto itself: nothing is stored.
    QVERIFY(!rig.vm.reorderCurrent(1, 1));
}

void TestTaskListViewModel::groupsAndHeaders() {
    Rig rig;
    QCOMPARE(rig.vm.status(), QStringLiteral("data"));
    // Nothing open: no headers, no rows.
    QCOMPARE(rig.vm.rows()->count(), 0);

    const QDateTime now = Clock::now();
    TaskCreateOptions future;
    future.deadline = now.addDays(3);
    const Task later = rig.add("later", future);
    TaskCreateOptions overdue;
    overdue.deadline = now.addDays(-2);
    rig.add("late", overdue);
    const Task parent = rig.add("parent");
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    const Task s1 = rig.add("s1", sub);
    rig.add("s2", sub);
    const Task done = rig.add("done");
    await(rig.repo()->complete(done.id));
    await(rig.repo()->complete(s1.id));
    QTRY_COMPARE(rig.vm.openSubtaskCount(parent.id), 1);
    rig.settle();

    QTRY_COMPARE(rig.rowKeys(), (QStringList{"header:current", "late", "parent", "header:future", "later"}));
    QCOMPARE(rig.vm.groups().overdueIds, QSet<QString>{rig.vm.groups().current.at(0).id});
    // Completed subtasks stay listed under their parent.
    QCOMPARE(rig.vm.groups().childrenByParent.value(parent.id).size(), 2);
    QCOMPARE(rig.vm.openSubtaskCount(parent.id), 1);
    const TaskRowModel *rows = rig.vm.rows();
    QCOMPARE(rows->data(rows->index(0), TaskRowModel::HeaderCountRole).toInt(), 2);
    QCOMPARE(rows->data(rows->index(2), TaskRowModel::SubtaskTextRole).toString(),
             QStringLiteral("1/2 小土豆"));
    rig.vm.setZh(false);
    QCOMPARE(rows->data(rows->index(2), TaskRowModel::SubtaskTextRole).toString(),
             QStringLiteral("1/2 sub-todos"));
    QCOMPARE(rows->data(rows->index(1), TaskRowModel::IsOverdueRole).toBool(), true);
    QCOMPARE(rows->data(rows->index(1), TaskRowModel::DeadlineToneRole).toString(), QStringLiteral("error"));
    QCOMPARE(rows->data(rows->index(4), TaskRowModel::DimmedRole).toBool(), true);
    Q_UNUSED(later);
}

void TestTaskListViewModel::addTrimsAndCutsHashtags() {
    Rig rig;
    rig.vm.addTask(QStringLiteral("   "));
    rig.settle();
    QCOMPARE(rig.vm.rows()->count(), 0);
    rig.vm.addTask(QStringLiteral("  #Work buy milk "));
    QTRY_COMPARE(rig.vm.groups().current.size(), 1);
    const Task t = rig.vm.groups().current.at(0);
    QCOMPARE(t.title, QStringLiteral("buy milk"));
    QCOMPARE(t.tags, std::optional<QString>(QStringLiteral("work")));
    const TaskRowModel *rows = rig.vm.rows();
    QCOMPARE(rows->data(rows->index(1), TaskRowModel::TagsRole).toStringList(), QStringList{"work"});
}

void TestTaskListViewModel::updatesAreIncremental() {
    Rig rig;
    QList<Task> added;
    for (int i = 0; i < 8; ++i)
        added << rig.add(QStringLiteral("t%1").arg(i));
    TaskRowModel *rows = rig.vm.rows();
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    // A tick removes one row and updates the header's count.
    await(rig.repo()->complete(added.at(3).id));
    QTRY_COMPARE(removed.count(), 1);
    rig.settle();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);

    // A pin moves one row to the top (and renumbers nothing else).
    changed.clear();
    await(rig.repo()->togglePin(added.at(0).id, true));
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(rig.rowKeys().at(1), QStringLiteral("t0"));

    // A new task is one insert.
    rig.add("new");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
}

void TestTaskListViewModel::expandedFollowsTheRow() {
    Rig rig;
    const Task parent = rig.add("parent");
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    rig.add("child", sub);
    rig.add("other");
    TaskRowModel *rows = rig.vm.rows();
    rows->setExpanded(parent.id, true);
    TaskRowModel *children = rig.vm.subtasksOf(parent.id);
    QCOMPARE(children->count(), 1);

    // Kept through a refresh and a move...
    await(rig.repo()->togglePin(parent.id, true));
    QTRY_VERIFY(rig.vm.groups().current.at(0).isPinned);
    QVERIFY(rows->isExpanded(parent.id));
    rig.add("child 2", sub);
    QTRY_COMPARE(children->count(), 2);
    // ...and forgotten when the row leaves the list (into the other group and back).
    TasksCompanion toFuture;
    toFuture.deadline = std::optional<QDateTime>(Clock::now().addDays(5));
    await(rig.repo()->update(parent.id, toFuture));
    QTRY_COMPARE(rig.vm.groups().future.size(), 1);
    QVERIFY(!rows->isExpanded(parent.id));
    TasksCompanion back;
    back.deadline = std::optional<QDateTime>();
    await(rig.repo()->update(parent.id, back));
    QTRY_VERIFY(rig.vm.groups().future.isEmpty());
    QVERIFY(!rows->isExpanded(parent.id));
}

void TestTaskListViewModel::futureGroupFoldsAndItsParentsDoNotDrag() {
    Rig rig;
    TaskCreateOptions future;
    future.deadline = Clock::now().addDays(4);
    const Task parent = rig.add("far", future);
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    const Task s2 = rig.add("s2", sub);
    const Task s1 = rig.add("s1", sub);
    TaskRowModel *rows = rig.vm.rows();
    QCOMPARE(rig.rowKeys(), (QStringList{"header:future", "far"}));
    QCOMPARE(rows->data(rows->index(1), TaskRowModel::DraggableRole).toBool(), false);
    // Its subtasks still reorder within it.
    QVERIFY(rig.vm.reorderSubtasks(parent.id, 0, 1));
    QTRY_COMPARE(idsOf(rig.vm.groups().childrenByParent.value(parent.id)), (QStringList{s2.id, s1.id}));

    rows->setExpanded(parent.id, true);
    rig.vm.setFutureExpanded(false);
    QCOMPARE(rig.rowKeys(), QStringList{"header:future"});
    rig.vm.setFutureExpanded(true);
    QCOMPARE(rig.rowKeys(), (QStringList{"header:future", "far"}));
    QVERIFY(!rows->isExpanded(parent.id));
}

// Random edits (tasks coming and going, changing group, moving, retitled) applied as updates:
// the model ends with the new rows, its signals describe the way there (a copy kept by them
// shows the same rows), and a row kept in its list keeps its expanded flag.
void TestTaskListViewModel::rowUpdatesReachTheNewRows_data() {
    QTest::addColumn<int>("pace");
    QTest::newRow("all at once") << 0;
    QTest::newRow("new rows two at a time") << 2;
}

// Whatever the changes, the model's signals keep a copy of its rows in step with them, and the
// model ends with the rows set; with a pace, each step brings at most `pace` new rows until the
// rows shown are many, the rows shown keep the order of the rows set, and a change made while
// rows are still coming in is followed too.
void TestTaskListViewModel::rowUpdatesReachTheNewRows() {
    QFETCH(int, pace);
    TaskRowModel model;
    // Paced until 12 rows are shown (of about 30).
    model.setInsertPace(pace, 12, 1);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto shown = [&model](int row) {
        const QModelIndex i = model.index(row);
        return i.data(TaskRowModel::KindRole).toString() + QLatin1Char(':') +
               i.data(TaskRowModel::TaskIdRole).toString() + QLatin1Char(':') +
               i.data(TaskRowModel::TitleRole).toString();
    };
    QStringList copy;
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        for (int r = first; r <= last; ++r)
            copy.insert(r, shown(r));
    });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int first, int last) { copy.remove(first, last - first + 1); });
    connect(&model, &QAbstractItemModel::rowsMoved, this,
            [&](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                copy.move(from, to < from ? to : to - 1);
            });
    // New rows among the first 12 per step of the model: a step is one turn of the event loop
    // (or one call of setRows), counted until the next turn.
    int topInserted = 0, tooMany = 0;
    bool stepOpen = false;
    connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        topInserted += std::max(0, std::min(last, 11) - first + 1);
        if (stepOpen)
            return;
        stepOpen = true;
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (pace > 0 && topInserted > pace)
                    ++tooMany;
                topInserted = 0;
                stepOpen = false;
            },
            Qt::QueuedConnection);
    });
    // The rows shown are rows set, in their order, with their contents.
    const auto shownInOrder = [&model](const QList<TaskRowItem> &target) {
        qsizetype at = 0;
        for (const TaskRowItem &row : model.rows()) {
            while (at < target.size() && !(target.at(at).key() == row.key()))
                ++at;
            if (at == target.size() || !(target.at(at) == row))
                return false;
            ++at;
        }
        return true;
    };
    const auto catchUp = [&](const QList<TaskRowItem> &target) {
        while (model.isCatchingUp()) {
            if (!shownInOrder(target))
                return false;
            QTest::qWait(1);
        }
        return model.rows() == target;
    };
    connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &a, const QModelIndex &b) {
        for (int r = a.row(); r <= b.row(); ++r)
            copy[r] = shown(r);
    });

    // Each task: its list (0 none, 1 current, 2 future) and its title; a list's order is its
    // tasks' order here.
    struct Entry {
        QString id;
        int group = 0;
        int version = 0;
    };
    QList<Entry> tasks;
    for (int i = 0; i < 30; ++i)
        tasks << Entry{QStringLiteral("t%1").arg(i), 1 + i % 3 % 2, 0};
    const auto rowsOf = [&tasks] {
        QList<TaskRowItem> rows;
        for (int g : {1, 2}) {
            TaskRowItem header;
            header.kind = g == 1 ? TaskRowItem::Kind::currentHeader : TaskRowItem::Kind::futureHeader;
            for (const Entry &e : tasks)
                header.headerCount += e.group == g ? 1 : 0;
            if (header.headerCount == 0)
                continue;
            rows << header;
            for (const Entry &e : tasks) {
                if (e.group != g)
                    continue;
                TaskRowItem row;
                row.task.id = e.id;
                row.task.title = QStringLiteral("%1 v%2").arg(e.id).arg(e.version);
                row.group = g == 1 ? QStringLiteral("current") : QStringLiteral("future");
                rows << row;
            }
        }
        return rows;
    };
    model.setRows(rowsOf());
    QVERIFY(catchUp(rowsOf()));
    QRandomGenerator rng(29);
    for (int step = 0; step < 300; ++step) {
        const QList<Entry> before = tasks;
        const int edits = 1 + int(rng.bounded(step % 10 == 0 ? 12 : 3));
        for (int k = 0; k < edits; ++k) {
            Entry &e = tasks[int(rng.bounded(qsizetype(tasks.size())))];
            switch (rng.bounded(4)) {
            case 0:
                e.group = int(rng.bounded(3));
                break;
            case 1:
                ++e.version;
                break;
            default:
                tasks.move(int(rng.bounded(qsizetype(tasks.size()))),
                           int(rng.bounded(qsizetype(tasks.size()))));
                break;
            }
        }
        QSet<QString> expanded;
        for (const Entry &e : before)
            if (e.group != 0 && rng.bounded(2) == 0) {
                model.setExpanded(e.id, true);
                expanded.insert(e.id);
            }
        QList<TaskRowItem> next = rowsOf();
        model.setRows(next);
        // Now and then another change comes while new rows are still coming in.
        const bool twice = pace > 0 && model.isCatchingUp() && step % 3 == 0;
        if (twice) {
            tasks.move(0, int(tasks.size()) - 1);
            tasks[int(rng.bounded(qsizetype(tasks.size())))].group = int(rng.bounded(3));
            next = rowsOf();
            model.setRows(next);
        }
        QVERIFY(catchUp(next));
        QCOMPARE(model.rows(), next);
        QStringList expected;
        for (int r = 0; r < model.count(); ++r)
            expected << shown(r);
        QCOMPARE(copy, expected);
        for (const Entry &e : before) {
            const auto now =
                std::find_if(tasks.begin(), tasks.end(), [&e](const Entry &t) { return t.id == e.id; });
            const bool keptInItsList = e.group != 0 && now->group == e.group;
            if (!twice)
                QCOMPARE(model.isExpanded(e.id), keptInItsList && expanded.contains(e.id));
            model.setExpanded(e.id, false);
        }
    }
    QCOMPARE(tooMany, 0);
}

// Many new tasks at once (a first sync) come into the tab's rows over a few steps, the top rows
// first; the tab then shows what a tab given the same list at once shows. Until the rows are all
// in, a drag of the current group stores nothing (its indices are those of the rows shown).
void TestTaskListViewModel::manyNewTasksComeInOverSteps() {
    ScopedClock noon(QDateTime(QDate(2024, 3, 14), QTime(12, 0), Qt::LocalTime));
    Rig rig;
    QCOMPARE(rig.vm.rows()->count(), 0);
    QList<Task> all;
    for (int i = 0; i < 400; ++i) {
        Task t = named(qPrintable(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'))), i % 50 == 0);
        t.sortOrder = i * 1000;
        if (i % 3 == 0)
            t.deadline = Clock::now().addDays(i % 7 - 2);
        if (i % 4 == 0 && i > 0) {
            t.parentId = all.at(i - 1).parentId.value_or(all.at(i - 1).id);
            t.isCompleted = i % 8 == 0;
        }
        all << t;
    }
    TaskListViewModel whole;
    whole.applyTaskList(AsyncValue<QList<Task>>::data(all));
    QVERIFY(whole.rows()->count() > 100);

    rig.vm.applyTaskList(AsyncValue<QList<Task>>::data(all));
    QVERIFY(rig.vm.rows()->isCatchingUp());
    // The first step: a few rows, the top ones.
    QVERIFY(rig.vm.rows()->count() > 0 && rig.vm.rows()->count() <= 4);
    QCOMPARE(rig.vm.currentCount(), whole.currentCount());
    QCOMPARE(rig.vm.rows()->rows(), whole.rows()->rows().mid(0, rig.vm.rows()->count()));
    QVERIFY(!rig.vm.reorderCurrent(1, 0));
    QTRY_VERIFY(!rig.vm.rows()->isCatchingUp());
    QCOMPARE(rig.vm.rows()->rows(), whole.rows()->rows());
    for (const TaskRowItem &row : whole.rows()->rows())
        if (row.kind == TaskRowItem::Kind::task)
            QCOMPARE(rig.vm.subtasksOf(row.task.id)->rows(), whole.subtasksOf(row.task.id)->rows());
    // Now a drag stores its order.
    QVERIFY(rig.vm.reorderCurrent(rig.vm.currentCount() - 1, 0));
}

// The tab reads only the open top-level tasks with their subtasks; after any mix of writes it
// shows exactly what it shows over the whole task list: the same rows, the same subtask lists
// and counts, and the container's tags are those of the whole list.
void TestTaskListViewModel::openTreeShowsWhatTheWholeListShows() {
    ScopedClock noon(QDateTime(QDate(2024, 3, 14), QTime(12, 0), Qt::LocalTime));
    Rig rig;
    TaskRepository *repo = rig.repo();
    AppContainer *c = rig.container.get();
    TaskListViewModel whole;
    QRandomGenerator rng(11);
    QStringList top, subs;
    const QStringList tags{"", " #work", " #home", " #work #deep", " #errand"};
    const auto pick = [&rng](const QStringList &ids) { return ids.at(int(rng.bounded(int(ids.size())))); };
    for (int step = 0; step < 160; ++step) {
        const int op = int(rng.bounded(10));
        if (top.size() < 4 || op < 3) {
            TaskCreateOptions o;
            if (rng.bounded(3) == 0)
                o.deadline = Clock::now().addDays(int(rng.bounded(7)) - 3);
            top << await(repo->create(QStringLiteral("task %1").arg(step) + tags.at(step % tags.size()), o)).id;
        } else if (op < 5) {
            TaskCreateOptions o;
            o.parentId = pick(top);
            subs << await(repo->create(QStringLiteral("sub %1").arg(step), o)).id;
        } else if (op == 5) {
            await(repo->complete(pick(rng.bounded(2) && !subs.isEmpty() ? subs : top)));
        } else if (op == 6) {
            await(repo->uncomplete(pick(rng.bounded(2) && !subs.isEmpty() ? subs : top)));
        } else if (op == 7) {
            const QString id = pick(top);
            await(repo->togglePin(id, !(*await(repo->getById(id))).isPinned));
        } else if (op == 8 && rng.bounded(3) == 0) {
            await(repo->deleteTask(pick(rng.bounded(2) && !subs.isEmpty() ? subs : top)));
        } else {
            TasksCompanion due;
            due.deadline = std::optional<QDateTime>(Clock::now().addDays(int(rng.bounded(9)) - 4));
            await(repo->update(pick(top), due));
        }
        if (step % 20 != 19)
            continue;
        // The whole list as the store holds it now; the tab catches up with it.
        const QList<Task> all = await(TaskDao(c->dbProvider()).getAllListed(std::nullopt));
        whole.applyTaskList(AsyncValue<QList<Task>>::data(all));
        QTRY_VERIFY2(rig.vm.rows()->rows() == whole.rows()->rows(), qPrintable(QStringLiteral("step %1").arg(step)));
        QCOMPARE(rig.vm.groups().current, whole.groups().current);
        QCOMPARE(rig.vm.groups().future, whole.groups().future);
        QCOMPARE(rig.vm.groups().overdueIds, whole.groups().overdueIds);
        for (const TaskRowItem &row : rig.vm.rows()->rows()) {
            if (row.kind != TaskRowItem::Kind::task)
                continue;
            QCOMPARE(rig.vm.subtasksOf(row.task.id)->rows(), whole.subtasksOf(row.task.id)->rows());
            QCOMPARE(rig.vm.openSubtaskCount(row.task.id), whole.openSubtaskCount(row.task.id));
        }
        QTRY_COMPARE(c->knownTagsProvider(), knownTagsOf(all));
    }
    // Completed tasks are in the whole list, and not read for the tab.
    QVERIFY(c->openTaskTreeProvider().value->size() < await(TaskDao(c->dbProvider()).getAllListed(std::nullopt)).size());
}

QTEST_GUILESS_MAIN(TestTaskListViewModel)
#include "tst_task_list_view_model.moc"
