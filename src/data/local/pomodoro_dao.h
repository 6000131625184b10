#pragma once

#include "data/local/base_dao.h"
#include "data/local/rows.h"

#include <QCoroTask>

#include <optional>

// Completed work sessions and the live links of exactly those sessions.
struct CompletedWorkWithLinks {
    QList<PomodoroSession> sessions;
    QList<SessionAttribution> links;
};

// Every query and write on session rows. A finished tomato ("completed work") is a live row of
// type "work" with status "completed"; the owner-scoped reads take the owner's id (none: the
// rows without owner).
class PomodoroDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // Insert, or update the existing row with every present column; no stamps.
    QCoro::Task<void> upsert(PomodoroSessionsCompanion changes, Alongside alongside = {}) const;
    // The backend's copies of pushed rows, in one transaction: each is upserted only while the
    // stored row still equals the one pushed (its sync stamp aside).
    QCoro::Task<EachStored>
    upsertEachIfUnchanged(QList<PushedRow<PomodoroSessionsCompanion, PomodoroSession>> rows) const;
    // `synced_at` to none and nothing else: a local row that must be pushed again.
    QCoro::Task<int> markPending(QString id) const;
    // Exactly the present columns; no stamps. Returns the number of rows changed.
    QCoro::Task<int> updateEntry(QString id, PomodoroSessionsCompanion changes) const;
    // updateEntry for a change that ends the session: an `ended_at` before the row's `started_at`
    // (the clock was set back meanwhile) is stored as `started_at`, so no session ends before it
    // began.
    QCoro::Task<int> endEntry(QString id, PomodoroSessionsCompanion changes, Alongside alongside = {}) const;
    QCoro::Task<std::optional<PomodoroSession>> getById(QString id) const;
    // Completed work of the owner started within [start, end], latest start first.
    QCoro::Task<QList<PomodoroSession>> getCompletedWorkByDateRange(QDateTime start, QDateTime end,
                                                                    std::optional<QString> userId) const;
    // The same sessions with their live links (what SessionAttributionDao::getForSessions gives
    // for their ids, each session's links in stored order), read in one job on the worker.
    QCoro::Task<CompletedWorkWithLinks>
    getCompletedWorkWithLinksByDateRange(QDateTime start, QDateTime end, std::optional<QString> userId) const;
    QCoro::Task<int> countCompletedWork(std::optional<QString> userId) const;
    // Completed work started at or after today's local midnight and before that midnight plus a
    // fixed 86,400 seconds.
    QCoro::Task<int> countCompletedWorkToday(std::optional<QString> userId) const;
    // `deleted_at` and `updated_at` to now, pending upload, in any state; an empty list runs no
    // statement.
    QCoro::Task<void> softDeleteMany(QStringList ids) const;
    QCoro::Task<int> claimOrphans(QString userId) const;
    QCoro::Task<QList<PomodoroSession>> getPendingSync() const;
};
