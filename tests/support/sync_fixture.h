/*
 * Builds the sync stack of one device over a temporary database and drives it with blocking calls,
 * since each helper awaits its coroutine before returning. Local changes go through the
 * repositories, and the sync service exchanges them with the server through the client. Several
 * devices can share one server, each with its own database and session store, which is how a test
 * plays two devices of the same user. The free functions at the end build server rows with times
 * derived from a single timestamp.
 */
#pragma once

// One device of a signed-in user against the stand-in backend: its own database, backend client,
// repositories and sync service.

#include "core/clock.h"
#include "core/notification_service.h"
#include "data/local/app_database.h"
#include "data/local/profile_dao.h"
#include "data/local/settings_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "data/sync/backend_client.h"
#include "data/sync/realtime_client.h"
#include "data/sync/session_store.h"
#include "data/sync/supabase_sync_service.h"
#include "data/sync/sync_rows.h"
#include "support/await.h"
#include "support/standin_backend.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace synctest {

// The auth state read from one client (the process-wide service is not set up in these tests).
class ClientAuth : public AuthService {
public:
    explicit ClientAuth(BackendClient *client) : m_client(client) {}
    // The user is read from the client at each call, so a sign-in shows at once in every
    // repository holding this object. The first field is true whatever the client's state.
    AuthStateSnapshot current() const override { return AuthStateSnapshot{true, m_client->currentUser()}; }

private:
    BackendClient *m_client;
};

// The server must already be started, because its URL contains the port it listens on. Each call
// creates a new in-memory session store, so devices configured separately do not share a sign-in.
inline BackendConfig configFor(const StandInBackend &backend) {
    BackendConfig config;
    config.url = backend.url();
    config.anonKey = backend.anonKey();
    config.sessionStore = std::make_shared<MemorySessionStore>();
    // Shorter than the 3000 ms default delay of the server's random faults, so such a delay
    // outlasts this timeout.
    config.requestTimeoutMs = 2000;
    config.realtime.heartbeatIntervalMs = 500;
    config.realtime.reconnectBackoffMs = {50, 100, 200};
    config.realtime.rejoinBackoffMs = {50, 100, 200};
    config.realtime.joinTimeoutMs = 1000;
    return config;
}

// Members are declared in dependency order: the repositories hold raw pointers to the database,
// auth and reminders, and are destroyed before them. The folder comes first so that it outlives
// the database file inside it.
struct Device {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<ClientAuth> auth;
    NotificationService reminders;
    std::unique_ptr<TaskRepository> tasks;
    std::unique_ptr<PomodoroRepository> sessions;
    std::unique_ptr<SessionAttributionRepository> attributions;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ProfileRepository> profiles;
    std::unique_ptr<SupabaseSyncService> sync;
    // Counts the calls of the callback given to the sync service; restartSync() leaves the total
    // standing.
    int remoteSessionWrites = 0;

    explicit Device(const StandInBackend &backend, const QString &name = QStringLiteral("device"))
        : Device(configFor(backend), name) {}
    Device(BackendConfig config, const QString &name) {
        db = std::make_unique<AppDatabase>(dir.filePath(name + QStringLiteral(".sqlite")));
        client = std::make_unique<BackendClient>(std::move(config));
        auth = std::make_unique<ClientAuth>(client.get());
        tasks = std::make_unique<TaskRepository>(db.get(), auth.get(), &reminders);
        sessions = std::make_unique<PomodoroRepository>(db.get(), auth.get());
        attributions = std::make_unique<SessionAttributionRepository>(db.get(), auth.get());
        settings = std::make_unique<SettingsRepository>(SettingsDao(db.get()));
        profiles = std::make_unique<ProfileRepository>(ProfileDao(db.get()));
        restartSync();
        // Awaited, so the locale is already stored when the constructor returns.
        await(settings->setString(QStringLiteral("locale"), QStringLiteral("en")));
    }
    // A new sync service over the same database and client, as after a restart of the app.
    void restartSync() {
        // The old service is destroyed first; assigning directly would build the new one while the
        // old still worked on the same repositories.
        sync.reset();
        sync = std::make_unique<SupabaseSyncService>(client.get(), tasks.get(), sessions.get(),
                                                     attributions.get(), settings.get(), profiles.get(),
                                                     [this] { ++remoteSessionWrites; });
    }
    ~Device() {
        // The sync service goes first because it uses the client and repositories. The database is
        // then closed while its folder still exists, unless the test has closed it already.
        sync.reset();
        if (db && !db->isClosed())
            await(db->close());
    }

