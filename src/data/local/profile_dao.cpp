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
    const ProfileDao dao = *this;
    return std::make_unique<QueryWatcher<std::optional<Profile>>>(
        db, QSet<QString>{QStringLiteral("profiles")}, [dao, userId] { return dao.findByUserId(userId); });
}

QCoro::Task<void> ProfileDao::upsert(ProfilesCompanion changes) const {
    return run([changes](SqlExecutor &ex) { ex.upsert(table(), changes); });
}

QCoro::Task<int> ProfileDao::partialUpdate(QString userId, ProfilesCompanion changes) const {
    return run([userId, changes](SqlExecutor &ex) {
        return ex.update(table(), changes, QStringLiteral("user_id = ?"), {userId});
    });
}
