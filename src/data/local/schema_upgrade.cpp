#include "data/local/schema_upgrade.h"

#include "data/local/app_database.h"
#include "data/local/rows.h"
#include "data/local/sql_executor.h"
#include "data/local/sql_types.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kProfiles = QStringLiteral("profiles");

QString quoted(const QString &name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

const ColumnInfo &columnNamed(const QList<ColumnInfo> &columns, const QString &name) {
    for (const auto &c : columns)
        if (c.name == name)
            return c;
    throw DatabaseException(QStringLiteral("Unknown column %1 in a schema upgrade step").arg(name));
}

QList<ColumnInfo> columnsWithout(const QList<ColumnInfo> &columns, const QStringList &left) {
    QList<ColumnInfo> out;
    for (const auto &c : columns)
        if (!left.contains(c.name))
            out.append(c);
    return out;
}

// Adds each column with its full current definition, so booleans get NOT NULL, DEFAULT 0 and
// their CHECK, and existing rows take the default or NULL.
void addColumns(SqlExecutor &ex, const QString &table, const QList<ColumnInfo> &columns,
                const QStringList &names) {
    for (const auto &name : names)
        ex.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;")
                       .arg(quoted(table), columnNamed(columns, name).definitionSql()));
}

void addTaskColumns(SqlExecutor &ex, const QStringList &names) {
    addColumns(ex, kTasks, TasksTable::columnInfos(), names);
}

// Sets each task's count to its live attributions; rows whose count already agrees keep their stamps.
const QString kRecount = QStringLiteral(
    "UPDATE tasks SET completed_pomodoros = (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = "
    "tasks.id AND a.deleted_at IS NULL), updated_at = CAST(strftime('%s','now') AS INTEGER), synced_at = "
    "NULL "
    "WHERE completed_pomodoros <> (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = tasks.id "
    "AND "
    "a.deleted_at IS NULL)");

// Turns legacy_alter_table on for the rename of the rebuild and restores it however the rename ends.
class LegacyAlterTable {
public:
    explicit LegacyAlterTable(SqlExecutor &ex)
        : m_ex(ex), m_wasOn(ex.selectValue(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong() != 0) {
        if (!m_wasOn)
            m_ex.execute(QStringLiteral("PRAGMA legacy_alter_table = 1"));
    }
    ~LegacyAlterTable() {
        if (m_wasOn)
            return;
        try {
            m_ex.execute(QStringLiteral("PRAGMA legacy_alter_table = 0"));
        } catch (const DatabaseException &) {
            // A connection flag: nothing in the file depends on it.
        }
    }
    LegacyAlterTable(const LegacyAlterTable &) = delete;
    LegacyAlterTable &operator=(const LegacyAlterTable &) = delete;

private:
    SqlExecutor &m_ex;
    bool m_wasOn;
};

// Rebuilds `tasks` with the given columns in table order, keeping every row and re-creating the
// indexes (and any trigger) that belonged to it. Foreign keys are never enforced on this
// connection, so there is nothing to switch off around it.
void rebuildTasks(SqlExecutor &ex, const QList<ColumnInfo> &columns) {
    ex.transaction([&] {
        const SqlResult dependents =
            ex.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', "
                                     "'trigger', 'view') AND sql IS NOT NULL ORDER BY rowid"),
                      {kTasks});

        const QString tmp = QStringLiteral("tmp_for_copy_") + kTasks;
        QStringList definitions, names;
        for (const auto &c : columns) {
            definitions << c.definitionSql();
            names << quoted(c.name);
        }
        // No IF NOT EXISTS: copying into a stray table of that name would mix its rows into tasks.
        ex.execute(
            QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (%3));")
                .arg(quoted(tmp), definitions.join(QStringLiteral(", ")), quoted(QStringLiteral("id"))));
        const QString list = names.join(QStringLiteral(", "));
        ex.execute(
            QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3;").arg(quoted(tmp), list, quoted(kTasks)));
        ex.execute(QStringLiteral("DROP TABLE %1;").arg(quoted(kTasks)));
        {
            LegacyAlterTable legacy(ex);
            ex.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(quoted(tmp), quoted(kTasks)));
        }
        for (const auto &row : dependents.rows)
            ex.execute(row.first().toString());
    });
}

void step2(SqlExecutor &ex) {
    addTaskColumns(ex,
                   {QStringLiteral("parent_id"), QStringLiteral("deadline"), QStringLiteral("reminder_at")});
}

void step3(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("deadline_is_date_only")});
}

void step4(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("repeat_type"), QStringLiteral("repeat_config"),
                        QStringLiteral("repeat_end_date"), QStringLiteral("repeat_template_id"),
                        QStringLiteral("repeat_instance_date")});
}

