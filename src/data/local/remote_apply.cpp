/*
 * Stores batches of received rows through one shared path: each public function builds a job,
 * runBatch puts it in a transaction, applyEach walks the entries, and decide compares stamps
 * before the lambda upserts. For sessions and links the walk also gathers the touched task ids in
 * a TaskSet, and recount runs once after it, even when an entry stopped the walk, so the counts
 * match the links that stayed. An entry's failure travels in Outcome::error instead of leaving the
 * job as an exception.
 */
#include "data/local/remote_apply.h"

#include <QPointer>
#include <QSet>

namespace remoteapply {

namespace {

const TasksTable &tasks() {
    static const TasksTable t;
    return t;
}
const PomodoroSessionsTable &sessions() {
    static const PomodoroSessionsTable t;
    return t;
}
const SessionAttributionsTable &links() {
    static const SessionAttributionsTable t;
    return t;
}

const QString kTaskKey = QStringLiteral("id = ?");
const QString kSessionKey = QStringLiteral("id = ?");
const QString kLinkKey = QStringLiteral("session_id = ? AND task_id = ?");

// The stamps of the stored row with this key, in any state.
struct LocalStamps {
    // Stays 0 when the stored cell yields no integer, so a remote row with a positive stamp then
    // wins.
    qint64 updatedSeconds = 0;
    bool synced = false;
};

// The table name and the condition are pasted into the SQL text, so pass only fixed strings there;
// values belong in args, in the order of the placeholders. There is no filter on deleted_at, so a
// deleted row is found too.
std::optional<LocalStamps> localStamps(SqlExecutor &ex, const QString &table, const QString &where,
                                       const QVariantList &args) {
    const SqlResult r = ex.select(QStringLiteral("SELECT updated_at, synced_at FROM ") + table +
                                      QStringLiteral(" WHERE ") + where,
                                  args);
    if (r.rows.isEmpty())
        return std::nullopt;
    const QVariantList &cells = r.rows.first();
    return LocalStamps{sqlconv::readInteger(cells.at(0)).value_or(0), !cells.at(1).isNull()};
}

enum class Decision { keep, apply };

// Keeps a local copy that is not older; marks a synced newer one pending again.
template <typename Table>
Decision decide(SqlExecutor &ex, const Table &table, const QString &where, const QVariantList &args,
                qint64 remoteSeconds) {
    const std::optional<LocalStamps> local = localStamps(ex, table.actualTableName(), where, args);
    // With a local stamp of 100, a remote 101 is applied and a remote 100 is kept without a write.
    // A remote 99 is kept as well, and a synced local row then loses its sync stamp.
    if (!local || local->updatedSeconds < remoteSeconds)
        return Decision::apply;
    if (local->updatedSeconds > remoteSeconds && local->synced) {
        typename Table::Companion pending;
        // An empty optional assigned to the field is a present null, which writes NULL. Left
        // unassigned, the field would be absent and synced_at would keep its old time.
        pending.syncedAt = std::optional<QDateTime>();
        ex.update(table, pending, where, args);
    }
    return Decision::keep;
}

// A deleted link counts as existing, so a session that names the task again does not bring back a
// link the user removed.
bool linkExists(SqlExecutor &ex, const QString &sessionId, const QString &taskId) {
    return ex
        .selectValue(QStringLiteral("SELECT 1 FROM session_attributions WHERE ") + kLinkKey,
                     {sessionId, taskId})
        .isValid();
}

// Counts from scratch instead of adding one, so storing the same link twice cannot inflate the
// number: three links, one of them deleted, give 2. Call it after the links are stored. An id
// without a task row updates nothing.
void recount(SqlExecutor &ex, const QStringList &taskIds, const QDateTime &now) {
    for (const QString &taskId : taskIds) {
        const qint64 live =
            sqlconv::readInteger(
                ex.selectValue(QStringLiteral("SELECT COUNT(session_id) FROM session_attributions "
                                              "WHERE task_id = ? AND deleted_at IS NULL"),
                               {taskId}))
                .value_or(0);
        TasksCompanion c;
        c.completedPomodoros = live;
        c.updatedAt = now;
        c.syncedAt = std::optional<QDateTime>();
        ex.update(tasks(), c, kTaskKey, {taskId});
    }
}

// Tasks in first-seen order, each once.
struct TaskSet {
    QStringList list;
    QSet<QString> seen;
    void add(const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            list << id;
        }
    }
};

// Runs `applyOne(ex, entry)` for each entry until one fails; every failure is the entry's.
template <typename E, typename F> Outcome applyEach(SqlExecutor &ex, const QList<E> &rows, F applyOne) {
    Outcome out;
    for (const E &row : rows) {
        // Without a readable key there is no local row to compare with, so this stops before
        // decide could look up a wrong one.
        if (row.keyUnreadable) {
            out.error = row.error;
            break;
        }
        // Only stored rows are counted: entries that are kept, stored and then failing give
        // applied = 1 with the error set.
        try {
            if (applyOne(ex, row))
                ++out.applied;
        } catch (...) {
            // Each statement stands or falls whole: what the rows before stored stays.
            out.error = std::current_exception();
            break;
        }
    }
    return out;
}

// Throws into applyEach's catch, which turns it into the batch's error. The entry must carry an
// exception, since rethrowing a null pointer is undefined behaviour.
template <typename Companion> [[noreturn]] void unreadable(const Entry<Companion> &row) {
    std::rethrow_exception(row.error);
}

template <typename F> QCoro::Task<Outcome> runBatch(AppDatabase *db, F job) {
    QPointer<AppDatabase> guard(db);
    if (!guard)
        throw DatabaseClosedException();
    co_return co_await guard->transaction(std::move(job));
}

} // namespace

