#include "data/local/migrations.h"

#include "core/clock.h"
#include "data/local/settings_dao.h"

#include <QDebug>
#include <QPointer>

#include <functional>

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

void logLine(const QString &line) {
    qDebug().noquote() << line;
}

// One migration: its flag, and its work on the worker inside the flag's transaction, which
// gives its log line.
struct MigrationStep {
    bool AppSettings::*flag;
    std::function<QString(SqlExecutor &)> work;
};

MigrationStep stepV1(const QDateTime &now) {
    return {&AppSettings::migrationV1Done, [now](SqlExecutor &ex) {
                const V1Counts counts = parentOnlyRepeat(ex, now);
                return QStringLiteral("[migration v1] parent-only repeat: cleared=%1, orphans-fixed=%2")
                    .arg(counts.cleared)
                    .arg(counts.fixed);
            }};
}

MigrationStep stepV2() {
    return {&AppSettings::migrationV2Done, [](SqlExecutor &ex) {
                templateInstanceSplit(ex);
                return QStringLiteral("[migration v2] template/instance split: legacy templates retired");
            }};
}

MigrationStep stepV3() {
    return {&AppSettings::migrationV3Done, [](SqlExecutor &ex) {
                return QStringLiteral("[migration v3] restored hidden completed repeat records: %1")
                    .arg(restoreHiddenCompletedRepeats(ex));
            }};
}

// What SettingsRepository::load reads, read on the worker.
AppSettings loadSettings(SqlExecutor &ex) {
    return AppSettings::fromStored(SettingsDao::readAll(ex));
}

// The settings with the step's flag turned on, as the rows that SettingsRepository::save writes.
SettingRows flagRows(AppSettings settings, const MigrationStep &step) {
    settings.*step.flag = true;
    return settings.toMap();
}

// The steps in order, each reading the settings as the one before left them and skipped when its
// flag is set; each step's work and flag in one transaction. Runs on the worker. Gives the log
// lines of the steps that ran, and the error that ended the run, if any.
struct StepsOutcome {
    QStringList lines;
    std::exception_ptr error;
};

StepsOutcome runSteps(SqlExecutor &ex, const QList<MigrationStep> &steps) {
    StepsOutcome outcome;
    try {
        for (const MigrationStep &step : steps) {
            const AppSettings settings = loadSettings(ex);
            if (settings.*step.flag)
                continue;
            const SettingRows rows = flagRows(settings, step);
            outcome.lines << ex.transaction([&] {
                QString line = step.work(ex);
                writeSettings(ex, rows);
                return line;
            });
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// Runs the steps in one job on the database's worker, then writes their log lines in order;
// an error reaches the caller after the lines of the steps done before it.
QCoro::Task<void> runOnWorker(QPointer<AppDatabase> database, QList<MigrationStep> steps) {
    if (!database)
        throw DatabaseClosedException();
    // Named before awaiting: some compilers mishandle temporaries inside a co_await operand.
    auto job = database->run([steps](SqlExecutor &ex) { return runSteps(ex, steps); });
    const StepsOutcome outcome = co_await std::move(job);
    for (const QString &line : outcome.lines)
        logLine(line);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

} // namespace

QCoro::Task<void> runMigrationV1ParentOnlyRepeat(AppDatabase *database, SettingsRepository) {
    return runOnWorker(database, {stepV1(Clock::now())});
}

QCoro::Task<void> runMigrationV2TemplateInstanceSplit(AppDatabase *database, SettingsRepository) {
    return runOnWorker(database, {stepV2()});
}

QCoro::Task<void> runMigrationV3RestoreHiddenCompletedRepeats(AppDatabase *database, SettingsRepository) {
    return runOnWorker(database, {stepV3()});
}

QCoro::Task<void> runStartupMigrations(AppDatabase *database, SettingsRepository) {
    return runOnWorker(database, {stepV1(Clock::now()), stepV2(), stepV3()});
}
