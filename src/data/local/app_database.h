#pragma once

#include "data/local/rows.h"
#include "data/local/sql_executor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DbWorker;

// A table or index of the schema, with the statement that creates it.
struct SchemaEntity {
    QString name;
    QString createSql;
};

// How a file is brought to the current schema: creating a new one, or upgrading an older one.
// Both run on the worker, inside the opening transaction.
struct MigrationStrategy {
    std::function<void(SqlExecutor &)> onCreate;
    std::function<void(SqlExecutor &, int from, int to)> onUpgrade;
};

// The one database file. Every statement runs on this object's own worker thread and is
// awaited; the UI thread never touches SQLite. The first statement opens the file, creating it
// or upgrading it to the current schema version first.
class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 15;
    static constexpr auto kFileName = "quillmere_db.sqlite";

    // The file's location in the application-support directory; empty when there is none.
    static QString defaultFilePath();

    // Builds the object over the file; opens nothing yet.
    explicit AppDatabase(const QString &filePath, QObject *parent = nullptr);
    ~AppDatabase() override;

    const QString &filePath() const { return m_filePath; }
    int schemaVersion() const { return kSchemaVersion; }
    MigrationStrategy migration() const;

    const TasksTable &tasks() const { return m_tasks; }
    const PomodoroSessionsTable &pomodoroSessions() const { return m_pomodoroSessions; }
    const SessionAttributionsTable &sessionAttributions() const { return m_sessionAttributions; }
    const SettingsTable &settings() const { return m_settings; }
    const ProfilesTable &profiles() const { return m_profiles; }

    static const SchemaEntity &idxTasksDeletedAt();
    static const SchemaEntity &idxTasksParentId();
    static const SchemaEntity &idxTasksCompleted();
    static const SchemaEntity &idxTasksRepeatInstance();
    static const SchemaEntity &idxSessionsStartedAt();
    static const SchemaEntity &idxSessionsStatusType();
    static const SchemaEntity &idxAttributionsSession();
    static const SchemaEntity &idxAttributionsTask();
    // The thirteen entities in creation order: five tables, then eight indexes.
    QList<SchemaEntity> allSchemaEntities() const;

    // Runs f(SqlExecutor&) on the worker and resumes the caller with its result (or error).
    // Tables that f marked as changed are announced through tablesUpdated before the caller
    // resumes.
    template <typename F> auto run(F f) -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>>;
    // As run, inside one transaction: everything f did is undone when it throws.
    template <typename F> auto transaction(F f) -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>> {
        return run([f = std::move(f)](SqlExecutor &ex) mutable { return ex.transaction([&] { return f(ex); }); });
    }

    // Raw SQL. A raw statement marks no table as changed.
    QCoro::Task<void> customStatement(QString sql, QVariantList args = {});
    QCoro::Task<QList<QVariantMap>> customSelect(QString sql, QVariantList args = {});

    // Closes the connection and ends the worker. Every later statement fails.
    QCoro::Task<void> close();
    bool isClosed() const { return m_closed; }

    // Observes every SQL text the worker runs (opening included); called on the worker thread.
    // For tests and diagnostics; set it before the first statement.
    void setTraceCallback(std::function<void(const QString &)> trace);

    // How long a job waits in all for a file another program holds busy before it fails
    // (SqlExecutor::kDefaultBusyWaitMs unless set). Applies to the jobs posted after the call.
    void setBusyWait(int ms);
    // The busy wait of database objects built from now on; for tests that hold the file longer.
    static void setDefaultBusyWait(int ms);
    // For tests: see SqlExecutor::setFaultHook. Applies to the jobs posted after the call.
    void setFaultHook(SqlExecutor::FaultHook hook);

    // Announces changed tables (also used by the awaiter after a job).
    void notifyTablesUpdated(const QSet<QString> &tables);

signals:
    void tablesUpdated(const QSet<QString> &tables);

private:
    template <typename R> class JobAwaiter;
    using Job = std::function<void(SqlExecutor *ex, std::exception_ptr openError)>;
    void post(Job job);
    void shutDownWorker();

    QString m_filePath;
    TasksTable m_tasks;
    PomodoroSessionsTable m_pomodoroSessions;
    SessionAttributionsTable m_sessionAttributions;
    SettingsTable m_settings;
    ProfilesTable m_profiles;
    QThread m_thread;
    DbWorker *m_worker = nullptr;
    bool m_closed = false;
};

template <typename R> class AppDatabase::JobAwaiter {
public:
    JobAwaiter(AppDatabase *db, std::function<R(SqlExecutor &)> fn) : m_db(db), m_fn(std::move(fn)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        auto state = m_state;
        QPointer<AppDatabase> db = m_db;
        m_db->post([state, fn = std::move(m_fn), h, db](SqlExecutor *ex, std::exception_ptr openError) {
            QSet<QString> changed;
            if (openError) {
                state->error = openError;
            } else {
                try {
                    if constexpr (std::is_void_v<R>)
                        fn(*ex);
                    else
                        state->value.emplace(fn(*ex));
                } catch (...) {
                    state->error = std::current_exception();
                }
                changed = ex->takeChanged();
            }
            // Resume the caller on the database's own thread.
            QMetaObject::invokeMethod(
                db.data(),
                [db, h, changed]() {
                    if (db && !changed.isEmpty())
                        db->notifyTablesUpdated(changed);
                    h.resume();
                },
                Qt::QueuedConnection);
        });
    }
    R await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->value);
    }

private:
    struct State {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    AppDatabase *m_db;
    std::function<R(SqlExecutor &)> m_fn;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <typename F> auto AppDatabase::run(F f) -> QCoro::Task<std::invoke_result_t<F, SqlExecutor &>> {
    using R = std::invoke_result_t<F, SqlExecutor &>;
    if (m_closed)
        throw DatabaseClosedException();
    co_return co_await JobAwaiter<R>(this, std::function<R(SqlExecutor &)>(std::move(f)));
}
