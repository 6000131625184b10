/*
 * Reads and writes session rows through jobs on the database's worker. SQL, arguments and changed
 * columns are prepared on the calling side and captured by value, so a job does not depend on the
 * caller's variables. Plain single statements go through `run`; work that must be stored as a
 * whole goes through `transaction` or `storeEach`. Parameters are positional, so arguments must be
 * added in the order in which the conditions appear. Writes that clear `synced_at` put rows among
 * those that getPendingSync returns.
 */
#include "data/local/pomodoro_dao.h"

#include "core/clock.h"

namespace {

const PomodoroSessionsTable &table() {
    static const PomodoroSessionsTable t;
    return t;
}

const QString kSelect = QStringLiteral("SELECT * FROM pomodoro_sessions WHERE ");
// Bound as "work", "completed".
const QString kCompletedWork = QStringLiteral("deleted_at IS NULL AND type = ? AND status = ?");

// Fills the two placeholders of kCompletedWork, which stands ahead of the date and owner
// conditions, so callers start their argument list with these and append the rest.
QVariantList completedWorkArgs() {
    return {QStringLiteral("work"), QStringLiteral("completed")};
}

int count(SqlExecutor &ex, const QString &sql, const QVariantList &args) {
    return int(sqlconv::readInteger(ex.selectValue(sql, args)).value_or(0));
}

} // namespace

QCoro::Task<void> PomodoroDao::upsert(PomodoroSessionsCompanion changes, Alongside alongside) const {
    if (!alongside)
        return run([changes](SqlExecutor &ex) { ex.upsert(table(), changes); });
    // The id for `alongside` is taken from the changes, so they must carry it whenever a callback
    // is given.
    return transaction([changes, alongside](SqlExecutor &ex) {
        ex.upsert(table(), changes);
        alongside(ex, changes.id.value());
    });
}

QCoro::Task<EachStored>
PomodoroDao::upsertEachIfUnchanged(QList<PushedRow<PomodoroSessionsCompanion, PomodoroSession>> rows) const {
    return storeEach(std::move(rows), [](SqlExecutor &ex,
                                         const PushedRow<PomodoroSessionsCompanion, PomodoroSession> &row) {
        // A row that is gone also passes the check and is inserted again; one edited since the
        // push is skipped, counted neither as stored nor as an error.
        if (!stillAsPushed(ex.selectRows(table(), kSelect + QStringLiteral("id = ?"), {row.pushed.id}),
                           row.pushed))
            return false;
        ex.upsert(table(), row.stored);
        return true;
    });
}

QCoro::Task<int> PomodoroDao::markPending(QString id) const {
    PomodoroSessionsCompanion c;
    // An empty optional is a present value that writes NULL; a field never assigned stays absent
    // and its column is untouched.
    c.syncedAt = std::optional<QDateTime>();
    return run([id, c](SqlExecutor &ex) { return ex.update(table(), c, QStringLiteral("id = ?"), {id}); });
}

QCoro::Task<int> PomodoroDao::updateEntry(QString id, PomodoroSessionsCompanion changes) const {
    return run([id, changes](SqlExecutor &ex) {
        return ex.update(table(), changes, QStringLiteral("id = ?"), {id});
    });
}

QCoro::Task<int> PomodoroDao::endEntry(QString id, PomodoroSessionsCompanion changes,
                                       Alongside alongside) const {
    return transaction([id, changes, alongside](SqlExecutor &ex) mutable {
        const auto rows = ex.selectRows(table(), kSelect + QStringLiteral("id = ?"), {id});
        // The start is read in the same transaction as the update, so the comparison holds for the
        // row being written. With a start of 10:00, an end of 09:58 is stored as 10:00; a missing
        // row, or changes without an end, skip the adjustment.
        if (!rows.isEmpty() && changes.endedAt.present() && changes.endedAt.value() &&
            *changes.endedAt.value() < rows.first().startedAt)
            changes.endedAt = std::optional<QDateTime>(rows.first().startedAt);
        const int changed = ex.update(table(), changes, QStringLiteral("id = ?"), {id});
        if (alongside)
            alongside(ex, id);
        return changed;
    });
}

