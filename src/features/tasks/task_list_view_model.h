#pragma once

#include "core/async_value.h"
#include "data/local/rows.h"
#include "features/tasks/task_row_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppContainer;
class TaskRepository;

// The task tab's groups, computed again each time the task list emits.
struct TaskGroups {
    QList<Task> current;
    QList<Task> future;
    // A parent's subtasks in list order, open and completed.
    QHash<QString, QList<Task>> childrenByParent;
    QSet<QString> overdueIds;
};

// The groups of a task list value: empty while it has no value (loading, error); otherwise the
// live rows' subtasks by parent, and the open top-level rows split by deadline against now.
TaskGroups taskGroupsOf(const AsyncValue<QList<Task>> &list, const QDateTime &now);

// The task tab's state over the container's task list (the part of it that the tab shows, its
// open task tree): the rows of the tab (group headers and
// parent rows) and of each subtask list, the future group's open state, and the actions of the
// add bar and the rows. Made in QML by the tab; it takes the run's container.
class TaskListViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // The rows of the tab: the current header, the current group, the future header and, while
    // the future group is open, its rows.
    Q_PROPERTY(TaskRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(int currentCount READ currentCount NOTIFY groupsChanged)
    Q_PROPERTY(int futureCount READ futureCount NOTIFY groupsChanged)
    // The row of the first task of the current group in `rows`.
    Q_PROPERTY(int currentFirstRow READ currentFirstRow NOTIFY groupsChanged)
    Q_PROPERTY(bool futureExpanded READ futureExpanded WRITE setFutureExpanded NOTIFY futureExpandedChanged)
    // The texts of the rows follow the language.
    Q_PROPERTY(bool zh READ zh WRITE setZh NOTIFY zhChanged)

public:
    explicit TaskListViewModel(QObject *parent = nullptr);
    // Made by QML: the container's list is read as the screen is built, so that a list already
    // read shows at the screen's first frame.
    void classBegin() override {}
    void componentComplete() override;

    // For tests and tools: a container other than the run's.
    void setContainer(AppContainer *container);
    // Shows a task list value: the container's open task tree, or the whole task list, which
    // shows the same; the benchmark feeds it directly.
    void applyTaskList(const AsyncValue<QList<Task>> &list);

    // The list after the task at `from` moved to `to` (counted without the moved task), with the
    // target kept among the tasks of the same pin state (pinned ones first); none when the task
    // stays where it is.
    static std::optional<QList<Task>> reorderedSiblings(const QList<Task> &list, int from, int to);

    QString status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    TaskRowModel *rows() { return &m_rows; }
    const TaskRowModel *rows() const { return &m_rows; }
    int currentCount() const { return int(m_groups.current.size()); }
    int futureCount() const { return int(m_groups.future.size()); }
    int currentFirstRow() const { return m_groups.current.isEmpty() ? -1 : 1; }
    bool futureExpanded() const { return m_futureExpanded; }
    void setFutureExpanded(bool expanded);
    bool zh() const { return m_zh; }
    void setZh(bool zh);
    const TaskGroups &groups() const { return m_groups; }

    // The rows of a parent's subtask list, kept up to date while the parent is shown; owned here.
    Q_INVOKABLE TaskRowModel *subtasksOf(const QString &parentId);

    // The add bar: stores a trimmed, non-empty title as a new task (hashtags become its tags).
    // When the store refuses it, addFailed hands the title back.
    Q_INVOKABLE void addTask(const QString &title);
    // The number of open subtasks of a parent (the completion question's k).
    Q_INVOKABLE int openSubtaskCount(const QString &taskId) const;
    Q_INVOKABLE void complete(const QString &taskId);
    Q_INVOKABLE void uncomplete(const QString &taskId);
    Q_INVOKABLE void completeWithChildren(const QString &taskId);
    Q_INVOKABLE void setPinned(const QString &taskId, bool pinned);
    Q_INVOKABLE void deleteTask(const QString &taskId);
    // A finished drag of the current group / of a parent's subtask list; true when it stores a
    // new order.
    Q_INVOKABLE bool reorderCurrent(int from, int to);
    Q_INVOKABLE bool reorderSubtasks(const QString &parentId, int from, int to);

signals:
    void statusChanged();
    void groupsChanged();
    void futureExpandedChanged();
    void zhChanged();
    // The task of this title could not be stored (the add bar puts it back in its field).
    void addFailed(const QString &title);

private:
    AppContainer *container();
    TaskRepository *repository();
    void refresh();
    void rebuildRows();
    bool reorder(const QList<Task> &list, int from, int to);

    // New rows that go in together (see TaskRowModel::setInsertPace), until more rows are shown
    // than a screen holds; a frame between steps.
    static constexpr int kInsertPaceRows = 4;
    static constexpr int kInsertPacedRows = 64;
    static constexpr int kInsertPaceMs = 16;

    QPointer<AppContainer> m_container;
    bool m_connected = false;
    QString m_status = QStringLiteral("loading");
    QString m_errorText;
    TaskGroups m_groups;
    TaskRowModel m_rows;
    QHash<QString, TaskRowModel *> m_subtasks;
    bool m_futureExpanded = true;
    bool m_zh = true;
};
