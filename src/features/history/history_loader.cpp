/*
 * Coroutines that read the history tab's figures and a detail sheet's records, one awaited query
 * after another. The repositories come as QPointers held by value and are checked again right
 * before each query, so a store destroyed between two awaits ends the read with HistoryStoreGone.
 * Figures go through loadHistoryData and are then counted by a job given to the database; a sheet
 * takes its records first and then the links between them.
 */
#include "features/history/history_loader.h"

#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"

#include <QSet>

using namespace history;

namespace {

// Call this anew for each query rather than keeping the raw pointer across a co_await: the
// repository can be destroyed while the coroutine is suspended.
template <typename T> T *require(const QPointer<T> &p) {
    if (!p)
        throw HistoryStoreGone();
    return p.data();
}

QStringList idsOf(const QList<PomodoroSession> &sessions) {
    QStringList ids;
    ids.reserve(sessions.size());
    for (const PomodoroSession &s : sessions)
        ids.append(s.id);
    return ids;
}

// Task ids by session id, in the order the rows come.
QHash<QString, QStringList> groupBySession(const QList<SessionAttribution> &rows) {
    QHash<QString, QStringList> out;
    for (const SessionAttribution &a : rows)
        out[a.sessionId].append(a.taskId);
    return out;
}

} // namespace

QCoro::Task<HistoryData> loadHistoryData(HistoryRepositories repos, TimeWindow window) {
    HistoryData data;
    data.work = co_await require(repos.sessions)->getCompletedWorkLinksByDateRange(window.start, window.end);
    data.taskCompletions =
        co_await require(repos.tasks)->getCompletionTimesByDateRange(window.start, window.end);
    if (!data.work.taskIds.isEmpty())
        data.tasksById = co_await require(repos.tasks)->summariesWithParents(data.work.taskIds);
    co_return data;
}

QCoro::Task<HistoryFigures> loadHistoryFigures(HistoryRepositories repos, RangeMode mode,
                                               std::optional<CustomRange> custom, QDateTime now) {
    // The same now picks the window and later drives the counting, so the two cannot fall on
    // different days.
    HistoryData data = co_await loadHistoryData(repos, queryRange(mode, custom, now));
    AppDatabase *db = require(repos.tasks)->dao().database();
    if (!db)
        throw HistoryStoreGone();
    // The job owns the data by move; mutable lets index() work on it before countFigures reads it.
    auto count = [data = std::move(data), mode, custom, now](SqlExecutor &) mutable {
        data.index();
        return countFigures(mode, custom, data, now);
    };
    co_return co_await db->run(std::move(count));
}

QCoro::Task<HistoryRecords> loadHistoryRecords(HistoryRepositories repos, TimeWindow window) {
    HistoryRecords out;
    // An inverted window, such as the overlap of two ranges that do not meet, gives empty lists
    // without a query.
    if (window.end < window.start)
        co_return out;
    out.sessions = co_await require(repos.sessions)->getCompletedWorkByDateRange(window.start, window.end);
    out.tasks = co_await require(repos.tasks)->getCompletedByDateRange(window.start, window.end);
    co_return out;
}

QCoro::Task<HistoryDetailLinks> loadDetailLinks(HistoryRepositories repos, QList<PomodoroSession> sessions,
                                                QList<Task> tasks) {
    QHash<QString, QStringList> bySession;
    if (!sessions.isEmpty())
        bySession = groupBySession(co_await require(repos.attributions)->getForSessions(idsOf(sessions)));

    QHash<QString, QStringList> linked;
    QSet<QString> ids;
    for (const PomodoroSession &s : std::as_const(sessions)) {
        QStringList l = bySession.value(s.id);
        // The session's own taskId counts only when it has no attribution rows: rows [a, b] with
        // taskId c give [a, b], no rows give [c], and neither gives an empty list.
        if (l.isEmpty() && s.taskId)
            l = QStringList{*s.taskId};
        for (const QString &id : std::as_const(l))
            ids.insert(id);
        linked.insert(s.id, l);
    }
    QSet<QString> parentIds;
    for (const Task &t : std::as_const(tasks))
        if (t.parentId)
            parentIds.insert(*t.parentId);

    // One lookup serves links and parents; a task that is both is asked for once, since these are
    // sets.
    const QHash<QString, Task> found = co_await require(repos.tasks)->tasksForIds(ids + parentIds);

    HistoryDetailLinks out;
    for (const PomodoroSession &s : std::as_const(sessions)) {
        QList<Task> list;
        // Walks the link list, not the hash, to keep the link order; ids that were not found drop
        // out.
        for (const QString &id : linked.value(s.id))
            if (auto it = found.constFind(id); it != found.cend())
                list.append(*it);
        if (!list.isEmpty())
            out.attributedBySession.insert(s.id, list);
    }
    for (const QString &id : std::as_const(parentIds))
        if (auto it = found.constFind(id); it != found.cend())
            out.parentsById.insert(id, *it);
    co_return out;
}
