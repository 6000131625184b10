#include "core/update_checker.h"

#include "core/build_info.h"
#include "core/error_text.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// "buildNumber" must be a whole number within int; a text or a fraction is a manifest fault.
int integerOf(const QJsonValue &value, const char *key) {
    const double d = value.toDouble();
    if (!value.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        throw std::runtime_error(std::string("manifest key \"") + key + "\" is not an integer");
    return int(d);
}

} // namespace

UpdateChecker &UpdateChecker::instance() {
    static UpdateChecker *checker =
        new UpdateChecker(Options{BuildInfo::buildNumberText(), BuildInfo::downloadBaseUrl(), kTimeoutMs});
    return *checker;
}

UpdateChecker &updateChecker() { return UpdateChecker::instance(); }

UpdateChecker::UpdateChecker(Options options) : m_options(std::move(options)) {}

UpdateChecker::~UpdateChecker() { delete m_network; }

QCoro::Task<std::optional<UpdateOffer>> UpdateChecker::check() {
    try {
        bool ok = false;
        const int localBuild = m_options.buildNumberText.trimmed().toInt(&ok);
        if (!ok || localBuild == 0)
            co_return std::nullopt;
        co_return co_await fetch(localBuild);
    } catch (...) {
        qDebug().noquote() << u"Update check skipped: "_s + exceptionText(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UpdateOffer>> UpdateChecker::fetch(int localBuild) {
    const QString manifestUrl = BuildInfo::joinUrl(m_options.downloadBaseUrl, u"/latest/manifest.json"_s);
    if (manifestUrl.isEmpty())
        co_return std::nullopt;
    if (!m_network)
        m_network = new QNetworkAccessManager();

    QNetworkRequest request{QUrl(manifestUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network->get(request);
    // One limit for the whole exchange, not only for a silent connection.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Coarse timers may fire up to 5% early; the limit is five whole seconds.
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    limit.start(m_options.timeoutMs);
    co_await qCoro(reply.data()).waitForFinished();
    limit.stop();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply.data(),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    if (timedOut)
        throw std::runtime_error(
            ("no answer from " + manifestUrl + " within " + QString::number(m_options.timeoutMs / 1000) + " s")
                .toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status != 200)
        co_return std::nullopt;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error(("manifest is not JSON: " + parseError.errorString()).toStdString());
    if (!document.isObject())
        throw std::runtime_error("manifest is not a JSON object");
    const QJsonObject manifest = document.object();
    if (!manifest.contains(u"buildNumber"_s) || !manifest.contains(u"display"_s))
        co_return std::nullopt;
    const int remoteBuild = integerOf(manifest.value(u"buildNumber"_s), "buildNumber");
    const QJsonValue display = manifest.value(u"display"_s);
    if (!display.isString())
        throw std::runtime_error("manifest key \"display\" is not a text");
    if (remoteBuild <= localBuild)
        co_return std::nullopt;
    co_return UpdateOffer{remoteBuild, display.toString()};
}

std::optional<QUrl> UpdateChecker::downloadPageUrl(const QString &siteBaseUrl, const QString &languageCode) {
    if (languageCode != QLatin1String("en") && languageCode != QLatin1String("zh"))
        return std::nullopt;
    const QString url = BuildInfo::joinUrl(siteBaseUrl, u"/"_s + languageCode + u"/download/"_s);
    if (url.isEmpty())
        return std::nullopt;
    return QUrl(url);
}
