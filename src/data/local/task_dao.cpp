/*
 * Reads and writes the tasks table through coroutines: methods prepare SQL with its arguments, or
 * a companion holding the columns to change, and hand a lambda to run, transaction or storeEach,
 * which supplies the SqlExecutor. The lambdas capture by value because they work apart from the
 * caller's stack. Deletion only stamps deleted_at, so queries for live rows must filter on it
 * themselves. Clearing synced_at is what puts a row back into the result of getPendingSync. In a
 * companion, a field assigned an empty optional is written as NULL, while a field never assigned
 * keeps its stored value.
 */
#include "data/local/task_dao.h"

#include "core/clock.h"

namespace {

// The descriptor is built on first use and then shared by all calls; C++ guarantees that this
// initialisation happens once even when threads race for it.
const TasksTable &table() {
    static const TasksTable t;
    return t;
}

// Ends in WHERE, so a condition must follow. It selects whole rows in any state, deleted ones and
// templates included, unless that condition excludes them.
const QString kSelect = QStringLiteral("SELECT * FROM tasks WHERE ");
// Pinned rows come first because 1 sorts before 0 in descending order. Within each group the
// lowest sort_order leads, which is why upsertPrepended goes below the minimum; equal positions
// fall back to the newest row.
const QString kListOrder = QStringLiteral(" ORDER BY is_pinned DESC, sort_order ASC, created_at DESC");
const QString kTasks = QStringLiteral("tasks");

// Times are stored as whole seconds, so a bound argument has to take the same form for comparisons
// in SQL to work.
QVariant seconds(const QDateTime &t) {
    return sqlconv::bind(t);
}

std::optional<Task> firstOrNone(const QList<Task> &rows) {
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// "parent_id IS NULL" for the top level, else "parent_id = ?".
QString parentFilter(const std::optional<QString> &parentId, QVariantList &args) {
    // The two cases need different SQL: "parent_id = NULL" is never true, so binding a null would
    // find no top-level rows.
    if (!parentId)
        return QStringLiteral("parent_id IS NULL");
    // The value is appended to the caller's list, so the returned fragment must come after the
    // placeholders whose values are already in it.
    args << *parentId;
    return QStringLiteral("parent_id = ?");
}

// The rows with these ids, in any state, chunk by chunk. The ids are de-duplicated here, on the
// worker: over thousands of them that costs the calling thread more than a frame.
QList<Task> selectByIds(SqlExecutor &ex, const QStringList &ids) {
    // Without an ORDER BY, the rows need not follow the order of the ids, and an id without a row
    // simply adds nothing.
    QList<Task> out;
    for (const QStringList &chunk : BaseDao::distinctChunks(ids)) {
        QVariantList args;
        args.reserve(chunk.size());
        for (const auto &id : chunk)
            args << id;
        out << ex.selectRows(
            table(), kSelect + QStringLiteral("id IN (") + BaseDao::placeholders(chunk.size()) + ')', args);
    }
    return out;
}

// Adds the summaries of the rows with these ids to `out`, chunk by chunk.
void selectSummaries(SqlExecutor &ex, const QStringList &ids, QHash<QString, TaskSummary> &out) {
    for (const QStringList &chunk : BaseDao::distinctChunks(ids)) {
        QVariantList args;
        args.reserve(chunk.size());
        for (const auto &id : chunk)
            args << id;
        ex.forEachRow(
            QStringLiteral(
                "SELECT id, title, parent_id, tags, created_at, completed_at, is_completed FROM tasks "
                "WHERE id IN (") +
                BaseDao::placeholders(chunk.size()) + ')',
            args, [](const QStringList &) {},
            [&](sqlite3_stmt *stmt) {
                // Cells are read by position, so the numbers 0 to 6 must stay in step with the
                // SELECT list above. Parent, tags and completion time keep NULL as none; the other
                // fields fall back to a default value.
                TaskSummary t;
                t.id = sqlconv::cellText(stmt, 0).value_or(QString());
                t.title = sqlconv::cellText(stmt, 1).value_or(QString());
                t.parentId = sqlconv::cellText(stmt, 2);
                t.tags = sqlconv::cellText(stmt, 3);
                t.createdAt = sqlconv::cellTime(stmt, 4).value_or(QDateTime());
                t.completedAt = sqlconv::cellTime(stmt, 5);
                t.isCompleted = sqlconv::cellBoolean(stmt, 6).value_or(false);
                out.insert(t.id, std::move(t));
            });
    }
}

} // namespace

// Finds soft-deleted rows too, since the id is the only condition.
QCoro::Task<std::optional<Task>> TaskDao::getById(QString id) const {
    return run([id](SqlExecutor &ex) {
        return firstOrNone(ex.selectRows(table(), kSelect + QStringLiteral("id = ?"), {id}));
    });
}

QCoro::Task<QList<Task>> TaskDao::getByIds(QStringList ids) const {
    if (ids.isEmpty())
        return ready(QList<Task>());
    return run([ids](SqlExecutor &ex) { return selectByIds(ex, ids); });
}

// Gives the rows of getByIds keyed by id. Ids without a row are absent from the hash, so callers
// must check before relying on an entry.
QCoro::Task<QHash<QString, Task>> TaskDao::getMapByIds(QStringList ids) const {
    if (ids.isEmpty())
        return ready(QHash<QString, Task>());
    return run([ids](SqlExecutor &ex) {
        QList<Task> rows = selectByIds(ex, ids);
        QHash<QString, Task> out;
        out.reserve(rows.size());
        for (Task &row : rows)
            out.insert(row.id, std::move(row));
        return out;
    });
}

QCoro::Task<QList<Task>> TaskDao::getAllActive(std::optional<QString> userId) const {
    QVariantList args;
    // The argument list is completed while this string is put together, so the lambda may copy it
    // only after this statement.
    const QString sql = kSelect +
                        QStringLiteral("deleted_at IS NULL AND is_completed = 0 AND is_template = 0 AND ") +
                        ownerFilter(userId, args) + kListOrder;
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

// Differs from getAllActive only in keeping completed tasks.
QCoro::Task<QList<Task>> TaskDao::getAllListed(std::optional<QString> userId) const {
    QVariantList args;
    const QString sql = kSelect + QStringLiteral("deleted_at IS NULL AND is_template = 0 AND ") +
                        ownerFilter(userId, args) + kListOrder;
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

std::unique_ptr<QueryWatcher<QList<Task>>> TaskDao::watchAll(std::optional<QString> userId) const {
    AppDatabase *db = requireDatabase();
    // The query lambda keeps its own copy of the DAO, so the watcher does not depend on this
    // object staying alive.
    const TaskDao dao = *this;
    return std::make_unique<QueryWatcher<QList<Task>>>(db, QSet<QString>{kTasks},
                                                       [dao, userId] { return dao.getAllListed(userId); });
}

QCoro::Task<QList<Task>> TaskDao::getChildren(QString parentId) const {
    return run([parentId](SqlExecutor &ex) {
        return ex.selectRows(table(), kSelect + QStringLiteral("parent_id = ? AND deleted_at IS NULL"),
                             {parentId});
    });
}

QCoro::Task<QList<Task>> TaskDao::getActiveChildren(QString parentId) const {
    return run([parentId](SqlExecutor &ex) {
        return ex.selectRows(
            table(), kSelect + QStringLiteral("parent_id = ? AND deleted_at IS NULL AND is_completed = 0"),
            {parentId});
    });
}

// Looks at one sibling group: live rows with the same parent and the same pinned state. MAX over
// no rows yields NULL, which comes back as none and so stays distinct from a real position of 0.
QCoro::Task<std::optional<qint64>> TaskDao::getMaxSortOrder(bool pinned,
                                                            std::optional<QString> parentId) const {
    QVariantList args{sqlconv::bind(pinned)};
    const QString sql =
        QStringLiteral("SELECT MAX(sort_order) FROM tasks WHERE deleted_at IS NULL AND is_pinned = ? "
                       "AND ") +
        parentFilter(parentId, args);
    return run([sql, args](SqlExecutor &ex) { return sqlconv::readInteger(ex.selectValue(sql, args)); });
}

QCoro::Task<std::optional<qint64>> TaskDao::getMinSortOrder(bool pinned,
                                                            std::optional<QString> parentId) const {
    // The pinned flag goes in first because its placeholder precedes the one parentFilter may add.
    QVariantList args{sqlconv::bind(pinned)};
    const QString sql =
        QStringLiteral("SELECT MIN(sort_order) FROM tasks WHERE deleted_at IS NULL AND is_pinned = ? "
                       "AND ") +
        parentFilter(parentId, args);
    return run([sql, args](SqlExecutor &ex) { return sqlconv::readInteger(ex.selectValue(sql, args)); });
}

// The date must match to the second, after its fraction is dropped: 10:00:00.400 finds an instance
// stored for 10:00:00. Completed instances count as a match, but subtasks do not.
QCoro::Task<std::optional<Task>> TaskDao::getByRepeatTemplateAndDate(QString templateId,
                                                                     QDateTime instanceDate) const {
    const QVariantList args{templateId, seconds(instanceDate)};
    return run([args](SqlExecutor &ex) {
        return firstOrNone(
            ex.selectRows(table(),
                          kSelect + QStringLiteral("repeat_template_id = ? AND repeat_instance_date = ? "
                                                   "AND parent_id IS NULL AND deleted_at IS NULL"),
                          args));
    });
}

// Completed instances are counted along with open ones; only soft-deleted ones are left out.
QCoro::Task<int> TaskDao::countRepeatInstances(QString templateId) const {
    return run([templateId](SqlExecutor &ex) {
        return int(sqlconv::readInteger(
                       ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE "
                                                     "repeat_template_id = ? AND deleted_at IS NULL"),
                                      {templateId}))
                       .value_or(0));
    });
}

QCoro::Task<QList<Task>> TaskDao::getAllInstancesForTemplate(QString templateId) const {
    return run([templateId](SqlExecutor &ex) {
        return ex.selectRows(
            table(), kSelect + QStringLiteral("repeat_template_id = ? AND deleted_at IS NULL"), {templateId});
    });
}

// The bound is exclusive and loses its fraction: with a time of 100.9 seconds the query compares
// against 100, so an instance at 100 is left out and one at 101 is returned. The earliest instance
// comes first.
QCoro::Task<QList<Task>> TaskDao::getFutureRepeatInstances(QString templateId, QDateTime after) const {
    const QVariantList args{templateId, seconds(after)};
    return run([args](SqlExecutor &ex) {
        return ex.selectRows(
            table(),
            kSelect + QStringLiteral("repeat_template_id = ? AND repeat_instance_date > ? AND "
                                     "parent_id IS NULL AND deleted_at IS NULL AND is_completed = 0 "
                                     "ORDER BY repeat_instance_date ASC"),
            args);
    });
}

// BETWEEN includes both ends, and both lose their fraction. An end of 23:59:59.999 therefore still
// covers tasks completed during that last second, while a start later than the end gives no rows.
QCoro::Task<QList<Task>> TaskDao::getCompletedByDateRange(QDateTime start, QDateTime end,
                                                          std::optional<QString> userId) const {
    QVariantList args{seconds(start), seconds(end)};
    const QString sql =
        kSelect +
        QStringLiteral("deleted_at IS NULL AND is_completed = 1 AND is_template = 0 AND completed_at "
                       "BETWEEN ? AND ? AND ") +
        ownerFilter(userId, args) + QStringLiteral(" ORDER BY completed_at DESC");
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

QCoro::Task<QVector<qint64>> TaskDao::getCompletionTimesByDateRange(QDateTime start, QDateTime end,
                                                                    std::optional<QString> userId) const {
    // The range values go in first because their placeholders precede the owner condition.
    QVariantList args{seconds(start), seconds(end)};
    const QString sql =
        QStringLiteral("SELECT completed_at FROM tasks WHERE deleted_at IS NULL AND is_completed = 1 AND "
                       "is_template = 0 AND completed_at BETWEEN ? AND ? AND ") +
        ownerFilter(userId, args) + QStringLiteral(" ORDER BY completed_at");
    return run([sql, args](SqlExecutor &ex) {
        // The stored seconds are returned as they are, which saves building a Task and converting
        // to local time for each row. A NULL completed_at cannot pass BETWEEN, so the fallback of
        // 0 adds no false entry.
        QVector<qint64> out;
        ex.forEachRow(
            sql, args, [](const QStringList &) {},
            [&](sqlite3_stmt *stmt) { out.append(sqlconv::cellInteger(stmt, 0).value_or(0)); });
        return out;
    });
}

// Goes up one level only: if C is asked for, its parent is B and the parent of B is A, the result
// holds C and B but not A. Soft-deleted tasks are included, so a deleted parent still has its
// title here.
QCoro::Task<QHash<QString, TaskSummary>> TaskDao::getSummariesWithParents(QStringList ids) const {
    if (ids.isEmpty())
        return ready(QHash<QString, TaskSummary>());
    return run([ids](SqlExecutor &ex) {
        QHash<QString, TaskSummary> out;
        selectSummaries(ex, ids, out);
        // Missing parents are gathered before the second query, because that query inserts into
        // the hash being walked. Siblings may add the same parent twice; selectSummaries removes
        // the duplicates.
        QStringList parents;
        for (const TaskSummary &t : std::as_const(out))
            if (t.parentId && !out.contains(*t.parentId))
                parents.append(*t.parentId);
        selectSummaries(ex, parents, out);
        return out;
    });
}

// A reminder counts as missed until last_reminded_at reaches reminder_at. With a reminder at 1000,
// a last reminder at 900 and the clock at 1200, the task is returned; once markReminded stores
// 1200 it is not. Moving the reminder to 1500 makes it eligible again from 1500 on.
QCoro::Task<QList<Task>> TaskDao::getMissedReminders(std::optional<QString> userId) const {
    QVariantList args{seconds(Clock::now())};
    const QString sql =
        kSelect +
        QStringLiteral("deleted_at IS NULL AND is_completed = 0 AND is_template = 0 AND reminder_at IS "
                       "NOT NULL AND reminder_at <= ? AND (last_reminded_at IS NULL OR "
                       "last_reminded_at < reminder_at) AND ") +
        ownerFilter(userId, args) + QStringLiteral(" ORDER BY reminder_at ASC");
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

// The join yields one row per open child, so a parent with three of them would appear three times;
// GROUP BY reduces that to one. Selecting tasks.* keeps the child's columns, which have the same
// names, out of the row mapping.
QCoro::Task<QList<Task>> TaskDao::findCompletedParentsWithActiveChildren() const {
    return run([](SqlExecutor &ex) {
        return ex.selectRows(table(),
                             QStringLiteral("SELECT tasks.* FROM tasks INNER JOIN tasks c ON c.parent_id = "
                                            "tasks.id AND c.deleted_at IS NULL AND c.is_completed = 0 WHERE "
                                            "tasks.is_completed = 1 AND tasks.deleted_at IS NULL GROUP BY "
                                            "tasks.id"));
    });
}

// Has no deleted_at condition on purpose of the result: soft-deleted rows are pending too, so
// their deletion can be passed on.
QCoro::Task<QList<Task>> TaskDao::getPendingSync() const {
    return run([](SqlExecutor &ex) {
        return ex.selectRows(table(), kSelect + QStringLiteral("synced_at IS NULL"));
    });
}

// Writes just the given columns. It adds neither updated_at nor a cleared synced_at, so a caller
// that wants the change to become pending must put them into the companion.
QCoro::Task<int> TaskDao::partialUpdate(QString id, TasksCompanion changes) const {
    return run([id, changes](SqlExecutor &ex) {
        return ex.update(table(), changes, QStringLiteral("id = ?"), {id});
    });
}

QCoro::Task<void> TaskDao::upsert(TasksCompanion changes) const {
    return run([changes](SqlExecutor &ex) { ex.upsert(table(), changes); });
}

QCoro::Task<qint64> TaskDao::upsertPrepended(TasksCompanion changes, bool pinned,
                                             std::optional<QString> parentId) const {
    QVariantList args{sqlconv::bind(pinned)};
    const QString sql =
        QStringLiteral("SELECT MIN(sort_order) FROM tasks WHERE deleted_at IS NULL AND is_pinned = ? AND ") +
        parentFilter(parentId, args);
    // Reading the minimum and writing the row share one transaction, so no other write can take
    // the same position in between.
    return transaction([changes, sql, args](SqlExecutor &ex) mutable {
        const std::optional<qint64> lowest = sqlconv::readInteger(ex.selectValue(sql, args));
        // Goes 1000 below the current first row: a minimum of 3000 gives 2000, and 0 gives -1000.
        // An empty group starts at 0. Negative positions are therefore normal.
        const qint64 order = lowest ? *lowest - 1000 : 0;
        changes.sortOrder = order;
        ex.upsert(table(), changes);
        return order;
    });
}

// Stores a row only if the local one still equals what was pushed, so an edit made in the meantime
// is not overwritten. A refused row yields false, and a row that no longer exists locally is
// written.
QCoro::Task<EachStored> TaskDao::upsertEachIfUnchanged(QList<PushedRow<TasksCompanion, Task>> rows) const {
    return storeEach(std::move(rows), [](SqlExecutor &ex, const PushedRow<TasksCompanion, Task> &row) {
        const std::optional<Task> current =
            firstOrNone(ex.selectRows(table(), kSelect + QStringLiteral("id = ?"), {row.pushed.id}));
        if (current) {
            Task a = *current;
            Task b = row.pushed;
            // Both copies drop these two fields before the comparison, because a reminder shown or
            // a sync mark set in the meantime is no edit of the task.
            a.lastRemindedAt = b.lastRemindedAt = std::nullopt;
            a.syncedAt = b.syncedAt = std::nullopt;
            if (a != b)
                return false;
        }
        ex.upsert(table(), row.stored);
        return true;
    });
}

// Touches synced_at alone, so the task becomes pending without looking newly edited.
QCoro::Task<int> TaskDao::markPending(QString id) const {
    TasksCompanion c;
    c.syncedAt = std::optional<QDateTime>();
    return run([id, c](SqlExecutor &ex) { return ex.update(table(), c, QStringLiteral("id = ?"), {id}); });
}

QCoro::Task<void> TaskDao::upsertMany(QList<TasksCompanion> rows) const {
    if (rows.isEmpty())
        return ready();
    return transaction([rows](SqlExecutor &ex) {
        // A row with the same key is replaced, not merged, so the companions should carry every
        // column whose value must survive.
        for (const auto &row : rows)
            ex.insert(table(), row, SqlExecutor::InsertMode::InsertOrReplace);
        ex.markChanged(kTasks);
    });
}

QCoro::Task<void> TaskDao::markReminded(QStringList ids) const {
    const QList<QStringList> chunks = distinctChunks(ids);
    if (chunks.isEmpty())
        return ready();
    // Neither updated_at nor synced_at is set, so showing a reminder does not make a task pending.
    // The one time taken here applies to all chunks.
    TasksCompanion c;
    c.lastRemindedAt = std::optional<QDateTime>(Clock::now());
    return transaction([chunks, c](SqlExecutor &ex) {
        for (const QStringList &chunk : chunks) {
            QVariantList args;
            for (const auto &id : chunk)
                args << id;
            ex.update(table(), c, QStringLiteral("id IN (") + placeholders(chunk.size()) + ')', args);
        }
    });
}

// Reaches direct children that are still open; those completed earlier keep their own completion
// time. Clearing synced_at makes each changed child pending.
QCoro::Task<int> TaskDao::markChildrenCompleted(QString parentId, QDateTime completedAt) const {
    TasksCompanion c;
    c.isCompleted = true;
    c.completedAt = std::optional<QDateTime>(completedAt);
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return run([parentId, c](SqlExecutor &ex) {
        return ex.update(table(), c,
                         QStringLiteral("parent_id = ? AND deleted_at IS NULL AND is_completed = 0"),
                         {parentId});
    });
}

namespace {

// Built before the database work starts, so all rows changed by one call carry the same times.
TasksCompanion softDeleteChanges() {
    TasksCompanion c;
    c.deletedAt = std::optional<QDateTime>(Clock::now());
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return c;
}

} // namespace

QCoro::Task<int> TaskDao::softDelete(QString id) const {
    const TasksCompanion c = softDeleteChanges();
    return run([id, c](SqlExecutor &ex) { return ex.update(table(), c, QStringLiteral("id = ?"), {id}); });
}

QCoro::Task<int> TaskDao::softDeleteChildren(QString parentId) const {
    const TasksCompanion c = softDeleteChanges();
    return run([parentId, c](SqlExecutor &ex) {
        return ex.update(table(), c, QStringLiteral("parent_id = ?"), {parentId});
    });
}

// Returns the ids of the children deleted along, not the ids passed in. Only direct children are
// covered.
QCoro::Task<QStringList> TaskDao::softDeleteManyWithChildren(QStringList ids) const {
    if (ids.isEmpty())
        return ready(QStringList());
    const TasksCompanion c = softDeleteChanges();
    return transaction([ids, c](SqlExecutor &ex) {
        QStringList children;
        // Children must be read before the updates, since afterwards the deleted_at filter would
        // hide them. The order of the ids matters too: if a child is listed before its parent, it
        // is already deleted when the parent's turn comes and is not reported; listed after, it
        // is.
        for (const QString &id : ids) {
            for (const Task &child : ex.selectRows(
                     table(), kSelect + QStringLiteral("parent_id = ? AND deleted_at IS NULL"), {id}))
                children.append(child.id);
            ex.update(table(), c, QStringLiteral("id = ?"), {id});
            ex.update(table(), c, QStringLiteral("parent_id = ?"), {id});
        }
        ex.markChanged(kTasks);
        return children;
    });
}

QCoro::Task<void> TaskDao::uncompleteMany(QStringList ids) const {
    if (ids.isEmpty())
        return ready();
    TasksCompanion c;
    c.isCompleted = false;
    // The completion time is cleared together with the flag, so an open task does not keep an old
    // date.
    c.completedAt = std::optional<QDateTime>();
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return transaction([ids, c](SqlExecutor &ex) {
        for (const QString &id : ids)
            ex.update(table(), c, QStringLiteral("id = ?"), {id});
        ex.markChanged(kTasks);
    });
}

QCoro::Task<void> TaskDao::updateSortOrders(QList<QPair<QString, qint64>> orders) const {
    if (orders.isEmpty())
        return ready();
    QList<QPair<QString, TasksCompanion>> updates;
    updates.reserve(orders.size());
    for (const auto &[id, order] : orders) {
        TasksCompanion c;
        c.sortOrder = order;
        c.updatedAt = Clock::now();
        c.syncedAt = std::optional<QDateTime>();
        updates.append({id, c});
    }
    // Updates run in list order within one transaction, so a group is renumbered as a unit, and if
    // an id occurs twice its last position stays.
    return transaction([updates](SqlExecutor &ex) {
        for (const auto &[id, c] : updates)
            ex.update(table(), c, QStringLiteral("id = ?"), {id});
        ex.markChanged(kTasks);
    });
}

// Takes over every row without an owner, including completed and soft-deleted ones, and makes them
// pending. A repeated call finds only rows that have become ownerless since.
QCoro::Task<int> TaskDao::claimOrphans(QString userId) const {
    TasksCompanion c;
    c.userId = std::optional<QString>(userId);
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return run([c](SqlExecutor &ex) { return ex.update(table(), c, QStringLiteral("user_id IS NULL"), {}); });
}

// Subtasks lose all their repeat settings. Both columns tested in the condition are among those
// cleared, so a second run finds nothing left to do. synced_at is not touched, so this does not
// make the rows pending.
QCoro::Task<int> TaskDao::clearAllSubtaskRepeat() const {
    TasksCompanion c;
    c.repeatType = std::optional<QString>();
    c.repeatConfig = std::optional<QString>();
    c.repeatEndDate = std::optional<QDateTime>();
    c.repeatTemplateId = std::optional<QString>();
    c.repeatInstanceDate = std::optional<QDateTime>();
    c.repeatCount = std::optional<qint64>();
    return run([c](SqlExecutor &ex) {
        return ex.update(
            table(), c,
            QStringLiteral("parent_id IS NOT NULL AND (repeat_type IS NOT NULL OR repeat_template_id IS "
                           "NOT NULL)"),
            {});
    });
}

// Makes repeating tasks and all templates pending again, a template even if its repeat_type is
// NULL or "none". updated_at stays as it was.
QCoro::Task<int> TaskDao::clearSyncedAtWhereRepeatPresent() const {
    TasksCompanion c;
    c.syncedAt = std::optional<QDateTime>();
    return run([c](SqlExecutor &ex) {
        return ex.update(table(), c,
                         QStringLiteral("(repeat_type IS NOT NULL AND repeat_type <> ?) OR is_template = 1"),
                         {QStringLiteral("none")});
    });
}

QCoro::Task<int> TaskDao::clearSyncedAtWhereTagsPresent() const {
    TasksCompanion c;
    c.syncedAt = std::optional<QDateTime>();
    // Rows whose tags are NULL are left out, and the others keep their updated_at.
    return run([c](SqlExecutor &ex) {
        return ex.update(table(), c, QStringLiteral("tags IS NOT NULL AND tags <> ?"),
                         {QString(QLatin1String(""))});
    });
}
