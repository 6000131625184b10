/*
 * Answers run and profile push requests at once with fixed results, contacting no backend.
 */
#include "data/sync/sync_service.h"

QCoro::Task<SyncStatus> NoopSyncService::syncNow() { co_return SyncStatus{}; }

QCoro::Task<ProfilePushOutcome> NoopSyncService::pushProfile() { co_return ProfilePushOutcome::skipped; }

QCoro::Task<void> SyncService::pullProfile() { co_return; }