QCoro::Task<Outcome> applyTasks(AppDatabase *db, QList<Entry<TasksCompanion>> rows) {
    if (rows.isEmpty())
        co_return Outcome{};
    auto job = [rows](SqlExecutor &ex) {
        return applyEach(ex, rows, [](SqlExecutor &ex, const Entry<TasksCompanion> &row) {
            if (decide(ex, tasks(), kTaskKey, {row.id}, row.remoteSeconds) == Decision::keep)
                return false;
            // Tested after decide, which needs only the key and the stamp. The other way round, a
            // row the local copy beats would stop the batch.
            if (!row.changes)
                unreadable(row);
            ex.upsert(tasks(), *row.changes);
            return true;
        });
    };
    co_return co_await runBatch(db, std::move(job));
}

QCoro::Task<Outcome> applySessions(AppDatabase *db, QList<Entry<PomodoroSessionsCompanion>> rows,
                                   QDateTime linkSyncedAt, QDateTime now) {
    if (rows.isEmpty())
        co_return Outcome{};
    auto job = [rows, linkSyncedAt, now](SqlExecutor &ex) {
        TaskSet recounts;
        Outcome out = applyEach(ex, rows, [&](SqlExecutor &ex, const Entry<PomodoroSessionsCompanion> &row) {
            if (decide(ex, sessions(), kSessionKey, {row.id}, row.remoteSeconds) == Decision::keep)
                return false;
            if (!row.changes)
                unreadable(row);
            const PomodoroSessionsCompanion &c = *row.changes;
            ex.upsert(sessions(), c);
            // An absent task id and a present null both end up as no task, so neither makes a
            // link.
            const std::optional<QString> taskId = c.taskId.present() ? c.taskId.value() : std::nullopt;
            if (taskId && !taskId->isEmpty() && !linkExists(ex, row.id, *taskId)) {
                SessionAttributionsCompanion link;
                link.sessionId = row.id;
                link.taskId = *taskId;
                link.userId = c.userId.present() ? c.userId.value() : std::nullopt;
                // The link takes the session's time, not the current one, so a later pull of the
                // real link compares sensibly: for a link made at 100, a received 105 replaces it
                // and a received 100 leaves it. updatedAt must be present in a session's changes.
                link.createdAt = c.updatedAt.value();
                link.updatedAt = c.updatedAt.value();
                link.deletedAt = std::optional<QDateTime>();
                link.syncedAt = std::optional<QDateTime>(linkSyncedAt);
                ex.upsert(links(), link);
                recounts.add(*taskId);
            }
            return true;
        });
        out.recountedTasks = recounts.list;
        recount(ex, out.recountedTasks, now);
        return out;
    };
    co_return co_await runBatch(db, std::move(job));
}

QCoro::Task<Outcome> applyAttributions(AppDatabase *db, QList<Entry<SessionAttributionsCompanion>> rows,
                                       QDateTime now) {
    if (rows.isEmpty())
        co_return Outcome{};
    auto job = [rows, now](SqlExecutor &ex) {
        TaskSet recounts;
        Outcome out =
            applyEach(ex, rows, [&](SqlExecutor &ex, const Entry<SessionAttributionsCompanion> &row) {
                // The arguments follow kLinkKey's placeholders: session id first, then task id.
                if (decide(ex, links(), kLinkKey, {row.id, row.taskId}, row.remoteSeconds) == Decision::keep)
                    return false;
                if (!row.changes)
                    unreadable(row);
                ex.upsert(links(), *row.changes);
                // Deleted links are recounted too, which is how a removal received from the
                // backend lowers the task's count. Kept links need no recount, as their deleted_at
                // did not change.
                recounts.add(row.taskId);
                return true;
            });
        out.recountedTasks = recounts.list;
        recount(ex, out.recountedTasks, now);
        return out;
    };
    co_return co_await runBatch(db, std::move(job));
}

} // namespace remoteapply
