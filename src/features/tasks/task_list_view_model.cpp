/*
 * Turns the container's open task tree into the row models the task tab shows, and hands the
 * user's actions to the task repository. Data flows one way: openTaskTreeChanged calls refresh,
 * applyTaskList splits the value into m_groups, and rebuildRows derives from that the tab's rows
 * and those of the subtask models already handed out. The task actions start a repository write
 * and leave the rows alone; these change when a new list value arrives. setContainer makes the
 * connection that drives this, and componentComplete calls it if that has not happened yet.
 */
#include "features/tasks/task_list_view_model.h"

#include "core/clock.h"
#include "core/save_failure.h"
#include "core/providers.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_deadline_buckets.h"

#include <QCoroTask>
#include <QQmlEngine>

namespace {

// Work of a row or the add bar is started without waiting: the lists keep showing what the store
// holds, and a failure is reported (runReportingFailure).
QCoro::Task<void> create(TaskRepository *repo, QString title) {
    co_await repo->create(title);
}

// Title and model are taken by value because this coroutine goes on after addTask has returned.
// The QPointer turns null if the view model is destroyed during the write, and then the failure is
// reported without the signal.
QCoro::Task<void> createDetached(TaskRepository *repo, QString title, QPointer<TaskListViewModel> model) {
    if (!co_await runReportingFailure(create(repo, title), QStringLiteral("Add task")) && model)
        emit model->addFailed(title);
}

// Rows of one subtask list, in the order of the children. Their own children stay empty, so
// nesting ends at one level.
QList<TaskRowItem> subtaskRows(const QList<Task> &children) {
    QList<TaskRowItem> rows;
    rows.reserve(children.size());
    for (int i = 0; i < children.size(); ++i) {
        TaskRowItem row;
        row.task = children.at(i);
        row.isSubtask = true;
        row.draggable = true;
        row.group = QStringLiteral("subtasks");
        rows << std::move(row);
    }
    return rows;
}

} // namespace

TaskGroups taskGroupsOf(const AsyncValue<QList<Task>> &list, const QDateTime &now) {
    TaskGroups groups;
    if (!list.hasData() || !list.value)
        return groups;
    // Completed subtasks are collected too, as the "done/total" text of the parent counts them. A
    // subtask whose parent gets no row still has its entry here, which then goes unused.
    for (const Task &task : *list.value)
        if (!task.deletedAt && task.parentId)
            groups.childrenByParent[*task.parentId] << task;
    // Subtasks are left out of the split whatever their own deadline is: they are shown under
    // their parent.
    DeadlineBuckets buckets = splitByDeadline(*list.value, now, [](const Task &task) {
        return !task.deletedAt && !task.parentId && !task.isCompleted;
    });
    groups.current = std::move(buckets.current);
    groups.future = std::move(buckets.future);
    groups.overdueIds = std::move(buckets.overdueIds);
    return groups;
}

TaskListViewModel::TaskListViewModel(QObject *parent) : QObject(parent) {}

// Does nothing when setContainer already connected a container, so one given earlier is kept in
// place of the run's.
void TaskListViewModel::componentComplete() {
    if (!m_connected)
        setContainer(container());
}

AppContainer *TaskListViewModel::container() {
    // The QPointer clears itself when the container is destroyed, so the run's container is then
    // asked for again.
    if (!m_container)
        m_container = RunInstance<AppContainer>::get();
    return m_container;
}

TaskRepository *TaskListViewModel::repository() {
    AppContainer *c = container();
    return c ? c->taskRepoProvider() : nullptr;
}

// The first container that is not null stays: m_connected turns later calls away, which also keeps
// refresh from being connected twice. A null one leaves the flag unset, so a later call can still
// connect.
void TaskListViewModel::setContainer(AppContainer *c) {
    if (m_connected || !c)
        return;
    m_container = c;
    m_connected = true;
    connect(c, &AppContainer::openTaskTreeChanged, this, &TaskListViewModel::refresh);
    refresh();
    // What the tab shows as it is built comes at once; many rows that come later (a first sync)
    // come in over a few frames, the rows at the top first.
    m_rows.setInsertPace(kInsertPaceRows, kInsertPacedRows, kInsertPaceMs);
}

void TaskListViewModel::refresh() {
    if (m_container)
        applyTaskList(m_container->openTaskTreeProvider());
}

