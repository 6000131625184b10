#include "data/local/task_list_dao.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const TasksTable &table() {
    static const TasksTable t;
    return t;
}

// As TaskDao's list: the live non-template rows, pinned first, by sort order, newest first.
const QString kListed = QStringLiteral("deleted_at IS NULL AND is_template = 0 AND ");
const QString kListOrder = QStringLiteral(" ORDER BY is_pinned DESC, sort_order ASC, created_at DESC");
const QString kTasks = QStringLiteral("tasks");

} // namespace

QCoro::Task<QList<Task>> TaskListDao::getOpenTree(std::optional<QString> userId) const {
    // Two reads, each through its own index, so that the rows visited are those returned: the
    // open top-level rows (by completion), then the subtasks of those (by parent). One condition
    // with an OR over both would take every listed row from the table to test it, completed
    // history included. Each row is in one of the two at most (only subtasks have a parent).
    QVariantList args;
    QString sql = QStringLiteral("SELECT * FROM tasks WHERE ") + kListed + ownerFilter(userId, args) +
                  QStringLiteral(" AND parent_id IS NULL AND is_completed = 0");
    sql += QStringLiteral(" UNION ALL SELECT * FROM tasks WHERE ") + kListed + ownerFilter(userId, args) +
           QStringLiteral(" AND parent_id IN (SELECT id FROM tasks WHERE parent_id IS NULL AND is_completed = 0 AND ") +
           kListed + ownerFilter(userId, args) + QStringLiteral(")") + kListOrder;
    return run([sql, args](SqlExecutor &ex) { return ex.selectRows(table(), sql, args); });
}

std::unique_ptr<QueryWatcher<QList<Task>>> TaskListDao::watchOpenTree(std::optional<QString> userId) const {
    const TaskListDao dao = *this;
    return std::make_unique<QueryWatcher<QList<Task>>>(requireDatabase(), QSet<QString>{kTasks},
                                                       [dao, userId] { return dao.getOpenTree(userId); });
}

QCoro::Task<QList<QPair<QString, int>>> TaskListDao::getTagTexts(std::optional<QString> userId) const {
    QVariantList args;
    const QString sql = QStringLiteral("SELECT tags, COUNT(*) FROM tasks WHERE ") + kListed +
                        ownerFilter(userId, args) +
                        QStringLiteral(" AND tags IS NOT NULL AND tags != '' GROUP BY tags");
    return run([sql, args](SqlExecutor &ex) {
        QList<QPair<QString, int>> out;
        for (const QVariantList &row : ex.select(sql, args).rows)
            out.append({row.value(0).toString(), int(row.value(1).toLongLong())});
        return out;
    });
}

namespace {

QCoro::Task<QStringList> finishedTagTexts(TaskListDao dao, std::optional<QString> userId,
                                          TaskListDao::TagTextsFinish finish) {
    const QList<QPair<QString, int>> texts = co_await dao.getTagTexts(std::move(userId));
    co_return co_await QtConcurrent::run([texts, finish = std::move(finish)] { return finish(texts); });
}

} // namespace

std::unique_ptr<QueryWatcher<QStringList>> TaskListDao::watchTagTexts(std::optional<QString> userId,
                                                                      TagTextsFinish finish) const {
    const TaskListDao dao = *this;
    return std::make_unique<QueryWatcher<QStringList>>(
        requireDatabase(), QSet<QString>{kTasks},
        [dao, userId, finish = std::move(finish)] { return finishedTagTexts(dao, userId, finish); });
}
