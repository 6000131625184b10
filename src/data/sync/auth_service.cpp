/*
 * Asks the shared service afresh for each snapshot, forwards its auth signal from construction on,
 * and passes a sign-out to the backend client.
 */
#include "data/sync/auth_service.h"

#include "data/sync/backend_client.h"
#include "data/sync/pending_sign_in.h"

AuthService::AuthService(QObject *parent) : QObject(parent) {
    connect(&SupabaseService::instance(), &SupabaseService::authStateChanged, this,
            [this](const std::optional<AuthUser> &user) { emit stateChanged(AuthStateSnapshot{true, user}); });
}

AuthStateSnapshot AuthService::current() const {
    const SupabaseService &s = SupabaseService::instance();
    AuthStateSnapshot snap;
    snap.configured = s.initialized();
    // Without a client the user stays empty, even if the service is initialized.
    if (s.client())
        snap.user = s.currentUser();
    return snap;
}

QCoro::Task<void> AuthService::signOut() {
    // A sign-in started before signing out must not complete afterwards.
    SupabaseService::instance().pendingSignIn()->clear();
    BackendClient *client = SupabaseService::instance().client();
    if (!client)
        co_return;
    // An exception from the client's sign-out reaches the caller here.
    co_await client->signOut();
}
