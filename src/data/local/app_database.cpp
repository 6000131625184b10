#include "data/local/app_database.h"

#include "data/local/private_files.h"
#include "data/local/schema_upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <atomic>

#include <sqlite3.h>

namespace {

// SQLite's directory for temporary files is process-wide: set it once, before the first
// connection starts.
void setTemporaryDirectoryOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QString tmp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        if (tmp.isEmpty())
            return;
        const QByteArray path = QDir::toNativeSeparators(tmp).toUtf8();
        sqlite3_temp_directory = sqlite3_mprintf("%s", path.constData());
    });
}

std::atomic<int> g_defaultBusyWaitMs{SqlExecutor::kDefaultBusyWaitMs};

SchemaEntity makeIndex(const char *name, const char *sql) {
    return SchemaEntity{QString::fromLatin1(name), QString::fromLatin1(sql)};
}

}  // namespace

// Owns the SQLite connection; lives on the database's worker thread.
class DbWorker : public QObject {
public:
    DbWorker(QString path, MigrationStrategy migration, int version)
        : m_path(std::move(path)), m_migration(std::move(migration)), m_version(version) {}
    ~DbWorker() override { closeConnection(); }

    void setTrace(std::function<void(const QString &)> trace) {
        m_trace = trace;
        if (m_executor)
            m_executor->setTrace(std::move(trace));
    }
    void setBusyWait(int ms) {
        m_busyWaitMs = ms;
        if (m_executor)
            m_executor->setBusyWait(ms);
    }
    void setFaultHook(SqlExecutor::FaultHook hook) {
        m_faultHook = hook;
        if (m_executor)
            m_executor->setFaultHook(std::move(hook));
    }

    // Runs one job: opens the file first when needed. A failed creation or upgrade sticks to
    // this object; a file that could not be opened (locked, busy, no directory, no permission)
    // fails only this job, and the next one tries to open it again.
    void runJob(const std::function<void(SqlExecutor *, std::exception_ptr)> &job) {
        if (m_closed) {
            job(nullptr, std::make_exception_ptr(DatabaseClosedException()));
            return;
        }
        if (!m_schemaError && !m_executor) {
            try {
                open();
            } catch (const SchemaFailure &failure) {
                m_schemaError = failure.error;
            } catch (...) {
                job(nullptr, std::current_exception());
                return;
            }
        }
        if (m_schemaError) {
            job(nullptr, m_schemaError);
            return;
        }
        m_executor->beginJob();
        job(m_executor.get(), nullptr);
    }

    void closeConnection() {
        m_closed = true;
        m_executor.reset();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }

private:
    // A creation or upgrade that failed for a reason of its own (not for want of a lock).
    struct SchemaFailure {
        std::exception_ptr error;
    };

    static bool isLockFailure(const SqliteException &e) {
        const int primary = e.code() & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }

    void open() {
        setTemporaryDirectoryOnce();
        if (m_path.isEmpty())
            throw DatabaseException(QStringLiteral("No application-support directory is available"));
        const QFileInfo info(m_path);
        if (!privatefiles::makePrivateDirectory(info.absolutePath()))
            throw DatabaseException(QStringLiteral("Cannot create the directory %1").arg(info.absolutePath()));
        // A new file starts owner-only, and SQLite gives its journals the mode of the file; files
        // left readable by an earlier version are tightened. A failure here leaves the opening
        // below to report.
        privatefiles::createPrivateFile(info.absoluteFilePath());
        privatefiles::tightenDatabaseFiles(info.absoluteFilePath());
        // Refused as SQLite refuses a folder in the file's place, instead of waiting on a FIFO.
        if (const QString junk = privatefiles::nonRegularDatabaseFile(info.absoluteFilePath());
            !junk.isEmpty())
            throw SqliteException(SQLITE_CANTOPEN, QStringLiteral("%1 is not a regular file").arg(junk));
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(info.absoluteFilePath().toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            throw SqliteException(rc, msg);
        }
        sqlite3_extended_result_codes(db, 1);
        // The executor installs the busy handler: another connection to the same file (a widget
        // action, a backup) is waited for instead of failing at once with "database is locked".
        auto executor = std::make_unique<SqlExecutor>(db);
        executor->setBusyWait(m_busyWaitMs);
        executor->setTrace(m_trace);
        executor->setFaultHook(m_faultHook);
        try {
            const int stored = int(executor->selectValue(QStringLiteral("PRAGMA user_version;")).toLongLong());
            if (stored != m_version) {
                // Creation or upgrade and the version write commit together: an interrupted or
                // failed run leaves the file exactly as it was, and the next start retries.
                try {
                    executor->transaction([&] {
                        if (stored == 0)
                            m_migration.onCreate(*executor);
                        else
                            m_migration.onUpgrade(*executor, stored, m_version);
                        executor->execute(QStringLiteral("PRAGMA user_version = %1").arg(m_version));
                    });
                } catch (const SqliteException &e) {
                    // Another connection held the file: nothing was changed, so try again later.
                    if (isLockFailure(e))
                        throw;
                    throw SchemaFailure{std::current_exception()};
                } catch (...) {
                    throw SchemaFailure{std::current_exception()};
                }
            }
        } catch (...) {
            executor.reset();
            sqlite3_close_v2(db);
            throw;
        }
        executor->takeChanged();
        m_db = db;
        m_executor = std::move(executor);
    }

    QString m_path;
    MigrationStrategy m_migration;
    int m_version;
    std::function<void(const QString &)> m_trace;
    SqlExecutor::FaultHook m_faultHook;
    int m_busyWaitMs = g_defaultBusyWaitMs.load();
    sqlite3 *m_db = nullptr;
    std::unique_ptr<SqlExecutor> m_executor;
    std::exception_ptr m_schemaError;
    bool m_closed = false;
};

