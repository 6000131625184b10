#include "data/local/migrations.h"

#include "core/clock.h"

#include <QDebug>
#include <QPointer>

namespace {

const TasksTable &tasksTable() {
    static const TasksTable t;
    return t;
}

const SettingsTable &settingsTable() {
    static const SettingsTable t;
    return t;
}

const QString kTasks = QStringLiteral("tasks");
const QString kNone = QStringLiteral("none");

using SettingRows = QList<QPair<QString, QString>>;

// The rows that SettingsRepository::save writes for `settings`, written the same way
// (insert or replace the value), but on the caller's transaction.
void writeSettings(SqlExecutor &ex, const SettingRows &rows) {
    for (const auto &[key, value] : rows) {
        SettingsCompanion c;
        c.key = key;
        c.value = value;
        ex.upsert(settingsTable(), c);
    }
}

// A legacy repeating task: live, open, top level, with a repeat rule, of the single-row model.
// Binds one argument ('none').
const QString kLegacyRepeating = QStringLiteral(
    "deleted_at IS NULL AND is_completed = 0 AND parent_id IS NULL AND repeat_type IS NOT NULL "
    "AND repeat_type != ? AND repeat_template_id IS NULL AND is_template = 0");

// A completed repeating task of the single-row model hidden as a template. Binds 'none'.
const QString kHiddenCompletedRepeat = QStringLiteral(
    "deleted_at IS NULL AND is_completed = 1 AND parent_id IS NULL AND repeat_type IS NOT NULL "
    "AND repeat_type != ? AND repeat_template_id IS NULL AND is_template = 1");

struct V1Counts {
    int cleared = 0;
    int fixed = 0;
};

V1Counts parentOnlyRepeat(SqlExecutor &ex, const QDateTime &now) {
    V1Counts counts;

    TasksCompanion clear;
    clear.repeatType = std::optional<QString>();
    clear.repeatConfig = std::optional<QString>();
    clear.repeatEndDate = std::optional<QDateTime>();
    clear.repeatTemplateId = std::optional<QString>();
    clear.repeatInstanceDate = std::optional<QDateTime>();
    clear.repeatCount = std::optional<qint64>();
    counts.cleared = ex.update(
        tasksTable(), clear,
        QStringLiteral(
            "parent_id IS NOT NULL AND (repeat_type IS NOT NULL OR repeat_template_id IS NOT NULL)"),
        {});

    const QList<Task> parents = ex.selectRows(
        tasksTable(),
        QStringLiteral("SELECT tasks.* FROM tasks INNER JOIN tasks c ON c.parent_id = tasks.id AND "
                       "c.deleted_at IS NULL AND c.is_completed = 0 WHERE tasks.is_completed = 1 "
                       "AND tasks.deleted_at IS NULL GROUP BY tasks.id"));
    const QString openChildren = QStringLiteral("parent_id = ? AND deleted_at IS NULL AND is_completed = 0");
    for (const Task &parent : parents) {
        const QDateTime at = parent.completedAt.value_or(parent.updatedAt);
        const QList<Task> children = ex.selectRows(
            tasksTable(), QStringLiteral("SELECT * FROM tasks WHERE ") + openChildren, {parent.id});
        if (children.isEmpty())
            continue;
        TasksCompanion done;
        done.isCompleted = true;
        done.completedAt = std::optional<QDateTime>(at);
        done.updatedAt = now;
        done.syncedAt = std::optional<QDateTime>();
        ex.update(tasksTable(), done, openChildren, {parent.id});
        counts.fixed += int(children.size());
    }
    return counts;
}

void templateInstanceSplit(SqlExecutor &ex) {
    // The instance: the legacy row's content, open, not synced, dated at its deadline.
    const int inserted = ex.execute(
        QStringLiteral(
            "INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, "
            "completed_at, is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at, "
            "parent_id, deadline, deadline_is_date_only, reminder_at, last_reminded_at, repeat_type, "
            "repeat_config, repeat_end_date, repeat_template_id, repeat_instance_date, repeat_count, "
            "is_template, tags) "
            "SELECT lower(hex(randomblob(16))), title, notes, estimated_pomodoros, 0, 0, NULL, is_pinned, "
            "sort_order, created_at, updated_at, user_id, NULL, NULL, NULL, deadline, deadline_is_date_only, "
            "reminder_at, NULL, repeat_type, repeat_config, repeat_end_date, id, deadline, repeat_count, 0, "
            "tags "
            "FROM tasks WHERE ") +
            kLegacyRepeating,
        {kNone});
    // The legacy row becomes the template; its stamps stay.
    const int retired =
        ex.execute(QStringLiteral("UPDATE tasks SET is_template = 1 WHERE ") + kLegacyRepeating, {kNone});
    // Open subtasks follow to the instance; completed and deleted ones stay with the template.
    const int moved = ex.execute(
        QStringLiteral(
            "UPDATE tasks SET parent_id = (SELECT i.id FROM tasks i WHERE i.repeat_template_id = "
            "tasks.parent_id AND i.deleted_at IS NULL AND i.is_template = 0 LIMIT 1) "
            "WHERE deleted_at IS NULL AND is_completed = 0 AND parent_id IN (SELECT p.id FROM tasks p "
            "WHERE p.deleted_at IS NULL AND p.is_completed = 0 AND p.parent_id IS NULL AND "
            "p.repeat_type IS NOT NULL AND p.repeat_type != ? AND p.repeat_template_id IS NULL AND "
            "p.is_template = 1)"),
        {kNone});
    if (inserted + retired + moved > 0)
        ex.markChanged(kTasks);
}

int restoreHiddenCompletedRepeats(SqlExecutor &ex) {
    const int count =
        ex.selectValue(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE ") + kHiddenCompletedRepeat, {kNone})
            .toInt();
    const int changed = ex.execute(
        QStringLiteral("UPDATE tasks SET is_template = 0, updated_at = CAST(strftime('%s','now') AS "
                       "INTEGER), synced_at = NULL WHERE ") +
            kHiddenCompletedRepeat,
        {kNone});
    if (changed > 0)
        ex.markChanged(kTasks);
    return count;
}

// Runs `work` and the flag rows in one transaction on the database's worker.
template <typename Work>
auto runWithFlag(QPointer<AppDatabase> database, SettingRows flagRows, Work work)
    -> QCoro::Task<std::invoke_result_t<Work, SqlExecutor &>> {
    if (!database)
        throw DatabaseClosedException();
    // Named before awaiting: some compilers mishandle temporaries inside a co_await operand.
    auto job = database->transaction([work = std::move(work), flagRows](SqlExecutor &ex) mutable {
        auto result = work(ex);
        writeSettings(ex, flagRows);
        return result;
    });
    co_return co_await std::move(job);
}

void logLine(const QString &line) {
    qDebug().noquote() << line;
}

} // namespace

QCoro::Task<void> runMigrationV1ParentOnlyRepeat(AppDatabase *database,
                                                 SettingsRepository settingsRepository) {
    QPointer<AppDatabase> db = database;
    const AppSettings settings = co_await settingsRepository.load();
    if (settings.migrationV1Done)
        co_return;
    const QDateTime now = Clock::now();
    auto job = runWithFlag(db, settings.copyWith({.migrationV1Done = true}).toMap(),
                           [now](SqlExecutor &ex) { return parentOnlyRepeat(ex, now); });
    const V1Counts counts = co_await std::move(job);
    logLine(QStringLiteral("[migration v1] parent-only repeat: cleared=%1, orphans-fixed=%2")
                .arg(counts.cleared)
                .arg(counts.fixed));
}

QCoro::Task<void> runMigrationV2TemplateInstanceSplit(AppDatabase *database,
                                                      SettingsRepository settingsRepository) {
    QPointer<AppDatabase> db = database;
    const AppSettings settings = co_await settingsRepository.load();
    if (settings.migrationV2Done)
        co_return;
    auto job = runWithFlag(db, settings.copyWith({.migrationV2Done = true}).toMap(), [](SqlExecutor &ex) {
        templateInstanceSplit(ex);
        return true;
    });
    co_await std::move(job);
    logLine(QStringLiteral("[migration v2] template/instance split: legacy templates retired"));
}

QCoro::Task<void> runMigrationV3RestoreHiddenCompletedRepeats(AppDatabase *database,
                                                              SettingsRepository settingsRepository) {
    QPointer<AppDatabase> db = database;
    const AppSettings settings = co_await settingsRepository.load();
    if (settings.migrationV3Done)
        co_return;
    auto job = runWithFlag(db, settings.copyWith({.migrationV3Done = true}).toMap(),
                           [](SqlExecutor &ex) { return restoreHiddenCompletedRepeats(ex); });
    const int restored = co_await std::move(job);
    logLine(QStringLiteral("[migration v3] restored hidden completed repeat records: %1").arg(restored));
}
