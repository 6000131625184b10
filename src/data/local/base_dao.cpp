/*
 * Supplies the SQL fragments and id batches from which data access objects build their statements,
 * and the check that the bound database still exists.
 */
#include "data/local/base_dao.h"

#include <QSet>

QString BaseDao::ownerFilter(const std::optional<QString> &userId, QVariantList &args) {
    if (!userId)
        return QStringLiteral("user_id IS NULL");
    args << *userId;
    return QStringLiteral("user_id = ?");
}

QString BaseDao::placeholders(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            s += QStringLiteral(", ");
        s += QLatin1Char('?');
    }
    return s;
}

QList<QStringList> BaseDao::distinctChunks(const QStringList &ids) {
    QList<QStringList> out;
    QSet<QString> seen;
    seen.reserve(ids.size());
    QStringList chunk;
    for (const QString &id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        chunk << id;
        // A full chunk is flushed at once and the rest after the loop, so 1,200 distinct ids give
        // chunks of 500, 500 and 200, and an empty list gives none.
        if (chunk.size() == kMaxIdsPerStatement) {
            out << chunk;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        out << chunk;
    return out;
}

AppDatabase *BaseDao::requireDatabase() const {
    if (!m_db)
        throw DatabaseClosedException();
    return m_db.data();
}
