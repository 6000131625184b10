#include "data/local/sql_executor.h"

#include <sqlite3.h>

#include <QtDebug>

#include <thread>

namespace {

constexpr int kMaxCachedStatements = 128;

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Resets a cached statement when the scope ends, however it ends.
struct StatementReset {
    sqlite3_stmt *stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

SqlExecutor::SqlExecutor(sqlite3 *db) : m_db(db) {
    if (m_db)
        sqlite3_busy_handler(m_db, &SqlExecutor::onBusy, this);
}

// Another connection (a widget action, a backup, the sqlite3 shell) holds the file: wait and let
// SQLite try again, until the job's busy wait is used up. The wait is counted per job, not per
// statement, so a job gives up after the busy wait in all.
int SqlExecutor::onBusy(void *self, int count) {
    auto *ex = static_cast<SqlExecutor *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (!ex->m_busyDeadline)
        ex->m_busyDeadline = now + std::chrono::milliseconds(ex->m_busyWaitMs);
    if (now >= *ex->m_busyDeadline)
        return 0;
    // Short sleeps first, so that a lock held for a moment costs little; then 25 ms steps.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20};
    const int stepMs = count < int(std::size(kSteps)) ? kSteps[count] : 25;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*ex->m_busyDeadline - now);
    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(stepMs), left));
    return 1;
}

void SqlExecutor::injectFault(const QString &sql) {
    if (!m_faultHook)
        return;
    const int rc = m_faultHook(sql);
    if (rc != SQLITE_OK)
        throw SqliteException(rc, QString::fromUtf8(sqlite3_errstr(rc)), sql);
}

void SqlExecutor::beginJob() {
    m_busyDeadline.reset();
    if (m_depth > 0 || (m_db && !sqlite3_get_autocommit(m_db))) {
        qWarning().noquote() << QStringLiteral("Database: rolling back a transaction left open by an earlier job");
        m_depth = 0;
        rollbackAll();
    }
}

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
    for (int i = 0; i < args.size(); ++i)
        bindValue(stmt, i + 1, args.at(i), sql);
}

