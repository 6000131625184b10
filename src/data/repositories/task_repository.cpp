/*
 * Carries out the task operations, from creating and editing to completing, ordering and deleting,
 * and generates the next row of a repeating series. Public methods either forward a query to the
 * DAO or pack the DAO, the reminder service and a guarded self pointer into an Env for a free
 * coroutine. A typical operation writes, reads the stored row back, arms or cancels its reminder
 * from that state and publishes last. Completing a repeating row also plans the next occurrence,
 * stores it under a name-based id and copies the subtasks level by level.
 */
#include "data/repositories/task_repository.h"

#include "core/clock.h"
#include "core/hashtag_syntax.h"
#include "core/notification_service.h"
#include "data/repositories/repeat_rules.h"
#include "data/sync/auth_service.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Distance between neighbours in a group: a reordered list is numbered 0, 1000, 2000, and an
// appended row goes 1000 past the highest.
constexpr qint64 kSortStep = 1000;

// What an operation needs after its first suspension. The operations are free coroutines over
// a copy of this, so none of them touches the repository once it has started.
struct Env {
    TaskDao dao;
    QPointer<NotificationService> reminders;
    // Needed only for the signal. Once the repository is destroyed this is null, and publish does
    // nothing while the database work still completes.
    QPointer<TaskRepository> self;

    // Queued: listeners run after the operation has finished, never inside it.
    void publish() const {
        if (!self)
            return;
        QPointer<TaskRepository> target = self;
        QMetaObject::invokeMethod(
            self.data(),
            [target] {
                if (target)
                    emit target->writes();
            },
            Qt::QueuedConnection);
    }

    void cancelReminder(const QString &id) const {
        if (reminders)
            reminders->cancelReminder(id);
    }

    // Arms the reminder of an open, live task whose reminder lies ahead; cancels it otherwise.
    // Templates are hidden and never remind: their instances do.
    void syncReminder(const Task &task) const {
        if (!reminders)
            return;
        // The time must lie strictly ahead; a reminder due at this very moment is cancelled. The
        // decision needs completion, deletion and template state together, so pass a whole row and
        // not just the columns an edit touched.
        if (task.reminderAt && !task.isCompleted && !task.deletedAt && !task.isTemplate &&
            *task.reminderAt > Clock::now()) {
            reminders->scheduleReminder(task.id, task.title, TaskRepository::decodeTags(task.tags),
                                        task.parentId.has_value(), *task.reminderAt);
        } else {
            reminders->cancelReminder(task.id);
        }
    }
};

Env makeEnv(TaskRepository *self, const TaskDao &dao, const QPointer<NotificationService> &reminders) {
    return Env{dao, reminders, QPointer<TaskRepository>(self)};
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The stored form of an all-day deadline: UTC midnight of the day it names. A value that is
// already a UTC midnight (as the database hands one back, in local time) keeps its day.
QDateTime allDayDeadline(const QDateTime &deadline) {
    // For example, a picker's local midnight of 14 December in UTC+8 is 16:00 UTC on the 13th; its
    // local date is taken and 14 December 00:00 UTC is stored. Applying this to its own result
    // changes nothing.
    return repeatrules::utcMidnight(repeatrules::calendarDay(deadline));
}

// Sync marks of a local write: updated now, pending upload.
void stampLocalWrite(TasksCompanion &c) {
    c.updatedAt = Clock::now();
    // A present null, unlike an absent field, overwrites the column, so a row that was synced
    // before becomes pending again.
    c.syncedAt = std::optional<QDateTime>();
}

QCoro::Task<Task> readBack(TaskDao dao, QString id) {
    std::optional<Task> row = co_await dao.getById(id);
    // Callers go on to arm a reminder and return the row, so a missing row ends the operation with
    // an exception here.
    if (!row)
        throw DatabaseException(QStringLiteral("The task %1 was not stored").arg(id));
    co_return *row;
}

// 1000 after the highest of the group, 0 in an empty group.
QCoro::Task<qint64> nextSortOrder(TaskDao dao, bool pinned, std::optional<QString> parentId) {
    // Pinned and unpinned rows under one parent are numbered separately, so `pinned` has to be the
    // state the row will have after the write.
    const std::optional<qint64> highest = co_await dao.getMaxSortOrder(pinned, parentId);
    co_return highest ? *highest + kSortStep : 0;
}

// Task list order, so that copies are numbered as the user sees their sources.
void sortAsListed(QList<Task> &rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Task &a, const Task &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        // With equal orders the newer row comes first; rows that tie on all three keep the order
        // of the query, because the sort is stable.
        return a.createdAt > b.createdAt;
    });
}

