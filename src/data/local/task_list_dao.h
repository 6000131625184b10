#pragma once

#include "data/local/base_dao.h"
#include "data/local/query_watcher.h"
#include "data/local/rows.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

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
    // The tag texts, each new result made into a list by `finish` on a pool thread: what is made
    // of every tag text of a large store costs more than a frame, and the watch re-runs after
    // every write of a task.
    using TagTextsFinish = std::function<QStringList(const QList<QPair<QString, int>> &)>;
    std::unique_ptr<QueryWatcher<QStringList>> watchTagTexts(std::optional<QString> userId,
                                                             TagTextsFinish finish) const;
};
