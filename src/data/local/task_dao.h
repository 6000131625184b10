#pragma once

#include "data/local/base_dao.h"
#include "data/local/query_watcher.h"
#include "data/local/rows.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The columns of a task that the history's counting and its ranking read.
struct TaskSummary {
    QString id;
    QString title;
    std::optional<QString> parentId;
    std::optional<QString> tags;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    bool isCompleted = false;
    bool operator==(const TaskSummary &) const = default;
};

// Every query and write on task rows. Owner-scoped reads take the owner's id (none: the rows
// without owner). Writes that stamp `updated_at` take "now" from Clock; an update marks the
// table changed only when it changed a row, inserts, upserts and batches always do.
class TaskDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // --- Reads ---
    QCoro::Task<std::optional<Task>> getById(QString id) const;
    // Any state; duplicates dropped; an empty list runs no statement.
    QCoro::Task<QList<Task>> getByIds(QStringList ids) const;
    // The same rows by id, the map built on the worker.
    QCoro::Task<QHash<QString, Task>> getMapByIds(QStringList ids) const;
    // Live, open, non-template rows of the owner, in task list order.
    QCoro::Task<QList<Task>> getAllActive(std::optional<QString> userId = std::nullopt) const;
    // Live non-template rows of the owner (completed included), in task list order; re-runs
    // after every change of the tasks table.
    std::unique_ptr<QueryWatcher<QList<Task>>> watchAll(std::optional<QString> userId) const;
    // The query behind watchAll, run once.
    QCoro::Task<QList<Task>> getAllListed(std::optional<QString> userId) const;
    QCoro::Task<QList<Task>> getChildren(QString parentId) const;
    QCoro::Task<QList<Task>> getActiveChildren(QString parentId) const;
    // Over the live rows of one pin state under one parent (none: top level), completed rows,
    // templates and every owner included; none when no row matches.
    QCoro::Task<std::optional<qint64>> getMaxSortOrder(bool pinned, std::optional<QString> parentId) const;
    QCoro::Task<std::optional<qint64>> getMinSortOrder(bool pinned, std::optional<QString> parentId) const;
    // The live top-level instance of the template for that date (same whole second).
    QCoro::Task<std::optional<Task>> getByRepeatTemplateAndDate(QString templateId,
                                                                QDateTime instanceDate) const;
    QCoro::Task<int> countRepeatInstances(QString templateId) const;
    QCoro::Task<QList<Task>> getAllInstancesForTemplate(QString templateId) const;
    // Live, open, top-level instances dated strictly after `after`, earliest first.
    QCoro::Task<QList<Task>> getFutureRepeatInstances(QString templateId, QDateTime after) const;
    // Live completed non-template rows of the owner completed within [start, end], latest first.
    QCoro::Task<QList<Task>> getCompletedByDateRange(QDateTime start, QDateTime end,
                                                     std::optional<QString> userId) const;
    // The completion times of the same rows, in Unix seconds, earliest first.
    QCoro::Task<QVector<qint64>> getCompletionTimesByDateRange(QDateTime start, QDateTime end,
                                                               std::optional<QString> userId) const;
    // The summaries of the rows with these ids and of their parents (one level), any state and
    // owner, by id; ids without a row are left out.
    QCoro::Task<QHash<QString, TaskSummary>> getSummariesWithParents(QStringList ids) const;
    // Due reminders (at or before now) not shown since they became due, oldest first.
    QCoro::Task<QList<Task>> getMissedReminders(std::optional<QString> userId = std::nullopt) const;
    // Live completed rows with at least one live open child, each once.
    QCoro::Task<QList<Task>> findCompletedParentsWithActiveChildren() const;
    // Rows waiting to be pushed: deleted ones and every owner included.
    QCoro::Task<QList<Task>> getPendingSync() const;

    // --- Writes ---
    // Exactly the present columns; no stamps. Returns the number of rows changed.
    QCoro::Task<int> partialUpdate(QString id, TasksCompanion changes) const;
    // Insert, or update the existing row with every present column; no stamps.
    QCoro::Task<void> upsert(TasksCompanion changes) const;
    // upsert with `sort_order` 1000 before the lowest of the row's group (its pin state under its
    // parent; 0 in an empty group), read and written in one job, so that rows added in quick
    // succession never share a value. Returns the value given.
    QCoro::Task<qint64> upsertPrepended(TasksCompanion changes, bool pinned,
                                        std::optional<QString> parentId) const;
    // The backend's copies of pushed rows, in one transaction: each is upserted only while the
    // stored row still equals the one pushed (its reminder mark and sync stamp aside), so the
    // backend's copy never undoes a change made while its push was under way; such a row stays
    // pending. One change of the table for the whole batch.
    QCoro::Task<EachStored> upsertEachIfUnchanged(QList<PushedRow<TasksCompanion, Task>> rows) const;
    // `synced_at` to none and nothing else: a local row that must be pushed again.
    QCoro::Task<int> markPending(QString id) const;
    // One transaction of insert-or-replace: an existing row is replaced whole, so columns
    // absent from a change set take their defaults. An empty list runs no statement.
    QCoro::Task<void> upsertMany(QList<TasksCompanion> rows) const;
    // `last_reminded_at` = now; `updated_at` and `synced_at` are kept, so the row neither wins
    // a sync conflict it should lose nor is pushed for a device-local mark.
    QCoro::Task<void> markReminded(QStringList ids) const;
    QCoro::Task<int> markChildrenCompleted(QString parentId, QDateTime completedAt) const;
    QCoro::Task<int> softDelete(QString id) const;
    // Direct children only, also completed and already deleted ones.
    QCoro::Task<int> softDeleteChildren(QString parentId) const;
    // One transaction: each task and its direct children, as softDelete and softDeleteChildren.
    // Returns the ids of the live children it deleted. An empty list runs no statement.
    QCoro::Task<QStringList> softDeleteManyWithChildren(QStringList ids) const;
    // One transaction: each task open again (`completed_at` none), updated now, pending upload.
    // An empty list runs no statement.
    QCoro::Task<void> uncompleteMany(QStringList ids) const;
    // One transaction, one update per entry in list order, each stamped with its own now.
    QCoro::Task<void> updateSortOrders(QList<QPair<QString, qint64>> orders) const;
    QCoro::Task<int> claimOrphans(QString userId) const;
    // Clears the repeat columns of subtasks; stamps untouched.
    QCoro::Task<int> clearAllSubtaskRepeat() const;
    // `synced_at` to none on rows with a repeat rule or templates; nothing else.
    QCoro::Task<int> clearSyncedAtWhereRepeatPresent() const;
    // `synced_at` to none on rows with tags; nothing else.
    QCoro::Task<int> clearSyncedAtWhereTagsPresent() const;
};
