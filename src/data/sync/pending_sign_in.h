#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A sign-in the user started in the app, waiting for the browser's callback link. It holds for
// kWindowSeconds from its start. With a file it is kept there with its start time (owner-only,
// beside the session), so that a restart between the browser and the callback keeps it; without
// one it lasts for this run only.
class PendingSignIn {
public:
    static constexpr qint64 kWindowSeconds = 10 * 60;

    explicit PendingSignIn(QString filePath = {});
    // "pending_sign_in" in the application-data directory.
    static QString defaultFilePath();
    const QString &filePath() const { return m_path; }

    void begin();
    // A mark that ran out is cleared on the way.
    bool isPending() const;
    // Whether a sign-in was pending; it is used up either way.
    bool take();
    void clear();

private:
    void load() const;
    void forget() const;

    QString m_path;
    mutable bool m_loaded = false;
    mutable std::optional<QDateTime> m_startedAt;
};
