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
// another is still under way.
class SyncService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<SyncStatus> syncNow() = 0;
    virtual void startRealtime(const QString &userId) = 0;
    virtual void stopRealtime() = 0;
    virtual QCoro::Task<ProfilePushOutcome> pushProfile() = 0;
    // Brings the signed-in user's remote profile into the local store; failures reach the caller.
    virtual QCoro::Task<void> pullProfile();
    // True for the service that synchronises nothing (no backend configured).
    virtual bool isNoop() const { return false; }
};

// Without a configured backend: synchronises nothing.
class NoopSyncService : public SyncService {
    Q_OBJECT
public:
    using SyncService::SyncService;
    QCoro::Task<SyncStatus> syncNow() override;
    void startRealtime(const QString &) override {}
    void stopRealtime() override {}
    QCoro::Task<ProfilePushOutcome> pushProfile() override;
    bool isNoop() const override { return true; }
};