// Expects the template to be stored already. The instance is prepended to the top-level group with
// the template's pin state, and it is the row that gets the reminder, since syncReminder refuses
// templates.
QCoro::Task<Task> spawnFirstInstance(Env env, Task templateRow, QDateTime deadline) {
    const Task instance = repeatrules::firstInstanceRow(templateRow, deadline, 0, Clock::now());
    co_await env.dao.upsertPrepended(instance.toCompanion(), templateRow.isPinned, std::nullopt);
    const Task stored = co_await readBack(env.dao, instance.id);
    env.syncReminder(stored);
    co_return stored;
}

// Copies the subtasks of the completed row under the new instance, one level per call, and ends
// where a row has no children. The copies' ids derive from the new parent and the source, so
// repeating the work writes the same rows again and adds none.
QCoro::Task<void> duplicateChildren(Env env, QString oldParentId, QString newParentId, QString templateId,
                                    QDateTime occurrenceDate) {
    QList<Task> sources = co_await env.dao.getChildren(oldParentId);
    if (sources.isEmpty())
        co_return;
    // An occurrence generated again after its instance was deleted keeps its subtasks deleted
    // too: replacing them would bring them back (and their reminders) under a deleted parent.
    const std::optional<Task> parent = co_await env.dao.getById(newParentId);
    if (!parent || parent->deletedAt)
        co_return;
    sortAsListed(sources);
    // A subtask added by hand has no occurrence date of its own; its deadline belongs to its
    // parent's occurrence, so its time of day is measured from that date.
    const std::optional<Task> oldParent = co_await env.dao.getById(oldParentId);
    const std::optional<QDateTime> oldDate = oldParent ? oldParent->repeatInstanceDate : std::nullopt;
    // Changes only the copies in memory; the stored sources keep their missing date. Example: a
    // subtask due on the 15th at 18:00 under an occurrence dated the 14th is one day and 18 hours
    // off, so its copy for the 21st is due on the 22nd at 18:00.
    for (Task &source : sources)
        if (!source.repeatInstanceDate)
            source.repeatInstanceDate = oldDate;

    // Read once and advanced in memory, because no copy is stored until the whole level is built;
    // asking the database for each copy would return the same number every time.
    qint64 nextPinned = co_await nextSortOrder(env.dao, true, newParentId);
    qint64 nextUnpinned = co_await nextSortOrder(env.dao, false, newParentId);
    const QDateTime now = Clock::now();
    QList<Task> copies;
    QList<TasksCompanion> rows;
    for (const Task &source : sources) {
        // A reference, so that the increment below moves the shared counter. Under a parent
        // without subtasks, two pinned sources and an unpinned one get 0, 1000 and 0.
        qint64 &next = source.isPinned ? nextPinned : nextUnpinned;
        const Task copy =
            repeatrules::copiedSubtaskRow(source, newParentId, templateId, occurrenceDate, next, now);
        next += kSortStep;
        copies << copy;
        rows << copy.toCompanion();
    }
    // The level must be stored before going deeper: the recursive call looks its new parent up in
    // the database and copies nothing if it is not there.
    co_await env.dao.upsertMany(rows);
    for (const Task &copy : copies)
        env.syncReminder(copy);
    // Sources and copies were filled in the same order, so index i pairs a source with its copy.
    // Sorting either list after the copies are built would attach grandchildren to the wrong
    // parent.
    for (qsizetype i = 0; i < sources.size(); ++i)
        co_await duplicateChildren(env, sources.at(i).id, copies.at(i).id, templateId, occurrenceDate);
}

