#pragma once

#include "data/local/rows.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Open top-level tasks split into the task tab's two groups.
struct DeadlineBuckets {
    // Overdue, then due today, then without a deadline; each part in input order.
    QList<Task> current;
    // Due after today, in input order.
    QList<Task> future;
    // The ids of the overdue part of `current`.
    QSet<QString> overdueIds;
};

// Sorts tasks by deadline against `now` (a local time; callers read the clock once per call):
// today runs from the local midnight of now's date for a fixed 86,400 seconds. A task's
// comparison time is its deadline, or for an all-day deadline the local midnight of the
// deadline's UTC calendar date: before today is overdue, before the end of today is today, the
// rest is future; no deadline joins current after the today part. Reads only id, deadline and
// deadlineIsDateOnly; filters nothing and leaves the list unchanged. The task tab and the
// attribution sheet both use it, so a task stands in the same group in both.
DeadlineBuckets splitByDeadline(const QList<Task> &tasks, const QDateTime &now);
// The same over the tasks for which `include` is true, without copying the list first.
DeadlineBuckets splitByDeadline(const QList<Task> &tasks, const QDateTime &now,
                                const std::function<bool(const Task &)> &include);

// The same for QML, as the singleton `TaskDeadlineBuckets`:
//     const b = TaskDeadlineBuckets.splitByDeadline(tasks, new Date())
//     // b.current, b.future: the given items; b.overdueIds: list of ids
// Each item is an object or map with "id" (string), "deadline" (Date, or null/undefined for
// none) and "deadlineIsDateOnly" (bool); the items are handed back as given.
class TaskDeadlineBuckets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap splitByDeadline(const QVariantList &tasks, const QDateTime &now) const;
};