void step5(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("repeat_count")});
}

void step6(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("tags")});
}

void step7(SqlExecutor &ex) {
    for (const SchemaEntity *index :
         {&AppDatabase::idxTasksDeletedAt(), &AppDatabase::idxTasksParentId(),
          &AppDatabase::idxTasksCompleted(), &AppDatabase::idxTasksRepeatInstance(),
          &AppDatabase::idxSessionsStartedAt(), &AppDatabase::idxSessionsStatusType()})
        ex.execute(index->createSql);
}

void step8(SqlExecutor &ex) {
    const TableInfo profiles(
        kProfiles, columnsWithout(ProfilesTable::columnInfos(), {QStringLiteral("anonymous_in_leaderboard")}),
        {QStringLiteral("user_id")});
    ex.execute(profiles.createTableSql());
}

void step9(SqlExecutor &ex) {
    rebuildTasks(ex, columnsWithout(TasksTable::columnInfos(),
                                    {QStringLiteral("last_reminded_at"), QStringLiteral("is_template")}));
}

void step10(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("last_reminded_at")});
}

void step11(SqlExecutor &ex) {
    ex.execute(SessionAttributionsTable().createTableSql());
    ex.execute(AppDatabase::idxAttributionsSession().createSql);
    ex.execute(AppDatabase::idxAttributionsTask().createSql);
    ex.execute(
        QStringLiteral("INSERT INTO session_attributions (session_id, task_id, created_at, updated_at, "
                       "user_id) SELECT id, task_id, created_at, updated_at, user_id FROM pomodoro_sessions "
                       "WHERE task_id IS NOT NULL"));
    ex.execute(kRecount);
}

void step12(SqlExecutor &ex) {
    addTaskColumns(ex, {QStringLiteral("is_template")});
    ex.execute(
        QStringLiteral("UPDATE tasks SET is_template = 1 WHERE repeat_template_id IS NULL AND repeat_type "
                       "IS NOT NULL AND repeat_type != 'none' AND parent_id IS NULL AND is_completed = 1"));
}

// Whole-day values were local midnights; from here on they are the UTC midnight of that date.
void step13(SqlExecutor &ex) {
    ex.execute(
        QStringLiteral("UPDATE tasks SET deadline = CAST(strftime('%s', datetime(deadline, 'unixepoch', "
                       "'localtime', 'start of day')) AS INTEGER) WHERE deadline_is_date_only = 1 AND "
                       "deadline IS NOT NULL"));
    ex.execute(QStringLiteral("UPDATE tasks SET repeat_instance_date = CAST(strftime('%s', "
                              "datetime(repeat_instance_date, 'unixepoch', 'localtime', 'start of day')) AS "
                              "INTEGER) WHERE repeat_instance_date IS NOT NULL"));
}

void step14(SqlExecutor &ex) {
    addColumns(ex, kProfiles, ProfilesTable::columnInfos(), {QStringLiteral("anonymous_in_leaderboard")});
}

// A tomato counted for a subtask no longer also counts for its parent.
void step15(SqlExecutor &ex) {
    ex.execute(
        QStringLiteral("UPDATE session_attributions SET deleted_at  = CAST(strftime('%s','now') AS INTEGER),"
                       "     updated_at  = CAST(strftime('%s','now') AS INTEGER),"
                       "     synced_at   = NULL"
                       " WHERE deleted_at IS NULL"
                       "   AND EXISTS ("
                       "     SELECT 1"
                       "     FROM session_attributions a2"
                       "     JOIN tasks c ON c.id = a2.task_id"
                       "     WHERE a2.session_id = session_attributions.session_id"
                       "       AND a2.deleted_at IS NULL"
                       "       AND c.parent_id = session_attributions.task_id"
                       "       AND c.deleted_at IS NULL"
                       "   )"));
    ex.execute(kRecount);
}

using Step = void (*)(SqlExecutor &);

// kSteps[i] produces version i + 2 from version i + 1.
constexpr std::array<Step, 14> kSteps{step2, step3,  step4,  step5,  step6,  step7,  step8,
                                      step9, step10, step11, step12, step13, step14, step15};
constexpr int kFirstStep = 2;
constexpr int kLastStep = kFirstStep + int(kSteps.size()) - 1;

} // namespace

void upgradeSchema(SqlExecutor &ex, int from, int to) {
    if (from < to && to > kLastStep)
        throw DatabaseException(QStringLiteral("Cannot upgrade the database to schema version %1").arg(to));
    // Every file holds at least the first schema; a version below 1 is treated as that one.
    for (int version = std::max(from + 1, kFirstStep); version <= to; ++version)
        kSteps[std::size_t(version - kFirstStep)](ex);
}
