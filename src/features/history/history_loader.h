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

// Reads what the counting of a window needs (HistoryData, not yet indexed), each read awaited
// before the next: the completed tomatoes' starts with the tasks they count for, the completed
// tasks' completion times, then the summaries of the linked tasks and their parents.
QCoro::Task<history::HistoryData> loadHistoryData(HistoryRepositories repos, history::TimeWindow window);

// Reads the window of `mode` at `now` and counts it on the database's worker, where the read
// data is also let go: the caller's thread gets the figures only.
QCoro::Task<history::HistoryFigures> loadHistoryFigures(HistoryRepositories repos, history::RangeMode mode,
                                                        std::optional<history::CustomRange> custom,
                                                        QDateTime now);

// The records a detail sheet lists: the completed tomatoes started and the tasks completed within
// [start, end], both ends included, newest first.
struct HistoryRecords {
    QList<PomodoroSession> sessions;
    QList<Task> tasks;
};
QCoro::Task<HistoryRecords> loadHistoryRecords(HistoryRepositories repos, history::TimeWindow window);

// What the detail sheet lists for a set of records: the tasks each session counts for (found
// ones only, in link order; no entry when none is found) and the parents of listed subtasks.
struct HistoryDetailLinks {
    QHash<QString, QList<Task>> attributedBySession;
    QHash<QString, Task> parentsById;
};
QCoro::Task<HistoryDetailLinks> loadDetailLinks(HistoryRepositories repos, QList<PomodoroSession> sessions,
                                                QList<Task> tasks);
