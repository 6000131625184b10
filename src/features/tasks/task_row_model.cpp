/*
 * Keeps the rows of a task list and turns each newly set list into the smallest useful set of
 * remove, move, insert and change signals, so that views keep their delegates. setRows either
 * applies a list at once through applyRows or, with an insert pace set, stores it in m_target and
 * lets stepTowardsTarget bring in new rows over several timer steps. Rows are matched by key, not
 * by content, so a key must occur once in a list. The expanded state lives in m_expanded by task
 * id, apart from the rows, and so outlasts their replacement.
 */
#include "features/tasks/task_row_model.h"

#include "core/clock.h"
#include "core/text_fit.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_row_format.h"

#include <algorithm>

// A header is identified by its kind alone, so a new count changes the row in place. A task's key
// holds its group, so a task that goes from one group to another is removed and inserted again,
// and is collapsed after that.
TaskRowItem::Key TaskRowItem::key() const {
    if (kind != Kind::task)
        return {kind, {}, {}};
    return {kind, group, task.id};
}

TaskRowModel::TaskRowModel(QObject *parent) : QAbstractListModel(parent) {
    // Single shot, because stepTowardsTarget starts the timer again itself for as long as rows are
    // held back.
    m_paceTimer.setSingleShot(true);
    connect(&m_paceTimer, &QTimer::timeout, this, [this] { stepTowardsTarget(true); });
}

// Negative arguments count as 0, and 0 rows per step turns pacing off. Rows still waiting then go
// in at once, since no later step would bring them.
void TaskRowModel::setInsertPace(int rowsPerStep, int pacedRows, int intervalMs) {
    m_paceRows = std::max(0, rowsPerStep);
    m_pacedRows = std::max(0, pacedRows);
    m_paceTimer.setInterval(std::max(0, intervalMs));
    if (m_paceRows == 0 && m_target) {
        m_paceTimer.stop();
        QList<TaskRowItem> rows = std::move(*m_target);
        m_target.reset();
        applyRows(std::move(rows));
        emit caughtUp();
    }
}

void TaskRowModel::setRows(QList<TaskRowItem> next) {
    if (m_paceRows == 0) {
        applyRows(std::move(next));
        return;
    }
    // Read before m_target is overwritten: it tells whether a timer step is already due.
    const bool wasCatchingUp = m_target.has_value();
    m_target = std::move(next);
    // While a step is due, the rows shown follow at once (removed, moved, changed), and new
    // ones wait for that step: a burst of new lists does not bring more of them in one frame.
    stepTowardsTarget(!wasCatchingUp);
}

// Builds a list of rows already shown plus the new ones allowed now, in target order, and applies
// it. Rows shown that the target lacks are left out and thereby removed. With `insert` false no
// new row is let in.
void TaskRowModel::stepTowardsTarget(bool insert) {
    if (!m_target)
        return;
    QSet<TaskRowItem::Key> shown;
    shown.reserve(m_rows.size());
    for (const TaskRowItem &row : std::as_const(m_rows))
        shown.insert(row.key());
    // The rows shown, and the new ones in the order of the rows set: up to m_paceRows of them
    // among the first m_pacedRows rows of the step, and all that come after those.
    QList<TaskRowItem> step;
    step.reserve(m_target->size());
    // With 4 rows per step and 64 paced rows, 100 new rows in an empty model come in as 4, 8, 12
    // and so on; the 16th step reaches 64, and the other 36 follow in that same step, as they lie
    // beyond the paced part.
    qsizetype taken = 0;
    bool held = false;
    for (const TaskRowItem &row : std::as_const(*m_target)) {
        if (shown.contains(row.key())) {
            step << row;
        } else if (!insert) {
            held = true;
        } else if (step.size() >= m_pacedRows) {
            step << row;
        } else if (taken < m_paceRows) {
            step << row;
            ++taken;
        } else {
            held = true;
        }
    }
    // Nothing was held back, so the step equals the target. The target is cleared and the timer
    // stopped before the rows are applied, so handlers of the signals sent meanwhile find no
    // target pending.
    if (!held) {
        m_target.reset();
        m_paceTimer.stop();
        applyRows(std::move(step));
        emit caughtUp();
        return;
    }
    applyRows(std::move(step));
    // Without `insert` the timer is already running from an earlier step; starting it again would
    // put that step off with each new list.
    if (insert)
        m_paceTimer.start();
}

int TaskRowModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is one of the rows, and those have no rows below them.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// These names are what QML delegates bind to, so renaming one here means renaming it there.
QHash<int, QByteArray> TaskRowModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {TaskIdRole, "taskId"},
        {TitleRole, "title"},
        {TagsRole, "tags"},
        {IsPinnedRole, "isPinned"},
        {IsCompletedRole, "isCompleted"},
        {IsSubtaskRole, "isSubtask"},
        {IsOverdueRole, "isOverdue"},
        {HasChildrenRole, "hasChildren"},
        {ExpandedRole, "expanded"},
        {SubtaskTextRole, "subtaskText"},
        {OpenChildrenRole, "openChildren"},
        {PomodoroTextRole, "pomodoroText"},
        {DeadlineTextRole, "deadlineText"},
        {DeadlineToneRole, "deadlineTone"},
        {ReminderTextRole, "reminderText"},
        {RepeatTooltipRole, "repeatTooltip"},
        {DraggableRole, "draggable"},
        {DimmedRole, "dimmed"},
        {HeaderCountRole, "headerCount"},
        {ReminderShortTextRole, "reminderShortText"},
        {SubtaskShortTextRole, "subtaskShortText"},
    };
}

// Texts are computed on each read and not stored, so a change of language or time needs just a
// dataChanged to show. Header rows carry a Task as well, so the task roles can be read on them
// without a special case.
QVariant TaskRowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TaskRowItem &row = m_rows.at(index.row());
    const Task &t = row.task;
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case TaskRowItem::Kind::currentHeader:
            return QStringLiteral("currentHeader");
        case TaskRowItem::Kind::futureHeader:
            return QStringLiteral("futureHeader");
        case TaskRowItem::Kind::task:
            return QStringLiteral("task");
        }
        return {};
    case TaskIdRole:
        return t.id;
    // What the row shows of a long title and of many tags (see displayText); the task keeps them.
    case TitleRole:
        return displayText(t.title);
    case TagsRole:
        // Tags of a subtask are not shown, so they are not decoded either.
        return row.isSubtask ? QStringList() : displayTags(TaskRepository::decodeTags(t.tags));
    case IsPinnedRole:
        return t.isPinned;
    case IsCompletedRole:
        return t.isCompleted;
    case IsSubtaskRole:
        return row.isSubtask;
    case IsOverdueRole:
        return row.isOverdue;
    case HasChildrenRole:
        return !row.children.isEmpty();
    case ExpandedRole:
        return m_expanded.contains(t.id);
    case SubtaskTextRole: {
        if (row.children.isEmpty())
            return QString();
        // Completed subtasks against all of them: one completed of three gives "1/3" and the
        // words.
        const int done = int(std::count_if(row.children.begin(), row.children.end(),
                                           [](const Task &c) { return c.isCompleted; }));
        return taskrow::subtaskCountText(done, int(row.children.size()), m_zh);
    }
    case SubtaskShortTextRole: {
        if (row.children.isEmpty())
            return QString();
        const int done = int(std::count_if(row.children.begin(), row.children.end(),
                                           [](const Task &c) { return c.isCompleted; }));
        return taskrow::subtaskCountShort(done, int(row.children.size()));
    }
    case OpenChildrenRole:
        return int(std::count_if(row.children.begin(), row.children.end(),
                                 [](const Task &c) { return !c.isCompleted; }));
    case PomodoroTextRole: {
        // A subtask shows its own tomatoes, while a parent adds those of its subtasks to its own.
        if (row.isSubtask)
            return taskrow::pomodoroBadgeText(t.completedPomodoros, t.estimatedPomodoros);
        const auto [done, estimate] = taskrow::aggregatePomodorosForTile(t, row.children);
        return taskrow::pomodoroBadgeText(done, estimate);
    }
    case DeadlineTextRole:
        return taskrow::deadlineLabel(t);
    case DeadlineToneRole:
        // "Now" is when the row is drawn; the row is drawn again with the list, not on a timer.
        switch (taskrow::deadlineTone(t, Clock::now())) {
        case taskrow::DeadlineTone::error:
            return QStringLiteral("error");
        case taskrow::DeadlineTone::warning:
            return QStringLiteral("warning");
        case taskrow::DeadlineTone::hint:
            return QStringLiteral("hint");
        }
        return {};
    case ReminderTextRole:
        return taskrow::reminderLabel(t, Clock::now(), m_zh);
    case ReminderShortTextRole:
        return taskrow::reminderShortLabel(t, Clock::now());
    case RepeatTooltipRole:
        return t.repeatType && *t.repeatType != QLatin1String("none")
                   ? taskrow::formatRepeatType(t.repeatType)
                   : QString();
    case DraggableRole:
        return row.draggable;
    case DimmedRole:
        return row.dimmed;
    case HeaderCountRole:
        return row.headerCount;
    default:
        return {};
    }
}

