#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The signed-in backend user as the app sees it.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    bool operator==(const AuthUser &) const = default;
};

class BackendClient;

// The process-wide holder of the backend client. Without both build-time values the app runs
// local-only: no client exists and `initialized` stays false.
class SupabaseService : public QObject {
    Q_OBJECT
public:
    static SupabaseService &instance();

    bool initialized() const { return m_initialized; }
    BackendClient *client() const { return m_client; }
    // The user of the client's current session; none without a client.
    std::optional<AuthUser> currentUser() const;

    QCoro::Task<void> init();
    // Times one small query against the backend and logs the result; never fails.
    QCoro::Task<void> prewarm();

    static QString configuredUrl();
    static QString configuredAnonKey();

signals:
    // One event per sign-in state change of the client (the session's user, or none).
    void authStateChanged(const std::optional<AuthUser> &user);

private:
    SupabaseService() = default;
    bool m_initialized = false;
    BackendClient *m_client = nullptr;
};

SupabaseService &supabaseService();
