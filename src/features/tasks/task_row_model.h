#pragma once

#include "data/local/rows.h"

#include <QAbstractListModel>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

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
        // The reminder without the words before its time (its date kept when it is not today),
        // and the subtask count without its words: what the meta line shows when the whole
        // labels do not fit.
        ReminderShortTextRole,
        SubtaskShortTextRole,
    };

    explicit TaskRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<TaskRowItem> &rows() const { return m_rows; }
    // Applies the new rows incrementally. With a pace set, a change that brings more new rows
    // than the pace allows shows them over several steps (see setInsertPace).
    void setRows(QList<TaskRowItem> rows);
    // Many new rows at once (a first sync brings a whole account) would make the view build a
    // delegate for every row it has room for in one frame. With a pace, a step inserts at most
    // rowsPerStep new rows among the first pacedRows rows (more than a screen holds), the first
    // ones in the list's order, and those that come after the first pacedRows rows all at once;
    // the next step follows after intervalMs. Removals, moves and changes of the rows shown
    // apply at once, also between steps; every step works towards the rows set last.
    // rowsPerStep 0: all at once (the default).
    void setInsertPace(int rowsPerStep, int pacedRows, int intervalMs);
    // True while rows set are not all shown yet.
    bool isCatchingUp() const { return m_target.has_value(); }
    // The rows set last (what the model shows once it has caught up).
    const QList<TaskRowItem> &targetRows() const { return m_target ? *m_target : m_rows; }
    // The language of the row texts; switching it refreshes them.
    void setZh(bool zh);

    Q_INVOKABLE bool isExpanded(const QString &taskId) const { return m_expanded.contains(taskId); }
    Q_INVOKABLE void setExpanded(const QString &taskId, bool expanded);
    Q_INVOKABLE void toggleExpanded(const QString &taskId) { setExpanded(taskId, !isExpanded(taskId)); }
    // Row of the task, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &taskId) const;

signals:
    void countChanged();
    // The rows set last are all shown (after a paced change).
    void caughtUp();

private:
    void emitChanged(const QList<int> &rows);
    void applyRows(QList<TaskRowItem> rows);
    // One step: the rows shown and, with insert, the next new ones.
    void stepTowardsTarget(bool insert);

    QList<TaskRowItem> m_rows;
    QSet<QString> m_expanded;
    std::optional<QList<TaskRowItem>> m_target;
    QTimer m_paceTimer;
    int m_paceRows = 0;
    int m_pacedRows = 0;
    bool m_zh = true;
};
