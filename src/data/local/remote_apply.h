#pragma once

#include "data/local/app_database.h"
#include "data/local/rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Rows received from the backend, stored in one job and one transaction on the database's worker
// per batch (a pulled page of one table, or a single realtime record), with one change
// announcement per batch.
//
// The rule of each row, in the batch's order: a row whose local copy (any state) is not older
// keeps the local copy; a synced local copy that is newer is marked pending, the backend holding
// an older version. Otherwise the row is stored whole and marked synced. Times compare in whole
// seconds. A stored session with a task and no link to it (in any state) gets that link; every
// stored link, and every link made so, has its task's completed-tomato count recounted from the
// live links, in the same job, as a local write of the task (now, pending upload).
//
// A row that cannot be read stops the batch where it stands: the rows before it (and their
// recounts) stay stored, the rows after it are not looked at, and its error comes back in
// `error`. A row whose key is readable but whose columns are not stops the batch only when it
// would have been stored.
namespace remoteapply {

template <typename Companion> struct Entry {
    qint64 remoteSeconds = 0; // the row's `updated_at`
    QString id;               // tasks, sessions: `id`; links: `session_id`
    QString taskId;           // links: `task_id`
    std::optional<Companion> changes;
    // Why the row cannot be read; with keyUnreadable it stops the batch in any case.
    std::exception_ptr error;
    bool keyUnreadable = false;
};

struct Outcome {
    int applied = 0;
    QStringList recountedTasks;
    std::exception_ptr error;
};

QCoro::Task<Outcome> applyTasks(AppDatabase *db, QList<Entry<TasksCompanion>> rows);
// `linkSyncedAt` stamps the links made for sessions; `now` stamps the recounted tasks.
QCoro::Task<Outcome> applySessions(AppDatabase *db, QList<Entry<PomodoroSessionsCompanion>> rows,
                                   QDateTime linkSyncedAt, QDateTime now);
QCoro::Task<Outcome> applyAttributions(AppDatabase *db, QList<Entry<SessionAttributionsCompanion>> rows,
                                       QDateTime now);

} // namespace remoteapply
