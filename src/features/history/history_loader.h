#pragma once

#include "features/history/history_stats.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>

#include <functional>

class PomodoroRepository;
class SessionAttributionRepository;
class TaskRepository;

// The stores the history tab reads and writes through.
struct HistoryRepositories {
    QPointer<TaskRepository> tasks;
    QPointer<PomodoroRepository> sessions;
    QPointer<SessionAttributionRepository> attributions;
};

// Thrown when a repository went away while a read was under way.
class HistoryStoreGone : public std::runtime_error {
public:
    HistoryStoreGone() : std::runtime_error("the store closed during a history read") {}
};

// Reads the completed tomatoes and tasks of a window, their attributions, the tasks they count
// for and those tasks' parents (one level), each read awaited before the next. The reads run on
// the database worker, the grouping between them and index() on the history thread (one thread
// of its own for all loads): the calling thread only hands the steps on.
QCoro::Task<history::HistoryData> loadHistoryData(HistoryRepositories repos, history::TimeWindow window);

// Runs f on the history thread, after the work handed to it before: counting over a load's
// records belongs there too.
QFuture<void> runOnHistoryThread(std::function<void()> f);

// Frees a load's records on the history thread: the lists of a long window take longer than a
// frame to free. The freed pages go back to the system (returnFreedHeap) a second after the
// last release.
void releaseOnPool(history::HistoryData data);
// Gives the calling thread's free heap and every heap's free pages back to the system. Slow
// over a large heap: call it off the UI thread.
void returnFreedHeap();

// What the detail sheet lists for a set of records: the tasks each session counts for (found
// ones only, in link order; no entry when none is found) and the parents of listed subtasks.
struct HistoryDetailLinks {
    QHash<QString, QList<Task>> attributedBySession;
    QHash<QString, Task> parentsById;
};
QCoro::Task<HistoryDetailLinks> loadDetailLinks(HistoryRepositories repos, QList<PomodoroSession> sessions,
                                                QList<Task> tasks);
