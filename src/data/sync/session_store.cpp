/*
 * Keeps the session bytes either in memory or in the system keyring with a file behind it. Each
 * keyring access goes through one coroutine that starts a job, waits for its signal and reduces
 * the result to a small answer. Loading asks the keyring first and reads the file when no entry
 * comes back. Saving writes the file only when the keyring did not take the data, and clearing
 * covers both places.
 */
#include "data/sync/session_store.h"

#include "core/signal_wait.h"
#include "data/local/private_files.h"

#include <QFile>
#include <QStandardPaths>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kService = QStringLiteral("Quillmere");
const QString kKey = QStringLiteral("backend-session");

// The job's outcome: the data read (for a read), and whether the keyring answered at all.
struct KeyringAnswer {
    bool answered = false;
    // Set on any job that ends without error, so after a write it means the data was stored.
    bool found = false;
    QByteArray data;
};

template <typename Job> QCoro::Task<KeyringAnswer> runJob(std::unique_ptr<Job> job) {
    // QtKeychain jobs delete themselves once finished by default; here the unique_ptr owns the
    // job, whose error and data are still read after the signal.
    job->setAutoDelete(false);
    job->setKey(kKey);
    Job *raw = job.get();
    raw->start();
    co_await SignalWait(raw, &QKeychain::Job::finished);
    KeyringAnswer answer;
    switch (raw->error()) {
    case QKeychain::NoError:
        answer.answered = true;
        answer.found = true;
        // Only the read job has binaryData(), so the other job types must not compile this line.
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            answer.data = raw->binaryData();
        break;
    case QKeychain::EntryNotFound:
        answer.answered = true;
        break;
    default:
        // No keyring here (or it refused): the file takes over. The job's text names no secret.
        qDebug().noquote() << QStringLiteral("Session keyring unavailable: ") + raw->errorString();
        break;
    }
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> MemorySessionStore::load() { co_return data; }

QCoro::Task<void> MemorySessionStore::save(QByteArray value) {
    data = std::move(value);
    co_return;
}

QCoro::Task<void> MemorySessionStore::clear() {
    data.reset();
    co_return;
}

KeychainSessionStore::KeychainSessionStore(QString fallbackPath, bool useKeyring)
    : m_fallbackPath(fallbackPath.isEmpty() ? defaultFallbackPath() : std::move(fallbackPath)),
      m_useKeyring(useKeyring) {
    // A file left readable by others (an earlier version, a copied folder) is made owner-only.
    privatefiles::tightenFile(m_fallbackPath);
}

// Qt builds this directory from the application's names, which must be set before a store is made
// with an empty path.
QString KeychainSessionStore::defaultFallbackPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backend_session");
}

QCoro::Task<std::optional<QByteArray>> KeychainSessionStore::load() {
    if (m_useKeyring) {
        const KeyringAnswer answer = co_await runJob(std::make_unique<QKeychain::ReadPasswordJob>(kService));
        if (answer.found)
            co_return answer.data;
    }
    // Not in the keyring (or no keyring): a session saved while the keyring was away.
    co_return readFile();
}

QCoro::Task<void> KeychainSessionStore::save(QByteArray data) {
    if (m_useKeyring) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setBinaryData(data);
        const KeyringAnswer answer = co_await runJob(std::move(job));
        if (answer.found) {
            // A leftover file would come back from load() as an old session once the keyring entry
            // is gone.
            removeFile();
            co_return;
        }
    }
    if (!writeFile(data))
        qDebug().noquote() << QStringLiteral("Session not kept: the fallback file cannot be written.");
}

QCoro::Task<void> KeychainSessionStore::clear() {
    // The file goes too, as load() would otherwise still find a session there after the keyring
    // entry is deleted.
    removeFile();
    if (m_useKeyring)
        co_await runJob(std::make_unique<QKeychain::DeletePasswordJob>(kService));
}

std::optional<QByteArray> KeychainSessionStore::readFile() const {
    return privatefiles::readRegularFile(m_fallbackPath, kMaxFileBytes);
}

bool KeychainSessionStore::writeFile(const QByteArray &data) const {
    return privatefiles::writePrivateFile(m_fallbackPath, data);
}

// The result is ignored: having no file to remove is a normal case.
void KeychainSessionStore::removeFile() const { QFile::remove(m_fallbackPath); }
