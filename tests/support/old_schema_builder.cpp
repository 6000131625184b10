/*
 * Builds SQLite files that look as they did at an earlier schema version, then fills and inspects
 * them. The constructor opens the connection that every other method shares through one executor.
 * createSchema replays the DDL steps in order up to the version asked for and stamps the number.
 * Rows belong in the file only after that, because one step drops and recreates the tasks table.
 * Afterwards columns and rows read back the contents, while schemaObjects and schemaShape turn the
 * schema into sorted text lines that can be compared between two files.
 */
#include "support/old_schema_builder.h"

#include "data/local/sql_types.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// The DDL that produced each schema version, written out literally (not taken from the code under
// test) so that a fault in the upgrade cannot also shape its own fixtures. Files are built empty:
// the data changes of an upgrade have nothing to act on here.
QStringList ddlOfVersion(int version) {
    // Each case holds only what its version adds to the one before, so a step works only on a file
    // that has been through all the earlier ones.
    switch (version) {
    case 1:
        return {
            QStringLiteral(
                R"(CREATE TABLE IF NOT EXISTS "tasks" ("id" TEXT NOT NULL, "title" TEXT NOT NULL, "notes" TEXT NULL, )"
                R"("estimated_pomodoros" INTEGER NULL, "completed_pomodoros" INTEGER NOT NULL DEFAULT 0, )"
                R"("is_completed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_completed" IN (0, 1)), )"
                R"("completed_at" INTEGER NULL, "is_pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("is_pinned" IN (0, 1)), )"
                R"("sort_order" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, )"
                R"("updated_at" INTEGER NOT NULL, "user_id" TEXT NULL, "deleted_at" INTEGER NULL, )"
                R"("synced_at" INTEGER NULL, PRIMARY KEY ("id"));)"),
            QStringLiteral(
                R"(CREATE TABLE IF NOT EXISTS "pomodoro_sessions" ("id" TEXT NOT NULL, "task_id" TEXT NULL, )"
                R"("note" TEXT NULL, "type" TEXT NOT NULL, "started_at" INTEGER NOT NULL, "ended_at" INTEGER NULL, )"
                R"("duration_minutes" INTEGER NOT NULL, "status" TEXT NOT NULL, "created_at" INTEGER NOT NULL, )"
                R"("updated_at" INTEGER NOT NULL, "user_id" TEXT NULL, "deleted_at" INTEGER NULL, )"
                R"("synced_at" INTEGER NULL, PRIMARY KEY ("id"));)"),
            QStringLiteral(
                R"(CREATE TABLE IF NOT EXISTS "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, )"
                R"(PRIMARY KEY ("key"));)"),
        };
    case 2:
        return {
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "parent_id" TEXT NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "deadline" INTEGER NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "reminder_at" INTEGER NULL;)"),
        };
    case 3:
        // SQLite accepts a NOT NULL column in ADD COLUMN only with a non-null default, hence
        // DEFAULT 0 here and on the flags of versions 12 and 14.
        return {QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "deadline_is_date_only" INTEGER NOT NULL )"
                               R"(DEFAULT 0 CHECK ("deadline_is_date_only" IN (0, 1));)")};
    case 4:
        return {
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_type" TEXT NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_config" TEXT NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_end_date" INTEGER NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_template_id" TEXT NULL;)"),
            QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_instance_date" INTEGER NULL;)"),
        };
    case 5:
        return {QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "repeat_count" INTEGER NULL;)")};
    case 6:
        return {QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "tags" TEXT NULL;)")};
    // No IF NOT EXISTS here: running this step twice on one file fails at the first index name.
    case 7:
        return {
            QStringLiteral("CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)"),
            QStringLiteral("CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)"),
            QStringLiteral("CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)"),
            QStringLiteral(
                "CREATE INDEX idx_tasks_repeat_instance ON tasks (repeat_template_id, repeat_instance_date)"),
            QStringLiteral("CREATE INDEX idx_sessions_started_at ON pomodoro_sessions (started_at)"),
            QStringLiteral(
                "CREATE INDEX idx_sessions_status_type ON pomodoro_sessions (status, type, deleted_at)"),
        };
    case 8:
        return {QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "profiles" ("user_id" TEXT NOT NULL, "nickname" TEXT NOT NULL, )"
            R"("country" TEXT NULL, "nickname_updated_at" INTEGER NULL, "created_at" INTEGER NOT NULL, )"
            R"("updated_at" INTEGER NOT NULL, "deleted_at" INTEGER NULL, "synced_at" INTEGER NULL, )"
            R"(PRIMARY KEY ("user_id"));)")};
    // DROP TABLE takes the four tasks indexes with it, while the two on pomodoro_sessions stay.
    // The new table has to repeat each column added by versions 2 to 6, and their order changes:
    // deadline_is_date_only now stands before reminder_at, where the ALTER steps had put it after.
    case 9:
        // The rebuild left tasks in table order; its four indexes were made again.
        return {
            QStringLiteral(R"(DROP TABLE "tasks";)"),
            QStringLiteral(
                R"(CREATE TABLE "tasks" ("id" TEXT NOT NULL, "title" TEXT NOT NULL, "notes" TEXT NULL, )"
                R"("estimated_pomodoros" INTEGER NULL, "completed_pomodoros" INTEGER NOT NULL DEFAULT 0, )"
                R"("is_completed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_completed" IN (0, 1)), )"
                R"("completed_at" INTEGER NULL, "is_pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("is_pinned" IN (0, 1)), )"
                R"("sort_order" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, )"
                R"("updated_at" INTEGER NOT NULL, "user_id" TEXT NULL, "deleted_at" INTEGER NULL, )"
                R"("synced_at" INTEGER NULL, "parent_id" TEXT NULL, "deadline" INTEGER NULL, )"
                R"("deadline_is_date_only" INTEGER NOT NULL DEFAULT 0 CHECK ("deadline_is_date_only" IN (0, 1)), )"
                R"("reminder_at" INTEGER NULL, "repeat_type" TEXT NULL, "repeat_config" TEXT NULL, )"
                R"("repeat_end_date" INTEGER NULL, "repeat_template_id" TEXT NULL, )"
                R"("repeat_instance_date" INTEGER NULL, "repeat_count" INTEGER NULL, "tags" TEXT NULL, )"
                R"(PRIMARY KEY ("id"));)"),
            QStringLiteral("CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)"),
            QStringLiteral("CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)"),
            QStringLiteral("CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)"),
            QStringLiteral(
                "CREATE INDEX idx_tasks_repeat_instance ON tasks (repeat_template_id, repeat_instance_date)"),
        };
    case 10:
        return {QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "last_reminded_at" INTEGER NULL;)")};
    // The key spans both columns, so a session can be tied to several tasks but to the same task
    // only once, even when the earlier row has deleted_at set.
    case 11:
        return {
            QStringLiteral(
                R"(CREATE TABLE IF NOT EXISTS "session_attributions" ("session_id" TEXT NOT NULL, )"
                R"("task_id" TEXT NOT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, )"
                R"("user_id" TEXT NULL, "deleted_at" INTEGER NULL, "synced_at" INTEGER NULL, )"
                R"(PRIMARY KEY ("session_id", "task_id"));)"),
            QStringLiteral(
                "CREATE INDEX idx_attributions_session ON session_attributions (session_id, deleted_at)"),
            QStringLiteral(
                "CREATE INDEX idx_attributions_task ON session_attributions (task_id, deleted_at)"),
        };
    case 12:
        return {QStringLiteral(R"(ALTER TABLE "tasks" ADD COLUMN "is_template" INTEGER NOT NULL DEFAULT 0 )"
                               R"(CHECK ("is_template" IN (0, 1));)")};
    // An empty list is a valid step: files of versions 12 and 13 differ only in user_version. An
    // unknown number throws instead.
    case 13: // data only
        return {};
    case 14:
        return {
            QStringLiteral(R"(ALTER TABLE "profiles" ADD COLUMN "anonymous_in_leaderboard" INTEGER NOT NULL )"
                           R"(DEFAULT 0 CHECK ("anonymous_in_leaderboard" IN (0, 1));)")};
    case 15: // data only
        return {};
    default:
        throw std::invalid_argument("no such schema version");
    }
}

