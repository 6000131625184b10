/*
 * Keeps a user's profile row in the local table: reads it, creates it when missing and edits
 * single columns through partial change sets. Each local edit stamps `updatedAt` and empties
 * `syncedAt`, which `markSynced` fills again later. `applyFromRemote` writes the values it is
 * given and adds no stamps. Nickname problems found by the checks return as a
 * `NicknameUpdateResult`, and the `toString` overloads turn the enums into qualified names.
 */
#include "data/repositories/profile_repository.h"

#include "core/clock.h"
#include "core/text_fit.h"

// The switch has no default, so a new enumerator needs its own case; without one `name` stays
// empty and the text ends at the dot.
QString toString(NicknameUpdateErrorKind kind) {
    QString name;
    switch (kind) {
    case NicknameUpdateErrorKind::empty:
        name = QStringLiteral("empty");
        break;
    case NicknameUpdateErrorKind::tooLong:
        name = QStringLiteral("tooLong");
        break;
    case NicknameUpdateErrorKind::blank:
        name = QStringLiteral("blank");
        break;
    case NicknameUpdateErrorKind::notSignedIn:
        name = QStringLiteral("notSignedIn");
        break;
    case NicknameUpdateErrorKind::taken:
        name = QStringLiteral("taken");
        break;
    }
    return QStringLiteral("NicknameUpdateErrorKind.") + name;
}

QString toString(ProfilePushOutcome outcome) {
    QString name;
    switch (outcome) {
    case ProfilePushOutcome::skipped:
        name = QStringLiteral("skipped");
        break;
    case ProfilePushOutcome::clean:
        name = QStringLiteral("clean");
        break;
    case ProfilePushOutcome::ok:
        name = QStringLiteral("ok");
        break;
    case ProfilePushOutcome::takenConflict:
        name = QStringLiteral("takenConflict");
        break;
    case ProfilePushOutcome::error:
        name = QStringLiteral("error");
        break;
    }
    return QStringLiteral("ProfilePushOutcome.") + name;
}

// Each coroutine copies the DAO before its first suspension, so that it never touches the
// repository again once it has resumed.

QCoro::Task<std::optional<Profile>> ProfileRepository::find(QString userId) const {
    const ProfileDao dao = m_dao;
    co_return co_await dao.findByUserId(userId);
}

std::unique_ptr<QueryWatcher<std::optional<Profile>>> ProfileRepository::watch(QString userId) const {
    return m_dao.watchByUserId(userId);
}

QCoro::Task<Profile> ProfileRepository::ensure(QString userId, QString nickname) const {
    const ProfileDao dao = m_dao;
    // When a row exists, the `nickname` argument is ignored and nothing is written.
    if (auto existing = co_await dao.findByUserId(userId))
        co_return *existing;
    const QDateTime now = Clock::nowUtc();
    // An upsert: a row that appeared in the meantime is updated rather than failing the call.
    co_await dao.upsert(profilesCompanionInsert(userId, nickname, now, now));
    // Read back rather than assembled from the arguments, because the stored row may hold columns
    // this insert did not set.
    auto stored = co_await dao.findByUserId(userId);
    if (!stored)
        throw DatabaseException(QStringLiteral("The profile of %1 was not stored").arg(userId));
    co_return *stored;
}

QCoro::Task<NicknameUpdateResult> ProfileRepository::updateNickname(QString userId, QString nickname) const {
    const ProfileDao dao = m_dao;
    // Trimming comes before the length check: 20 letters with a space at each end are 22 units
    // before and 20 after, and pass. The limit counts UTF-16 units, so an emoji stored as a
    // surrogate pair takes two: ten of them fit, eleven are 22 units and too long.
    const QString trimmed = nickname.trimmed();
    if (trimmed.isEmpty())
        co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::empty);
    // Half a character is what a cut at the length limit leaves: refused as too long, never stored.
    if (trimmed.size() > kMaxNicknameLength || hasLoneSurrogate(trimmed))
        co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::tooLong);
    auto current = co_await dao.findByUserId(userId);
    if (!current)
        co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::notSignedIn);
    // An unchanged nickname succeeds without a write, so the row's stamps stay and no new upload
    // is asked for. The comparison is case-sensitive: "Ann" to "ann" is a change.
    if (current->nickname == trimmed)
        co_return NicknameUpdateResult::success(*current);
    const QDateTime now = Clock::nowUtc();
    ProfilesCompanion c;
    c.nickname = trimmed;
    // Moves only with the nickname; the country and anonymity edits leave it alone.
    c.nicknameUpdatedAt = std::optional<QDateTime>(now);
    c.updatedAt = now;
    c.syncedAt = std::optional<QDateTime>();
    co_await dao.partialUpdate(userId, c);
    auto stored = co_await dao.findByUserId(userId);
    // The row can disappear while the update is suspended, so a missing row is handled here a
    // second time.
    if (!stored)
        co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::notSignedIn);
    co_return NicknameUpdateResult::success(*stored);
}

QCoro::Task<void> ProfileRepository::updateCountry(QString userId, std::optional<QString> country) const {
    const ProfileDao dao = m_dao;
    ProfilesCompanion c;
    // Assigned on every call, so passing none stores null and clears the country.
    c.country = country;
    c.updatedAt = Clock::nowUtc();
    c.syncedAt = std::optional<QDateTime>();
    co_await dao.partialUpdate(userId, c);
}

QCoro::Task<void> ProfileRepository::updateAnonymousInLeaderboard(QString userId, bool anonymous) const {
    const ProfileDao dao = m_dao;
    ProfilesCompanion c;
    c.anonymousInLeaderboard = anonymous;
    c.updatedAt = Clock::nowUtc();
    c.syncedAt = std::optional<QDateTime>();
    co_await dao.partialUpdate(userId, c);
}

// Sets the stamp whatever the row holds by now; `markSyncedIfUnchanged` compares the row first.
QCoro::Task<void> ProfileRepository::markSynced(QString userId, QDateTime syncedAt) const {
    const ProfileDao dao = m_dao;
    ProfilesCompanion c;
    c.syncedAt = std::optional<QDateTime>(syncedAt);
    co_await dao.partialUpdate(userId, c);
}

// Stamping here would make a received row look like a local edit waiting for upload.
QCoro::Task<void> ProfileRepository::applyFromRemote(ProfilesCompanion changes) const {
    const ProfileDao dao = m_dao;
    co_await dao.upsert(changes);
}