// A value without data empties the groups, and with them the rows. statusChanged is sent before
// the groups are replaced, so a handler of it still reads the old counts; groupsChanged comes once
// both groups and rows are set.
void TaskListViewModel::applyTaskList(const AsyncValue<QList<Task>> &list) {
    const QString status = list.hasData()    ? QStringLiteral("data")
                           : list.hasError() ? QStringLiteral("error")
                                             : QStringLiteral("loading");
    const QString errorText = list.hasError() ? list.errorText : QString();
    if (status != m_status || errorText != m_errorText) {
        m_status = status;
        m_errorText = errorText;
        emit statusChanged();
    }
    m_groups = taskGroupsOf(list, Clock::now());
    rebuildRows();
    emit groupsChanged();
}

// Works from m_groups and m_futureExpanded alone, so it can run again without a new list value.
// The row list is built anew each time; TaskRowModel finds the differences, so views do not start
// over.
void TaskListViewModel::rebuildRows() {
    QList<TaskRowItem> rows;
    // Room for the two headers and the task rows that will be shown.
    rows.reserve(m_groups.current.size() + (m_futureExpanded ? m_groups.future.size() : 0) + 2);
    // Each row is made in its place in the list.
    const auto addHeader = [&rows](TaskRowItem::Kind kind, qsizetype count) {
        TaskRowItem &header = rows.emplaceBack();
        header.kind = kind;
        header.headerCount = int(count);
    };
    const auto addTask = [&rows, this](const Task &task, const QString &group) -> TaskRowItem & {
        TaskRowItem &row = rows.emplaceBack();
        row.task = task;
        // The parent's row carries its subtasks, from which the model derives the subtask count
        // and the tomato badge. A task without subtasks gets an empty list.
        row.children = m_groups.childrenByParent.value(task.id);
        row.group = group;
        return row;
    };
    if (!m_groups.current.isEmpty()) {
        addHeader(TaskRowItem::Kind::currentHeader, m_groups.current.size());
        const QString group = QStringLiteral("current");
        for (const Task &task : std::as_const(m_groups.current)) {
            TaskRowItem &row = addTask(task, group);
            // Only a task with a deadline can be overdue.
            row.isOverdue = task.deadline && m_groups.overdueIds.contains(task.id);
            row.draggable = true;
        }
    }
    if (!m_groups.future.isEmpty()) {
        // The header is added even when the group is folded, with the full count: 5 future tasks
        // give one row with headerCount 5.
        addHeader(TaskRowItem::Kind::futureHeader, m_groups.future.size());
        if (m_futureExpanded) {
            const QString group = QStringLiteral("future");
            for (const Task &task : std::as_const(m_groups.future))
                addTask(task, group).dimmed = true;
        }
    }
    // Taken before the rows are moved into the model, as the list must not be read after that.
    // Tasks of a folded future group are not in it, so folding the group also drops their subtask
    // models.
    QSet<QString> parents;
    parents.reserve(rows.size());
    for (const TaskRowItem &row : std::as_const(rows))
        if (row.kind == TaskRowItem::Kind::task)
            parents.insert(row.task.id);
    m_rows.setRows(std::move(rows));

    // Subtask lists follow their parent; those of parents no longer listed go.
    for (auto it = m_subtasks.begin(); it != m_subtasks.end();) {
        if (!parents.contains(it.key())) {
            // Deletion waits for the event loop, so a view that still holds the model during this
            // call does not lose it in the middle. The entry goes at once, and a later subtasksOf
            // makes a new model.
            it.value()->deleteLater();
            it = m_subtasks.erase(it);
            continue;
        }
        it.value()->setRows(subtaskRows(m_groups.childrenByParent.value(it.key())));
        ++it;
    }
}

void TaskListViewModel::setFutureExpanded(bool expanded) {
    if (m_futureExpanded == expanded)
        return;
    m_futureExpanded = expanded;
    rebuildRows();
    emit futureExpandedChanged();
}

void TaskListViewModel::setZh(bool zh) {
    if (m_zh == zh)
        return;
    m_zh = zh;
    m_rows.setZh(zh);
    for (TaskRowModel *model : std::as_const(m_subtasks))
        model->setZh(zh);
    emit zhChanged();
}