// Lets a name that is also an SQL keyword serve as an identifier. The name goes in unchanged, so
// pass plain names without a double quote.
QString quoted(const QString &name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

OldSchemaBuilder::OldSchemaBuilder(const QString &path) {
    // SQLite wants the path in UTF-8. A missing file is created, and an existing one is opened
    // with its contents kept.
    const int rc = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle, and the destructor does not run when a
        // constructor throws, so it is released here.
        sqlite3_close_v2(m_db);
        throw SqliteException(rc, QStringLiteral("cannot open the fixture file"));
    }
    // Statements wait up to 5 seconds for another connection's lock before they fail as busy.
    sqlite3_busy_timeout(m_db, 5000);
    m_ex = std::make_unique<SqlExecutor>(m_db);
}

OldSchemaBuilder::~OldSchemaBuilder() {
    m_ex.reset(); // finalises its statements before the connection goes
    // If a statement were still open, this call would report success yet keep the connection, and
    // so the file, open until that statement was finalised.
    sqlite3_close_v2(m_db);
}

// The range is checked before anything is written. For version 3 the loop runs the three CREATE
// TABLE statements, the three ALTERs of version 2 and the one of version 3, then stores 3 in the
// same transaction as the tables.
void OldSchemaBuilder::createSchema(int version) {
    if (version < kOldestVersion || version > kNewestVersion)
        throw std::invalid_argument("no such schema version");
    m_ex->transaction([&] {
        for (int v = kOldestVersion; v <= version; ++v)
            for (const auto &sql : ddlOfVersion(v))
                m_ex->execute(sql);
        setUserVersion(version);
    });
}

