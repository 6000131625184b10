/*
 * Runs each profile query as a job that BaseDao's run or transaction gives an SqlExecutor. The
 * methods return the task without awaiting it, so the lambdas copy their arguments: the parameters
 * end when the method returns. Reads and writes share one table description, built on first use.
 */
#include "data/local/profile_dao.h"

namespace {

const ProfilesTable &table() {
    static const ProfilesTable t;
    return t;
}

} // namespace

QCoro::Task<std::optional<Profile>> ProfileDao::findByUserId(QString userId) const {
    return run([userId](SqlExecutor &ex) -> std::optional<Profile> {
        const auto rows =
            ex.selectRows(table(), QStringLiteral("SELECT * FROM profiles WHERE user_id = ?"), {userId});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

std::unique_ptr<QueryWatcher<std::optional<Profile>>> ProfileDao::watchByUserId(QString userId) const {
    AppDatabase *db = requireDatabase();
    // The query captures a copy of the DAO, so the watcher can outlive the object it was asked
    // from.
    const ProfileDao dao = *this;
    return std::make_unique<QueryWatcher<std::optional<Profile>>>(
        db, QSet<QString>{QStringLiteral("profiles")}, [dao, userId] { return dao.findByUserId(userId); });
}

QCoro::Task<void> ProfileDao::upsert(ProfilesCompanion changes) const {
    return run([changes](SqlExecutor &ex) { ex.upsert(table(), changes); });
}

QCoro::Task<int> ProfileDao::partialUpdate(QString userId, ProfilesCompanion changes) const {
    // Never inserts: an unknown user id matches no row and gives 0.
    return run([userId, changes](SqlExecutor &ex) {
        return ex.update(table(), changes, QStringLiteral("user_id = ?"), {userId});
    });
}

QCoro::Task<bool> ProfileDao::markSyncedIfUnchanged(QString userId, QDateTime syncedAt, Profile expected) const {
    // One transaction holds the read, the comparison and the stamp, so the row compared is the row
    // stamped.
    return transaction([userId, syncedAt, expected](SqlExecutor &ex) {
        const auto rows =
            ex.selectRows(table(), QStringLiteral("SELECT * FROM profiles WHERE user_id = ?"), {userId});
        if (rows.isEmpty())
            return false;
        Profile a = rows.first();
        Profile b = expected;
        // Blanking the stamp on both copies takes it out of the comparison: rows that differ only
        // there still count as equal.
        a.syncedAt = b.syncedAt = std::nullopt;
        if (a != b)
            return false;
        ProfilesCompanion c;
        c.syncedAt = std::optional<QDateTime>(syncedAt);
        ex.update(table(), c, QStringLiteral("user_id = ?"), {userId});
        return true;
    });
}