    // Takes the path of a browser login: the session is encoded into a callback URL and the client
    // reads the tokens back out of it.
    void signIn(const StandInBackend::Session &session) {
        await(client->getSessionFromUrl(StandInBackend::callbackUrl(session)));
    }
    SyncStatus syncNow() { return await(sync->syncNow()); }

    std::optional<Task> task(const QString &id) { return await(tasks->getById(id)); }
    std::optional<PomodoroSession> session(const QString &id) { return await(sessions->getById(id)); }
    std::optional<QString> setting(const QString &key) { return await(settings->getString(key)); }
    // Two tasks and one session waiting give 3. Settings and profiles are not counted.
    int pendingCount() {
        return int(await(tasks->getPendingSync()).size() + await(sessions->getPendingSync()).size() +
                   await(attributions->getPendingSync()).size());
    }
};

// Rows as the backend holds them, of every column the app sends.
inline QJsonObject remoteTask(const QString &id, const QString &userId, const QDateTime &updatedAt,
                              const QString &title = QStringLiteral("Remote")) {
    // An updatedAt of 12:00 gives a created_at of 11:00. Empty columns are sent as explicit JSON
    // nulls, so the keys are present in the row.
    return QJsonObject{{"id", id},
                       {"user_id", userId},
                       {"title", title},
                       {"notes", QJsonValue()},
                       {"estimated_pomodoros", QJsonValue()},
                       {"completed_pomodoros", 0},
                       {"is_completed", false},
                       {"completed_at", QJsonValue()},
                       {"is_pinned", false},
                       {"sort_order", 0},
                       {"parent_id", QJsonValue()},
                       {"deadline", QJsonValue()},
                       {"deadline_is_date_only", false},
                       {"reminder_at", QJsonValue()},
                       {"tags", QJsonValue()},
                       {"repeat_type", QJsonValue()},
                       {"repeat_config", QJsonValue()},
                       {"repeat_end_date", QJsonValue()},
                       {"repeat_count", QJsonValue()},
                       {"repeat_template_id", QJsonValue()},
                       {"repeat_instance_date", QJsonValue()},
                       {"is_template", false},
                       {"created_at", syncrows::formatTime(updatedAt.addSecs(-3600))},
                       {"updated_at", syncrows::formatTime(updatedAt)},
                       {"deleted_at", QJsonValue()}};
}

inline QJsonObject remoteSession(const QString &id, const QString &userId, const QDateTime &updatedAt,
                                 const QJsonValue &taskId = QJsonValue()) {
    // The times agree with the 25 minutes: 1500 seconds before an updatedAt of 10:00 is a start at
    // 09:35, and the session ends at updatedAt itself.
    return QJsonObject{{"id", id},
                       {"user_id", userId},
                       {"task_id", taskId},
                       {"note", QJsonValue()},
                       {"type", "work"},
                       {"started_at", syncrows::formatTime(updatedAt.addSecs(-1500))},
                       {"ended_at", syncrows::formatTime(updatedAt)},
                       {"duration_minutes", 25},
                       {"status", "completed"},
                       {"created_at", syncrows::formatTime(updatedAt.addSecs(-1500))},
                       {"updated_at", syncrows::formatTime(updatedAt)},
                       {"deleted_at", QJsonValue()}};
}

// Built in UTC, so the result does not depend on the machine's time zone.
inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace synctest