// A new file reads 0 until a version is set.
int OldSchemaBuilder::userVersion() {
    return int(m_ex->selectValue(QStringLiteral("PRAGMA user_version;")).toLongLong());
}

void OldSchemaBuilder::setUserVersion(int version) {
    m_ex->execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QStringList OldSchemaBuilder::columns(const QString &table) {
    QStringList names;
    const SqlResult r =
        m_ex->select(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    for (const auto &row : r.rows)
        names << row.first().toString();
    return names;
}

// Lets one set of values serve several schema versions: keys the table has no column for are
// dropped silently, a misspelt one included. With id, title, tags, created_at and updated_at, a
// version 5 tasks table gets four columns, since tags arrives in version 6. At least one key must
// match, as SQLite rejects an empty column list.
void OldSchemaBuilder::insertExisting(const QString &table, const QVariantMap &values) {
    const QStringList existing = columns(table);
    QStringList names, marks;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!existing.contains(it.key()))
            continue;
        // Name, mark and argument are added in the same pass, which keeps each value under its own
        // column.
        names << quoted(it.key());
        marks << QStringLiteral("?");
        args << it.value();
    }
    m_ex->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                  args);
}

// orderBy goes into the SQL unquoted, so it can list several columns, such as session_id, task_id.
QList<QVariantMap> OldSchemaBuilder::rows(const QString &table, const QString &orderBy) {
    return m_ex->select(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(quoted(table), orderBy)).maps();
}

// The strict comparison: it keeps the stored SQL word for word, so column order and spacing count.
// Indexes SQLite makes itself for a key are listed too, with nothing after the colon.
QStringList OldSchemaBuilder::schemaObjects() {
    QStringList out;
    const SqlResult r = m_ex->select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    for (const auto &row : r.rows)
        out << QStringLiteral("%1 %2 on %3: %4")
                   .arg(row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                        row.at(3).toString());
    out.sort();
    return out;
}

// The loose comparison: tables are described by their properties, and neither column position nor
// CREATE TABLE text appears. Versions 8 and 9 give the same lines here although the tasks columns
// are ordered differently, whereas schemaObjects tells them apart.
QStringList OldSchemaBuilder::schemaShape() {
    static const QRegularExpression checkRe(QStringLiteral(R"re(CHECK \("([^"]+)" IN \(0, 1\)\))re"));
    QStringList out;
    const SqlResult objects = m_ex->select(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    for (const auto &obj : objects.rows) {
        const QString type = obj.at(0).toString();
        const QString name = obj.at(1).toString();
        const QString sql = obj.at(3).toString();
        if (type == QLatin1String("table")) {
            const SqlResult cols = m_ex->select(
                QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
                {name});
            // pk is the column's place in the primary key, counted from 1, or 0 outside it: in
            // session_attributions, session_id has 1 and task_id has 2.
            for (const auto &c : cols.rows)
                out << QStringLiteral("column %1.%2 %3 notnull=%4 default=%5 pk=%6")
                           .arg(name, c.at(0).toString(), c.at(1).toString(), c.at(2).toString(),
                                c.at(3).isNull() ? QStringLiteral("none") : c.at(3).toString(),
                                c.at(4).toString());
            // Counts each CHECK whatever its form, while the pattern below names only the 0/1
            // ones, so a constraint of another form still shows in the number. For tasks at
            // version 9 the count is 3.
            const int checks = int(sql.count(QStringLiteral("CHECK")));
            out << QStringLiteral("table %1 checks=%2").arg(name).arg(checks);
            for (auto it = checkRe.globalMatch(sql); it.hasNext();)
                out << QStringLiteral("check %1.%2 in 0/1").arg(name, it.next().captured(1));
            // Origin 'c' marks indexes made by CREATE INDEX, which get their own lines below. What
            // remains comes from PRIMARY KEY or UNIQUE.
            const SqlResult keys = m_ex->select(
                QStringLiteral("SELECT origin, \"unique\" FROM pragma_index_list(?) WHERE origin <> 'c'"),
                {name});
            for (const auto &k : keys.rows)
                out << QStringLiteral("key index on %1 origin=%2 unique=%3")
                           .arg(name, k.at(0).toString(), k.at(1).toString());
        } else if (type == QLatin1String("index")) {
            // Indexes behind a key have no stored SQL and are already covered by the key index
            // lines.
            if (!sql.isEmpty())
                out << QStringLiteral("index %1 on %2: %3").arg(name, obj.at(2).toString(), sql);
        } else {
            out << QStringLiteral("%1 %2: %3").arg(type, name, sql);
        }
    }
    // The final sort makes the result independent of the order in which columns were added.
    out.sort();
    return out;
}
