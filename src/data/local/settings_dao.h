#pragma once

#include "data/local/base_dao.h"
#include "data/local/rows.h"

#include <QCoroTask>
#include <QHash>

#include <optional>

// The key/value pairs of the settings table.
class SettingsDao : public BaseDao {
public:
    using BaseDao::BaseDao;

    // The stored value, or none when the key has no row.
    QCoro::Task<std::optional<QString>> get(QString key) const;
    // Every stored pair, in one read.
    QCoro::Task<QHash<QString, QString>> all() const;
    // The same, on a job already running on the worker.
    static QHash<QString, QString> readAll(SqlExecutor &ex);
    // Inserts the pair, or replaces the value of an existing key.
    QCoro::Task<void> set(QString key, QString value) const;
    // The same for every pair, in list order, in one transaction: either all are stored or none.
    QCoro::Task<void> setMany(QList<QPair<QString, QString>> pairs) const;
    // setMany's statements, on a job already running on the worker (inside its transaction).
    static void writeMany(SqlExecutor &ex, const QList<QPair<QString, QString>> &pairs);
};
