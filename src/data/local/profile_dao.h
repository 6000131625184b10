#pragma once

#include "data/local/base_dao.h"
#include "data/local/query_watcher.h"
#include "data/local/rows.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The profile rows, keyed by user id. No owner filter beyond the key.
class ProfileDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // The row of the user in any state (a deleted profile too), or none.
    QCoro::Task<std::optional<Profile>> findByUserId(QString userId) const;
    // The same read, re-run after every change of the profiles table.
    std::unique_ptr<QueryWatcher<std::optional<Profile>>> watchByUserId(QString userId) const;
    // Insert, or update the existing row with every present column.
    QCoro::Task<void> upsert(ProfilesCompanion changes) const;
    // Exactly the present columns; no stamps. Returns the number of rows changed.
    QCoro::Task<int> partialUpdate(QString userId, ProfilesCompanion changes) const;
    // `synced_at` = the time, only while the row still equals `expected` (its sync stamp
    // aside): a change made while the push was under way stays pending. Returns whether it was
    // marked.
    QCoro::Task<bool> markSyncedIfUnchanged(QString userId, QDateTime syncedAt, Profile expected) const;
};