// Gives the same model for a parent on each call until rebuildRows drops it. The lookup inserts a
// null entry for a new id, which is filled before returning, because setZh and rebuildRows use the
// entries without a null check.
TaskRowModel *TaskListViewModel::subtasksOf(const QString &parentId) {
    TaskRowModel *&model = m_subtasks[parentId];
    if (!model) {
        model = new TaskRowModel(this);
        // The model is returned to QML while m_subtasks keeps a plain pointer to it, so the engine
        // must not collect it.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        model->setZh(m_zh);
        model->setRows(subtaskRows(m_groups.childrenByParent.value(parentId)));
    }
    return model;
}

void TaskListViewModel::addTask(const QString &title) {
    const QString trimmed = title.trimmed();
    TaskRepository *repo = repository();
    if (trimmed.isEmpty() || !repo)
        return;
    createDetached(repo, trimmed, this);
}

// Counts in m_groups and not in the rows, so the number is right even while rows are still coming
// in. An unknown id gives 0.
int TaskListViewModel::openSubtaskCount(const QString &taskId) const {
    const QList<Task> children = m_groups.childrenByParent.value(taskId);
    return int(std::count_if(children.begin(), children.end(), [](const Task &c) { return !c.isCompleted; }));
}

void TaskListViewModel::complete(const QString &taskId) {
    if (TaskRepository *repo = repository())
        runReportingFailure(repo->complete(taskId), QStringLiteral("Complete task"));
}

void TaskListViewModel::uncomplete(const QString &taskId) {
    if (TaskRepository *repo = repository())
        runReportingFailure(repo->uncomplete(taskId), QStringLiteral("Reopen task"));
}

void TaskListViewModel::completeWithChildren(const QString &taskId) {
    if (TaskRepository *repo = repository())
        runReportingFailure(repo->completeWithChildren(taskId), QStringLiteral("Complete task"));
}

void TaskListViewModel::setPinned(const QString &taskId, bool pinned) {
    if (TaskRepository *repo = repository())
        runReportingFailure(repo->togglePin(taskId, pinned), QStringLiteral("Pin task"));
}

void TaskListViewModel::deleteTask(const QString &taskId) {
    if (TaskRepository *repo = repository())
        runReportingFailure(repo->deleteTask(taskId), QStringLiteral("Delete task"));
}

// Pinned tasks are expected at the front of the list, so the count of pinned ones marks the border
// between the two ranges. With 5 tasks, 2 of them pinned, moving index 3 to 0 is clamped to 2, the
// first unpinned place; moving index 0 to 4 is clamped to 1.
std::optional<QList<Task>> TaskListViewModel::reorderedSiblings(const QList<Task> &list, int from, int to) {
    const int n = int(list.size());
    if (from < 0 || from >= n)
        return std::nullopt;
    const int pinned = int(std::count_if(list.begin(), list.end(), [](const Task &t) { return t.isPinned; }));
    const bool movedPinned = list.at(from).isPinned;
    const int low = movedPinned ? 0 : pinned;
    const int high = movedPinned ? pinned - 1 : n - 1;
    const int target = std::clamp(to, low, high);
    // Checked after clamping, so a drag that ends beyond the border can also turn out to be no
    // move, and nothing is stored.
    if (target == from)
        return std::nullopt;
    QList<Task> copy = list;
    // Removing first makes `target` an index in the list without the moved task, which is how `to`
    // is counted.
    const Task moved = copy.takeAt(from);
    copy.insert(target, moved);
    return copy;
}

// True means that a write was started, not that it succeeded: a failure is reported later by
// runReportingFailure.
bool TaskListViewModel::reorder(const QList<Task> &list, int from, int to) {
    const std::optional<QList<Task>> copy = reorderedSiblings(list, from, to);
    TaskRepository *repo = repository();
    if (!copy || !repo)
        return false;
    runReportingFailure(repo->reorderSiblings(*copy), QStringLiteral("Reorder tasks"));
    return true;
}

bool TaskListViewModel::reorderCurrent(int from, int to) {
    // The indices are those of the rows shown; until they all are, they need not be those of
    // the group.
    if (m_rows.isCatchingUp())
        return false;
    return reorder(m_groups.current, from, to);
}

bool TaskListViewModel::reorderSubtasks(const QString &parentId, int from, int to) {
    // No check for rows still coming in is made here, as this class sets an insert pace on m_rows
    // alone. An unknown parent gives an empty list, which reorderedSiblings turns down for any
    // index.
    return reorder(m_groups.childrenByParent.value(parentId), from, to);
}
