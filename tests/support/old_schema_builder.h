#pragma once

#include "data/local/sql_executor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

struct sqlite3;

// A database file opened directly with SQLite, bypassing AppDatabase (so nothing is created or
// upgraded). It writes files as older releases left them, from their own literal DDL, and reads
// files back without touching them.
class OldSchemaBuilder {
public:
    static constexpr int kOldestVersion = 1;
    static constexpr int kNewestVersion = 15;

    // Opens the file, creating an empty one when it is missing.
    explicit OldSchemaBuilder(const QString &path);
    ~OldSchemaBuilder();
    OldSchemaBuilder(const OldSchemaBuilder &) = delete;
    OldSchemaBuilder &operator=(const OldSchemaBuilder &) = delete;

    // Gives an empty file the schema of `version` (kOldestVersion..kNewestVersion), with no rows,
    // and stamps user_version with it.
    void createSchema(int version);

    SqlExecutor &ex() { return *m_ex; }
    int userVersion();
    void setUserVersion(int version);

    // The table's column names in the file's order; empty when the table does not exist.
    QStringList columns(const QString &table);
    // Inserts the entries of `values` whose columns the table has in this file; the others are
    // dropped, so one full row serves files of every version.
    void insertExisting(const QString &table, const QVariantMap &values);
    // Every row as column -> stored value, ordered by `orderBy` (a column list written by the test).
    QList<QVariantMap> rows(const QString &table, const QString &orderBy = QStringLiteral("rowid"));

    // Every schema object with its stored SQL, sorted: equal lists mean an untouched schema.
    QStringList schemaObjects();
    // A description of the schema that does not depend on column positions or on how the file got
    // there: each column's type, nullability, default, key position and CHECK, each index's
    // statement, each key index, and any trigger or view.
    QStringList schemaShape();

private:
    sqlite3 *m_db = nullptr;
    std::unique_ptr<SqlExecutor> m_ex;
};
