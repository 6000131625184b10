/*
 * Keeps one backend client for the whole process and guards its start. init() turns the build-time
 * values into a configuration for initWith(), which creates the client, relays its sign-in events
 * as this object's signal and waits for it to initialize. The client is stored before that wait
 * and the flag is set after it, so client() can be non-null while initialized() is still false.
 */
#include "core/supabase_service.h"

#include "data/sync/backend_client.h"
#include "data/sync/pending_sign_in.h"
#include "data/sync/session_store.h"

#include <QElapsedTimer>
#include <QtDebug>

SupabaseService::SupabaseService() = default;
// Defined here because unique_ptr needs the complete BackendClient to delete it.
SupabaseService::~SupabaseService() = default;

SupabaseService &SupabaseService::instance() {
    static SupabaseService *service = new SupabaseService(); // process-wide, never disposed
    return *service;
}

SupabaseService &supabaseService() { return SupabaseService::instance(); }

QString SupabaseService::configuredUrl() { return QStringLiteral(QLM_SUPABASE_URL); }
QString SupabaseService::configuredAnonKey() { return QStringLiteral(QLM_SUPABASE_ANON_KEY); }

std::shared_ptr<PendingSignIn> SupabaseService::pendingSignIn() {
    // Created on first use; later callers share the same object.
    if (!m_pendingSignIn)
        m_pendingSignIn = std::make_shared<PendingSignIn>(PendingSignIn::defaultFilePath());
    return m_pendingSignIn;
}

std::optional<AuthUser> SupabaseService::currentUser() const {
    return m_client ? m_client->currentUser() : std::nullopt;
}

QCoro::Task<void> SupabaseService::init() {
    if (configuredUrl().isEmpty() || configuredAnonKey().isEmpty()) {
        qDebug().noquote() << "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.";
        co_return;
    }
    BackendConfig config;
    config.url = configuredUrl();
    config.anonKey = configuredAnonKey();
    config.sessionStore = std::make_shared<KeychainSessionStore>();
    co_await initWith(std::move(config));
}

QCoro::Task<void> SupabaseService::initWith(BackendConfig config) {
    if (m_initialized)
        co_return;
    auto client = std::make_unique<BackendClient>(std::move(config));
    // Connected before initialize() runs, so events emitted during the start are forwarded too.
    connect(client.get(), &BackendClient::authStateChanged, this,
            [this](AuthEvent, const std::optional<AuthUser> &user) { emit authStateChanged(user); });
    BackendClient *raw = client.get();
    m_client = std::move(client);
    try {
        co_await raw->initialize();
    } catch (...) {
        // Drops the half-started client, so currentUser() reports none and a later initWith() can
        // try again; the caller still gets the exception.
        m_client.reset();
        throw;
    }
    m_initialized = true;
}

QCoro::Task<void> SupabaseService::prewarm() {
    if (!m_initialized || !m_client)
        co_return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        co_await m_client->selectMaybeSingle(TableQuery(QStringLiteral("tasks"), QStringLiteral("id")).limitTo(1));
        qDebug().noquote() << QStringLiteral("Supabase prewarm completed in %1ms").arg(stopwatch.elapsed());
    } catch (const std::exception &e) {
        // The error text passes through maskSecrets() before it reaches the log.
        qDebug().noquote() << QStringLiteral("Supabase prewarm failed (%1ms): ").arg(stopwatch.elapsed()) +
                                  m_client->maskSecrets(QString::fromUtf8(e.what()));
    }
}
