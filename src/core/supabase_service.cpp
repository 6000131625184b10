#include "core/supabase_service.h"

#include <QtDebug>

SupabaseService &SupabaseService::instance() {
    static SupabaseService *service = new SupabaseService();  // process-wide, never disposed
    return *service;
}

SupabaseService &supabaseService() { return SupabaseService::instance(); }

QString SupabaseService::configuredUrl() { return QStringLiteral(QLM_SUPABASE_URL); }
QString SupabaseService::configuredAnonKey() { return QStringLiteral(QLM_SUPABASE_ANON_KEY); }

std::optional<AuthUser> SupabaseService::currentUser() const { return std::nullopt; }

QCoro::Task<void> SupabaseService::init() {
    if (configuredUrl().isEmpty() || configuredAnonKey().isEmpty()) {
        qDebug().noquote() << "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.";
        co_return;
    }
    // The backend client plugs in here; until then a configured build still runs local-only.
    qDebug().noquote() << "Supabase skipped: backend client not available in this build.";
    co_return;
}

QCoro::Task<void> SupabaseService::prewarm() {
    if (!m_initialized)
        co_return;
    co_return;
}
