#pragma once

#include "features/history/history_stats.h"

#include <QCoroTask>
#include <QPointer>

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
// the database worker, the grouping between them and index() on the pool: the calling thread
// only hands the steps on.
QCoro::Task<history::HistoryData> loadHistoryData(HistoryRepositories repos, history::TimeWindow window);

// Frees a load's records on the pool: the lists of a long window take longer than a frame to free.
// The freed pages go back to the system (returnFreedHeap) a second after the last release.
void releaseOnPool(history::HistoryData data);
// Gives the heap's free pages back to the system. Slow over a large heap: call it off the UI
// thread.
void returnFreedHeap();

// What the detail sheet lists for a set of records: the tasks each session counts for (found
// ones only, in link order; no entry when none is found) and the parents of listed subtasks.
struct HistoryDetailLinks {
    QHash<QString, QList<Task>> attributedBySession;
    QHash<QString, Task> parentsById;
};
QCoro::Task<HistoryDetailLinks> loadDetailLinks(HistoryRepositories repos, QList<PomodoroSession> sessions,
                                                QList<Task> tasks);
