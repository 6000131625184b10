#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// Where the backend client keeps the signed-in session between runs. The stored text holds the
// refresh token, so it never goes to the plain settings or to a log.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    // The stored session text, none when nothing is stored (or it cannot be read).
    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<void> save(QByteArray data) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// Keeps the session for this run only (tests, and runs that must not remember a sign-in).
class MemorySessionStore : public SessionStore {
public:
    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<void> save(QByteArray data) override;
    QCoro::Task<void> clear() override;
    std::optional<QByteArray> data;
};

// The system keyring through QtKeychain; where no keyring answers (no session bus, a locked or
// missing secret service), a file readable and writable by the user only.
class KeychainSessionStore : public SessionStore {
public:
    // `fallbackPath` empty: "backend_session" in the application-data directory.
    // `useKeyring` false skips the keyring and uses the file alone.
    explicit KeychainSessionStore(QString fallbackPath = {}, bool useKeyring = true);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<void> save(QByteArray data) override;
    QCoro::Task<void> clear() override;

    const QString &fallbackPath() const { return m_fallbackPath; }
    static QString defaultFallbackPath();

private:
    // A session's tokens take a few KiB; anything larger in the file's place is not one.
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    std::optional<QByteArray> readFile() const;
    bool writeFile(const QByteArray &data) const;
    void removeFile() const;

    QString m_fallbackPath;
    bool m_useKeyring;
};
