#pragma once

#include "core/run_instance.h"
#include "features/tasks/task_edit_sheet_state.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The one way into the task editor, app-wide:
//   C++:  editor->showTaskEditSheet()                    a new top-level task
//         editor->showTaskEditSheet({}, parentId)        a new subtask of parentId
//         editor->showTaskEditSheet(task)                the task (asks the scope of a series)
//   QML:  TaskEditSheetOpener.showTaskEditSheet("", "")  /  ("", parentId)  /  (taskId, "")
// Each completes when the editor has closed, or at once when none opens; in QML the result has
// .then(). The sheets themselves live in the main window (TaskEditSheetHost.qml), which attaches
// itself as the host; without a host nothing opens. The run's editor is its RunInstance, the
// singleton `TaskEditSheetOpener` of QML.
class TaskEditSheetOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hostAttached READ hostAttached NOTIFY hostAttachedChanged)
    Q_PROPERTY(TaskEditSheetState *current READ current NOTIFY currentChanged)

public:
    explicit TaskEditSheetOpener(TaskEditServices services, QObject *parent = nullptr);
    ~TaskEditSheetOpener() override;

    static TaskEditSheetOpener *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
        return RunInstance<TaskEditSheetOpener>::create(qmlEngine, jsEngine);
    }

    QCoro::Task<void> showTaskEditSheet(std::optional<Task> existing = std::nullopt,
                                        std::optional<QString> parentId = std::nullopt);
    // Empty texts stand for none; an id that names no task opens nothing.
    Q_INVOKABLE QCoro::QmlTask showTaskEditSheet(const QString &existingId, const QString &parentId);

    bool hostAttached() const { return !m_host.isNull(); }
    // The view that shows the sheets; the editor forgets it when it goes.
    Q_INVOKABLE void attachHost(QObject *host);
    // The scope sheet's answer: 0 this instance, 1 the series, -1 dismissed.
    Q_INVOKABLE void answerRepeatScope(int mode);
    TaskEditSheetState *current() const { return m_current; }
    // The editor a sheet made ahead shows until its first request: a new task's, already closed,
    // that never stores anything.
    Q_INVOKABLE TaskEditSheetState *restingEditor();
    // A sheet no longer shows `editor`: it is freed once closed, and, when `sheet` is given, once
    // that sheet is gone too (its bindings read the editor to the end).
    Q_INVOKABLE void releaseEditor(TaskEditSheetState *editor, QObject *sheet = nullptr);
    // Closes every popup opened from inside `sheet` (its pickers, dialogs and menus), which a
    // sheet kept for the next editor would otherwise leave showing when it closes.
    Q_INVOKABLE void closePopupsIn(QObject *sheet) const;
    // The clock setting of this moment, for the time pickers.
    Q_INVOKABLE bool use12Hour() const {
        return m_services.settings && m_services.settings().use12HourFormat;
    }

signals:
    void hostAttachedChanged();
    void currentChanged();
    // Ask "Edit this instance" or "Edit repeating task"; answer with answerRepeatScope.
    void repeatScopeRequested();
    void repeatScopeAnswered();
    // Show the editor sheet for this editor; it closes when editor.closed() fires.
    void editorRequested(TaskEditSheetState *editor);

private:
    QCoro::Task<void> showById(QString existingId, QString parentId);

    TaskEditServices m_services;
    QPointer<QObject> m_host;
    QPointer<TaskEditSheetState> m_current;
    QPointer<TaskEditSheetState> m_resting;
    std::optional<int> m_scopeAnswer;
};
