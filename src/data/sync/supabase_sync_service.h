#pragma once

#include "data/local/remote_apply.h"
#include "data/local/rows.h"
#include "data/sync/sync_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BackendClient;
class PomodoroRepository;
class ProfileRepository;
class RealtimeChannel;
class SessionAttributionRepository;
class SettingsRepository;
class TaskRepository;

// Keeps the signed-in user's tasks, sessions, attributions and profile in step with the backend:
// a run pulls what changed since the cursors, applies each remote row that is strictly newer,
// runs the one-time backfills, brings the profile in step and pushes every pending row of that
// user (or of nobody). The realtime channel applies other devices' changes as they happen, by
// the same rule.
//
// A pull asks for rows newer than its cursor. Rows edited offline on another device and pushed
// late are older than that; the realtime channel brings them while it is joined. Where it may
// have missed some (before the first run after start-up, after a sign-in, after the channel was
// lost) the next pull of each table reaches kLookBackDays behind its cursor instead.
class SupabaseSyncService : public SyncService {
    Q_OBJECT
public:
    // Settings keys of the service.
    static constexpr auto kTaskCursorKey = "_sync_cursor_tasks";
    static constexpr auto kSessionCursorKey = "_sync_cursor_sessions";
    static constexpr auto kAttributionCursorKey = "_sync_cursor_attributions";
    // The user the three cursors were written for.
    static constexpr auto kCursorUserKey = "_sync_cursor_user_id";
    static constexpr auto kTagsBackfillKey = "_tags_backfill_v1_done";
    static constexpr auto kRepeatBackfillKey = "_repeat_backfill_v1_done";
    // A row's `updated_at` is its edit time, not its arrival at the backend: a row edited
    // offline and pushed late is older than the other device's cursor. A look-back pull reaches
    // this far behind the cursor so that such rows still arrive.
    static constexpr int kLookBackDays = 14;

    SupabaseSyncService(BackendClient *client, TaskRepository *tasks, PomodoroRepository *sessions,
                        SessionAttributionRepository *attributions, SettingsRepository *settings,
                        ProfileRepository *profiles, std::function<void()> onRemoteSessionWrite,
                        QObject *parent = nullptr);
    ~SupabaseSyncService() override;

    void startRealtime(const QString &userId) override;
    QCoro::Task<ProfilePushOutcome> pushProfile() override;
    void stopRealtime() override;
    QCoro::Task<void> pullProfile() override;
    QCoro::Task<SyncStatus> syncNow() override;

    // The pending counts of the three tables (rows of every owner).
    QCoro::Task<SyncStatus> status();

    // The apply rule of one remote row (from the channel; a pull applies its rows as one
    // batch). Returns whether the row was stored; throws for a row that cannot be read.
    QCoro::Task<bool> applyRemoteTask(QJsonObject row);
    QCoro::Task<bool> applyRemoteSession(QJsonObject row);
    QCoro::Task<bool> applyRemoteAttribution(QJsonObject row);

    RealtimeChannel *channel() const { return m_channel; }
    // Whether the next pull of every table reaches behind its cursor.
    bool lookBackDue() const;

    // The pushes under way in all runs (defined with the push).
    struct Flights;

signals:
    // A realtime record of the table has been handled (applied, kept local or failed).
    void realtimeHandled(const QString &table);

private:
    struct PullCounts {
        int tasks = 0;
        int sessions = 0;
    };
    enum class Table { tasks, sessions, attributions };
    static constexpr int kTableCount = 3;

    QCoro::Task<PullCounts> pull(QString userId);
    // One table's pull; returns the number of rows newer than the cursor (all without one).
    QCoro::Task<int> pullTable(Table table, QString userId);
    // Stores the rows by the apply rule in one database job; returns how many were stored.
    // Calls onRemoteSessionWrite once when sessions were stored, and publishes one task write
    // for the recounts. Throws the error of the first row that cannot be read, after storing
    // the rows before it.
    QCoro::Task<int> applyPage(Table table, QList<QJsonObject> rows);
    // The rows of one table read for the store (one of the lists is used).
    struct PreparedRows {
        QList<remoteapply::Entry<TasksCompanion>> tasks;
        QList<remoteapply::Entry<PomodoroSessionsCompanion>> sessions;
        QList<remoteapply::Entry<SessionAttributionsCompanion>> links;
    };
    // A pulled answer read for the store, on any thread: the rows up to the first one whose
    // `updated_at` cannot be read, their entries, the newest time and what lies beyond the cursor.
    struct PulledPage {
        PreparedRows rows;
        std::optional<QDateTime> newest;
        int beyondCursor = 0;
        std::exception_ptr unreadable;
    };
    static PreparedRows prepareRows(Table table, const QList<QJsonObject> &rows, const QDateTime &syncedAt);
    static PulledPage readPulled(Table table, const QJsonArray &rows, const std::optional<QDateTime> &cursor,
                                 const QDateTime &syncedAt);
    // applyPage over rows already read with `syncedAt` as their sync stamp.
    QCoro::Task<int> applyPrepared(Table table, PreparedRows rows, QDateTime syncedAt);
    QCoro::Task<void> useCursorsOf(QString userId);
    QCoro::Task<std::optional<QDateTime>> getCursor(QString key);
    QCoro::Task<void> backfill(bool tags);
    // One row's push: the request, and the row the backend stored, read for the local table.
    QCoro::Task<TasksCompanion> pushTask(Task task, QString userId);
    QCoro::Task<PomodoroSessionsCompanion> pushSession(PomodoroSession session, QString userId);
    QCoro::Task<SessionAttributionsCompanion> pushAttribution(SessionAttribution link, QString userId);
    QCoro::Task<void> applyRealtime(Table table, QJsonObject record);
    void setLookBackDue();
    void logFailure(const QString &prefix, const std::exception_ptr &error, const QString &operation) const;
    QString errorText(const std::exception_ptr &error) const;

    BackendClient *m_client;
    TaskRepository *m_tasks;
    PomodoroRepository *m_sessions;
    SessionAttributionRepository *m_attributions;
    SettingsRepository *m_settings;
    ProfileRepository *m_profiles;
    std::function<void()> m_onRemoteSessionWrite;
    QPointer<RealtimeChannel> m_channel;
    // Per table: the next pull looks back. Taken by the pull that uses it, given back when that
    // pull fails.
    bool m_lookBack[kTableCount] = {true, true, true};
    // Changes may have gone by without the channel since the last join: the next join wants a
    // look-back run.
    bool m_channelLost = false;
    bool m_channelJoined = false;
    std::shared_ptr<Flights> m_flights;
};
