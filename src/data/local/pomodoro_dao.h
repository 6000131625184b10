#pragma once

#include "data/local/base_dao.h"
#include "data/local/rows.h"

#include <QCoroTask>

#include <optional>

// The completed work of a window as counting needs it: each session's start and the tasks it
// counts for (its live links, else its own task), and nothing else of the rows.
struct CompletedWorkLinks {
    // Unix seconds, latest start first.
    QVector<qint64> starts;
    // A session (its place in `starts`) and one task it counts for (its place in `taskIds`): by
    // session in the order of `starts`, a session's live links in stored order.
    struct Link {
        int session = 0;
        int task = 0;
        bool operator==(const Link &) const = default;
    };
    QVector<Link> links;
    // Each linked id once, in the order first met.
    QStringList taskIds;
    bool operator==(const CompletedWorkLinks &) const = default;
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
    // The same sessions' starts with the tasks they count for: a session with live links counts
    // for their tasks, one without for its own task when it has one.
    QCoro::Task<CompletedWorkLinks> getCompletedWorkLinksByDateRange(QDateTime start, QDateTime end,
                                                                     std::optional<QString> userId) const;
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
