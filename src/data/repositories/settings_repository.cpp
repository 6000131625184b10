#include "data/repositories/settings_repository.h"

QCoro::Task<std::optional<QString>> SettingsRepository::getString(QString key) const {
    const SettingsDao dao = m_dao;
    co_return co_await dao.get(key);
}

QCoro::Task<void> SettingsRepository::setString(QString key, QString value) const {
    const SettingsDao dao = m_dao;
    co_await dao.set(key, value);
}

QCoro::Task<AppSettings> SettingsRepository::load() const {
    // Copied first: the repository may be gone by the time a later read resumes.
    const SettingsDao dao = m_dao;
    co_return AppSettings::fromStored(co_await dao.all());
}

QCoro::Task<void> SettingsRepository::save(AppSettings settings) const {
    const SettingsDao dao = m_dao;
    const auto entries = settings.toMap();
    for (const auto &[key, value] : entries)
        co_await dao.set(key, value);
}