// `row` is the completed row as it was before completion.
QCoro::Task<void> generateNextRepeatInstance(Env env, Task row) {
    const QDateTime now = Clock::now();
    // Decides from the row and the time alone. The two conditions that need the database, the
    // series' length and an existing instance, are checked below before anything is written.
    const std::optional<repeatrules::NextOccurrence> next = repeatrules::planNextOccurrence(row, now);
    if (!next)
        co_return;
    if (row.repeatCount) {
        // Only instances count towards the series' length, not the subtasks copied into them.
        const QList<Task> rows = co_await env.dao.getAllInstancesForTemplate(next->templateId);
        const auto instances =
            std::count_if(rows.cbegin(), rows.cend(), [](const Task &t) { return !t.parentId.has_value(); });
        // With a limit of 3 and three live instances, no fourth is generated. A series without a
        // limit skips the query altogether.
        if (repeatrules::countReached(row.repeatCount, instances))
            co_return;
    }
    // Completing a row, reopening it and completing it again leads to the same date. The instance
    // generated the first time is then kept with its edits instead of being overwritten.
    if (co_await env.dao.getByRepeatTemplateAndDate(next->templateId, next->date))
        co_return;

    const qint64 order = co_await nextSortOrder(env.dao, row.isPinned, row.parentId);
    TasksCompanion instance = repeatrules::nextInstanceRow(row, *next, order, now).toCompanion();
    // A deleted row of this occurrence stays deleted, and a shown reminder stays shown; on a new
    // row both take their defaults.
    instance.deletedAt = Value<std::optional<QDateTime>>::absent();
    instance.lastRemindedAt = Value<std::optional<QDateTime>>::absent();
    co_await env.dao.upsert(instance);
    // The upsert leaves the deletion mark alone, so the stored row may still be deleted. Reading
    // it back lets syncReminder see that and cancel, where the row built above would have armed a
    // reminder.
    const Task stored = co_await readBack(env.dao, next->id);
    env.syncReminder(stored);
    co_await duplicateChildren(env, row.id, next->id, next->templateId, next->date);
}

QCoro::Task<void> completeTask(Env env, QString id) {
    // Read before the update, since the next occurrence is planned from the state before
    // completion. For an unknown id this stays empty and no occurrence is generated, but the event
    // is still published.
    const std::optional<Task> before = co_await env.dao.getById(id);
    TasksCompanion c;
    c.isCompleted = true;
    c.completedAt = std::optional<QDateTime>(Clock::now());
    stampLocalWrite(c);
    co_await env.dao.partialUpdate(id, c);
    env.cancelReminder(id);
    if (before && repeatrules::isRepeating(before->repeatType))
        co_await generateNextRepeatInstance(env, *before);
    // One event after the next instance and its subtasks exist, so a listener that reloads finds
    // the completed row and its successor together.
    env.publish();
}

// Cancels the reminders of the task and its live subtasks, then soft-deletes both levels.
QCoro::Task<void> deleteSteps(Env env, QString id) {
    // The children are listed while they are still live, before the soft deletes below. Publishing
    // is left to the callers, so that deleting a whole series can send a single event.
    const QList<Task> children = co_await env.dao.getChildren(id);
    for (const Task &child : children)
        env.cancelReminder(child.id);
    env.cancelReminder(id);
    co_await env.dao.softDelete(id);
    co_await env.dao.softDeleteChildren(id);
}

