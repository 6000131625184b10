#pragma once

#include "data/local/session_attribution_dao.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class AuthService;

// The links between a finished tomato and the tasks it served. Adds to the DAO the current
// time and owner on new links and a write event after every local change that altered a link.
class SessionAttributionRepository : public QObject {
    Q_OBJECT
public:
    SessionAttributionRepository(AppDatabase *db, AuthService *auth, QObject *parent = nullptr);

    // Makes the session's live links exactly the given tasks (repeats dropped): links left out
    // are soft-deleted, new ones stored (a soft-deleted pair is revived), links that stay are
    // not touched. Returns the task ids whose link changed, removed ones first; publishes one
    // event when that list is not empty. Not one transaction: a failing statement stops it and
    // the writes before it stay.
    QCoro::Task<QStringList> setAttribute(QString sessionId, QStringList taskIds);

    QCoro::Task<int> countLiveForTask(QString taskId) const;
    QCoro::Task<QList<SessionAttribution>> getForSessions(QStringList sessionIds) const;
    // The link of the pair in any state.
    QCoro::Task<std::optional<SessionAttribution>> getBySessionAndTask(QString sessionId,
                                                                       QString taskId) const;
    QCoro::Task<QList<SessionAttribution>> getPendingSync() const;

    // Stores a link received from the backend exactly as given. Publishes nothing, so that an
    // applied row never starts another sync.
    QCoro::Task<void> applyFromRemote(SessionAttributionsCompanion changes) const;

    const SessionAttributionDao &dao() const { return m_dao; }

signals:
    // One after every local write that changed a link, delivered later from the event loop.
    void writes();

private:
    // Queued, so that listeners never run inside the publishing operation.
    void publishWrite();

    SessionAttributionDao m_dao;
    QPointer<AuthService> m_auth;
};
