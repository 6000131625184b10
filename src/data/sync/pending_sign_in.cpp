#include "data/sync/pending_sign_in.h"

#include "core/clock.h"
#include "data/local/private_files.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// A start this far ahead of the clock is no start of ours (a clock set back, a stray file).
constexpr qint64 kClockSlackSeconds = 60;

} // namespace

PendingSignIn::PendingSignIn(QString filePath) : m_path(std::move(filePath)) {
    // A mark left readable by others (an earlier version, a copied folder) is made owner-only.
    if (!m_path.isEmpty())
        privatefiles::tightenFile(m_path);
}

QString PendingSignIn::defaultFilePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/pending_sign_in");
}

void PendingSignIn::load() const {
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_path.isEmpty())
        return;
    // The mark is one time stamp; anything larger is no mark.
    const std::optional<QByteArray> bytes = privatefiles::readRegularFile(m_path, 64);
    if (!bytes)
        return;
    const QDateTime started = QDateTime::fromString(QString::fromUtf8(*bytes).trimmed(), Qt::ISODateWithMs);
    if (started.isValid())
        m_startedAt = started.toUTC();
}

void PendingSignIn::forget() const {
    m_loaded = true;
    m_startedAt.reset();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void PendingSignIn::begin() {
    m_loaded = true;
    m_startedAt = Clock::nowUtc();
    if (!m_path.isEmpty())
        privatefiles::writePrivateFile(m_path, m_startedAt->toString(Qt::ISODateWithMs).toUtf8());
}

bool PendingSignIn::isPending() const {
    load();
    if (!m_startedAt) {
        if (!m_path.isEmpty() && QFile::exists(m_path))
            forget(); // unreadable
        return false;
    }
    const qint64 age = m_startedAt->secsTo(Clock::nowUtc());
    if (age > kWindowSeconds || age < -kClockSlackSeconds) {
        forget();
        return false;
    }
    return true;
}

bool PendingSignIn::take() {
    const bool pending = isPending();
    clear();
    return pending;
}

void PendingSignIn::clear() {
    forget();
}