// Returns the row the user works with: for a repeating task that is the first instance, not the
// template stored ahead of it.
QCoro::Task<Task> createTask(Env env, std::optional<QString> userId, QString title, TaskCreateOptions o) {
    const bool repeating = repeatrules::isRepeating(o.repeatType);
    if (o.parentId && repeating)
        throw TaskArgumentError(
            QStringLiteral("Sub-tasks cannot repeat independently — repeats are parent-only. parentId=") +
            *o.parentId + QStringLiteral(", repeatType=") + *o.repeatType);

    const QDateTime now = Clock::now();
    // A pasted megabyte takes the parser long enough to stall the window: parsed on a worker.
    constexpr qsizetype kParsedInline = 16 * 1024;
    // Up to 16,384 UTF-16 units the title is parsed inline without suspending. For a longer one
    // the lambda holds its own QString, so the worker never reaches into this coroutine's frame.
    const ParsedTitle parsed =
        title.size() <= kParsedInline
            ? TaskRepository::parseHashtags(title)
            : co_await QtConcurrent::run([title] { return TaskRepository::parseHashtags(title); });
    std::optional<QString> tags;
    // A subtask's hashtags are cut from its title like any others but are not stored. Without tags
    // the column stays null instead of holding an empty text.
    if (!o.parentId && !parsed.tags.isEmpty())
        tags = TaskRepository::encodeTags(parsed.tags);

    std::optional<QDateTime> deadline = o.deadline;
    bool dateOnly = o.deadlineIsDateOnly;
    if (!deadline && repeating) {
        // The rule gives a day, not a time: stored as all-day, it is due on that day in every
        // zone instead of at UTC midnight's local hour.
        deadline = repeatrules::resolveInitialDeadline(*o.repeatType, o.repeatConfig, now);
        dateOnly = true;
    }
    if (deadline && dateOnly)
        deadline = allDayDeadline(*deadline);
    // The all-day flag means nothing without a deadline, so a caller's true is dropped to keep the
    // two fields consistent.
    if (!deadline)
        dateOnly = false;

    Task row;
    row.id = newId();
    row.title = parsed.title;
    row.notes = o.notes;
    row.estimatedPomodoros = o.estimatedPomodoros;
    row.deadline = deadline;
    row.deadlineIsDateOnly = dateOnly;
    row.reminderAt = o.reminderAt;
    row.repeatType = o.repeatType;
    row.repeatConfig = o.repeatConfig;
    row.repeatEndDate = o.repeatEndDate;
    row.repeatCount = o.repeatCount;
    row.tags = tags;
    row.userId = userId;
    row.parentId = o.parentId;
    row.createdAt = now;
    row.updatedAt = now;

    // The template is stored before the instance that refers to it. Dereferencing the deadline is
    // valid because a repeating task that came without one was given one above.
    if (!o.parentId && repeating) {
        row.isTemplate = true;
        row.sortOrder = 0;
        co_await env.dao.upsert(row.toCompanion());
        const Task instance = co_await spawnFirstInstance(env, row, *deadline);
        env.publish();
        co_return instance;
    }

    // The false and the parent id name the group the row is prepended to: a new task starts
    // unpinned, among its siblings.
    co_await env.dao.upsertPrepended(row.toCompanion(), false, o.parentId);
    const Task stored = co_await readBack(env.dao, row.id);
    env.syncReminder(stored);
    env.publish();
    co_return stored;
}

QCoro::Task<void> updateTask(Env env, QString id, TasksCompanion changes) {
    stampLocalWrite(changes);
    co_await env.dao.partialUpdate(id, changes);
    // The changes may hold a single column, while the reminder depends on the title, tags, time
    // and state, so the whole row is read again. An unknown id skips the reminder but still
    // publishes.
    if (const std::optional<Task> row = co_await env.dao.getById(id))
        env.syncReminder(*row);
    env.publish();
}

QCoro::Task<void> uncompleteTask(Env env, QString id) {
    TasksCompanion c;
    c.isCompleted = false;
    c.completedAt = std::optional<QDateTime>();
    stampLocalWrite(c);
    co_await env.dao.partialUpdate(id, c);
    // The reminder cancelled on completion is armed again if its time still lies ahead. An
    // occurrence that the completion generated is left in place.
    if (const std::optional<Task> row = co_await env.dao.getById(id))
        env.syncReminder(*row);
    env.publish();
}

QCoro::Task<void> completeTaskWithChildren(Env env, QString id) {
    const QDateTime now = Clock::now();
    // An unknown id stops here with no write and no event, whereas completeTask alone would still
    // publish.
    if (!co_await env.dao.getById(id))
        co_return;
    // The subtasks go first because completeTask sends the one event for the whole change. If the
    // task repeats, its subtasks are copied after this point and still come out open, since a
    // copied row starts uncompleted.
    co_await env.dao.markChildrenCompleted(id, now);
    const QList<Task> children = co_await env.dao.getChildren(id);
    for (const Task &child : children)
        env.cancelReminder(child.id);
    co_await completeTask(env, id);
}

QCoro::Task<void> setPomodoros(Env env, QString id, qint64 count) {
    TasksCompanion c;
    // An absolute count, not an increment. No reminder depends on it, so the row is not read back.
    c.completedPomodoros = count;
    stampLocalWrite(c);
    co_await env.dao.partialUpdate(id, c);
    env.publish();
}

QCoro::Task<void> pinTask(Env env, QString id, bool pinned) {
    const std::optional<Task> row = co_await env.dao.getById(id);
    // The row is read only for its parent; an unknown id is treated as top-level.
    const std::optional<QString> parentId = row ? row->parentId : std::nullopt;
    TasksCompanion c;
    c.isPinned = pinned;
    // Numbered in the group the row is entering, not the one it leaves: pinning into a group whose
    // highest order is 2000 gives 3000, which places it last there.
    c.sortOrder = co_await nextSortOrder(env.dao, pinned, parentId);
    stampLocalWrite(c);
    co_await env.dao.partialUpdate(id, c);
    env.publish();
}