namespace {

// The same identity as TaskRowItem::key(), compared without building the keys.
bool sameKey(const TaskRowItem &a, const TaskRowItem &b) {
    // Has to agree with key(): applyRows uses this at the ends of the list and the keys in
    // between, and a difference would match the same row in two ways.
    return a.kind == b.kind &&
           (a.kind != TaskRowItem::Kind::task || (a.task.id == b.task.id && a.group == b.group));
}

} // namespace

// Turns m_rows into `next` in place. From A B C D to A C E D, A is kept as head and D as tail; B
// is then removed, C is found in its place and E is inserted at 2. Each structural change to
// m_rows stands between its begin and end call, as Qt requires, so views see a consistent list at
// every step.
void TaskRowModel::applyRows(QList<TaskRowItem> next) {
    const int before = int(m_rows.size());

    // An update mostly keeps the rows at both ends where they are: those are only compared, and
    // the keys are matched in what lies between, [head, size - tail) of either list.
    const int common = int(std::min(m_rows.size(), next.size()));
    int head = 0;
    while (head < common && sameKey(m_rows.at(head), next.at(head)))
        ++head;
    int tail = 0;
    // Bounded by what the head left over, so that no row counts for both ends; for two equal lists
    // the head takes all rows and the tail is 0.
    while (tail < common - head &&
           sameKey(m_rows.at(m_rows.size() - 1 - tail), next.at(next.size() - 1 - tail)))
        ++tail;
    const int nextEnd = int(next.size()) - tail;

    // Rows whose content changed, as final indices in rising order: later moves and inserts happen
    // behind the index being handled, so the numbers stay right.
    QList<int> changed;
    for (int i = 0; i < head; ++i) {
        if (!(m_rows.at(i) == next.at(i))) {
            m_rows[i] = std::move(next[i]);
            changed << i;
        }
    }

    // 1. Rows that are gone, from the end so that the indices stay valid.
    QSet<TaskRowItem::Key> nextKeys;
    nextKeys.reserve(nextEnd - head);
    for (int i = head; i < nextEnd; ++i)
        nextKeys.insert(next.at(i).key());
    for (int i = int(m_rows.size()) - tail - 1; i >= head;) {
        if (nextKeys.contains(m_rows.at(i).key())) {
            --i;
            continue;
        }
        // Neighbouring rows that are gone are widened into one run, so that they leave with one
        // signal.
        int first = i;
        while (first > head && !nextKeys.contains(m_rows.at(first - 1).key()))
            --first;
        beginRemoveRows({}, first, i);
        // A task that leaves forgets its expanded state and is collapsed if it comes back.
        for (int r = first; r <= i; ++r)
            m_expanded.remove(m_rows.at(r).task.id);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Walk the new order: keep, move up or insert.
    QSet<TaskRowItem::Key> shownKeys;
    // After the removals the middle holds just rows that are also in the new list, so each key
    // here is either in place or has to move up.
    shownKeys.reserve(m_rows.size() - tail - head);
    for (int i = head; i < int(m_rows.size()) - tail; ++i)
        shownKeys.insert(m_rows.at(i).key());
    for (int i = head; i < nextEnd; ++i) {
        // A copy, since the row of `next` it comes from may be moved away below.
        const TaskRowItem::Key key = next.at(i).key();
        if (i < int(m_rows.size()) - tail && m_rows.at(i).key() == key) {
            if (!(m_rows.at(i) == next.at(i))) {
                m_rows[i] = std::move(next[i]);
                changed << i;
            }
            continue;
        }
        if (shownKeys.contains(key)) {
            // Rows before i are already final, so the wanted row lies further on. The search has
            // no end check: it relies on the key being in shownKeys and on keys being unique.
            int j = i + 1;
            while (m_rows.at(j).key() != key)
                ++j;
            // Rows move up only, so the destination is plainly i. For a move down Qt counts the
            // destination with the moved row still in the list, which would need one more.
            beginMoveRows({}, j, j, {}, i);
            m_rows.move(j, i);
            endMoveRows();
            if (!(m_rows.at(i) == next.at(i))) {
                m_rows[i] = std::move(next[i]);
                changed << i;
            }
            continue;
        }
        // A run of new rows goes in at once.
        int last = i;
        // The run stops before a key already shown, which has to be moved and not inserted a
        // second time.
        while (last + 1 < nextEnd && !shownKeys.contains(next.at(last + 1).key()))
            ++last;
        beginInsertRows({}, i, last);
        for (int r = i; r <= last; ++r) {
            // setExpanded also records ids that have no row, so this makes a new row start
            // collapsed.
            m_expanded.remove(next.at(r).task.id);
            m_rows.insert(r, std::move(next[r]));
        }
        endInsertRows();
        i = last;
    }

    // 3. The rows kept at the end, now at the same places as in the new list.
    for (int i = nextEnd; i < next.size(); ++i) {
        if (!(m_rows.at(i) == next.at(i))) {
            m_rows[i] = std::move(next[i]);
            changed << i;
        }
    }
    // Sent after the structural signals, when the indices match the finished list.
    emitChanged(changed);
    // Compares totals, so one row removed and one inserted send no countChanged.
    if (int(m_rows.size()) != before)
        emit countChanged();
}

void TaskRowModel::emitChanged(const QList<int> &rows) {
    // Contiguous rows share one signal.
    for (int k = 0; k < rows.size();) {
        int end = k;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(rows.at(k)), index(rows.at(end)));
        k = end + 1;
    }
}

void TaskRowModel::setZh(bool zh) {
    if (m_zh == zh)
        return;
    m_zh = zh;
    // Names just the roles whose text depends on the language; the short texts are the same in
    // both. An empty list is skipped, as it has no first or last row to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SubtaskTextRole, ReminderTextRole});
}

void TaskRowModel::setExpanded(const QString &taskId, bool expanded) {
    if (expanded == m_expanded.contains(taskId))
        return;
    if (expanded)
        m_expanded.insert(taskId);
    else
        m_expanded.remove(taskId);
    // The state is kept even when the task has no row; only the signal is left out then.
    const int row = rowOf(taskId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {ExpandedRole});
}

// Searches from the top and gives the first task row with this id, or -1. The kind is checked
// because headers hold a Task too.
int TaskRowModel::rowOf(const QString &taskId) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == TaskRowItem::Kind::task && m_rows.at(i).task.id == taskId)
            return i;
    return -1;
}
