#pragma once

#include "app/attribution_draft.h"
#include "app/attribution_row_model.h"
#include "data/local/rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppContainer;

// The session's note from the remarks: none when no chosen task has a remark with more than
// blanks; otherwise, for every task in order, its plain title with its tags in front followed
// directly by its remark as typed, the parts joined by " + ".
std::optional<QString> composeAttributionNote(const QList<Task> &tasks, const QHash<QString, QString> &remarks);

// One opening of the attribution sheet for a finished tomato: which tasks it served (or none),
// which tasks to complete, the remark of each chosen task, and the lists the sheet shows. The QML
// sheet only lays out; every choice and write happens here, so tests drive it without a view.
//
// The sheet closes through `finished` (then `result()` says how); a sheet closed from outside
// simply goes away with its controller.
class AttributionSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An attribution sheet is opened by its driver.")
    // The list, top to bottom (the add row follows it). Each item is a map with "kind":
    // "unlinked" (selected); "task" (id, title, tags, subtaskLook, isSubtaskRow, childCount,
    // expanded, selected, marked, storedCompleted, flat, showLineThrough, parentTitle,
    // parentTags); "header" (group "completed" or "future", count, open).
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    // The same items as the view's model, updated in place.
    Q_PROPERTY(AttributionRowModel *rows READ rows CONSTANT)
    // The selected tasks that can be found, in selection order: id, title, tags, isSubtask.
    Q_PROPERTY(QVariantList selectedTasks READ selectedTasks NOTIFY itemsChanged)
    // The composer's chips, one per selected task that can be found (the same maps, with kind
    // "task"), updated in place so that a chip's remark field lives on while others change.
    Q_PROPERTY(AttributionRowModel *chips READ chips CONSTANT)
    Q_PROPERTY(bool unlinked READ unlinked NOTIFY itemsChanged)
    Q_PROPERTY(bool adding READ adding WRITE setAdding NOTIFY addingChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    // A harvest or a discard is under way; both buttons wait for it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)

public:
    AttributionSheetController(AppContainer *container, QString sessionId,
                               std::optional<AttributionDraft> draft = std::nullopt, QObject *parent = nullptr);
    ~AttributionSheetController() override;

    QString sessionId() const { return m_sessionId; }
    QVariantList items() const { return m_items; }
    AttributionRowModel *rows() const { return m_rowModel; }
    AttributionRowModel *chips() const { return m_chipModel; }
    QVariantList selectedTasks() const { return m_selectedTaskItems; }
    bool unlinked() const { return m_unlinked; }
    bool adding() const { return m_adding; }
    void setAdding(bool adding);
    bool creating() const { return m_creating; }
    bool busy() const { return m_busy; }

    const QStringList &selectedIds() const { return m_selected; }
    const QStringList &markedIds() const { return m_markedComplete; }
    bool isFinished() const { return m_result.has_value(); }
    const std::optional<AttributionSheetResult> &result() const { return m_result; }

    // Taps on the list.
    Q_INVOKABLE void toggleSelected(const QString &taskId);
    Q_INVOKABLE void toggleMarkedComplete(const QString &taskId);
    Q_INVOKABLE void chooseUnlinked();
    Q_INVOKABLE void toggleExpanded(const QString &parentId);
    Q_INVOKABLE void toggleFutureExpanded();
    Q_INVOKABLE void toggleCompletedExpanded();

    // The remark field of a chosen task.
    Q_INVOKABLE QString remark(const QString &taskId) const;
    Q_INVOKABLE void setRemark(const QString &taskId, const QString &text);
    // Every task that had a remark field in this sheet, with its text.
    QHash<QString, QString> remarks() const { return m_remarks; }

    // The add row: creates a top-level task from the typed title (hashtags become its tags) and
    // selects it. Blank text does nothing.
    Q_INVOKABLE void addTask(const QString &text);
    QCoro::Task<void> addTaskAsync(QString text);

    // The row menu: close towards the task editor, keeping the choices in a draft.
    Q_INVOKABLE void popForEdit(const QString &taskId);
    Q_INVOKABLE void popForAddSub(const QString &parentId);
    AttributionDraft snapshotDraft() const;

    // Harvest: attributes the tomato, completes the marked tasks, starts the break and closes.
    // With nothing chosen it only shows the guard's message. Ignored while a harvest or a discard
    // is under way, so one tomato is never attributed twice, or attributed and discarded.
    Q_INVOKABLE void harvest();
    QCoro::Task<void> confirmAndRest();
    // The discard dialog's yes: the tomato is abandoned and the sheet closes. Ignored while busy.
    Q_INVOKABLE void discard();
    QCoro::Task<void> discardAsync();

    // The sheet went away without a result (closed from outside): the tomato stays pending.
    Q_INVOKABLE void closedWithoutResult();

    // Builds the lists again from the container's tasks (after a change of the task list or of
    // the timer's task).
    void rebuild();
    // Whether the session's start and end have been read (sessionWindowLoaded).
    bool sessionWindowKnown() const { return m_sessionLoaded; }

signals:
    void itemsChanged();
    void addingChanged();
    void creatingChanged();
    void busyChanged();
    // A chip appeared for a task selected while the sheet is open: its remark field takes the
    // keyboard focus.
    void remarkFocusRequested(const QString &taskId);
    void finished();
    void sessionWindowLoaded();

private:
    QCoro::Task<void> loadSessionWindow();
    bool commitGuard();
    QCoro::Task<void> commitAttribution();
    // Runs a closing action with the sheet busy. When it succeeds (true) the sheet finishes with
    // `kind`; when it fails the sheet stays open and the error goes on; false (the app is going
    // away) stops there.
    QCoro::Task<void> closeAfter(AttributionSheetResult::Kind kind,
                                 std::function<QCoro::Task<bool>()> action);
    void pruneFamily(const QString &taskId);
    std::optional<Task> lookupTask(const QString &id, const QList<Task> &active,
                                   const std::optional<QList<Task>> &all) const;
    QList<Task> selectedTasksOf(const QList<Task> &active, const std::optional<QList<Task>> &all) const;
    void setBusy(bool busy);
    void setCreating(bool creating);
    void finish(AttributionSheetResult result);

    QPointer<AppContainer> m_container;
    QString m_sessionId;
    QStringList m_selected;
    QStringList m_markedComplete;
    bool m_unlinked = false;
    QSet<QString> m_expandedParents;
    bool m_adding = false;
    bool m_creating = false;
    bool m_futureExpanded = false;
    std::optional<QDateTime> m_sessionStart;
    std::optional<QDateTime> m_sessionEnd;
    bool m_sessionLoaded = false;
    bool m_completedExpanded = false;
    QHash<QString, Task> m_createdTasks;
    QHash<QString, QString> m_initialRemarks;
    QHash<QString, QString> m_remarks;
    // Set after the first build: from then on a new chip takes the focus.
    bool m_ready = false;
    bool m_busy = false;
    std::optional<AttributionSheetResult> m_result;
    bool m_closedWithoutResult = false;
    std::optional<QString> m_lastActiveTaskId;
    QVariantList m_items;
    QVariantList m_selectedTaskItems;
    AttributionRowModel *m_rowModel = nullptr;
    AttributionRowModel *m_chipModel = nullptr;
};
