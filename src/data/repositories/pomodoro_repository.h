#pragma once

#include "data/local/pomodoro_dao.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class AuthService;

// The focus sessions (tomatoes and breaks). Adds to the DAO the current time on every change,
// the signed-in user as owner of new sessions and as scope of the tomato reads, and a write
// event after every local change. The user is read from the auth service anew by each
// operation, never cached.
class PomodoroRepository : public QObject {
    Q_OBJECT
public:
    PomodoroRepository(AppDatabase *db, AuthService *auth, QObject *parent = nullptr);

    // A new running session owned by the current user (none when signed out), pending upload.
    // Returns its id. `alongside` is stored in the same transaction, given the new id.
    QCoro::Task<QString> startSession(int plannedMinutes, std::optional<QString> taskId, QString type,
                                      BaseDao::Alongside alongside = {});
    // "completed", ended now (or at `endedAt`, for a period that really ended earlier), note
    // cleared. Publishes also when no row has that id. `alongside` is stored in the same
    // transaction.
    QCoro::Task<void> completeSession(QString sessionId, std::optional<QDateTime> endedAt = std::nullopt,
                                      BaseDao::Alongside alongside = {});
    // "abandoned", ended now; the note is kept. Publishes also when no row has that id.
    // `alongside` is stored in the same transaction.
    QCoro::Task<void> abandonSession(QString sessionId, BaseDao::Alongside alongside = {});
    // The session's task and note (none clears them).
    QCoro::Task<void> attribute(QString sessionId, std::optional<QString> note,
                                std::optional<QString> taskId);
    QCoro::Task<void> updateNote(QString sessionId, std::optional<QString> note);
    // Soft-deletes the sessions (their attribution links stay). An empty list writes and
    // publishes nothing; any other list publishes, whether or not a row changed.
    QCoro::Task<void> deleteMany(QStringList sessionIds);
    // Hands every session without owner to the user; publishes only when a row changed.
    QCoro::Task<void> claimOrphans(QString userId);

    // Live completed work sessions of the current user.
    QCoro::Task<int> countCompletedWork() const;
    QCoro::Task<int> countCompletedWorkToday() const;
    // Started within [start, end], latest start first.
    QCoro::Task<QList<PomodoroSession>> getCompletedWorkByDateRange(QDateTime start, QDateTime end) const;
    // The same sessions' starts and the tasks they count for (PomodoroDao).
    QCoro::Task<CompletedWorkLinks> getCompletedWorkLinksByDateRange(QDateTime start, QDateTime end) const;
    QCoro::Task<std::optional<PomodoroSession>> getById(QString sessionId) const;
    QCoro::Task<QList<PomodoroSession>> getPendingSync() const;

    // Stores a row received from the backend exactly as given. Publishes nothing, so that an
    // applied row never starts another sync.
    QCoro::Task<void> applyFromRemote(PomodoroSessionsCompanion changes) const;

    const PomodoroDao &dao() const { return m_dao; }

signals:
    // One after every completed local write, delivered later from the event loop.
    void writes();

private:
    std::optional<QString> userId() const;
    // Writes the columns on the session and publishes once the write has completed.
    QCoro::Task<void> updateAndPublish(QString sessionId, PomodoroSessionsCompanion changes);
    // The same for a change that ends the session (never before it started).
    QCoro::Task<void> endAndPublish(QString sessionId, PomodoroSessionsCompanion changes,
                                    BaseDao::Alongside alongside = {});
    // Queued, so that listeners never run inside the publishing operation.
    void publishWrite();

    PomodoroDao m_dao;
    QPointer<AuthService> m_auth;
};
