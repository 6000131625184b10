/*
 * Makes the live links of one session match a wanted list of tasks, and passes the link queries
 * straight to the DAO. The reconciling coroutine reads the live links, soft-deletes those no
 * longer wanted, upserts the missing ones and then queues one change signal. It works on its own
 * copies of the DAO and the auth pointer, so it can finish after the repository is gone; only the
 * signal is dropped then.
 */
#include "data/repositories/session_attribution_repository.h"

#include "core/clock.h"
#include "data/sync/auth_service.h"

#include <QSet>

namespace {

std::optional<QString> currentUserId(const QPointer<AuthService> &auth) {
    if (!auth)
        return std::nullopt;
    return auth->current().userId();
}

} // namespace

SessionAttributionRepository::SessionAttributionRepository(AppDatabase *db, AuthService *auth,
                                                           QObject *parent)
    : QObject(parent), m_dao(db), m_auth(auth) {}

void SessionAttributionRepository::publishWrite() {
    // The repository is also the context of the queued call, so Qt discards the call if the object
    // is destroyed before the event loop reaches it.
    QMetaObject::invokeMethod(
        this, [this] { emit writes(); }, Qt::QueuedConnection);
}

QCoro::Task<QStringList> SessionAttributionRepository::setAttribute(QString sessionId, QStringList taskIds) {
    // Copied before the first suspension: the repository may be gone when a statement ends.
    const SessionAttributionDao dao = m_dao;
    const QPointer<AuthService> auth = m_auth;
    QPointer<SessionAttributionRepository> self(this);

    const QList<SessionAttribution> live = co_await dao.getBySession(sessionId);
    QSet<QString> liveTaskIds;
    for (const auto &link : live)
        liveTaskIds.insert(link.taskId);

    QStringList wanted;
    QSet<QString> wantedSet;
    // Drops repeats but keeps the caller's order: A, B, A becomes A, B, so the second A causes no
    // second upsert and no second entry in the result.
    for (const QString &id : taskIds) {
        if (!wantedSet.contains(id)) {
            wantedSet.insert(id);
            wanted << id;
        }
    }
    QStringList changed;
    // Read once, so that all links added by one call carry the same stamps.
    const QDateTime now = Clock::now();

    for (const auto &link : live) {
        if (wantedSet.contains(link.taskId))
            continue;
        co_await dao.softDelete(sessionId, link.taskId);
        changed << link.taskId;
    }
    for (const QString &taskId : wanted) {
        if (liveTaskIds.contains(taskId))
            continue;
        // Every column present, so that a soft-deleted pair is revived with fresh stamps.
        SessionAttributionsCompanion c;
        c.sessionId = sessionId;
        c.taskId = taskId;
        c.createdAt = now;
        c.updatedAt = now;
        c.userId = currentUserId(auth);
        c.deletedAt = std::optional<QDateTime>();
        c.syncedAt = std::optional<QDateTime>();
        co_await dao.upsert(c);
        changed << taskId;
    }

    if (!changed.isEmpty() && self)
        self->publishWrite();
    co_return changed;
}

QCoro::Task<int> SessionAttributionRepository::countLiveForTask(QString taskId) const {
    return m_dao.countLiveForTask(taskId);
}

QCoro::Task<QList<SessionAttribution>>
SessionAttributionRepository::getForSessions(QStringList sessionIds) const {
    return m_dao.getForSessions(sessionIds);
}

QCoro::Task<std::optional<SessionAttribution>>
SessionAttributionRepository::getBySessionAndTask(QString sessionId, QString taskId) const {
    return m_dao.getBySessionAndTask(sessionId, taskId);
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionRepository::getPendingSync() const {
    return m_dao.getPendingSync();
}

QCoro::Task<void> SessionAttributionRepository::applyFromRemote(SessionAttributionsCompanion changes) const {
    return m_dao.upsert(changes);
}
