#pragma once

#include "data/local/rows.h"

#include <QAbstractListModel>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of a task list: a group header or a task with what its row shows.
struct TaskRowItem {
    enum class Kind { task, currentHeader, futureHeader };
    Kind kind = Kind::task;
    Task task;
    // A parent's subtasks, open and completed, in list order.
    QList<Task> children;
    bool isSubtask = false;
    bool isOverdue = false;
    // The row belongs to a reorderable list (its drag handle starts a drag).
    bool draggable = false;
    // Drawn at 60 % opacity (the future group).
    bool dimmed = false;
    // The list the row stands in: a task that changes group is a new row there.
    QString group;
    // Header rows: the number of tasks of the group.
    int headerCount = 0;

    // The identity of the row across updates: the header's kind, or the list and the task.
    struct Key {
        Kind kind = Kind::task;
        QString group;
        QString id;
        bool operator==(const Key &) const = default;
    };
    Key key() const;
    bool operator==(const TaskRowItem &) const = default;
};

inline size_t qHash(const TaskRowItem::Key &key, size_t seed = 0) {
    return qHashMulti(seed, int(key.kind), key.group, key.id);
}

// The rows of a task list for QML. An update is applied as the inserts, removals, moves and
// data changes that lead from the shown rows to the new ones, matched by key, so the delegates of
// unchanged rows stay as they are (a tick of one task changes one row, not five thousand).
// A task row's `expanded` flag lives here, keyed by the task: it survives moves and refreshes and
// starts false for a row that is new to this list.
class TaskRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Task row models are made by the task tab.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TaskIdRole,
        TitleRole,
        TagsRole,
        IsPinnedRole,
        IsCompletedRole,
        IsSubtaskRole,
        IsOverdueRole,
        HasChildrenRole,
        ExpandedRole,
        SubtaskTextRole,
        OpenChildrenRole,
        PomodoroTextRole,
        DeadlineTextRole,
        DeadlineToneRole,
        ReminderTextRole,
        RepeatTooltipRole,
        DraggableRole,
        DimmedRole,
        HeaderCountRole,
        // The reminder's time without the words before it, and the subtask count without its
        // words: what the meta line shows when the whole labels do not fit.
        ReminderTimeRole,
        SubtaskShortTextRole,
    };

    explicit TaskRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<TaskRowItem> &rows() const { return m_rows; }
    // Applies the new rows incrementally.
    void setRows(QList<TaskRowItem> rows);
    // The language of the row texts; switching it refreshes them.
    void setZh(bool zh);

    Q_INVOKABLE bool isExpanded(const QString &taskId) const { return m_expanded.contains(taskId); }
    Q_INVOKABLE void setExpanded(const QString &taskId, bool expanded);
    Q_INVOKABLE void toggleExpanded(const QString &taskId) { setExpanded(taskId, !isExpanded(taskId)); }
    // Row of the task, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &taskId) const;

signals:
    void countChanged();

private:
    void emitChanged(const QList<int> &rows);

    QList<TaskRowItem> m_rows;
    QSet<QString> m_expanded;
    bool m_zh = true;
};
