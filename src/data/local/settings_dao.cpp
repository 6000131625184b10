/*
 * Each public call packs its arguments into a job for the inherited run or transaction, and the
 * job does its SQL on the SqlExecutor it receives. The static helpers take that executor directly,
 * so a job already under way can call them without starting another.
 */
#include "data/local/settings_dao.h"

namespace {

const SettingsTable &table() {
    static const SettingsTable t;
    return t;
}

} // namespace

QCoro::Task<std::optional<QString>> SettingsDao::get(QString key) const {
    // The key is captured by value because this plain function's parameter is gone once the task
    // is returned.
    return run([key](SqlExecutor &ex) -> std::optional<QString> {
        const auto rows =
            ex.selectRows(table(), QStringLiteral("SELECT * FROM settings WHERE \"key\" = ?"), {key});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value;
    });
}

QHash<QString, QString> SettingsDao::readAll(SqlExecutor &ex) {
    QHash<QString, QString> pairs;
    for (const Setting &row : ex.selectRows(table(), QStringLiteral("SELECT * FROM settings")))
        pairs.insert(row.key, row.value);
    return pairs;
}

QCoro::Task<QHash<QString, QString>> SettingsDao::all() const {
    return run([](SqlExecutor &ex) { return readAll(ex); });
}

QCoro::Task<void> SettingsDao::set(QString key, QString value) const {
    SettingsCompanion c;
    c.key = key;
    c.value = value;
    return run([c](SqlExecutor &ex) { ex.upsert(table(), c); });
}

QCoro::Task<void> SettingsDao::setMany(QList<QPair<QString, QString>> pairs) const {
    if (pairs.isEmpty())
        return ready();
    return transaction([pairs](SqlExecutor &ex) { writeMany(ex, pairs); });
}

void SettingsDao::writeMany(SqlExecutor &ex, const QList<QPair<QString, QString>> &pairs) {
    // A repeated key is upserted again, so ("a", "1") then ("a", "2") leaves "2".
    for (const auto &[key, value] : pairs) {
        SettingsCompanion c;
        c.key = key;
        c.value = value;
        ex.upsert(table(), c);
    }
}
