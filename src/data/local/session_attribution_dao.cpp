/*
 * Runs the queries and writes for session-task links as jobs handed to run() or storeEach(), which
 * pass them an SqlExecutor. A link is live while deleted_at is NULL and waits for upload while
 * synced_at is NULL. Deleting therefore only stamps the row and clears its sync mark, so that the
 * deletion itself can still be uploaded.
 */
#include "data/local/session_attribution_dao.h"

#include "core/clock.h"

namespace {

const SessionAttributionsTable &table() {
    // Built on first use; initialisation of a local static is thread-safe, so jobs can share the
    // one descriptor.
    static const SessionAttributionsTable t;
    return t;
}

// Ends in WHERE, so a condition must follow, and deleted links are included unless that condition
// excludes them.
const QString kSelect = QStringLiteral("SELECT * FROM session_attributions WHERE ");

} // namespace

QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getForSessions(QStringList sessionIds) const {
    if (sessionIds.isEmpty())
        return ready(QList<SessionAttribution>());
    // Captured by value: this function is no coroutine itself, so its parameters are gone once it
    // returns the task.
    return run([sessionIds](SqlExecutor &ex) {
        QList<SessionAttribution> out;
        // Duplicates are dropped so that a link is listed once even when its session id falls in
        // two chunks; on the worker, as over thousands of ids it costs the caller more than a frame.
        for (const QStringList &chunk : distinctChunks(sessionIds)) {
            QVariantList args;
            for (const auto &id : chunk)
                args << id;
            // Placeholders and arguments both come from the chunk, so their counts match: three
            // ids give three of each.
            out << ex.selectRows(table(),
                                 kSelect + QStringLiteral("deleted_at IS NULL AND session_id IN (") +
                                     placeholders(chunk.size()) + ')',
                                 args);
        }
        return out;
    });
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getBySession(QString sessionId) const {
    return run([sessionId](SqlExecutor &ex) {
        return ex.selectRows(
            table(),
            kSelect + QStringLiteral("session_id = ? AND deleted_at IS NULL ORDER BY created_at ASC"),
            {sessionId});
    });
}

QCoro::Task<std::optional<SessionAttribution>>
SessionAttributionDao::getBySessionAndTask(QString sessionId, QString taskId) const {
    return run([sessionId, taskId](SqlExecutor &ex) -> std::optional<SessionAttribution> {
        const auto rows = ex.selectRows(table(), kSelect + QStringLiteral("session_id = ? AND task_id = ?"),
                                        {sessionId, taskId});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

QCoro::Task<int> SessionAttributionDao::countLiveForTask(QString taskId) const {
    return run([taskId](SqlExecutor &ex) {
        return int(
            sqlconv::readInteger(ex.selectValue(QStringLiteral("SELECT COUNT(session_id) FROM "
                                                               "session_attributions WHERE task_id = ? AND "
                                                               "deleted_at IS NULL"),
                                                {taskId}))
                .value_or(0));
    });
}

QCoro::Task<void> SessionAttributionDao::upsert(SessionAttributionsCompanion changes) const {
    return run([changes](SqlExecutor &ex) { ex.upsert(table(), changes); });
}

QCoro::Task<int> SessionAttributionDao::softDelete(QString sessionId, QString taskId) const {
    SessionAttributionsCompanion c;
    c.deletedAt = std::optional<QDateTime>(Clock::now());
    c.updatedAt = Clock::now();
    // An empty optional is still a present entry, so this writes NULL; leaving syncedAt untouched
    // would keep the old stamp and the deletion would not show up in getPendingSync().
    c.syncedAt = std::optional<QDateTime>();
    return run([sessionId, taskId, c](SqlExecutor &ex) {
        return ex.update(table(), c, QStringLiteral("session_id = ? AND task_id = ?"), {sessionId, taskId});
    });
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getPendingSync() const {
    return run([](SqlExecutor &ex) {
        // No filter on deleted_at, so deleted links are returned too and their deletion can be
        // pushed.
        return ex.selectRows(table(), kSelect + QStringLiteral("synced_at IS NULL"));
    });
}

QCoro::Task<EachStored> SessionAttributionDao::upsertEachIfUnchanged(
    QList<PushedRow<SessionAttributionsCompanion, SessionAttribution>> rows) const {
    return storeEach(std::move(rows), [](SqlExecutor &ex,
                                         const PushedRow<SessionAttributionsCompanion, SessionAttribution> &row) {
        // The lookup also finds deleted links. One soft-deleted since the push no longer equals
        // the pushed copy, so it is skipped and the local deletion is not overwritten.
        if (!stillAsPushed(ex.selectRows(table(), kSelect + QStringLiteral("session_id = ? AND task_id = ?"),
                                         {row.pushed.sessionId, row.pushed.taskId}),
                           row.pushed))
            return false;
        ex.upsert(table(), row.stored);
        return true;
    });
}

QCoro::Task<int> SessionAttributionDao::markPending(QString sessionId, QString taskId) const {
    SessionAttributionsCompanion c;
    // The only present entry, so updated_at keeps its value.
    c.syncedAt = std::optional<QDateTime>();
    return run([sessionId, taskId, c](SqlExecutor &ex) {
        return ex.update(table(), c, QStringLiteral("session_id = ? AND task_id = ?"), {sessionId, taskId});
    });
}
