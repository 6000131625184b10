/*
 * Speaks HTTP to the auth and REST endpoints of one backend and keeps the session that authorises
 * those calls. A REST call goes through sendRest, which renews an expiring token, sends, and after
 * a 401 may renew and send once more; the public methods then turn the answer into data or a
 * BackendError. Once initialize() has loaded the stored session and started the refresh timer,
 * session changes pass through setSession, which updates the realtime client, tells listeners and
 * writes the store. Concurrent refreshes share one request, and code resuming after a wait may
 * find the session replaced.
 */
#include "data/sync/backend_client.h"

#include "core/clock.h"
#include "core/signal_wait.h"
#include "data/sync/session_store.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <algorithm>

namespace {

const QString kAuthError = QStringLiteral("AuthApiError");
const QString kRestError = QStringLiteral("PostgrestError");
const QString kNetworkError = QStringLiteral("NetworkError");
const QString kFormatError = QStringLiteral("FormatError");
const QString kMask = QStringLiteral("***");
const QByteArray kApiVersion = "2024-01-01";

// Answers up to this size are read where they arrive; a longer one (a first pull brings the
// whole account in one answer) is read on a worker thread, which leaves the UI thread free.
constexpr qsizetype kReadOnWorkerBytes = 64 * 1024;

QCoro::Task<QJsonDocument> readJson(QByteArray body) {
    if (body.size() <= kReadOnWorkerBytes)
        co_return QJsonDocument::fromJson(body);
    co_return co_await QtConcurrent::run([body = std::move(body)] { return QJsonDocument::fromJson(body); });
}

// Encoded as a browser encodes form values: letters, digits and "*-._" stay, a blank is "+".
QByteArray encodeValue(const QString &value) {
    // Blanks leave toPercentEncoding as %20 and become + afterwards; a typed plus is already %2B
    // by then, so the two stay apart: a b+c~ gives a+b%2Bc%7E.
    QByteArray out = QUrl::toPercentEncoding(value, "*", "~");
    out.replace("%20", "+");
    return out;
}

// key=value pairs whose value may be a credential.
QString maskSecretPairs(QString text) {
    // The lookbehind makes a match start at the beginning of a name, so code and key count only as
    // whole names: code=12&x=1 becomes code=***&x=1 while barcode=12 stays. Names that merely
    // contain token, secret or password match too, as in refresh_token=. The value ends at &, #,
    // ;, a quote or white space.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![A-Za-z0-9_%.\-])([A-Za-z0-9_%.\-]*(?:token|secret|password)[A-Za-z0-9_%.\-]*|code|key|apikey|api_key)=([^&#;\s"']*))"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(pattern, QStringLiteral("\\1=") + kMask);
}

QString textOf(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return {};
}

QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QString t = textOf(o.value(QLatin1String(key)));
        if (!t.isEmpty())
            return t;
    }
    return {};
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Runs without being awaited, so no caller could receive an exception: failures end here as a
// debug line. The QPointer is looked at again after the wait because the client may be gone by
// then, and maskSecrets needs it.
QCoro::Task<void> refreshDetached(QPointer<BackendClient> client) {
    if (!client)
        co_return;
    try {
        co_await client->refreshSession();
    } catch (const std::exception &e) {
        if (client)
            qDebug().noquote() << QStringLiteral("Session refresh failed: ") +
                                      client->maskSecrets(QString::fromUtf8(e.what()));
    }
}

} // namespace

