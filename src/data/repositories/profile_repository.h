#pragma once

#include "data/local/profile_dao.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <variant>

enum class NicknameUpdateErrorKind { empty, tooLong, blank, notSignedIn, taken };

// How a push of the profile to the backend ended (produced by the sync service).
enum class ProfilePushOutcome { skipped, clean, ok, takenConflict, error };

// "NicknameUpdateErrorKind.tooLong", "ProfilePushOutcome.ok"...
QString toString(NicknameUpdateErrorKind kind);
QString toString(ProfilePushOutcome outcome);

struct NicknameUpdateError {
    NicknameUpdateErrorKind kind;
    bool operator==(const NicknameUpdateError &) const = default;
};

// Either the stored profile after the call, or the reason nothing was written.
class NicknameUpdateResult {
public:
    static NicknameUpdateResult success(Profile profile) { return NicknameUpdateResult(std::move(profile)); }
    static NicknameUpdateResult failure(NicknameUpdateErrorKind kind) {
        return NicknameUpdateResult(NicknameUpdateError{kind});
    }

    std::optional<Profile> profile() const {
        if (const auto *p = std::get_if<Profile>(&m_value))
            return *p;
        return std::nullopt;
    }
    std::optional<NicknameUpdateError> error() const {
        if (const auto *e = std::get_if<NicknameUpdateError>(&m_value))
            return *e;
        return std::nullopt;
    }
    bool isSuccess() const { return std::holds_alternative<Profile>(m_value); }

private:
    explicit NicknameUpdateResult(std::variant<Profile, NicknameUpdateError> v) : m_value(std::move(v)) {}
    std::variant<Profile, NicknameUpdateError> m_value;
};

// The signed-in user's public profile, one row per user id. Every operation takes the user id
// from its caller; its time stamps are the current time in UTC. Publishes no write events.
class ProfileRepository {
public:
    static constexpr qsizetype kMaxNicknameLength = 20; // UTF-16 code units

    explicit ProfileRepository(ProfileDao dao) : m_dao(std::move(dao)) {}

    // The row of the user, deleted or not.
    QCoro::Task<std::optional<Profile>> find(QString userId) const;
    // The row (none while missing), again after every change of the profiles table.
    std::unique_ptr<QueryWatcher<std::optional<Profile>>> watch(QString userId) const;
    // The existing row; otherwise a new one with this nickname. A nickname outside 1 to 20
    // units is refused by the table's validation (the error propagates).
    QCoro::Task<Profile> ensure(QString userId, QString nickname) const;
    // Trims, checks and stores the nickname; problems come back as errors, never thrown.
    QCoro::Task<NicknameUpdateResult> updateNickname(QString userId, QString nickname) const;
    QCoro::Task<void> updateCountry(QString userId, std::optional<QString> country) const;
    QCoro::Task<void> updateAnonymousInLeaderboard(QString userId, bool anonymous) const;
    // Only `synced_at`; `updated_at` is kept.
    QCoro::Task<void> markSynced(QString userId, QDateTime syncedAt) const;
    // markSynced, only while the row still equals `expected` (the profile that was pushed);
    // returns whether it was marked.
    QCoro::Task<bool> markSyncedIfUnchanged(QString userId, QDateTime syncedAt, Profile expected) const {
        return m_dao.markSyncedIfUnchanged(std::move(userId), std::move(syncedAt), std::move(expected));
    }
    // Insert, or update the row of the same user id with exactly the change set's values.
    QCoro::Task<void> applyFromRemote(ProfilesCompanion changes) const;

private:
    ProfileDao m_dao;
};
