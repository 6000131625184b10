#pragma once

#include "data/local/base_dao.h"
#include "data/local/rows.h"

#include <QCoroTask>

#include <optional>

// Every query and write on the links between sessions and tasks, keyed by the pair
// (session id, task id). No owner filter.
class SessionAttributionDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // Live links of those sessions, in no order; an empty list runs no statement.
    QCoro::Task<QList<SessionAttribution>> getForSessions(QStringList sessionIds) const;
    // Live links of the session, earliest first.
    QCoro::Task<QList<SessionAttribution>> getBySession(QString sessionId) const;
    // The link of the pair in any state.
    QCoro::Task<std::optional<SessionAttribution>> getBySessionAndTask(QString sessionId,
                                                                       QString taskId) const;
    QCoro::Task<int> countLiveForTask(QString taskId) const;
    // Insert, or update the existing pair with every present column; no stamps.
    QCoro::Task<void> upsert(SessionAttributionsCompanion changes) const;
    // The backend's copies of pushed links, in one transaction: each is upserted only while the
    // stored link still equals the one pushed (its sync stamp aside).
    QCoro::Task<EachStored>
    upsertEachIfUnchanged(QList<PushedRow<SessionAttributionsCompanion, SessionAttribution>> rows) const;
    // `synced_at` to none and nothing else: a local link that must be pushed again.
    QCoro::Task<int> markPending(QString sessionId, QString taskId) const;
    // `deleted_at` and `updated_at` to now, pending upload, also when already deleted.
    QCoro::Task<int> softDelete(QString sessionId, QString taskId) const;
    QCoro::Task<QList<SessionAttribution>> getPendingSync() const;
};