QString AppDatabase::defaultFilePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return {};
    return QDir(dir).filePath(QString::fromLatin1(kFileName));
}

AppDatabase::AppDatabase(const QString &filePath, QObject *parent) : QObject(parent), m_filePath(filePath) {
    m_worker = new DbWorker(filePath, migration(), kSchemaVersion);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("AppDatabase worker"));
    m_thread.start();
}

AppDatabase::~AppDatabase() {
    m_closed = true;
    shutDownWorker();
}

void AppDatabase::shutDownWorker() {
    if (DbWorker *worker = std::exchange(m_worker, nullptr))
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

MigrationStrategy AppDatabase::migration() const {
    MigrationStrategy m;
    const QList<SchemaEntity> entities = allSchemaEntities();
    m.onCreate = [entities](SqlExecutor &ex) {
        for (const auto &e : entities)
            ex.execute(e.createSql);
    };
    m.onUpgrade = [](SqlExecutor &ex, int from, int to) { upgradeSchema(ex, from, to); };
    return m;
}

const SchemaEntity &AppDatabase::idxTasksDeletedAt() {
    static const SchemaEntity e =
        makeIndex("idx_tasks_deleted_at", "CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxTasksParentId() {
    static const SchemaEntity e =
        makeIndex("idx_tasks_parent_id", "CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxTasksCompleted() {
    static const SchemaEntity e =
        makeIndex("idx_tasks_completed", "CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxTasksRepeatInstance() {
    static const SchemaEntity e =
        makeIndex("idx_tasks_repeat_instance",
                  "CREATE INDEX idx_tasks_repeat_instance ON tasks (repeat_template_id, repeat_instance_date)");
    return e;
}
const SchemaEntity &AppDatabase::idxSessionsStartedAt() {
    static const SchemaEntity e =
        makeIndex("idx_sessions_started_at", "CREATE INDEX idx_sessions_started_at ON pomodoro_sessions (started_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxSessionsStatusType() {
    static const SchemaEntity e =
        makeIndex("idx_sessions_status_type",
                  "CREATE INDEX idx_sessions_status_type ON pomodoro_sessions (status, type, deleted_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxAttributionsSession() {
    static const SchemaEntity e =
        makeIndex("idx_attributions_session",
                  "CREATE INDEX idx_attributions_session ON session_attributions (session_id, deleted_at)");
    return e;
}
const SchemaEntity &AppDatabase::idxAttributionsTask() {
    static const SchemaEntity e = makeIndex(
        "idx_attributions_task", "CREATE INDEX idx_attributions_task ON session_attributions (task_id, deleted_at)");
    return e;
}

QList<SchemaEntity> AppDatabase::allSchemaEntities() const {
    return {
        {m_tasks.actualTableName(), m_tasks.createTableSql()},
        {m_pomodoroSessions.actualTableName(), m_pomodoroSessions.createTableSql()},
        {m_sessionAttributions.actualTableName(), m_sessionAttributions.createTableSql()},
        {m_settings.actualTableName(), m_settings.createTableSql()},
        {m_profiles.actualTableName(), m_profiles.createTableSql()},
        idxTasksDeletedAt(),
        idxTasksParentId(),
        idxTasksCompleted(),
        idxTasksRepeatInstance(),
        idxSessionsStartedAt(),
        idxSessionsStatusType(),
        idxAttributionsSession(),
        idxAttributionsTask(),
    };
}

void AppDatabase::post(Job job) {
    DbWorker *worker = m_worker;
    if (!worker) {
        job(nullptr, std::make_exception_ptr(DatabaseClosedException()));
        return;
    }
    QMetaObject::invokeMethod(worker, [worker, job = std::move(job)] { worker->runJob(job); }, Qt::QueuedConnection);
}

void AppDatabase::setTraceCallback(std::function<void(const QString &)> trace) {
    DbWorker *worker = m_worker;
    if (!worker)
        return;
    QMetaObject::invokeMethod(
        worker, [worker, trace = std::move(trace)] { worker->setTrace(trace); }, Qt::QueuedConnection);
}

void AppDatabase::setBusyWait(int ms) {
    if (DbWorker *worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker, ms] { worker->setBusyWait(ms); }, Qt::QueuedConnection);
}

void AppDatabase::setDefaultBusyWait(int ms) { g_defaultBusyWaitMs = ms; }

void AppDatabase::setFaultHook(SqlExecutor::FaultHook hook) {
    if (DbWorker *worker = m_worker)
        QMetaObject::invokeMethod(
            worker, [worker, hook = std::move(hook)] { worker->setFaultHook(hook); }, Qt::QueuedConnection);
}

void AppDatabase::notifyTablesUpdated(const QSet<QString> &tables) { emit tablesUpdated(tables); }

QCoro::Task<void> AppDatabase::customStatement(QString sql, QVariantList args) {
    return run([sql = std::move(sql), args = std::move(args)](SqlExecutor &ex) { ex.execute(sql, args); });
}

QCoro::Task<QList<QVariantMap>> AppDatabase::customSelect(QString sql, QVariantList args) {
    return run([sql = std::move(sql), args = std::move(args)](SqlExecutor &ex) { return ex.select(sql, args).maps(); });
}

QCoro::Task<void> AppDatabase::close() {
    if (m_closed)
        co_return;
    m_closed = true;  // new statements fail from here on
    // Let the statements already queued finish (their callers resume first), then close.
    try {
        co_await JobAwaiter<void>(this, [](SqlExecutor &) {});
    } catch (const DatabaseException &) {
        // A failed opening has nothing further to finish.
    }
    shutDownWorker();
}
