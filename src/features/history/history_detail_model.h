#pragma once

#include "data/local/rows.h"

#include <QCoroQml>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppLocalizations;
class HistoryModel;

// One opened detail sheet: the tomatoes and todos behind a figure of the history tab, which
// segment is shown, the selection, and the edits (each through the tab, which reloads after it).
// Its lists are its own copies; the tab's reloads do not reach them, only the sheet's own edits.
class HistoryDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A detail sheet is opened by the history tab.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showSessions READ showSessions WRITE setShowSessions NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY changed)
    Q_PROPERTY(int taskCount READ taskCount NOTIFY changed)
    // The shown segment's selection size and list size.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    // The shown segment as a flat list of month headers and rows (see rowsOf).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The selected-todos count, for the "mark not done" button.
    Q_PROPERTY(int selectedTaskCount READ selectedTaskCount NOTIFY changed)

public:
    explicit HistoryDetailModel(HistoryModel *tab);

    void setContent(QString title, QList<PomodoroSession> sessions, QList<Task> tasks,
                    QHash<QString, QList<Task>> attributedBySession, QHash<QString, Task> parentsById);

    QString title() const { return m_title; }
    bool showSessions() const { return m_showSessions; }
    void setShowSessions(bool sessions);
    bool selecting() const { return m_selecting; }
    int sessionCount() const { return int(m_sessions.size()); }
    int taskCount() const { return int(m_tasks.size()); }
    int selectedCount() const { return int(currentSelected().size()); }
    int visibleCount() const { return int(m_showSessions ? m_sessions.size() : m_tasks.size()); }
    bool allSelected() const { return visibleCount() > 0 && selectedCount() == visibleCount(); }
    int selectedTaskCount() const { return int(m_selectedTaskIds.size()); }
    QVariantList rows() const;

    const QList<PomodoroSession> &sessions() const { return m_sessions; }
    const QList<Task> &tasks() const { return m_tasks; }
    const QStringList &selectedSessionIds() const { return m_selectedSessionIds; }
    const QStringList &selectedTaskIds() const { return m_selectedTaskIds; }

    // The sheet is gone: the model goes too.
    Q_INVOKABLE void release() { deleteLater(); }
    Q_INVOKABLE void enterSelection();
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE bool isSelected(const QString &id) const;

    // The confirmation texts of the two bulk actions for the shown selection.
    Q_INVOKABLE QString deleteConfirmMessage() const;
    Q_INVOKABLE QString uncompleteConfirmMessage() const;

    // After the confirmation: the shown selection goes to the tab in selection order. Deleting
    // ends with closeRequested; marking not done removes the todos and keeps the sheet. A failed
    // write changes neither the sheet nor its selection; it is logged and shown.
    Q_INVOKABLE QCoro::QmlTask deleteSelected();
    Q_INVOKABLE QCoro::QmlTask uncompleteSelected();
    // The check circle of one todo row (no confirmation).
    Q_INVOKABLE QCoro::QmlTask uncompleteOne(const QString &id);

    // The detail dialog's content for one listed session, none when it is not listed.
    Q_INVOKABLE QVariantMap sessionDetail(const QString &id) const;
    // Stores the note through the tab and replaces the listed session's note; yields whether it
    // was stored (a failure is logged and shown at the bottom of the window).
    Q_INVOKABLE QCoro::QmlTask saveNote(const QString &sessionId, const QString &text);
    // The note editor's starting text: the note, or "" without one.
    Q_INVOKABLE QString noteOf(const QString &sessionId) const;

    QCoro::Task<void> deleteSelectedTask();
    QCoro::Task<void> uncompleteSelectedTask();
    QCoro::Task<void> uncompleteOneTask(QString id);
    QCoro::Task<bool> saveNoteTask(QString sessionId, QString text);

    // Row texts, in the active language.
    QString sessionTitle(const PomodoroSession &s) const;
    QString sessionSubtitle(const PomodoroSession &s, const QString &tagColor) const;
    QString taskTitle(const Task &t, const QString &tagColor) const;
    QString taskSubtitle(const Task &t, const QString &tagColor) const;
    // The names of a session's tasks: one, two joined by ", ", or the first and " +" the rest.
    static QString potatoNames(const QList<Task> &tasks, const QString &tagColor);

    // Rich-text tag colour of the rows (the theme's primary colour).
    Q_PROPERTY(QString tagColor READ tagColor WRITE setTagColor NOTIFY changed)
    QString tagColor() const { return m_tagColor; }
    void setTagColor(const QString &color);

signals:
    void changed();
    void closeRequested();

private:
    QStringList &currentSelected() { return m_showSessions ? m_selectedSessionIds : m_selectedTaskIds; }
    const QStringList &currentSelected() const {
        return m_showSessions ? m_selectedSessionIds : m_selectedTaskIds;
    }
    QStringList currentVisibleIds() const;
    std::shared_ptr<const AppLocalizations> texts() const;

    QPointer<HistoryModel> m_tab;
    QString m_title;
    QList<PomodoroSession> m_sessions;
    QList<Task> m_tasks;
    QHash<QString, QList<Task>> m_attributedBySession;
    QHash<QString, Task> m_parentsById;
    bool m_showSessions = true;
    bool m_selecting = false;
    QStringList m_selectedSessionIds;
    QStringList m_selectedTaskIds;
    QString m_tagColor = QStringLiteral("#c0392b");
};
