#pragma once

// Shared pieces of the local-store tests: a private database, a pinned time zone and clock,
// and short builders for rows.

#include "core/clock.h"
#include "data/local/app_database.h"
#include "data/local/rows.h"
#include "support/await.h"
#include "support/temp_home.h"
#include "support/wait_for.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSignalSpy>
#include <QStringList>
#include <QTimeZone>

#include <ctime>
#include <memory>

namespace storetest {

// A zone with daylight saving, so that local midnight and fixed 86,400-second days differ.
inline void pinTimeZone(const char *zone = "Europe/Berlin") {
    qputenv("TZ", zone);
    tzset();
}

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A fresh database file in a private home, with a statement counter.
struct Db {
    TempHome home;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<QAtomicInt> statements = std::make_shared<QAtomicInt>(0);

    Db() {
        db = std::make_unique<AppDatabase>(home.databasePath());
        auto counter = statements;
        db->setTraceCallback([counter](const QString &) { counter->fetchAndAddRelaxed(1); });
        // Open (create) the file now, so that counting starts after the schema work.
        await(db->customSelect(QStringLiteral("SELECT 1")));
        statements->storeRelaxed(0);
    }
    ~Db() {
        if (db && !db->isClosed())
            await(db->close());
    }
    AppDatabase *get() const { return db.get(); }
    int statementCount() const { return statements->loadRelaxed(); }
    QVariant value(const QString &sql, const QVariantList &args = {}) const {
        const auto rows = await(db->customSelect(sql, args));
        if (rows.isEmpty() || rows.first().isEmpty())
            return {};
        return rows.first().first();
    }
};

// The ids of the rows, in their order.
inline QStringList ids(const QList<Task> &rows) {
    QStringList out;
    for (const Task &t : rows)
        out << t.id;
    return out;
}

} // namespace storetest