QCoro::Task<void> reorder(Env env, QList<Task> tasks) {
    // Each group has its own counter: pinned A, unpinned B, pinned C, unpinned D get 0, 0, 1000,
    // 1000. Pass all siblings, since a row left out keeps its old order, which may equal one
    // assigned here.
    qint64 pinned = 0;
    qint64 unpinned = 0;
    QList<QPair<QString, qint64>> orders;
    orders.reserve(tasks.size());
    for (const Task &t : tasks) {
        qint64 &counter = t.isPinned ? pinned : unpinned;
        orders.append({t.id, counter * kSortStep});
        ++counter;
    }
    co_await env.dao.updateSortOrders(orders);
    env.publish();
}

QCoro::Task<void> deleteOne(Env env, QString id) {
    co_await deleteSteps(env, id);
    env.publish();
}

// Sends one event per task, unlike deleteBatch. If one deletion fails, the tasks before it stay
// deleted and have already been announced.
QCoro::Task<void> deleteEach(Env env, QStringList ids) {
    for (const QString &id : ids)
        co_await deleteOne(env, id);
}

QCoro::Task<void> deleteBatch(Env env, QStringList ids) {
    if (ids.isEmpty())
        co_return;
    // The delete itself reports the children's ids, so reminders are cancelled after it, the
    // reverse of deleteSteps. If it fails, no reminder has been touched.
    const QStringList children = co_await env.dao.softDeleteManyWithChildren(ids);
    for (const QString &id : children)
        env.cancelReminder(id);
    for (const QString &id : ids)
        env.cancelReminder(id);
    env.publish();
}

QCoro::Task<void> uncompleteBatch(Env env, QStringList ids) {
    if (ids.isEmpty())
        co_return;
    co_await env.dao.uncompleteMany(ids);
    // Read after the update, so that syncReminder sees the rows as open and can arm those whose
    // time lies ahead.
    const QList<Task> rows = co_await env.dao.getByIds(ids);
    for (const Task &row : rows)
        env.syncReminder(row);
    env.publish();
}

QCoro::Task<void> claim(Env env, QString userId) {
    // When no row was claimed nothing changed, so listeners are not woken.
    if (co_await env.dao.claimOrphans(userId) > 0)
        env.publish();
}

QCoro::Task<void> updateFuture(Env env, QString templateId, TasksCompanion changes, QDateTime from) {
    const QList<Task> instances = co_await env.dao.getFutureRepeatInstances(templateId, from);
    // The same changes go to each instance as they stand, with no shift per occurrence: a deadline
    // among them would give all these rows the same day. Each row gets a fresh copy, stamped at
    // its own write.
    for (const Task &instance : instances) {
        TasksCompanion c = changes;
        stampLocalWrite(c);
        co_await env.dao.partialUpdate(instance.id, c);
        if (const std::optional<Task> row = co_await env.dao.getById(instance.id))
            env.syncReminder(*row);
    }
    if (!instances.isEmpty())
        env.publish();
}

// A present value wins even when it is null. For an optional field this lets the changes clear it
// explicitly, while an absent field keeps what the task has.
template <typename T> T valueOr(const Value<T> &v, const T &fallback) {
    return v.present() ? v.value() : fallback;
}

