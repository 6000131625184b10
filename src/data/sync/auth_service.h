#pragma once

#include "core/supabase_service.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// Whether a backend is configured, and who is signed in (if anyone).
struct AuthStateSnapshot {
    bool configured = false;
    std::optional<AuthUser> user;
    bool signedIn() const { return user.has_value(); }
    std::optional<QString> userId() const {
        return user ? std::optional<QString>(user->id) : std::nullopt;
    }
    bool operator==(const AuthStateSnapshot &) const = default;
};
Q_DECLARE_METATYPE(AuthStateSnapshot)

// Turns the backend client's sign-in state into snapshots. Holds no state of its own: every
// instance reads the process-wide SupabaseService. Virtual so tests can stand in a user.
class AuthService : public QObject {
    Q_OBJECT
public:
    explicit AuthService(QObject *parent = nullptr);

    virtual AuthStateSnapshot current() const;
    virtual QCoro::Task<void> signOut();

signals:
    // Every sign-in state event of the client, as a snapshot (the same user may repeat).
    void stateChanged(const AuthStateSnapshot &snapshot);
};
