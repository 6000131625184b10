#include "features/history/history_loader.h"

#include "core/heap_policy.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <memory>
#include <utility>

using namespace history;

namespace {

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

// The one thread that builds, counts and frees the records of every load. The blocks of a load
// then come from that thread's heap (and the database worker's), whose free pages the next load
// reuses, instead of from the heaps of whichever pool threads ran the steps, each of which kept
// its share of the largest load. It never expires, so it keeps its heap.
Q_GLOBAL_STATIC(QThreadPool, g_historyThread)

QThreadPool *historyThread() {
    static QThreadPool *const pool = [] {
        QThreadPool *p = g_historyThread();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

// Runs f on the history thread; the caller resumes on its own thread once f is done.
template <typename F> QCoro::Task<void> onPool(F f) {
    co_await QtConcurrent::run(historyThread(), std::move(f));
}

} // namespace

QCoro::Task<HistoryData> loadHistoryData(HistoryRepositories repos, TimeWindow window) {
    // The records live here between the steps; each step is awaited before the next, so one
    // thread at a time touches them. What is built from them, and what is freed, is built and
    // freed on the history thread: over a long window it would hold the UI thread for many frames.
    struct Work {
        HistoryData data;
        QList<SessionAttribution> links;
        QHash<QString, Task> found;
        QSet<QString> wanted;
    };
    const auto w = std::make_shared<Work>();
    const auto addFound = [](Work &work) {
        const QHash<QString, Task> found = std::exchange(work.found, {});
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            work.data.tasksById.insert(it.key(), it.value());
    };

    // The sessions and their links in one read: the same rows as the sessions, then
    // getForSessions over their ids.
    CompletedWorkWithLinks read =
        co_await require(repos.sessions)->getCompletedWorkWithLinksByDateRange(window.start, window.end);
    w->data.sessions = std::move(read.sessions);
    w->links = std::move(read.links);
    w->data.tasks = co_await require(repos.tasks)->getCompletedByDateRange(window.start, window.end);

    co_await onPool([w] {
        HistoryData &data = w->data;
        data.attributedTaskIds = groupBySession(std::exchange(w->links, {}));
        QSet<QString> needed;
        for (const QStringList &ids : std::as_const(data.attributedTaskIds))
            for (const QString &id : ids)
                needed.insert(id);
        for (const PomodoroSession &s : std::as_const(data.sessions))
            if (s.taskId)
                needed.insert(*s.taskId);

        data.tasksById.reserve(data.tasks.size());
        for (const Task &t : std::as_const(data.tasks))
            data.tasksById.insert(t.id, t);
        for (const QString &id : std::as_const(needed))
            if (!data.tasksById.contains(id))
                w->wanted.insert(id);
    });
    if (!w->wanted.isEmpty())
        w->found = co_await require(repos.tasks)->tasksForIds(std::exchange(w->wanted, {}));

    co_await onPool([w, addFound] {
        addFound(*w);
        // One level of parents, for titles and tags.
        for (const Task &t : std::as_const(w->data.tasksById))
            if (t.parentId && !w->data.tasksById.contains(*t.parentId))
                w->wanted.insert(*t.parentId);
    });
    if (!w->wanted.isEmpty())
        w->found = co_await require(repos.tasks)->tasksForIds(std::exchange(w->wanted, {}));
    co_await onPool([w, addFound] {
        addFound(*w);
        w->data.index();
    });
    co_return std::move(w->data);
}

QFuture<void> runOnHistoryThread(std::function<void()> f) {
    return QtConcurrent::run(historyThread(), std::move(f));
}

void releaseOnPool(HistoryData data) {
    // Nothing waits for it.
    (void)QtConcurrent::run(historyThread(), [data = std::move(data)]() mutable { data = {}; });
    // The free pages go back once the loads have gone quiet: returned after every release, the
    // next load would fault every page in again, which made switching modes in a row twice as
    // slow.
    static QPointer<QTimer> quiet;
    if (!quiet && QCoreApplication::instance()) {
        quiet = new QTimer(QCoreApplication::instance());
        quiet->setSingleShot(true);
        quiet->setInterval(1000);
        // On the history thread, after the frees queued before it.
        QObject::connect(quiet, &QTimer::timeout, [] { (void)QtConcurrent::run(historyThread(), returnFreedHeap); });
    }
    if (quiet && quiet->thread() == QThread::currentThread())
        quiet->start();
}

void returnFreedHeap() {
    // The heap keeps the pages of freed blocks for later allocations, in the heap of each thread
    // that made them; without this the largest load's size would stay resident for good. The
    // database worker gives its own heap back when it has been idle a while.
    HeapPolicy::giveBackThreadHeap();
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

    const QHash<QString, Task> found = co_await require(repos.tasks)->tasksForIds(ids + parentIds);

    HistoryDetailLinks out;
    for (const PomodoroSession &s : std::as_const(sessions)) {
        QList<Task> list;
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
