#pragma once

#include "data/local/app_database.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What every data access object shares: the database it is bound to (it keeps no other state)
// and the pieces of SQL that several of them build.
class BaseDao {
public:
    // SQLite refuses statements with more bound parameters than its limit (999 in older
    // builds); id lists are split into chunks well below it.
    static constexpr qsizetype kMaxIdsPerStatement = 500;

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
    // The operations are plain functions returning these tasks, not coroutines: g++ 12 destroys
    // the captures of a lambda written inside a co_await operand twice. Where a coroutine is
    // needed, bind the lambda to a name before awaiting it.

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