// The parts come out already percent-encoded, as endpoint() expects. Columns * with a filter on
// id, operator eq, value 7, and an ascending order by name with nulls last give
// select=*&id=eq.7&order=name.asc.nullslast.
QByteArray TableQuery::queryString() const {
    QByteArray q = "select=" + encodeValue(columns);
    for (const Filter &f : filters)
        q += '&' + encodeValue(f.column) + '=' + encodeValue(f.op + QLatin1Char('.') + f.value);
    if (order) {
        q += "&order=" + encodeValue(order->column + (order->ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                                     (order->nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast")));
    }
    if (limit)
        q += "&limit=" + QByteArray::number(*limit);
    return q;
}

BackendClient::BackendClient(BackendConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)) {
    while (m_config.url.endsWith(QLatin1Char('/')))
        m_config.url.chop(1);
    if (!m_config.sessionStore)
        m_config.sessionStore = std::make_shared<MemorySessionStore>();
    QUrl ws(m_config.url + QStringLiteral("/realtime/v1/websocket"));
    ws.setScheme(ws.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    m_realtime = std::make_unique<RealtimeClient>(ws, m_config.anonKey, m_config.realtime);
    m_refreshTimer.setInterval(m_config.autoRefreshTickMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &BackendClient::autoRefreshTick);
    connect(m_realtime.get(), &RealtimeClient::accessTokenRefused, this,
            &BackendClient::onRealtimeTokenRefused);
}

BackendClient::~BackendClient() = default;

QCoro::Task<void> BackendClient::initialize() {
    std::optional<QByteArray> stored;
    try {
        // A store that fails to load counts as an empty one, and so do damaged bytes: start-up
        // goes on signed out.
        stored = co_await m_config.sessionStore->load();
    } catch (...) {
    }
    if (stored) {
        const QJsonDocument doc = QJsonDocument::fromJson(*stored);
        m_session = sessionFromJson(doc.object(), Clock::nowUtc());
    }
    m_realtime->setAuth(m_session ? m_session->accessToken : m_config.anonKey);
    // Announced before the refresh below, so the stored user shows at once even when the token has
    // expired or the network is slow. A refused refresh follows up with a signedOut event.
    emit authStateChanged(AuthEvent::initialSession, currentUser());
    m_refreshTimer.start();
    // secsTo counts from the expiry to now, so it is negative while the token is valid. With a
    // margin of 60, a token with 30 seconds left gives -30, which is above -60, and is refreshed;
    // one with 90 left gives -90 and is not.
    if (m_session && m_session->expiresAt.secsTo(Clock::nowUtc()) > -m_config.refreshMarginSeconds) {
        try {
            co_await refreshSession();
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Session refresh failed: ") +
                                      maskSecrets(QString::fromUtf8(e.what()));
        }
    }
}

std::optional<AuthUser> BackendClient::currentUser() const {
    return m_session ? std::optional<AuthUser>(m_session->user) : std::nullopt;
}

QString BackendClient::maskSecrets(QString text) const {
    // Tokens are replaced by value first, which catches them anywhere in a text; the pair pattern
    // then covers credentials outside the current session. The empty checks matter because
    // replacing an empty string would insert the mask at every position.
    if (m_session) {
        if (!m_session->accessToken.isEmpty())
            text.replace(m_session->accessToken, kMask);
        if (!m_session->refreshToken.isEmpty())
            text.replace(m_session->refreshToken, kMask);
    }
    if (!m_config.anonKey.isEmpty())
        text.replace(m_config.anonKey, kMask);
    return maskSecretPairs(text);
}

QUrl BackendClient::endpoint(const QString &path, const QByteArray &query) const {
    QUrl url(m_config.url + path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QByteArray BackendClient::bearer() const {
    return "Bearer " + (m_session ? m_session->accessToken : m_config.anonKey).toUtf8();
}

// Makes one request without retries and reports HTTP failures as data, not exceptions: status 0
// with a networkError text means that no HTTP answer came. Turning either kind into a BackendError
// is left to throwRestError and throwAuthError.
QCoro::Task<BackendClient::HttpAnswer> BackendClient::send(QByteArray verb, QUrl url, Headers headers,
                                                           QByteArray body) {
    QNetworkRequest request(url);
    request.setTransferTimeout(m_config.requestTimeoutMs);
    request.setRawHeader("apikey", m_config.anonKey.toUtf8());
    request.setRawHeader("x-client-info", m_config.clientInfo.toUtf8());
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = verb == "GET" ? m_network.get(request) : m_network.sendCustomRequest(request, verb, body);
    // Every way out of the coroutine releases the reply. deleteLater is needed because the code
    // may be resumed from a signal of that same reply, where a direct delete would destroy the
    // sender in the middle of its signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply,
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    // An answer past the bound is given up as it arrives.
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&tooLarge, reply, max = m_config.maxAnswerBytes](qint64 received, qint64 total) {
                         // total is the announced size, or -1 when unknown, so the larger of the
                         // two covers both cases. With a bound of 1000, an announced 5000 stops
                         // the transfer at the first report; an unannounced one stops once more
                         // than 1000 bytes have arrived.
                         if (!tooLarge && std::max(received, total) > max) {
                             // Set before abort(), which finishes the reply and so may resume the
                             // code that reads the flag.
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    co_await reply;
    HttpAnswer answer;
    if (tooLarge) {
        answer.networkError =
            QStringLiteral("the answer is larger than %1 bytes").arg(m_config.maxAnswerBytes);
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    if (answer.status == 0) {
        // An abort for size has already returned above, so a cancelled reply here is one stopped
        // by the transfer timeout.
        answer.networkError = reply->error() == QNetworkReply::OperationCanceledError
                                  ? QStringLiteral("the request timed out")
                                  : maskSecrets(reply->errorString());
    }
    co_return answer;
}

QCoro::Task<void> BackendClient::refreshIfExpiring() {
    if (!m_session || m_session->expiresAt.secsTo(Clock::nowUtc()) <= -m_config.refreshMarginSeconds)
        co_return;
    try {
        co_await refreshSession();
    } catch (const std::exception &e) {
        // A kept session goes on with its token; a lost one with the key.
        qDebug().noquote() << QStringLiteral("Session refresh failed: ") + maskSecrets(QString::fromUtf8(e.what()));
    }
}

// Keeps a call made for one user from going out under another's session. If a refused refresh
// ended the session, that stored error is thrown, so callers learn the real reason rather than a
// general missing session.
void BackendClient::requireSessionOf(const QString &userId) const {
    if (m_session && m_session->user.id == userId)
        return;
    if (!m_session && m_sessionEndError)
        std::rethrow_exception(m_sessionEndError);
    throw BackendError(kAuthError, 400, QStringLiteral("session_missing"),
                       m_session ? QStringLiteral("The session belongs to another user")
                                 : QStringLiteral("Auth session missing!"));
}

QCoro::Task<BackendClient::HttpAnswer> BackendClient::sendRest(QByteArray verb, QString path,
                                                               QByteArray query, Headers headers,
                                                               QByteArray body, QString asUser) {
    // Refreshing comes before the user check because it can end or replace the session. Nothing
    // waits between that check and bearer(), so the token sent belongs to asUser when one is
    // given.
    co_await refreshIfExpiring();
    if (!asUser.isEmpty())
        requireSessionOf(asUser);
    // Remembered to tell after the answer whether the session has a newer token. Without a session
    // the anon key was used, and a 401 is then returned as it is.
    const std::optional<QString> usedToken = m_session ? std::optional<QString>(m_session->accessToken) : std::nullopt;
    Headers all = headers;
    all.append({"authorization", bearer()});
    HttpAnswer answer = co_await send(verb, endpoint(path, query), all, body);
    if (answer.status != 401 || !usedToken)
        co_return answer;

    std::exception_ptr refreshError;
    // Another call may have refreshed the token while this one was under way.
    if (m_session && m_session->accessToken == *usedToken) {
        try {
            co_await refreshSession();
        } catch (...) {
            // Kept instead of thrown, since a failed refresh may leave the session in place, and
            // then the caller gets the original 401.
            refreshError = std::current_exception();
        }
    }
    if (refreshError) {
        try {
            std::rethrow_exception(refreshError);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Session refresh failed: ") +
                                      maskSecrets(QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }
    if (!m_session) {
        // The session is over: the call fails rather than going out again with the key.
        if (m_sessionEndError)
            std::rethrow_exception(m_sessionEndError);
        if (refreshError)
            std::rethrow_exception(refreshError);
        // Reached when the session went away during the call without a recorded error, as after a
        // sign-out. With no session this throws for any id, so the code below can use m_session.
        requireSessionOf(QString());
    }
    // Retried only with a new token; a refresh that failed and kept the session leaves the 401.
    if (m_session->accessToken == *usedToken)
        co_return answer;
    // The waits above may have let another user sign in, so the owner is checked again before the
    // retry.
    if (!asUser.isEmpty())
        requireSessionOf(asUser);
    // Built afresh from the caller's headers, so only the new token is sent. This second answer is
    // final, even when it is a 401 again.
    all = headers;
    all.append({"authorization", bearer()});
    co_return co_await send(verb, endpoint(path, query), all, body);
}

// Always throws, and callers count on not returning from it. A body that is not a JSON object,
// such as an HTML page with status 502, gives code 502 and message HTTP 502.
void BackendClient::throwRestError(const HttpAnswer &answer) const {
    if (answer.status == 0)
        throw BackendError(kNetworkError, 0, QString(), answer.networkError);
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (!doc.isObject()) {
        throw BackendError(kRestError, answer.status, QString::number(answer.status),
                           QStringLiteral("HTTP %1").arg(answer.status));
    }
    const QJsonObject o = doc.object();
    BackendError error(kRestError, answer.status, firstText(o, {"code", "error_code"}),
                       maskSecrets(firstText(o, {"message", "msg", "error_description", "error"})));
    error.details = maskSecrets(textOf(o.value(QStringLiteral("details"))));
    error.hint = maskSecrets(textOf(o.value(QStringLiteral("hint"))));
    throw error;
}

// Always throws, like throwRestError. Here the error key is read as a code, so error invalid_grant
// with error_description expired gives code invalid_grant and message expired. Missing parts fall
// back on the status.
void BackendClient::throwAuthError(const HttpAnswer &answer) const {
    if (answer.status == 0)
        throw BackendError(kNetworkError, 0, QString(), answer.networkError);
    const QJsonObject o = QJsonDocument::fromJson(answer.body).object();
    QString code = firstText(o, {"error_code", "code", "error"});
    if (code.isEmpty())
        code = QString::number(answer.status);
    QString message = firstText(o, {"msg", "error_description", "message"});
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(answer.status);
    throw BackendError(kAuthError, answer.status, code, maskSecrets(message));
}

// --- Auth ------------------------------------------------------------------------------------

std::optional<AuthSession> BackendClient::sessionFromJson(const QJsonObject &json, const QDateTime &now) {
    AuthSession s;
    s.accessToken = json.value(QStringLiteral("access_token")).toString();
    s.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    s.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    const QJsonValue expiresAt = json.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    // The absolute time wins over expires_in, which counts from now: 3600 read at 10:00 expires at
    // 11:00. With neither, expiresAt stays invalid and the session is turned down below.
    if (expiresAt.isDouble())
        s.expiresAt = QDateTime::fromSecsSinceEpoch(qint64(expiresAt.toDouble()), Qt::UTC);
    else if (expiresIn.isDouble())
        s.expiresAt = now.toUTC().addSecs(qint64(expiresIn.toDouble()));
    const QJsonObject user = json.value(QStringLiteral("user")).toObject();
    s.user.id = user.value(QStringLiteral("id")).toString();
    const QJsonValue email = user.value(QStringLiteral("email"));
    if (email.isString() && !email.toString().isEmpty())
        s.user.email = email.toString();
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || !s.expiresAt.isValid() || s.user.id.isEmpty())
        return std::nullopt;
    return s;
}

// Stores the expiry as an absolute time, so it still holds after a restart; the key names are
// those sessionFromJson reads. A missing email is written as null, which reads back as missing.
QByteArray BackendClient::sessionToJson(const AuthSession &s) {
    OrderedJsonObject user;
    user.insert(QStringLiteral("id"), s.user.id);
    user.insert(QStringLiteral("email"), s.user.email ? QJsonValue(*s.user.email) : QJsonValue());
    OrderedJsonObject o;
    o.insert(QStringLiteral("access_token"), s.accessToken)
        .insert(QStringLiteral("refresh_token"), s.refreshToken)
        .insert(QStringLiteral("token_type"), s.tokenType)
        .insert(QStringLiteral("expires_at"), QJsonValue(s.expiresAt.toSecsSinceEpoch()))
        .insert(QStringLiteral("user"), user);
    return o.toJson();
}

// The order matters: the new state and the realtime token are in place before listeners hear of
// the event, and the store comes last because it waits. A failing store is only logged, and the
// session in memory stays in force.
QCoro::Task<void> BackendClient::setSession(std::optional<AuthSession> session, AuthEvent event) {
    m_session = std::move(session);
    // A session that ends keeps the end error: the one doRefresh has just set must last for later
    // calls.
    if (m_session)
        m_sessionEndError = nullptr;
    m_realtime->setAuth(m_session ? m_session->accessToken : m_config.anonKey);
    // Serialised before the signal, since a listener may change the session; what is saved is then
    // what was set here.
    const std::optional<QByteArray> stored =
        m_session ? std::optional<QByteArray>(sessionToJson(*m_session)) : std::nullopt;
    emit authStateChanged(event, currentUser());
    std::shared_ptr<SessionStore> store = m_config.sessionStore;
    try {
        if (stored)
            co_await store->save(*stored);
        else
            co_await store->clear();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Session store failed");
    }
}

// Turns a sign-in link into a session. Tokens or errors are looked for in the fragment first, then
// in the query. The checks throw before setSession, so a bad link does not replace the current
// session.
QCoro::Task<void> BackendClient::getSessionFromUrl(QString link) {
    const QUrl url(link);
    QString params = url.fragment(QUrl::FullyEncoded);
    if (!params.contains(QLatin1String("access_token=")) && !params.contains(QLatin1String("error")))
        params = url.query(QUrl::FullyEncoded);
    const QUrlQuery query(params);
    auto value = [&query](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (query.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error_description"))) {
        QString code = value("error_code");
        if (code.isEmpty())
            code = value("error");
        QString description = value("error_description");
        description.replace(QLatin1Char('+'), QLatin1Char(' '));
        throw BackendError(kAuthError, 0, code, maskSecrets(description.isEmpty() ? code : description));
    }
    const QString accessToken = value("access_token");
    if (accessToken.isEmpty()) {
        if (query.hasQueryItem(QStringLiteral("code")))
            throw BackendError(kAuthError, 0, QStringLiteral("flow_state_not_found"),
                               QStringLiteral("The link carries a one-time code; this app signs in with the "
                                              "tokens in the link"));
        throw BackendError(kAuthError, 0, QStringLiteral("session_missing"), QStringLiteral("No session in the link"));
    }
    const QString refreshToken = value("refresh_token");
    bool inOk = false;
    bool atOk = false;
    const qint64 expiresIn = value("expires_in").toLongLong(&inOk);
    const qint64 expiresAt = value("expires_at").toLongLong(&atOk);
    // The ok flags are false for a missing or non-numeric value. One of the two expiries is
    // enough, but without a refresh token the session could not be renewed.
    if (refreshToken.isEmpty() || (!inOk && !atOk))
        throw BackendError(kAuthError, 0, QStringLiteral("session_missing"),
                           QStringLiteral("The link lacks its refresh token or its expiry"));

    // The server is asked with the link's own token, not bearer(): this tests that token and
    // yields the id of its user, which the link does not supply.
    const HttpAnswer answer =
        co_await send("GET", endpoint(QStringLiteral("/auth/v1/user")),
                      {{"authorization", "Bearer " + accessToken.toUtf8()}, {"x-supabase-api-version", "2024-01-01"}},
                      {});
    if (!isSuccess(answer.status)) {
        try {
            throwAuthError(answer);
        } catch (BackendError &e) {
            // The link's token is not ours yet: mask it by hand.
            throw BackendError(e.typeName(), e.status(), e.code(), QString(e.message()).replace(accessToken, kMask));
        }
    }
    const QJsonObject user = QJsonDocument::fromJson(answer.body).object();
    AuthSession session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    const QString tokenType = value("token_type");
    if (!tokenType.isEmpty())
        session.tokenType = tokenType;
    session.expiresAt = atOk ? QDateTime::fromSecsSinceEpoch(expiresAt, Qt::UTC) : Clock::nowUtc().addSecs(expiresIn);
    session.user.id = user.value(QStringLiteral("id")).toString();
    const QJsonValue email = user.value(QStringLiteral("email"));
    if (email.isString() && !email.toString().isEmpty())
        session.user.email = email.toString();
    if (session.user.id.isEmpty())
        throw BackendError(kFormatError, answer.status, QString(), QStringLiteral("The user answer has no id"));
    co_await setSession(session, AuthEvent::signedIn);
}

QCoro::Task<void> BackendClient::refreshSession() {
    // A refresh is already running: wait for it and share its outcome, because a second request
    // would send the same refresh token again. If the client is gone after the wait, its error
    // cannot be read and the call returns quietly.
    if (m_refreshing) {
        QPointer<BackendClient> self(this);
        co_await SignalWait(this, &BackendClient::refreshFinished);
        if (self && self->m_refreshError)
            std::rethrow_exception(self->m_refreshError);
        co_return;
    }
    m_refreshing = true;
    m_refreshError = nullptr;
    try {
        // Failures are caught so that the flag is reset and the signal sent either way; otherwise
        // waiters would hang and later calls would join a refresh that is over.
        co_await doRefresh();
    } catch (...) {
        m_refreshError = std::current_exception();
    }
    // Reset before the signal, so a waiter that asks for another refresh starts a new one.
    m_refreshing = false;
    emit refreshFinished();
    if (m_refreshError)
        std::rethrow_exception(m_refreshError);
}

QCoro::Task<void> BackendClient::doRefresh() {
    if (!m_session)
        throw BackendError(kAuthError, 0, QStringLiteral("session_missing"), QStringLiteral("No session to refresh"));
    const QString refreshToken = m_session->refreshToken;
    const QByteArray body = OrderedJsonObject().insert(QStringLiteral("refresh_token"), refreshToken).toJson();
    const HttpAnswer answer =
        co_await send("POST", endpoint(QStringLiteral("/auth/v1/token"), "grant_type=refresh_token"),
                      {{"content-type", "application/json;charset=UTF-8"},
                       {"authorization", "Bearer " + m_config.anonKey.toUtf8()},
                       {"x-supabase-api-version", kApiVersion}},
                      body);
    if (!m_session || m_session->refreshToken != refreshToken)
        co_return; // signed out, or another session arrived, while this one was refreshed
    if (isSuccess(answer.status)) {
        const std::optional<AuthSession> session =
            sessionFromJson(QJsonDocument::fromJson(answer.body).object(), Clock::nowUtc());
        if (!session)
            throw BackendError(kFormatError, answer.status, QString(), QStringLiteral("The refreshed session is incomplete"));
        co_await setSession(session, AuthEvent::tokenRefreshed);
        co_return;
    }
    if (answer.status >= 400 && answer.status < 500) {
        // The refresh token is refused for good: the session is over, and calls made for it
        // fail with this error from now on.
        std::exception_ptr refused;
        try {
            throwAuthError(answer);
        } catch (...) {
            refused = std::current_exception();
        }
        // Set before setSession, whose signedOut event may lead listeners to make calls: those
        // then already fail with this reason.
        m_sessionEndError = refused;
        co_await setSession(std::nullopt, AuthEvent::signedOut);
        std::rethrow_exception(refused);
    }
    // 5xx or no answer: the session stays and the next look of the automatic refresh tries again.
    throwAuthError(answer);
}

// A token refused on the realtime side is renewed here, and setSession then hands the new one to
// the realtime client. The slot cannot wait, so the refresh runs detached.
void BackendClient::onRealtimeTokenRefused(const QString &token) {
    // A token already replaced, or no session at all: nothing to refresh.
    if (!m_session || m_session->accessToken != token)
        return;
    refreshDetached(QPointer<BackendClient>(this));
}

void BackendClient::autoRefreshTick() {
    if (!m_session || m_refreshing)
        return;
    if (m_session->expiresAt.secsTo(Clock::nowUtc()) > -m_config.refreshMarginSeconds)
        refreshDetached(QPointer<BackendClient>(this));
}

QCoro::Task<void> BackendClient::signOut() {
    if (!m_session)
        co_return;
    const QByteArray token = m_session->accessToken.toUtf8();
    m_sessionEndError = nullptr;
    // Signing out locally comes before the request, so it holds even if the server cannot be
    // reached. The token was copied first because this call drops the session.
    co_await setSession(std::nullopt, AuthEvent::signedOut);
    const HttpAnswer answer =
        co_await send("POST", endpoint(QStringLiteral("/auth/v1/logout"), "scope=local"),
                      {{"authorization", "Bearer " + token},
                       {"content-type", "application/json;charset=UTF-8"},
                       {"x-supabase-api-version", kApiVersion}},
                      {});
    // With 401, 403 or 404 the server no longer accepts or knows the session, which counts as
    // signed out.
    if (isSuccess(answer.status) || answer.status == 401 || answer.status == 403 || answer.status == 404)
        co_return;
    throwAuthError(answer);
}

// --- REST ------------------------------------------------------------------------------------

QCoro::Task<QJsonArray> BackendClient::select(TableQuery query, QString asUser) {
    const HttpAnswer answer =
        co_await sendRest("GET", QStringLiteral("/rest/v1/") + query.table, query.queryString(),
                          {{"accept-profile", "public"}}, {}, asUser);
    if (!isSuccess(answer.status))
        throwRestError(answer);
    const QJsonDocument doc = co_await readJson(answer.body);
    if (!doc.isArray())
        throw BackendError(kFormatError, answer.status, QString(), QStringLiteral("The answer is not a JSON array"));
    co_return doc.array();
}

QCoro::Task<std::optional<QJsonObject>> BackendClient::selectMaybeSingle(TableQuery query, QString asUser) {
    // All rows the query matches are fetched before they are counted. None gives an empty result,
    // one is returned, and two or more throw the code PostgREST itself uses for a single-object
    // request.
    const QJsonArray rows = co_await select(std::move(query), std::move(asUser));
    if (rows.size() > 1)
        throw BackendError(kRestError, 406, QStringLiteral("PGRST116"),
                           QStringLiteral("JSON object requested, multiple (or no) rows returned"));
    if (rows.isEmpty())
        co_return std::nullopt;
    if (!rows.at(0).isObject())
        throw BackendError(kFormatError, 200, QString(), QStringLiteral("The row is not a JSON object"));
    co_return rows.at(0).toObject();
}

QCoro::Task<std::optional<QJsonObject>> BackendClient::upsert(QString table, OrderedJsonObject row,
                                                              UpsertOptions options, QString asUser) {
    // With onConflict user_id,id and returnRow set this builds on_conflict=user_id%2Cid&select=*.
    // An empty onConflict is left out, and the server then matches on the primary key.
    QByteArray query;
    if (!options.onConflict.isEmpty())
        query = "on_conflict=" + encodeValue(options.onConflict);
    if (options.returnRow)
        query += (query.isEmpty() ? "" : "&") + QByteArray("select=*");
    Headers headers{{"content-profile", "public"}, {"content-type", "application/json"}};
    // merge-duplicates makes the insert update a row that already exists. return=representation
    // sends the stored row back, and the accept type asks for it as one object instead of an
    // array.
    if (options.returnRow) {
        headers.append(qMakePair(QByteArray("prefer"), QByteArray("resolution=merge-duplicates, return=representation")));
        headers.append(qMakePair(QByteArray("accept"), QByteArray("application/vnd.pgrst.object+json")));
    } else {
        headers.append(qMakePair(QByteArray("prefer"), QByteArray("resolution=merge-duplicates")));
    }
    const HttpAnswer answer =
        co_await sendRest("POST", QStringLiteral("/rest/v1/") + table, query, headers, row.toJson(), asUser);
    if (!isSuccess(answer.status))
        throwRestError(answer);
    if (!options.returnRow)
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (doc.isObject())
        co_return doc.object();
    if (doc.isArray() && doc.array().size() == 1 && doc.array().at(0).isObject())
        co_return doc.array().at(0).toObject();
    throw BackendError(kFormatError, answer.status, QString(), QStringLiteral("The stored row did not come back as one object"));
}

QCoro::Task<QByteArray> BackendClient::rpcText(QString name, QJsonObject params, QString asUser) {
    const HttpAnswer answer =
        co_await sendRest("POST", QStringLiteral("/rest/v1/rpc/") + name, {},
                          {{"content-profile", "public"}, {"content-type", "application/json"}},
                          QJsonDocument(params).toJson(QJsonDocument::Compact), asUser);
    if (!isSuccess(answer.status))
        throwRestError(answer);
    co_return answer.body;
}

QCoro::Task<QJsonValue> BackendClient::rpc(QString name, QJsonObject params, QString asUser) {
    const QByteArray body = co_await rpcText(name, params, asUser);
    // A function that returns nothing may answer with an empty body, which becomes a null value
    // rather than a parse error.
    if (body.trimmed().isEmpty())
        co_return QJsonValue();
    QJsonParseError parseError;
    // QJsonDocument holds only an array or an object at the top level, so a bare scalar such as 5
    // is reported as invalid; rpcText hands over such an answer unparsed.
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw BackendError(kFormatError, 200, QString(), QStringLiteral("The answer is not valid JSON"));
    co_return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
