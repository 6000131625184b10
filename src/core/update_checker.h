#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// A newer build published on the download host.
struct UpdateOffer {
    int buildNumber = 0;
    // The version as shown to users; network text, shown as plain text only.
    QString display;
    bool operator==(const UpdateOffer &) const = default;
};

// Compares the app's build number with the manifest ("/latest/manifest.json") of the download
// host. A build number of 0 (developer builds) or an empty download host never sends a request.
class UpdateChecker {
public:
    static constexpr int kTimeoutMs = 5000;
    // A manifest is a build number and a version name; a larger answer is refused unread.
    static constexpr qint64 kMaxManifestBytes = 8 * 1024;

    struct Options {
        QString buildNumberText;
        QString downloadBaseUrl;
        int timeoutMs = kTimeoutMs;
    };

    // The process-wide checker, over the build-time values.
    static UpdateChecker &instance();

    explicit UpdateChecker(Options options);
    ~UpdateChecker();

    // The offer of a newer build, or none. Never fails: failures are logged as
    // "Update check skipped: " followed by the error.
    QCoro::Task<std::optional<UpdateOffer>> check();

    // The download page of a language ("en" or "zh") on the product site; none without a
    // configured site or for another language.
    static std::optional<QUrl> downloadPageUrl(const QString &siteBaseUrl, const QString &languageCode);

private:
    QCoro::Task<std::optional<UpdateOffer>> fetch(int localBuild);

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
};

UpdateChecker &updateChecker();
