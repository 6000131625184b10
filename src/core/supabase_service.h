#pragma once

#include "data/sync/backend_types.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class BackendClient;
class PendingSignIn;
struct BackendConfig;

// The process-wide holder of the backend client. Without both build-time values the app runs
// local-only: no client exists and `initialized` stays false.
class SupabaseService : public QObject {
    Q_OBJECT
public:
    static SupabaseService &instance();
    ~SupabaseService() override;

    bool initialized() const { return m_initialized; }
    BackendClient *client() const { return m_client.get(); }
    // The user of the client's current session; none without a client.
    std::optional<AuthUser> currentUser() const;

    // Sets the client up from the build-time values (keyring-kept session), or logs the skip.
    QCoro::Task<void> init();
    // Sets the client up over the given configuration (the stand-in backend, a tool); at most
    // once per process, like init().
    QCoro::Task<void> initWith(BackendConfig config);
    // Times one small query against the backend and logs the result; never fails.
    QCoro::Task<void> prewarm();

    // The sign-in started in the app and waiting for its callback link, kept across restarts
    // beside the session. Cleared when the user signs out.
    std::shared_ptr<PendingSignIn> pendingSignIn();

    static QString configuredUrl();
    static QString configuredAnonKey();

signals:
    // One event per sign-in state change of the client (the session's user, or none).
    void authStateChanged(const std::optional<AuthUser> &user);

private:
    SupabaseService();
    bool m_initialized = false;
    std::unique_ptr<BackendClient> m_client;
    std::shared_ptr<PendingSignIn> m_pendingSignIn;
};

SupabaseService &supabaseService();
