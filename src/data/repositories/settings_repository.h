#pragma once

#include "data/local/settings_dao.h"
#include "data/models/app_settings.h"

#include <QCoroTask>

#include <optional>

// The one way into the settings table: the whole AppSettings value, and raw key/value access
// for the internal keys of other parts (timer state, sync cursors, one-time flags...).
class SettingsRepository {
public:
    // The signed-in user's id, or "" when signed out: written by the main shell, read by the home
    // widget's background actions to choose whose tasks to show.
    static constexpr auto kCachedUserIdKey = "_auth_cached_user_id";

    explicit SettingsRepository(SettingsDao dao) : m_dao(std::move(dao)) {}

    // The stored text of the key, or none when it has no row.
    QCoro::Task<std::optional<QString>> getString(QString key) const;
    QCoro::Task<void> setString(QString key, QString value) const;

    // Every AppSettings key and the legacy notification key, one query per key; never fails on
    // stored content (unreadable values fall back to their defaults).
    QCoro::Task<AppSettings> load() const;
    // Every key of AppSettings::toMap, one statement per key in map order. Not atomic: after a
    // failure the keys before it keep their new values.
    QCoro::Task<void> save(AppSettings settings) const;

private:
    SettingsDao m_dao;
};
