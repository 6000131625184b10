#pragma once

#include "data/local/task_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class AppDatabase;
class AuthService;
class NotificationService;

// A call the repository refuses because of its arguments (a subtask with its own repeat rule).
class TaskArgumentError : public std::invalid_argument {
public:
    explicit TaskArgumentError(const QString &message)
        : std::invalid_argument(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An operation asked of a row that is missing or in the wrong state.
class TaskStateError : public std::logic_error {
public:
    explicit TaskStateError(const QString &message)
        : std::logic_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The optional fields of a new task. With a repeat type other than "none" a top-level task
// becomes a repeating series; a subtask may not have one.
struct TaskCreateOptions {
    std::optional<QDateTime> deadline;
    bool deadlineIsDateOnly = false;
    std::optional<qint64> estimatedPomodoros;
    std::optional<QString> notes;
    std::optional<QString> parentId;
    std::optional<QDateTime> reminderAt;
    std::optional<QString> repeatType;
    std::optional<QString> repeatConfig;
    std::optional<QDateTime> repeatEndDate;
    std::optional<qint64> repeatCount;
};

// A typed title split into the title to store and its hashtags (lower case, first-seen order).
struct ParsedTitle {
    QString title;
    QStringList tags;
    bool operator==(const ParsedTitle &) const = default;
};

// The one way the app writes tasks: titles with hashtags, manual order, completion with
// subtasks, pins, soft deletion, the in-app reminder of every row, ownership on sign-in, the
// sync service's pending and remote rows, and repeating series (a hidden template plus one
// instance per occurrence, the next one made when an instance is completed).
//
// Every local write publishes one `writes` event, queued, so listeners never run inside an
// operation. Operations keep what they need when they start, so one still running when the
// repository is destroyed finishes its SQL without touching it (and publishes nothing).
class TaskRepository : public QObject {
    Q_OBJECT
public:
    // `reminders` arms and cancels the in-app reminder timers; none means the process-wide
    // reminder service.
    TaskRepository(AppDatabase *database, AuthService *authService, NotificationService *reminders = nullptr,
                   QObject *parent = nullptr);

    // --- Writes (each publishes one event unless noted) ---
    // Stores a task (or a series: template plus first instance, the instance is returned).
    // Throws TaskArgumentError for a subtask with a repeat rule, before writing anything.
    QCoro::Task<Task> create(QString title, TaskCreateOptions options = {});
    // Writes the change set as given (no title parsing) with fresh sync marks.
    QCoro::Task<void> update(QString id, TasksCompanion changes);
    // Completes the task; completing a repeat instance makes the next occurrence.
    QCoro::Task<void> complete(QString id);
    QCoro::Task<void> uncomplete(QString id);
    // Completes the open subtasks, then the task; a missing task changes nothing (no event).
    QCoro::Task<void> completeWithChildren(QString id);
    QCoro::Task<void> setCompletedPomodoros(QString id, qint64 count);
    // Sets the pin state (not a flip) and moves the task after the last of its new group.
    QCoro::Task<void> togglePin(QString id, bool pinned);
    // Renumbers the visible siblings 0, 1000, 2000..., pinned and unpinned ones separately.
    QCoro::Task<void> reorderSiblings(QList<Task> tasks);
    // Soft-deletes the task and its direct subtasks.
    QCoro::Task<void> deleteTask(QString id);
    // deleteTask for each id in order, one event per id.
    QCoro::Task<void> deleteMany(QStringList ids);
    // The same deletions as one transaction (a failure midway changes nothing), with one write
    // event: the history tab's bulk delete.
    QCoro::Task<void> deleteManyInOneBatch(QStringList ids);
    // Reopens the tasks as uncomplete does, in one transaction with one write event.
    QCoro::Task<void> uncompleteMany(QStringList ids);
    // Gives every ownerless row (deleted ones too) to the user; an event only when a row changed.
    QCoro::Task<void> claimOrphans(QString userId);

    // --- Repeating series ---
    // Writes the change set to the live open instances dated strictly after `from` (default
    // now); an event only when there was one.
    QCoro::Task<void> updateFutureInstances(QString templateId, TasksCompanion changes,
                                            std::optional<QDateTime> from = std::nullopt);
    // Turns a top-level one-off task into the first instance of a new series. Throws
    // TaskStateError before writing when the task is missing, not a top-level one-off task, or
    // left without a repeat rule.
    QCoro::Task<Task> convertToOneOffToRepeat(QString id, TasksCompanion changes);
    // Soft-deletes the template and every live row of the series, with their subtasks; one event.
    QCoro::Task<void> deleteRepeatSeries(QString templateId);

    // --- Without write events ---
    // Re-arms or cancels the reminder of every active task of the current user.
    QCoro::Task<void> rescheduleAllReminders();
    // Marks reminders as shown; sync stamps are kept.
    QCoro::Task<void> markReminded(QStringList ids);
    // Stores a backend row exactly as given: no stamps, no reminder change.
    QCoro::Task<void> applyFromRemote(TasksCompanion changes);
    QCoro::Task<int> clearSyncedAtWhereRepeatPresent();
    QCoro::Task<int> clearSyncedAtWhereTagsPresent();
    // The event of a local write made in a job of its own (the sync service's recount of the
    // tasks of applied links, in the job that stores them).
    void publishWrite();

    // --- Reads ---
    QCoro::Task<std::optional<Task>> getById(QString id) const;
    // Rows of any state and owner; ids without a row are left out.
    QCoro::Task<QHash<QString, Task>> tasksForIds(QSet<QString> ids) const;
    // The listed rows of the owner (ownerless rows for none), again after every change.
    std::unique_ptr<QueryWatcher<QList<Task>>> watchAll(std::optional<QString> ownerId) const;
    // Live open non-template rows of the user; none means the current user.
    QCoro::Task<QList<Task>> getAllActive(std::optional<QString> userId = std::nullopt) const;
    QCoro::Task<QList<Task>> activeChildrenOf(QString parentId) const;
    // The current user's completed tasks within [from, to], latest first.
    QCoro::Task<QList<Task>> getCompletedByDateRange(QDateTime from, QDateTime to) const;
    // Their completion times, earliest first.
    QCoro::Task<QVector<qint64>> getCompletionTimesByDateRange(QDateTime from, QDateTime to) const;
    // The summaries of these tasks and of their parents (TaskDao), any state and owner.
    QCoro::Task<QHash<QString, TaskSummary>> summariesWithParents(QStringList ids) const;
    // The current user's due reminders not shown yet, oldest first.
    QCoro::Task<QList<Task>> getMissedReminders() const;
    QCoro::Task<QList<Task>> getPendingSync() const;

    // --- Tags ---
    static ParsedTitle parseHashtags(const QString &text);
    static QString encodeTags(const QStringList &tags);
    static QStringList decodeTags(const std::optional<QString> &text);

    // The current user's id; none when signed out or without a backend.
    std::optional<QString> currentUserId() const;

    // The data access object, for the sync service's direct writes.
    const TaskDao &dao() const { return m_dao; }

signals:
    void writes();

private:
    TaskDao m_dao;
    QPointer<AuthService> m_auth;
    QPointer<NotificationService> m_reminders;
};