QCoro::Task<std::optional<PomodoroSession>> PomodoroDao::getById(QString id) const {
    return run([id](SqlExecutor &ex) -> std::optional<PomodoroSession> {
        const auto rows = ex.selectRows(table(), kSelect + QStringLiteral("id = ?"), {id});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

QCoro::Task<QList<PomodoroSession>>
PomodoroDao::getCompletedWorkByDateRange(QDateTime start, QDateTime end,
                                         std::optional<QString> userId) const {
    QVariantList args = completedWorkArgs();
    args << sqlconv::bind(start) << sqlconv::bind(end);
    // ownerFilter appends to `args` while the string is being built, so the job may capture `args`
    // only after this statement.
    const QString sql = kSelect + kCompletedWork + QStringLiteral(" AND started_at BETWEEN ? AND ? AND ") +
                        ownerFilter(userId, args) + QStringLiteral(" ORDER BY started_at DESC");
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

QCoro::Task<CompletedWorkLinks>
PomodoroDao::getCompletedWorkLinksByDateRange(QDateTime start, QDateTime end,
                                              std::optional<QString> userId) const {
    // The session conditions sit in a subselect, where their unqualified column names cannot clash
    // with those of session_attributions. The test for deleted links belongs to the join: in an
    // outer WHERE it would drop a session whose links are all deleted, instead of letting it fall
    // back to its own task.
    QVariantList args = completedWorkArgs();
    args << sqlconv::bind(start) << sqlconv::bind(end);
    // One row per link, or one without a task for a session with neither links nor a task; a
    // session's rows come together (its rowid), its links in rowid order.
    const QString sql =
        QStringLiteral(
            "SELECT s.r, s.started_at, COALESCE(a.task_id, s.task_id) FROM (SELECT rowid AS r, id, "
            "started_at, task_id FROM pomodoro_sessions WHERE ") +
        kCompletedWork + QStringLiteral(" AND started_at BETWEEN ? AND ? AND ") + ownerFilter(userId, args) +
        QStringLiteral(") s LEFT JOIN session_attributions a ON a.session_id = s.id AND a.deleted_at IS NULL "
                       "ORDER BY s.started_at DESC, s.r, a.rowid");
    // Session A linked to t1 and t2, followed by session B linked to t1, gives two starts, taskIds
    // [t1, t2] and links (0,0), (0,1), (1,0).
    return run([sql, args](SqlExecutor &ex) {
        CompletedWorkLinks out;
        QHash<QString, int> taskIndex;
        std::optional<qint64> lastSession;
        ex.forEachRow(
            sql, args, [](const QStringList &) {},
            [&](sqlite3_stmt *stmt) {
                const qint64 session = sqlconv::cellInteger(stmt, 0).value_or(0);
                // Relies on a session's rows being adjacent; the empty `lastSession` differs from
                // any id, so the first row opens a session too.
                if (session != lastSession) {
                    lastSession = session;
                    out.starts.append(sqlconv::cellInteger(stmt, 1).value_or(0));
                }
                const std::optional<QString> taskId = sqlconv::cellText(stmt, 2);
                // The start is already recorded, so a session without a task still counts.
                if (!taskId)
                    return;
                auto it = taskIndex.constFind(*taskId);
                if (it == taskIndex.cend()) {
                    it = taskIndex.insert(*taskId, int(out.taskIds.size()));
                    out.taskIds.append(*taskId);
                }
                out.links.append({int(out.starts.size() - 1), *it});
            });
        return out;
    });
}

QCoro::Task<int> PomodoroDao::countCompletedWork(std::optional<QString> userId) const {
    QVariantList args = completedWorkArgs();
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions WHERE ") + kCompletedWork +
                        QStringLiteral(" AND ") + ownerFilter(userId, args);
    return run([sql, args](SqlExecutor &ex) { return count(ex, sql, args); });
}

QCoro::Task<int> PomodoroDao::countCompletedWorkToday(std::optional<QString> userId) const {
    // startOfDay: the first valid time of the day where a clock change skips midnight.
    const QDateTime start = Clock::now().date().startOfDay();
    const QDateTime end = start.addSecs(86400);
    QVariantList args = completedWorkArgs();
    args << sqlconv::bind(start) << sqlconv::bind(end);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions WHERE ") + kCompletedWork +
                        QStringLiteral(" AND started_at >= ? AND started_at < ? AND ") +
                        ownerFilter(userId, args);
    return run([sql, args](SqlExecutor &ex) { return count(ex, sql, args); });
}

QCoro::Task<void> PomodoroDao::softDeleteMany(QStringList ids) const {
    const QList<QStringList> chunks = distinctChunks(ids);
    if (chunks.isEmpty())
        return ready();
    PomodoroSessionsCompanion c;
    c.updatedAt = Clock::now();
    c.deletedAt = std::optional<QDateTime>(Clock::now());
    c.syncedAt = std::optional<QDateTime>();
    // One transaction spans the chunks, so 1,200 distinct ids run as three updates that are stored
    // together or not at all.
    return transaction([chunks, c](SqlExecutor &ex) {
        for (const QStringList &chunk : chunks) {
            QVariantList args;
            for (const auto &id : chunk)
                args << id;
            ex.update(table(), c, QStringLiteral("id IN (") + placeholders(chunk.size()) + ')', args);
        }
    });
}

QCoro::Task<int> PomodoroDao::claimOrphans(QString userId) const {
    PomodoroSessionsCompanion c;
    c.userId = std::optional<QString>(userId);
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    // Deleted rows without an owner are claimed too.
    return run([c](SqlExecutor &ex) { return ex.update(table(), c, QStringLiteral("user_id IS NULL"), {}); });
}

QCoro::Task<QList<PomodoroSession>> PomodoroDao::getPendingSync() const {
    return run([](SqlExecutor &ex) {
        // There is no filter on `deleted_at` or owner: soft-deleted rows are returned too, since
        // their deletion is pending as well.
        return ex.selectRows(table(), kSelect + QStringLiteral("synced_at IS NULL"));
    });
}
