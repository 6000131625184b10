#pragma once

#include "data/local/app_database.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// A row as the backend stored it after a push (`stored`, read for the local table), and the
// local row that was pushed.
template <typename Companion, typename Row> struct PushedRow {
    Companion stored;
    Row pushed;
};

// The outcome of a batch that stores each row on its own: how many rows were stored, and the
// error of the first row whose statements failed (that row is left as it was; the others are
// stored all the same).
struct EachStored {
    int stored = 0;
    std::exception_ptr error;
};

// What every data access object shares: the database it is bound to (it keeps no other state)
// and the pieces of SQL that several of them build.
class BaseDao {
public:
    // SQLite refuses statements with more bound parameters than its limit (999 in older
    // builds); id lists are split into chunks well below it.
    static constexpr qsizetype kMaxIdsPerStatement = 500;

    // Statements that must be stored together with a write on one row, given that row's id: run
    // on the worker in the write's transaction, after it, so that either both are stored or
    // neither (the timer's stored state with the session it starts or ends).
    using Alongside = std::function<void(SqlExecutor &, const QString &id)>;

    explicit BaseDao(AppDatabase *db) : m_db(db) {}

    AppDatabase *database() const { return m_db.data(); }

    // "user_id IS NULL" for no owner (never "= NULL", which matches nothing), else
    // "user_id = ?" with the id appended to `args`.
    static QString ownerFilter(const std::optional<QString> &userId, QVariantList &args);
    // "?, ?, ?" for n parameters.
    static QString placeholders(qsizetype n);
    // The ids without duplicates, in first-seen order, split into chunks of at most
    // kMaxIdsPerStatement.
    static QList<QStringList> distinctChunks(const QStringList &ids);

protected:
    // The operations hand on the task of their one job, without a coroutine of their own.

    // Runs f on the database's worker; fails like a closed database when the database is gone.
    template <typename F> auto run(F f) const -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>> {
        return runOn(m_db, std::move(f));
    }
    template <typename F> auto transaction(F f) const -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>> {
        return runOn(m_db, [f = std::move(f)](SqlExecutor &ex) mutable {
            return ex.transaction([&] { return f(ex); });
        });
    }
    // An already finished task, for operations that need no statement.
    static QCoro::Task<void> ready() { co_return; }
    template <typename T> static QCoro::Task<T> ready(T value) { co_return value; }
    // One job and one transaction over the rows: `storeOne(ex, row)` for each in turn, each in a
    // savepoint of its own, so a row that fails is undone whole and the next one is still tried.
    // `storeOne` returns whether it stored the row. An empty list runs no statement.
    template <typename T, typename F> QCoro::Task<EachStored> storeEach(QList<T> rows, F storeOne) const {
        if (rows.isEmpty())
            return ready(EachStored{});
        return transaction([rows = std::move(rows), storeOne = std::move(storeOne)](SqlExecutor &ex) {
            EachStored out;
            for (const T &row : rows) {
                try {
                    if (ex.transaction([&] { return storeOne(ex, row); }))
                        ++out.stored;
                } catch (...) {
                    if (!out.error)
                        out.error = std::current_exception();
                }
            }
            return out;
        });
    }
    // Whether the stored row (the first of `current`; none when it is gone) is still the row that
    // was pushed, its sync stamp aside: only then may what the backend gave back replace it.
    template <typename Row> static bool stillAsPushed(const QList<Row> &current, Row pushed) {
        if (current.isEmpty())
            return true;
        Row now = current.first();
        now.syncedAt = pushed.syncedAt = std::nullopt;
        return now == pushed;
    }
    // The database for building a watcher; throws when it is gone.
    AppDatabase *requireDatabase() const;

private:
    template <typename F>
    static auto runOn(QPointer<AppDatabase> db, F f) -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>> {
        if (!db)
            throw DatabaseClosedException();
        co_return co_await db->run(std::move(f));
    }

    QPointer<AppDatabase> m_db;
};