// Turns an existing task into the first instance of a new series. The merged fields go into a new
// template, while the row keeps its id, so its subtasks and other references to it stay attached.
// Returns the converted row, not the template.
QCoro::Task<Task> convert(Env env, QString id, TasksCompanion changes) {
    const std::optional<Task> task = co_await env.dao.getById(id);
    if (!task)
        throw TaskStateError(QStringLiteral("TaskRepository.convertToOneOffToRepeat: task ") + id +
                             QStringLiteral(" not found"));
    if (task->parentId || task->isTemplate)
        throw TaskStateError(QStringLiteral("convertToOneOffToRepeat: expected a top-level one-off task"));

    const std::optional<QString> repeatType = valueOr(changes.repeatType, task->repeatType);
    // Judged after merging, so the rule may come from the changes or already be on the task.
    if (!repeatrules::isRepeating(repeatType))
        throw TaskStateError(QStringLiteral("convertToOneOffToRepeat: requires a repeat rule"));
    const std::optional<QString> repeatConfig = valueOr(changes.repeatConfig, task->repeatConfig);
    const std::optional<QDateTime> repeatEndDate = valueOr(changes.repeatEndDate, task->repeatEndDate);
    const std::optional<qint64> repeatCount = valueOr(changes.repeatCount, task->repeatCount);
    bool dateOnly = valueOr(changes.deadlineIsDateOnly, task->deadlineIsDateOnly);
    std::optional<QDateTime> deadline = valueOr(changes.deadline, task->deadline);

    const QDateTime now = Clock::now();
    // A timed deadline matches neither branch and is kept with its time of day.
    if (deadline && dateOnly) {
        deadline = allDayDeadline(*deadline);
    } else if (!deadline) {
        // As in create: a day from the rule, due on that day in every zone.
        deadline = repeatrules::resolveInitialDeadline(*repeatType, repeatConfig, now);
        dateOnly = true;
    }

    Task templateRow;
    templateRow.id = newId();
    templateRow.title = valueOr(changes.title, task->title);
    templateRow.notes = valueOr(changes.notes, task->notes);
    templateRow.estimatedPomodoros = valueOr(changes.estimatedPomodoros, task->estimatedPomodoros);
    templateRow.deadline = deadline;
    templateRow.deadlineIsDateOnly = dateOnly;
    templateRow.reminderAt = valueOr(changes.reminderAt, task->reminderAt);
    templateRow.repeatType = repeatType;
    templateRow.repeatConfig = repeatConfig;
    templateRow.repeatEndDate = repeatEndDate;
    templateRow.repeatCount = repeatCount;
    templateRow.tags = valueOr(changes.tags, task->tags);
    // Taken from the task and not from the signed-in user, so the series keeps the owner of the
    // row it grew from.
    templateRow.userId = task->userId;
    templateRow.sortOrder = 0;
    templateRow.isTemplate = true;
    templateRow.createdAt = now;
    templateRow.updatedAt = now;
    // Stored before the task is pointed at it, so the task never names a template that does not
    // exist yet.
    co_await env.dao.upsert(templateRow.toCompanion());

    TasksCompanion c = changes;
    // The rule is written to the row even where the changes left it out, because
    // planNextOccurrence is given only the completed row and never loads the template.
    c.repeatType = repeatType;
    c.repeatConfig = repeatConfig;
    c.repeatEndDate = repeatEndDate;
    c.repeatCount = repeatCount;
    c.repeatTemplateId = std::optional<QString>(templateRow.id);
    // A timed deadline counts by its local day: 14 December 23:00 in UTC-5 is already the 15th in
    // UTC, yet the occurrence is dated the 14th. Later occurrences step from this date.
    c.repeatInstanceDate = std::optional<QDateTime>(repeatrules::occurrenceDateOf(*deadline, dateOnly));
    c.deadline = deadline;
    c.deadlineIsDateOnly = dateOnly;
    stampLocalWrite(c);
    co_await env.dao.partialUpdate(id, c);

    const Task stored = co_await readBack(env.dao, id);
    env.syncReminder(stored);
    env.publish();
    co_return stored;
}

QCoro::Task<void> deleteSeries(Env env, QString templateId) {
    QStringList ids{templateId};
    const QList<Task> rows = co_await env.dao.getAllInstancesForTemplate(templateId);
    // Copied subtasks carry the template id too, so they are in this list in their own right. That
    // matters for deeper levels, as deleteSteps reaches only the direct children of a row.
    for (const Task &row : rows)
        ids << row.id;
    for (const QString &id : ids)
        co_await deleteSteps(env, id);
    env.publish();
}

QCoro::Task<void> rescheduleAll(Env env, std::optional<QString> userId) {
    // Only reminders change here, so nothing is published. Rows without a reminder ahead are
    // passed as well, and syncReminder cancels for them.
    const QList<Task> rows = co_await env.dao.getAllActive(userId);
    for (const Task &row : rows)
        env.syncReminder(row);
}