void SqlExecutor::bindValue(sqlite3_stmt *stmt, int idx, const QVariant &v, const QString &sql) {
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

int SqlExecutor::execute(const QString &sql, const QVariantList &args) {
    if (m_trace)
        m_trace(sql);
    injectFault(sql);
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
    injectFault(sql);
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
            cells.append(sqlconv::readCell(stmt, i));
        result.rows.append(std::move(cells));
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    return result;
}

void SqlExecutor::forEachRow(const QString &sql, const QVariantList &args,
                             const std::function<void(const QStringList &)> &onColumns,
                             const std::function<void(sqlite3_stmt *)> &onRow) {
    if (m_trace)
        m_trace(sql);
    injectFault(sql);
    sqlite3_stmt *stmt = prepare(sql);
    StatementReset reset{stmt};
    bindAll(stmt, args, sql);
    const int n = sqlite3_column_count(stmt);
    QStringList columns;
    columns.reserve(n);
    for (int i = 0; i < n; ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    onColumns(columns);
    sqlconv::revalidateLocalTimes();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        onRow(stmt);
    if (rc != SQLITE_DONE)
        fail(rc, sql);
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

std::optional<quint64> SqlExecutor::columnMask(const TableInfo &table, const ColumnValues &cols) {
    const auto &columns = table.columns();
    if (columns.size() > 64)
        return std::nullopt;
    quint64 mask = 0;
    qsizetype next = 0;
    for (const auto &entry : cols) {
        while (next < columns.size() && columns.at(next).name != entry.first)
            ++next;
        if (next == columns.size())
            return std::nullopt; // unknown column or not in table order: no shared text
        mask |= quint64(1) << next;
        ++next;
    }
    return mask;
}

QString SqlExecutor::writeSql(WriteKind kind, const TableInfo &table, const ColumnValues &cols) {
    const std::optional<quint64> mask = columnMask(table, cols);
    const WriteKey key{kind, table.actualTableName(), mask.value_or(0)};
    if (mask) {
        if (auto it = m_writeSql.constFind(key); it != m_writeSql.constEnd())
            return *it;
    }
    QString sql;
    sql.reserve(64 + cols.size() * 48);
    const QString tableName = quoted(table.actualTableName());
    auto appendList = [&](const QString &sep, const auto &part) {
        for (qsizetype i = 0; i < cols.size(); ++i) {
            if (i > 0)
                sql += sep;
            part(cols.at(i).first);
        }
    };
    const QString comma = QStringLiteral(", ");
    switch (kind) {
    case WriteKind::Insert:
    case WriteKind::InsertOrReplace:
        sql += kind == WriteKind::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                  : QStringLiteral("INSERT INTO ");
        sql += tableName;
        if (cols.isEmpty()) {
            sql += QStringLiteral(" DEFAULT VALUES");
            break;
        }
        sql += QStringLiteral(" (");
        appendList(comma, [&](const QString &n) { sql += quoted(n); });
        sql += QStringLiteral(") VALUES (");
        appendList(comma, [&](const QString &) { sql += QLatin1Char('?'); });
        sql += QLatin1Char(')');
        break;
    case WriteKind::Upsert: {
        sql += QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (");
        appendList(comma, [&](const QString &n) { sql += quoted(n); });
        sql += QStringLiteral(") VALUES (");
        appendList(comma, [&](const QString &) { sql += QLatin1Char('?'); });
        sql += QStringLiteral(") ON CONFLICT(");
        QStringList keys;
        for (const auto &k : table.primaryKey())
            keys << quoted(k);
        sql += keys.join(comma) + QStringLiteral(") DO UPDATE SET ");
        appendList(comma,
                   [&](const QString &n) { sql += quoted(n) + QStringLiteral(" = excluded.") + quoted(n); });
        break;
    }
    case WriteKind::UpdateSet:
        sql += QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ");
        appendList(comma, [&](const QString &n) { sql += quoted(n) + QStringLiteral(" = ?"); });
        break;
    }
    if (mask)
        m_writeSql.insert(key, sql);
    return sql;
}

void SqlExecutor::insertColumns(const TableInfo &table, const ColumnValues &cols, InsertMode mode) {
    const QString sql = writeSql(
        mode == InsertMode::InsertOrReplace ? WriteKind::InsertOrReplace : WriteKind::Insert, table, cols);
    executeColumns(sql, cols, {});
    markChanged(table.actualTableName());
}

void SqlExecutor::upsertColumns(const TableInfo &table, const ColumnValues &cols) {
    executeColumns(writeSql(WriteKind::Upsert, table, cols), cols, {});
    markChanged(table.actualTableName());
}

int SqlExecutor::updateColumns(const TableInfo &table, const ColumnValues &cols, const QString &where,
                               const QVariantList &whereArgs) {
    if (cols.isEmpty())
        return 0;
    QString sql = writeSql(WriteKind::UpdateSet, table, cols);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const int changed = executeColumns(sql, cols, whereArgs);
    if (changed > 0)
        markChanged(table.actualTableName());
    return changed;
}

int SqlExecutor::executeColumns(const QString &sql, const ColumnValues &cols, const QVariantList &extra) {
    if (m_trace)
        m_trace(sql);
    injectFault(sql);
    sqlite3_stmt *stmt = prepare(sql);
    StatementReset reset{stmt};
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != cols.size() + extra.size())
        throw SqliteException(SQLITE_RANGE,
                              QStringLiteral("statement takes %1 arguments, %2 given")
                                  .arg(expected)
                                  .arg(cols.size() + extra.size()),
                              sql);
    int idx = 1;
    for (const auto &entry : cols)
        bindValue(stmt, idx++, entry.second, sql);
    for (const auto &v : extra)
        bindValue(stmt, idx++, v, sql);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    return sqlite3_changes(m_db);
}

void SqlExecutor::begin() {
    if (m_depth == 0) {
        if (m_db && !sqlite3_get_autocommit(m_db))
            rollbackAll();  // a raw BEGIN of a caller's; never build on a transaction we do not own
        // IMMEDIATE takes the write lock at once, waiting for it through the busy handler. A
        // deferred transaction that reads first and writes later can instead be refused at
        // once, without a wait, while another connection writes (SQLite's deadlock rule).
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        execute(QStringLiteral("SAVEPOINT s%1").arg(m_depth));
    }
    ++m_depth;  // only once the transaction or savepoint is open
}

void SqlExecutor::commit() {
    if (m_depth <= 0)
        throw DatabaseException(QStringLiteral("No transaction is open to commit"));
    if (m_db && sqlite3_get_autocommit(m_db)) {
        // SQLite rolled the whole transaction back itself (a full disk or an I/O error can):
        // what it held is gone, so this must not count as a commit.
        m_depth = 0;
        throw DatabaseException(QStringLiteral("The transaction was rolled back by the database"));
    }
    if (m_depth == 1)
        execute(QStringLiteral("COMMIT"));  // a busy COMMIT waits in the busy handler
    else
        execute(QStringLiteral("RELEASE s%1").arg(m_depth - 1));
    --m_depth;  // a failed COMMIT or RELEASE leaves the level open for rollback()
}

void SqlExecutor::rollbackAll() noexcept {
    if (!m_db || sqlite3_get_autocommit(m_db))
        return;
    // Straight through SQLite: a rollback must neither be traced as a statement of the job nor
    // fail on purpose, and it must not throw over the error that led to it.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(m_db)) {
        // A statement still running keeps the transaction open: reset them all and try again.
        for (auto *stmt : std::as_const(m_cache))
            sqlite3_reset(stmt);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!sqlite3_get_autocommit(m_db))
        qWarning().noquote() << QStringLiteral("Database: rollback failed: ") +
                                    QString::fromUtf8(sqlite3_errmsg(m_db));
}

// The tables a rolled-back transaction wrote stay marked as changed: their watchers read them
// again and show what is stored, never what the failed job had written meanwhile.
void SqlExecutor::rollback() noexcept {
    if (m_depth <= 0) {
        m_depth = 0;
        return;
    }
    --m_depth;
    if (m_depth == 0 || !m_db || sqlite3_get_autocommit(m_db)) {
        // The outermost level, or SQLite already ended the whole transaction: nothing of it
        // stays, whatever level failed.
        m_depth = 0;
        rollbackAll();
        return;
    }
    const QByteArray name = QByteArray("s") + QByteArray::number(m_depth);
    const QByteArray undo = "ROLLBACK TO " + name + "; RELEASE " + name;
    if (sqlite3_exec(m_db, undo.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The savepoint cannot be undone alone: undo the whole transaction rather than let
        // the outer levels commit part of this one.
        m_depth = 0;
        rollbackAll();
    }
}
