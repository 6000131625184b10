#pragma once

#include "data/local/sql_types.h"
#include "data/local/table_info.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Synchronous access to one open SQLite connection. Lives on, and is only ever used from, the
// database's worker thread; every method throws a DatabaseException subclass on failure.
class SqlExecutor {
public:
    enum class InsertMode { Insert, InsertOrReplace };

    explicit SqlExecutor(sqlite3 *db);
    ~SqlExecutor();
    SqlExecutor(const SqlExecutor &) = delete;
    SqlExecutor &operator=(const SqlExecutor &) = delete;

    // A statement without result rows; returns the number of rows it changed.
    int execute(const QString &sql, const QVariantList &args = {});
    SqlResult select(const QString &sql, const QVariantList &args = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant selectValue(const QString &sql, const QVariantList &args = {});

    // Maps each result row straight from the statement into a row value (no QVariant cells).
    template <typename Table>
    QList<typename Table::Row> selectRows(const Table &table, const QString &sql,
                                          const QVariantList &args = {}, const QString &prefix = {}) {
        QList<typename Table::Row> out;
        QList<int> indices;
        forEachRow(
            sql, args, [&](const QStringList &columns) { indices = table.resolveIndices(columns, prefix); },
            [&](sqlite3_stmt *stmt) { out.append(table.mapStatement(stmt, indices)); });
        return out;
    }
    // Runs a select: onColumns once with the result's column names, then onRow for each row.
    void forEachRow(const QString &sql, const QVariantList &args,
                    const std::function<void(const QStringList &)> &onColumns,
                    const std::function<void(sqlite3_stmt *)> &onRow);

    // Change-set writes. Each validates the change set against the schema first and refuses it
    // (InvalidDataException) before any SQL runs; each marks the table as changed when it ran
    // (updates only when they changed a row).
    template <typename Table>
    void insert(const Table &table, const typename Table::Companion &c, InsertMode mode = InsertMode::Insert) {
        const ColumnValues cols = c.toColumns();
        check(table, cols, true);
        insertColumns(table, cols, mode);
    }
    // Insert, or on a primary-key conflict update the existing row with every present column.
    template <typename Table> void upsert(const Table &table, const typename Table::Companion &c) {
        const ColumnValues cols = c.toColumns();
        check(table, cols, true);
        upsertColumns(table, cols);
    }
    // Writes exactly the present columns to the rows matching `where` (SQL with ? placeholders).
    template <typename Table>
    int update(const Table &table, const typename Table::Companion &c, const QString &where,
               const QVariantList &whereArgs) {
        const ColumnValues cols = c.toColumns();
        check(table, cols, false);
        return updateColumns(table, cols, where, whereArgs);
    }

    // Runs f inside a transaction (a savepoint when one is already open); rolls back on throw.
    template <typename F> auto transaction(F &&f) -> decltype(f()) {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                commit();
            } else {
                auto r = f();
                commit();
                return r;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    void markChanged(const QString &table) { m_changed.insert(table); }
    QSet<QString> takeChanged() { return std::exchange(m_changed, {}); }
    int changes() const;

    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }
    sqlite3 *handle() const { return m_db; }

    // How long one job may wait in all for a file that another connection holds busy before its
    // statement fails with SQLITE_BUSY.
    static constexpr int kDefaultBusyWaitMs = 30000;
    void setBusyWait(int ms) { m_busyWaitMs = ms; }
    int busyWait() const { return m_busyWaitMs; }

    // Called by the worker before each job: the job's busy wait starts afresh, and a transaction
    // that an earlier job left open (a rollback that failed too) is rolled back first, so every
    // job starts on a clean connection.
    void beginJob();
    bool inTransaction() const { return m_depth > 0; }

    // For tests: called with each statement's text before it runs; a result other than
    // SQLITE_OK makes that statement fail with that code, as the disk or a lock would.
    using FaultHook = std::function<int(const QString &sql)>;
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }

private:
    void check(const TableInfo &table, const ColumnValues &cols, bool inserting) const;
    void insertColumns(const TableInfo &table, const ColumnValues &cols, InsertMode mode);
    void upsertColumns(const TableInfo &table, const ColumnValues &cols);
    int updateColumns(const TableInfo &table, const ColumnValues &cols, const QString &where,
                      const QVariantList &whereArgs);

    // The SQL text of a change-set write, kept per table and set of present columns.
    enum class WriteKind { Insert, InsertOrReplace, Upsert, UpdateSet };
    struct WriteKey {
        WriteKind kind;
        QString table;
        quint64 columns;
        bool operator==(const WriteKey &) const = default;
        friend size_t qHash(const WriteKey &k, size_t seed = 0) {
            return qHashMulti(seed, int(k.kind), k.table, k.columns);
        }
    };
    static std::optional<quint64> columnMask(const TableInfo &table, const ColumnValues &cols);
    QString writeSql(WriteKind kind, const TableInfo &table, const ColumnValues &cols);
    int executeColumns(const QString &sql, const ColumnValues &cols, const QVariantList &extra);

    sqlite3_stmt *prepare(const QString &sql);
    void bindAll(sqlite3_stmt *stmt, const QVariantList &args, const QString &sql);
    void bindValue(sqlite3_stmt *stmt, int idx, const QVariant &v, const QString &sql);
    [[noreturn]] void fail(int rc, const QString &sql);
    void injectFault(const QString &sql);
    static int onBusy(void *self, int count);
    void begin();
    void commit();
    void rollback() noexcept;
    void rollbackAll() noexcept;

    sqlite3 *m_db;
    QHash<QString, sqlite3_stmt *> m_cache;
    QHash<WriteKey, QString> m_writeSql;
    QSet<QString> m_changed;
    int m_depth = 0;
    std::function<void(const QString &)> m_trace;
    FaultHook m_faultHook;
    int m_busyWaitMs = kDefaultBusyWaitMs;
    std::optional<std::chrono::steady_clock::time_point> m_busyDeadline;
};
