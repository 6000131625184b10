/*
 * Flattens the attribution sheet's task data and choices into one list of maps, each tagged by its
 * "kind" as the unlinked choice, a task or a group header. Active tasks are first split into
 * top-level ones and subtasks, and the top-level ones go through the deadline split, so a subtask
 * follows its parent's bucket rather than its own deadline. Rows are then built per group, and
 * only at the end turned into maps. Nothing is kept between calls: the input alone decides the
 * result.
 */
#include "app/attribution_list.h"

#include "core/text_fit.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_deadline_buckets.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace {

// One task line before it becomes a map. Only rows for active parents carry a real childCount and
// expanded; the others pass 0 and false.
struct Row {
    Task task;
    bool isSubtask = false;
    int childCount = 0;
    bool expanded = false;
};

bool containsId(const QList<Task> &tasks, const QString &id) {
    return std::any_of(tasks.begin(), tasks.end(), [&](const Task &t) { return t.id == id; });
}

} // namespace

QVariantList attributionListItems(const AttributionListInput &in) {
    const QList<Task> &active = in.active;
    const std::optional<QList<Task>> &all = in.all;
    const std::optional<QString> &a = in.timerTaskId;
    std::optional<Task> timerTask;
    // A timer task that is still active already gets its row below, so it is looked up in the full
    // list only when absent from the active one. Without a full list, or when the task is deleted,
    // there is no extra row.
    if (a && !containsId(active, *a) && all) {
        const auto it =
            std::find_if(all->begin(), all->end(), [&](const Task &t) { return t.id == *a && !t.deletedAt; });
        if (it != all->end())
            timerTask = *it;
    }

    QList<Task> top;
    QHash<QString, QList<Task>> childrenOf;
    for (const Task &task : active) {
        if (task.parentId)
            childrenOf[*task.parentId].append(task);
        else
            top.append(task);
    }
    const DeadlineBuckets buckets = splitByDeadline(top, in.now);

    // A selected or marked task counts as chosen, and a chosen task forces open whatever holds it,
    // so no choice is hidden in a collapsed part.
    const auto chosen = [&in](const QString &id) {
        return in.selected.contains(id) || in.marked.contains(id);
    };
    const auto rowsForParents = [&](const QList<Task> &parents) {
        QList<Row> rows;
        for (const Task &p : parents) {
            const QList<Task> kids = childrenOf.value(p.id);
            // A parent without children is never expanded, even if its id is still in
            // expandedParents.
            const bool expanded =
                !kids.isEmpty() && (in.expandedParents.contains(p.id) ||
                                    std::any_of(kids.begin(), kids.end(), [&](const Task &k) { return chosen(k.id); }));
            rows.append(Row{p, false, int(kids.size()), expanded});
            if (expanded)
                for (const Task &k : kids)
                    rows.append(Row{k, true, 0, false});
        }
        return rows;
    };

    QList<Row> currentRows;
    if (timerTask)
        currentRows.append(Row{*timerTask, timerTask->parentId.has_value(), 0, false});
    currentRows += rowsForParents(buckets.current);
    const QList<Row> futureRows = rowsForParents(buckets.future);
    // This relies on the rows built above: a chosen subtask has already expanded its parent, so
    // its own row is among futureRows and opens the group too.
    const bool futureOpen =
        in.futureExpanded || std::any_of(futureRows.begin(), futureRows.end(), [&](const Row &r) { return chosen(r.task.id); });

    QList<Row> completedRows;
    // The parents of the completed subtasks, by id: the few the rows name, not the whole list.
    QHash<QString, const Task *> idMap;
    if (in.sessionStart && in.sessionEnd && all) {
        for (const Task &task : *all) {
            if (!task.isCompleted || task.deletedAt || !task.completedAt)
                continue;
            // Both ends are inclusive: for a session from 10:00 to 10:25, a task completed at
            // exactly 10:25 stays and one at 10:26 is dropped.
            if (*task.completedAt < *in.sessionStart || *task.completedAt > *in.sessionEnd)
                continue;
            // The timer task already has its row at the top; without this check it would appear
            // twice.
            if (timerTask && timerTask->id == task.id)
                continue;
            completedRows.append(Row{task, task.parentId.has_value(), 0, false});
            // Only notes which parent is wanted. The second pass fills in pointers into the
            // input's own list, which outlives them; a parent not found there stays null and gives
            // an empty title and no tags.
            if (task.parentId)
                idMap.insert(*task.parentId, nullptr);
        }
        if (!idMap.isEmpty()) {
            for (const Task &task : *all)
                if (const auto it = idMap.find(task.id); it != idMap.end())
                    it.value() = &task;
        }
    }
    const bool completedOpen = in.completedExpanded || std::any_of(completedRows.begin(), completedRows.end(),
                                                                  [&](const Row &r) { return chosen(r.task.id); });

    const auto taskItem = [&](const Row &row, bool flat) {
        QVariantMap item;
        item.insert(QStringLiteral("kind"), QStringLiteral("task"));
        item.insert(QStringLiteral("id"), row.task.id);
        // What the tile shows of a long title and of many tags (see displayText).
        item.insert(QStringLiteral("title"), displayText(row.task.title));
        item.insert(QStringLiteral("tags"),
                    row.isSubtask ? QStringList() : displayTags(TaskRepository::decodeTags(row.task.tags)));
        item.insert(QStringLiteral("subtaskLook"), row.isSubtask && !flat);
        item.insert(QStringLiteral("isSubtaskRow"), row.isSubtask);
        item.insert(QStringLiteral("childCount"), row.childCount);
        item.insert(QStringLiteral("expanded"), row.expanded);
        item.insert(QStringLiteral("selected"), in.selected.contains(row.task.id));
        item.insert(QStringLiteral("marked"), in.marked.contains(row.task.id));
        item.insert(QStringLiteral("storedCompleted"), row.task.isCompleted);
        item.insert(QStringLiteral("flat"), flat);
        item.insert(QStringLiteral("showLineThrough"), !flat);
        // Flat rows stand apart from their parent, so a completed subtask carries the parent's
        // title and tags itself.
        QString parentTitle;
        QStringList parentTags;
        if (flat && row.task.parentId)
            if (const Task *parent = idMap.value(*row.task.parentId)) {
                parentTitle = displayText(parent->title);
                parentTags = displayTags(TaskRepository::decodeTags(parent->tags));
            }
        item.insert(QStringLiteral("parentTitle"), parentTitle);
        item.insert(QStringLiteral("parentTags"), parentTags);
        return item;
    };
    const auto header = [](const QString &group, int count, bool open) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                           {QStringLiteral("group"), group},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("open"), open}};
    };

    QVariantList items;
    items << QVariantMap{{QStringLiteral("kind"), QStringLiteral("unlinked")},
                         {QStringLiteral("selected"), in.unlinked}};
    for (const Row &row : currentRows)
        items << taskItem(row, false);
    if (!completedRows.isEmpty()) {
        // A closed group still gets its header, with the count and open set to false; an empty
        // group gets none.
        items << header(QStringLiteral("completed"), int(completedRows.size()), completedOpen);
        if (completedOpen)
            for (const Row &row : completedRows)
                items << taskItem(row, true);
    }
    if (!futureRows.isEmpty()) {
        items << header(QStringLiteral("future"), int(futureRows.size()), futureOpen);
        if (futureOpen)
            for (const Row &row : futureRows)
                items << taskItem(row, false);
    }
    return items;
}
