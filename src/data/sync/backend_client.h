#pragma once

#include "data/sync/backend_types.h"
#include "data/sync/ordered_json.h"
#include "data/sync/realtime_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

class SessionStore;

struct BackendConfig {
    // The project's base URL ("https://xyz.example.co"), without a trailing slash.
    QString url;
    // The publishable key.
    QString anonKey;
    // Where the signed-in session is kept between runs; none keeps it in memory only.
    std::shared_ptr<SessionStore> sessionStore;
    // Whole-request limit; a request that takes longer fails as a network failure.
    int requestTimeoutMs = 30000;
    // The largest answer read: one past it fails as a network failure as it arrives, never held
    // whole (a backend or a proxy can send any amount). Far above any answer the app reads.
    qint64 maxAnswerBytes = qint64(256) << 20;
    // The access token is refreshed once it expires within this many seconds.
    int refreshMarginSeconds = 90;
    // How often the automatic refresh looks at the expiry.
    int autoRefreshTickMs = 30000;
    RealtimeOptions realtime;
    QString clientInfo = QStringLiteral("quillmere/1.0.0");
};

// A table read: the chosen columns, equality and greater-than filters, one order and a limit.
struct TableQuery {
    struct Filter {
        QString column;
        QString op; // "eq", "gt"
        QString value;
    };
    struct Order {
        QString column;
        bool ascending = true;
        bool nullsFirst = false;
    };

    QString table;
    QString columns = QStringLiteral("*");
    QList<Filter> filters;
    std::optional<Order> order;
    std::optional<int> limit;

    explicit TableQuery(QString tableName, QString selectColumns = QStringLiteral("*"))
        : table(std::move(tableName)), columns(std::move(selectColumns)) {}
    TableQuery &eq(const QString &column, const QString &value) {
        filters.append({column, QStringLiteral("eq"), value});
        return *this;
    }
    TableQuery &gt(const QString &column, const QString &value) {
        filters.append({column, QStringLiteral("gt"), value});
        return *this;
    }
    TableQuery &orderBy(const QString &column, bool ascending, bool nullsFirst) {
        order = Order{column, ascending, nullsFirst};
        return *this;
    }
    TableQuery &limitTo(int n) {
        limit = n;
        return *this;
    }
    // The query string as the backend expects it ("select=*&user_id=eq.U&order=...").
    QByteArray queryString() const;
};

struct UpsertOptions {
    // Conflict target ("session_id,task_id"); none: the primary key.
    QString onConflict;
    // Ask for the stored row back as one object.
    bool returnRow = true;
};

// Our client of the hosted backend: auth (implicit flow: the session comes back in a callback
// link), the REST tables and procedures of the schema "public", and one realtime websocket.
// Every request carries the publishable key; REST requests carry the user's access token while
// signed in, else the key. The access token is refreshed ahead of its expiry, after a 401 and
// when the realtime service refuses it.
//
// A REST call made for a user (`asUser` set) goes out only with that user's session: without it
// the call fails unsent, with the error of the refresh that ended the session when that is what
// happened. It never falls back to the publishable key.
class BackendClient : public QObject {
    Q_OBJECT
public:
    explicit BackendClient(BackendConfig config, QObject *parent = nullptr);
    ~BackendClient() override;

    const BackendConfig &config() const { return m_config; }

    // Restores the stored session (refreshing it first when it has expired) and starts the
    // automatic refresh. Reports `initialSession`.
    QCoro::Task<void> initialize();

    // --- Auth ---
    const std::optional<AuthSession> &currentSession() const { return m_session; }
    std::optional<AuthUser> currentUser() const;
    // Takes the session from a sign-in callback link (tokens in the fragment, or the query) and
    // fetches its user. Throws BackendError for a link it cannot use.
    QCoro::Task<void> getSessionFromUrl(QString link);
    // Exchanges the refresh token for a new session. A 4xx answer ends the session (signed out);
    // a 5xx answer or a network failure keeps it. Throws on every failure. Concurrent calls
    // share one request.
    QCoro::Task<void> refreshSession();
    // Drops the local session first, then tells the backend (401, 403 and 404 answers are fine).
    QCoro::Task<void> signOut();
    // One look of the automatic refresh at the expiry (the timer calls it).
    void autoRefreshTick();

    // Throws unless `userId`'s session is the current one: the error of the refresh that ended
    // the session, or "session_missing".
    void requireSessionOf(const QString &userId) const;

    // --- REST ---
    // `asUser`: the user the call is made for (see the class comment); empty: whoever is signed
    // in, or nobody.
    QCoro::Task<QJsonArray> select(TableQuery query, QString asUser = {});
    // At most one row (limit 1 as given by the query); none when nothing matched.
    QCoro::Task<std::optional<QJsonObject>> selectMaybeSingle(TableQuery query, QString asUser = {});
    // Insert, or update the row with the same key. With returnRow the stored row comes back as
    // one object; without it nothing does.
    QCoro::Task<std::optional<QJsonObject>> upsert(QString table, OrderedJsonObject row,
                                                   UpsertOptions options = {}, QString asUser = {});
    // A remote procedure; its answer as parsed JSON.
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params, QString asUser = {});
    // The same call, its answer as the raw text (for readers that must tell 3 from 3.0).
    QCoro::Task<QByteArray> rpcText(QString name, QJsonObject params, QString asUser = {});

    // --- Realtime ---
    RealtimeClient *realtime() { return m_realtime.get(); }

    // A text with every token of this client, and every token-like query value, masked.
    QString maskSecrets(QString text) const;

signals:
    void authStateChanged(AuthEvent event, const std::optional<AuthUser> &user);
    // The shared refresh request has ended (for the calls that waited on it).
    void refreshFinished();

private:
    struct HttpAnswer {
        int status = 0;
        QByteArray body;
        QString networkError;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QCoro::Task<HttpAnswer> send(QByteArray verb, QUrl url, Headers headers, QByteArray body);
    QCoro::Task<HttpAnswer> sendRest(QByteArray verb, QString path, QByteArray query, Headers headers,
                                     QByteArray body, QString asUser);
    QCoro::Task<void> refreshIfExpiring();
    QCoro::Task<void> doRefresh();
    QCoro::Task<void> setSession(std::optional<AuthSession> session, AuthEvent event);
    void onRealtimeTokenRefused(const QString &token);
    QUrl endpoint(const QString &path, const QByteArray &query = {}) const;
    QByteArray bearer() const;
    [[noreturn]] void throwRestError(const HttpAnswer &answer) const;
    [[noreturn]] void throwAuthError(const HttpAnswer &answer) const;
    static std::optional<AuthSession> sessionFromJson(const QJsonObject &json, const QDateTime &now);
    static QByteArray sessionToJson(const AuthSession &session);

    BackendConfig m_config;
    QNetworkAccessManager m_network;
    std::optional<AuthSession> m_session;
    std::unique_ptr<RealtimeClient> m_realtime;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    std::exception_ptr m_refreshError;
    // The error of the refresh that ended the session; cleared by the next session or sign-out.
    std::exception_ptr m_sessionEndError;
};
