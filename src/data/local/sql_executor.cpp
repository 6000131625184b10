#include "data/local/sql_executor.h"

#include <sqlite3.h>

namespace {

constexpr int kMaxCachedStatements = 128;

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QVariant readCell(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

// Resets a cached statement when the scope ends, however it ends.
struct StatementReset {
    sqlite3_stmt *stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

SqlExecutor::SqlExecutor(sqlite3 *db) : m_db(db) {}

SqlExecutor::~SqlExecutor() {
    for (auto *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
}

void SqlExecutor::fail(int rc, const QString &sql) {
    throw SqliteException(rc, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}

sqlite3_stmt *SqlExecutor::prepare(const QString &sql) {
    if (auto it = m_cache.constFind(sql); it != m_cache.constEnd())
        return *it;
    if (m_cache.size() >= kMaxCachedStatements) {
        for (auto *stmt : std::as_const(m_cache))
            sqlite3_finalize(stmt);
        m_cache.clear();
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
    if (!stmt)  // empty statement text
        throw SqliteException(SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    m_cache.insert(sql, stmt);
    return stmt;
}

void SqlExecutor::bindAll(sqlite3_stmt *stmt, const QVariantList &args, const QString &sql) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != args.size())
        throw SqliteException(SQLITE_RANGE,
                              QStringLiteral("statement takes %1 arguments, %2 given").arg(expected).arg(args.size()),
                              sql);
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        const int idx = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                break;
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, idx, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
                rc = sqlite3_bind_int64(stmt, idx, sqlconv::toStoredSeconds(v.toDateTime()));
                break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(rc, sql);
    }
}

int SqlExecutor::execute(const QString &sql, const QVariantList &args) {
    if (m_trace)
        m_trace(sql);
    sqlite3_stmt *stmt = prepare(sql);
    StatementReset reset{stmt};
    bindAll(stmt, args, sql);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    return sqlite3_changes(m_db);
}

SqlResult SqlExecutor::select(const QString &sql, const QVariantList &args) {
    if (m_trace)
        m_trace(sql);
    sqlite3_stmt *stmt = prepare(sql);
    StatementReset reset{stmt};
    bindAll(stmt, args, sql);
    SqlResult result;
    const int n = sqlite3_column_count(stmt);
    result.columns.reserve(n);
    for (int i = 0; i < n; ++i)
        result.columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList cells;
        cells.reserve(n);
        for (int i = 0; i < n; ++i)
            cells.append(readCell(stmt, i));
        result.rows.append(std::move(cells));
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    return result;
}

QVariant SqlExecutor::selectValue(const QString &sql, const QVariantList &args) {
    const SqlResult r = select(sql, args);
    if (r.rows.isEmpty() || r.rows.first().isEmpty())
        return QVariant();
    return r.rows.first().first();
}

int SqlExecutor::changes() const { return sqlite3_changes(m_db); }

void SqlExecutor::check(const TableInfo &table, const ColumnValues &cols, bool inserting) const {
    auto failures = table.validateColumns(cols, inserting);
    if (!failures.isEmpty())
        throw InvalidDataException(QStringLiteral("The change set for %1").arg(table.actualTableName()),
                                   std::move(failures));
}

void SqlExecutor::insertColumns(const TableInfo &table, const ColumnValues &cols, InsertMode mode) {
    QStringList names, marks;
    QVariantList args;
    for (const auto &[name, value] : cols) {
        names << quoted(name);
        marks << QStringLiteral("?");
        args << value;
    }
    const QString verb = mode == InsertMode::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                             : QStringLiteral("INSERT INTO ");
    const QString sql = names.isEmpty() ? verb + quoted(table.actualTableName()) + QStringLiteral(" DEFAULT VALUES")
                                        : verb + quoted(table.actualTableName()) + QStringLiteral(" (") +
                                              names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                              marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    execute(sql, args);
    markChanged(table.actualTableName());
}

void SqlExecutor::upsertColumns(const TableInfo &table, const ColumnValues &cols) {
    QStringList names, marks, sets, keys;
    QVariantList args;
    for (const auto &[name, value] : cols) {
        names << quoted(name);
        marks << QStringLiteral("?");
        sets << quoted(name) + QStringLiteral(" = excluded.") + quoted(name);
        args << value;
    }
    for (const auto &k : table.primaryKey())
        keys << quoted(k);
    const QString sql = QStringLiteral("INSERT INTO ") + quoted(table.actualTableName()) + QStringLiteral(" (") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(") +
                        keys.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ") +
                        sets.join(QStringLiteral(", "));
    execute(sql, args);
    markChanged(table.actualTableName());
}

int SqlExecutor::updateColumns(const TableInfo &table, const ColumnValues &cols, const QString &where,
                               const QVariantList &whereArgs) {
    if (cols.isEmpty())
        return 0;
    QStringList sets;
    QVariantList args;
    for (const auto &[name, value] : cols) {
        sets << quoted(name) + QStringLiteral(" = ?");
        args << value;
    }
    args << whereArgs;
    QString sql = QStringLiteral("UPDATE ") + quoted(table.actualTableName()) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const int changed = execute(sql, args);
    if (changed > 0)
        markChanged(table.actualTableName());
    return changed;
}

void SqlExecutor::begin() {
    if (m_depth == 0) {
        m_changedAtBegin = m_changed;
        execute(QStringLiteral("BEGIN"));
    } else {
        execute(QStringLiteral("SAVEPOINT s%1").arg(m_depth));
    }
    ++m_depth;
}

void SqlExecutor::commit() {
    --m_depth;
    if (m_depth == 0)
        execute(QStringLiteral("COMMIT"));
    else
        execute(QStringLiteral("RELEASE s%1").arg(m_depth));
}

void SqlExecutor::rollback() {
    --m_depth;
    // Rolling back must not throw over the original error.
    try {
        if (m_depth == 0) {
            if (!sqlite3_get_autocommit(m_db))
                execute(QStringLiteral("ROLLBACK"));
            m_changed = m_changedAtBegin;
        } else {
            execute(QStringLiteral("ROLLBACK TO s%1").arg(m_depth));
            execute(QStringLiteral("RELEASE s%1").arg(m_depth));
        }
    } catch (const DatabaseException &) {
    }
}
