/*
 * Reads and writes the settings table through the DAO, either as raw texts by key or as one
 * AppSettings value converted from and to a map of texts.
 */
#include "data/repositories/settings_repository.h"

QCoro::Task<std::optional<QString>> SettingsRepository::getString(QString key) const {
    const SettingsDao dao = m_dao;
    co_return co_await dao.get(key);
}

QCoro::Task<void> SettingsRepository::setString(QString key, QString value) const {
    const SettingsDao dao = m_dao;
    co_await dao.set(key, value);
}

QCoro::Task<void> SettingsRepository::setStrings(QList<QPair<QString, QString>> entries) const {
    const SettingsDao dao = m_dao;
    co_await dao.setMany(entries);
}

QCoro::Task<QHash<QString, QString>> SettingsRepository::getStrings(QStringList keys) const {
    const SettingsDao dao = m_dao;
    // Reads the whole table once and filters in memory, so the number of statements does not grow
    // with the number of keys. A key without a row is left out of the result, which lets the
    // caller tell it from a stored empty text.
    QHash<QString, QString> all = co_await dao.all();
    QHash<QString, QString> wanted;
    for (const QString &key : keys) {
        const auto it = all.constFind(key);
        if (it != all.constEnd())
            wanted.insert(key, *it);
    }
    co_return wanted;
}

QCoro::Task<AppSettings> SettingsRepository::load() const {
    // Copied first: the repository may be gone by the time a later read resumes.
    const SettingsDao dao = m_dao;
    co_return AppSettings::fromStored(co_await dao.all());
}

QCoro::Task<void> SettingsRepository::save(AppSettings settings) const {
    const SettingsDao dao = m_dao;
    co_await dao.setMany(settings.toMap());
}
