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
    // Several raw keys that belong together, in one transaction: a reader (the next start
    // after a kill, say) sees all of them written or none.
    QCoro::Task<void> setStrings(QList<QPair<QString, QString>> entries) const;
    // The stored texts of the keys that have a row, read in one statement.
    QCoro::Task<QHash<QString, QString>> getStrings(QStringList keys) const;

    // Every AppSettings key and the legacy notification key, one query per key; never fails on
    // stored content (unreadable values fall back to their defaults).
    QCoro::Task<AppSettings> load() const;
    // Every key of AppSettings::toMap, in one transaction: a failure leaves the stored settings
    // as they were.
    QCoro::Task<void> save(AppSettings settings) const;

private:
    SettingsDao m_dao;
};
