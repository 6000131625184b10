#include "data/sync/auth_service.h"

AuthService::AuthService(QObject *parent) : QObject(parent) {
    connect(&SupabaseService::instance(), &SupabaseService::authStateChanged, this,
            [this](const std::optional<AuthUser> &user) { emit stateChanged(AuthStateSnapshot{true, user}); });
}

AuthStateSnapshot AuthService::current() const {
    const SupabaseService &s = SupabaseService::instance();
    AuthStateSnapshot snap;
    snap.configured = s.initialized();
    if (s.client())
        snap.user = s.currentUser();
    return snap;
}

QCoro::Task<void> AuthService::signOut() {
    if (!SupabaseService::instance().client())
        co_return;
    co_return;
}
