#pragma once

#include "data/local/base_dao.h"
#include "data/local/query_watcher.h"
#include "data/local/rows.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// Reads over the task list (the live non-template rows of an owner, TaskDao::watchAll) that
// take only what a view needs of it: what grows with the account's history (completed tasks)
// stays in the store. Each watch re-runs after every change of the tasks table, as watchAll does.
class TaskListDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // The open top-level rows of the list and the subtasks (open and completed) of those, in
    // task list order: all of the list that the task tab shows.
    QCoro::Task<QList<Task>> getOpenTree(std::optional<QString> userId) const;
    std::unique_ptr<QueryWatcher<QList<Task>>> watchOpenTree(std::optional<QString> userId) const;

    // Every distinct `tags` text of the list's rows with the number of rows that carry it, in
    // no particular order; rows without tags are left out.
    QCoro::Task<QList<QPair<QString, int>>> getTagTexts(std::optional<QString> userId) const;
    std::unique_ptr<QueryWatcher<QList<QPair<QString, int>>>> watchTagTexts(std::optional<QString> userId) const;
};
