#pragma once

#include "data/local/rows.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What the attribution sheet's list is built from.
struct AttributionListInput {
    // The open live tasks, in list order.
    QList<Task> active;
    // Every live listed task, completed ones too; none while the list loads.
    std::optional<QList<Task>> all;
    // The task the timer ran for.
    std::optional<QString> timerTaskId;
    QStringList selected;
    QStringList marked;
    QSet<QString> expandedParents;
    bool futureExpanded = false;
    bool completedExpanded = false;
    bool unlinked = false;
    // The finished session's start and end, once read.
    std::optional<QDateTime> sessionStart;
    std::optional<QDateTime> sessionEnd;
    QDateTime now;
};

// The items of the attribution sheet's list, top to bottom (the add row follows them): the tile
// for no task; the current rows (the timer's task when it was completed, then the overdue, today
// and undated tasks with their opened subtasks); the header and rows of the tasks completed while
// the tomato ran; the header and rows of the future tasks. A group that holds a chosen task stays
// open. Each item is a map with "kind": "unlinked" (selected); "task" (id, title, tags,
// subtaskLook, isSubtaskRow, childCount, expanded, selected, marked, storedCompleted, flat,
// showLineThrough, parentTitle, parentTags); "header" (group "completed" or "future", count, open).
QVariantList attributionListItems(const AttributionListInput &in);
