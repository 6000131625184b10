/*
 * Asks the download host whether a newer build exists, and builds the address of the download
 * page. check() parses the local build number and hands it to fetch(), which reads the manifest
 * under a time limit and a size limit and compares the two numbers. An ordinary negative answer
 * returns no offer, while a fault is thrown in fetch() and ends as a debug line in check(). The
 * network manager is created by the first request and reused by later ones.
 */
#include "core/update_checker.h"

#include "core/build_info.h"
#include "core/error_text.h"
#include "core/raw_json.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// "buildNumber" is an integer as written: a fraction or an exponent ("7.0", "7e0"), a text or a
// number beyond int is a manifest fault.
int integerOf(const RawJson *value, const char *key) {
    // A missing value takes the same path as a wrong one. The range is tested before narrowing:
    // 3000000000 fits qint64 but is refused here.
    const std::optional<qint64> n = value ? value->wholeNumber() : std::nullopt;
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw std::runtime_error(
            std::string("manifest key \"") + key + "\" is not an integer, got " +
            (value && value->kind == RawJson::Kind::number
                 ? value->number.toStdString()
                 : (value ? value->typeName() : QStringLiteral("nothing")).toStdString()));
    return int(*n);
}

} // namespace

UpdateChecker &UpdateChecker::instance() {
    // Never deleted, so no destructor touches the network manager at process exit, when the
    // application object may be gone.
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
        // Surrounding whitespace is ignored. Text that is no int clears ok and ends the check just
        // as 0 does.
        const int localBuild = m_options.buildNumberText.trimmed().toInt(&ok);
        if (!ok || localBuild == 0)
            co_return std::nullopt;
        // Awaited inside the try, so that what fetch() throws reaches the handler below.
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
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network->get(request);
    // One limit for the whole exchange, not only for a silent connection.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Coarse timers may fire up to 5% early; the limit is five whole seconds.
    limit.setTimerType(Qt::PreciseTimer);
    // abort() finishes the reply, which wakes the coroutine below; the flag then tells the time
    // limit from other network errors.
    QObject::connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    // Whatever the host sends beyond a manifest's size is not read: the answer is given up.
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&tooLarge, reply](qint64 received, qint64 total) {
                         // total is -1 while the length is unknown, so the larger of the two is
                         // what counts. An announced length of 20000 is given up at the first
                         // report, before that much has arrived.
                         if (!tooLarge && std::max(received, total) > kMaxManifestBytes) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    limit.start(m_options.timeoutMs);
    co_await qCoro(reply.data()).waitForFinished();
    limit.stop();
    // Hands the reply to deleteLater() on every way out from here, thrown errors included.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply.data(),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    if (timedOut)
        throw std::runtime_error(
            ("no answer from " + manifestUrl + " within " + QString::number(m_options.timeoutMs / 1000) + " s")
                .toStdString());
    // One byte more than allowed is requested, so that a body of exactly 8192 bytes passes and one
    // of 8193 is noticed.
    const QByteArray body = reply->read(kMaxManifestBytes + 1);
    if (tooLarge || body.size() > kMaxManifestBytes)
        throw std::runtime_error("the manifest is larger than " + std::to_string(kMaxManifestBytes / 1024) +
                                 " KiB");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP answer came at all. An error that has a status, such as 404,
    // goes on to the next test and quietly gives no offer.
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status != 200)
        co_return std::nullopt;

    // Read as written, so that an integer can be told from 7.0.
    RawJson manifest;
    try {
        manifest = parseRawJson(body);
    } catch (const RawJsonError &e) {
        throw std::runtime_error(std::string("manifest is not JSON: ") + e.what());
    }
    if (manifest.kind != RawJson::Kind::object)
        throw std::runtime_error("manifest is not a JSON object");
    const RawJson *build = manifest.member(u"buildNumber"_s);
    const RawJson *display = manifest.member(u"display"_s);
    // An absent key means no offer, whereas a key of the wrong type is thrown as a fault.
    if (!build || !display)
        co_return std::nullopt;
    const int remoteBuild = integerOf(build, "buildNumber");
    if (display->kind != RawJson::Kind::string)
        throw std::runtime_error("manifest key \"display\" is not a text");
    // With local build 41, a remote 42 is offered, but 41 and 40 are not.
    if (remoteBuild <= localBuild)
        co_return std::nullopt;
    co_return UpdateOffer{remoteBuild, display->string};
}

std::optional<QUrl> UpdateChecker::downloadPageUrl(const QString &siteBaseUrl, const QString &languageCode) {
    if (languageCode != QLatin1String("en") && languageCode != QLatin1String("zh"))
        return std::nullopt;
    const QString url = BuildInfo::joinUrl(siteBaseUrl, u"/"_s + languageCode + u"/download/"_s);
    if (url.isEmpty())
        return std::nullopt;
    return QUrl(url);
}
