#pragma once

#include "data/repositories/profile_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The outcome of one sync run; its message reaches only the debug log.
struct SyncStatus {
    bool enabled = false;
    int pendingTasks = 0;
    int pendingSessions = 0;
    int pendingAttributions = 0;
    std::optional<QString> message;
};

// Two-way synchronisation with the backend. Runs are not serialised: one may start while
// another is still under way. A row one run is pushing is not sent again by another.
class SyncService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Subscribes to the user's row changes (replacing an earlier subscription); returns at once.
    virtual void startRealtime(const QString &userId) = 0;
    // Pushes the signed-in user's local profile when it waits for upload.
    virtual QCoro::Task<ProfilePushOutcome> pushProfile() = 0;
    // Drops the subscription; returns at once.
    virtual void stopRealtime() = 0;
    // Brings the backend's profile of the signed-in user in when it is newer. Failures reach
    // the caller.
    virtual QCoro::Task<void> pullProfile() = 0;
    // One run: pull, backfills, profile, push.
    virtual QCoro::Task<SyncStatus> syncNow() = 0;
    // True for the service that synchronises nothing (no backend configured).
    virtual bool isNoop() const { return false; }

signals:
    // The service wants a run soon: its realtime channel joined again after a drop, so edits made
    // meanwhile wait for upload and changes of other devices may have been missed.
    void runWanted();
};

// Without a configured backend: synchronises nothing.
class NoopSyncService : public SyncService {
    Q_OBJECT
public:
    using SyncService::SyncService;
    void startRealtime(const QString &) override {}
    QCoro::Task<ProfilePushOutcome> pushProfile() override;
    void stopRealtime() override {}
    QCoro::Task<void> pullProfile() override;
    QCoro::Task<SyncStatus> syncNow() override;
    bool isNoop() const override { return true; }
};