// The tag syntax's white space plus U+0085, which trimming drops as well.
bool isTitleSpace(QChar c) {
    // Testing single UTF-16 units is enough, because every listed character lies below U+10000 and
    // needs no surrogate pair.
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

// Trims the same white space as the collapse step sees (QString::trimmed misses U+FEFF).
QString trimSpace(const QString &s) {
    // For a text of nothing but white space the first loop runs to the end, the second does not
    // start, and the result is empty.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTitleSpace(s.at(begin)))
        ++begin;
    while (end > begin && isTitleSpace(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

// A null `reminders` falls back to the shared notification service, so passing none does not
// switch reminders off.
TaskRepository::TaskRepository(AppDatabase *database, AuthService *authService,
                               NotificationService *reminders, QObject *parent)
    : QObject(parent), m_dao(database), m_auth(authService),
      m_reminders(reminders ? reminders : &notificationService()) {}

std::optional<QString> TaskRepository::currentUserId() const {
    if (!m_auth)
        return std::nullopt;
    return m_auth->current().userId();
}

// The owner is the user signed in at the moment of the call; a change of user while a long title
// is being parsed does not alter it.
QCoro::Task<Task> TaskRepository::create(QString title, TaskCreateOptions options) {
    return createTask(makeEnv(this, m_dao, m_reminders), currentUserId(), std::move(title),
                      std::move(options));
}

QCoro::Task<void> TaskRepository::update(QString id, TasksCompanion changes) {
    return updateTask(makeEnv(this, m_dao, m_reminders), std::move(id), std::move(changes));
}

QCoro::Task<void> TaskRepository::complete(QString id) {
    return completeTask(makeEnv(this, m_dao, m_reminders), std::move(id));
}

QCoro::Task<void> TaskRepository::uncomplete(QString id) {
    return uncompleteTask(makeEnv(this, m_dao, m_reminders), std::move(id));
}

QCoro::Task<void> TaskRepository::completeWithChildren(QString id) {
    return completeTaskWithChildren(makeEnv(this, m_dao, m_reminders), std::move(id));
}

QCoro::Task<void> TaskRepository::setCompletedPomodoros(QString id, qint64 count) {
    return setPomodoros(makeEnv(this, m_dao, m_reminders), std::move(id), count);
}

QCoro::Task<void> TaskRepository::togglePin(QString id, bool pinned) {
    return pinTask(makeEnv(this, m_dao, m_reminders), std::move(id), pinned);
}

QCoro::Task<void> TaskRepository::reorderSiblings(QList<Task> tasks) {
    return reorder(makeEnv(this, m_dao, m_reminders), std::move(tasks));
}

QCoro::Task<void> TaskRepository::deleteTask(QString id) {
    return deleteOne(makeEnv(this, m_dao, m_reminders), std::move(id));
}

QCoro::Task<void> TaskRepository::deleteMany(QStringList ids) {
    return deleteEach(makeEnv(this, m_dao, m_reminders), std::move(ids));
}

QCoro::Task<void> TaskRepository::deleteManyInOneBatch(QStringList ids) {
    return deleteBatch(makeEnv(this, m_dao, m_reminders), std::move(ids));
}

QCoro::Task<void> TaskRepository::uncompleteMany(QStringList ids) {
    return uncompleteBatch(makeEnv(this, m_dao, m_reminders), std::move(ids));
}

QCoro::Task<void> TaskRepository::claimOrphans(QString userId) {
    return claim(makeEnv(this, m_dao, m_reminders), std::move(userId));
}

QCoro::Task<void> TaskRepository::updateFutureInstances(QString templateId, TasksCompanion changes,
                                                        std::optional<QDateTime> from) {
    // Without a start time the moment of the call is used, read before the coroutine starts.
    return updateFuture(makeEnv(this, m_dao, m_reminders), std::move(templateId), std::move(changes),
                        from.value_or(Clock::now()));
}

QCoro::Task<Task> TaskRepository::convertToOneOffToRepeat(QString id, TasksCompanion changes) {
    return convert(makeEnv(this, m_dao, m_reminders), std::move(id), std::move(changes));
}

QCoro::Task<void> TaskRepository::deleteRepeatSeries(QString templateId) {
    return deleteSeries(makeEnv(this, m_dao, m_reminders), std::move(templateId));
}

QCoro::Task<void> TaskRepository::rescheduleAllReminders() {
    return rescheduleAll(makeEnv(this, m_dao, m_reminders), currentUserId());
}

QCoro::Task<void> TaskRepository::markReminded(QStringList ids) {
    return m_dao.markReminded(std::move(ids));
}

// Goes past stampLocalWrite, which would mark the received row for upload again. It neither
// updates the reminder nor publishes an event.
QCoro::Task<void> TaskRepository::applyFromRemote(TasksCompanion changes) {
    return m_dao.upsert(std::move(changes));
}

// Queues the same event as the operations above, so that writes which publish nothing themselves
// can still be announced.
void TaskRepository::publishWrite() {
    makeEnv(this, m_dao, m_reminders).publish();
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereRepeatPresent() {
    return m_dao.clearSyncedAtWhereRepeatPresent();
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereTagsPresent() {
    return m_dao.clearSyncedAtWhereTagsPresent();
}

QCoro::Task<std::optional<Task>> TaskRepository::getById(QString id) const {
    return m_dao.getById(std::move(id));
}

QCoro::Task<QHash<QString, Task>> TaskRepository::tasksForIds(QSet<QString> ids) const {
    return m_dao.getMapByIds(QStringList(ids.cbegin(), ids.cend()));
}

std::unique_ptr<QueryWatcher<QList<Task>>> TaskRepository::watchAll(std::optional<QString> ownerId) const {
    return m_dao.watchAll(std::move(ownerId));
}

// Leaving the id out means the signed-in user, not all users. The DAO is given none only when
// there is no current user id either.
QCoro::Task<QList<Task>> TaskRepository::getAllActive(std::optional<QString> userId) const {
    return m_dao.getAllActive(userId ? userId : currentUserId());
}

QCoro::Task<QList<Task>> TaskRepository::activeChildrenOf(QString parentId) const {
    return m_dao.getActiveChildren(std::move(parentId));
}

QCoro::Task<QList<Task>> TaskRepository::getCompletedByDateRange(QDateTime from, QDateTime to) const {
    return m_dao.getCompletedByDateRange(from, to, currentUserId());
}

QCoro::Task<QVector<qint64>> TaskRepository::getCompletionTimesByDateRange(QDateTime from,
                                                                           QDateTime to) const {
    return m_dao.getCompletionTimesByDateRange(from, to, currentUserId());
}

QCoro::Task<QHash<QString, TaskSummary>> TaskRepository::summariesWithParents(QStringList ids) const {
    return m_dao.getSummariesWithParents(std::move(ids));
}

QCoro::Task<QList<Task>> TaskRepository::getMissedReminders() const {
    return m_dao.getMissedReminders(currentUserId());
}

QCoro::Task<QList<Task>> TaskRepository::getPendingSync() const {
    return m_dao.getPendingSync();
}

// Cuts the tags out of the text and collects each one once, lower-cased, in order of first
// appearance. "Buy #Home milk #home" gives the title "Buy milk" and a single tag.
ParsedTitle TaskRepository::parseHashtags(const QString &text) {
    const QRegularExpression &tagPattern = hashtag::capturePattern();
    static const QRegularExpression spaceRun(hashtag::spaceClass() + QStringLiteral("+"));

    ParsedTitle out;
    QString title;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = tagPattern.globalMatch(text);
    // Without a tag the text is only trimmed, and runs of spaces inside it stay as typed; they are
    // collapsed only when a tag has been cut out.
    if (!it.hasNext()) {
        out.title = trimSpace(text);
        return out;
    }
    // A pasted text can hold tens of thousands of tags: the ones seen are looked up in a set, so
    // the parse stays linear in the text's length.
    QSet<QString> seen;
    title.reserve(text.size());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString tag = m.captured(1).toLower();
        if (!seen.contains(tag)) {
            seen.insert(tag);
            out.tags << std::move(tag);
        }
        title += QStringView(text).mid(last, m.capturedStart() - last);
        // A space takes the tag's place so that the words on either side cannot run together.
        // Surplus ones are collapsed below, and the final trim removes what a tag at either end
        // leaves behind.
        title += QLatin1Char(' ');
        last = m.capturedEnd();
    }
    title += QStringView(text).mid(last);
    title.replace(spaceRun, QStringLiteral(" "));
    out.title = trimSpace(title);
    return out;
}

// Nothing is escaped, so a tag must not contain a comma: it would come back from decodeTags as two
// tags.
QString TaskRepository::encodeTags(const QStringList &tags) {
    return tags.join(QLatin1Char(','));
}

QStringList TaskRepository::decodeTags(const std::optional<QString> &text) {
    // A null and an empty column both mean no tags. Empty parts are skipped as well, so "a,,b"
    // gives two tags.
    if (!text || text->isEmpty())
        return {};
    return text->split(QLatin1Char(','), Qt::SkipEmptyParts);
}
