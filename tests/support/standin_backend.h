#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

// A stand-in for the hosted backend, in the test process, on 127.0.0.1 and a random port.
// It speaks the same wire protocol as the real service (auth, REST tables and procedures,
// realtime websocket) closely enough for our client, keeps every row in memory, records every
// request and websocket frame, and injects faults on request.
//
//   StandInBackend backend;
//   QVERIFY(backend.start());
//   auto s = backend.createSession(backend.createUser("a@example.com"));
//   // point the client at backend.url() with backend.anonKey(), hand it backend.callbackUrl(s)
//   QCOMPARE(backend.requestsTo("/rest/v1/tasks").size(), 1);
//
// What it serves:
// - GET  /auth/v1/user                      the user of a valid access token (Bearer JWT)
// - POST /auth/v1/token?grant_type=refresh_token   {"refresh_token":...} -> a new session; the
//                                           used refresh token is revoked (10 s reuse interval)
// - POST /auth/v1/logout[?scope=local|global]      204; ends the session (its refresh tokens and
//                                           /auth/v1/user stop working; issued JWTs still pass REST)
// - GET|POST /rest/v1/<table> for tasks, pomodoro_sessions, session_attributions, user_profiles:
//   select=, eq./neq./gt./gte./lt./lte./is. filters, order=col[.asc|.desc][.nullsfirst|.nullslast],
//   limit=, offset=; POST of one object or an array, on_conflict=, Prefer resolution=merge-duplicates
//   / ignore-duplicates and return=representation|minimal; accept application/vnd.pgrst.object+json
//   (406 "PGRST116" unless exactly one row). Per-user access: a caller sees and writes only rows whose
//   user_id is its token's sub (another user's row under the same key -> 403 "42501"; a signed-out
//   caller reads nothing and writes nothing). user_profiles.nickname is unique -> 409 "23505".
//   Unknown columns (400 "PGRST204"/"42703"), missing required values (400 "23502") and mistyped
//   values (400 "22P02") are refused as the real database would.
// - POST /rest/v1/rpc/<name> for leaderboard_top, leaderboard_meta, pomodoro_distribution,
//   top_countries with body {"tz_offset_minutes":<integer>} (exactly that key); answers the fixture
//   set by setRpcResult (default "[]").
// - GET  /realtime/v1/websocket?apikey=K&vsn=2.0.0 (websocket, frames [join_ref,ref,topic,event,payload]):
//   phx_join (reply echoes postgres_changes with server ids, then a "system" frame), heartbeat
//   (reply ok, same ref), access_token (switches the channel's user), phx_leave (reply, phx_close).
//   Every stored row change is pushed as "postgres_changes" to the joined channels of the row's owner
//   that subscribed its table, with "columns"; DELETE carries an empty "record".
// - GET  /auth.html                         a page whose link (and script) send a fresh session of the
//   auth-page user back through "quillmere://login-callback#access_token=...".
//
// Times are stored and returned as the database prints them: "2024-05-01T08:30:00+00:00" (with a
// fraction only when it is not zero). Errors have the real service's JSON shapes. Every request
// needs the apikey header (or query parameter) equal to anonKey().
class StandInBackend : public QObject {
    Q_OBJECT
public:
    struct Session {
        QString userId;
        QString email;
        QString accessToken;
        QString refreshToken;
        int expiresIn = 0;
        qint64 expiresAt = 0; // Unix seconds
    };

    // One request as it arrived, with the answer it got. Header names are lower case.
    struct Request {
        QByteArray method;
        QString path;
        QByteArray rawQuery;                  // as sent, still encoded
        QList<QPair<QString, QString>> query; // decoded ('+' as a blank), in order
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
        int status = 0; // 0 when the connection was dropped without an answer
        QByteArray responseBody;
        QString fault; // the injected fault, or empty
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QString queryValue(const QString &key) const; // the first value of the key, or a null string
        QJsonValue json() const;                      // the body parsed, or undefined
    };

    // One websocket text frame. socket counts the connections from 1.
    struct Frame {
        int socket = 0;
        bool fromClient = false;
        QByteArray text;
        QJsonArray array() const; // the frame parsed, or empty
        QString event() const { return array().at(3).toString(); }
        QString topic() const { return array().at(2).toString(); }
    };

    enum class FaultKind {
        Status,        // answer `status` with `body` (a JSON error when empty); nothing is applied
        MalformedJson, // apply, then answer 200 with a cut-off JSON body
        Delay,         // apply, then answer only after `delayMs`
        Drop,          // close the connection without an answer (afterApply: after applying); the
                       // network stack retries once on a fresh connection, so use times >= 2
        ExpiredToken,  // treat the request's access token as expired
    };
    struct Fault {
        FaultKind kind = FaultKind::Status;
        QByteArray method;    // empty: any
        QString pathContains; // empty: any path
        int status = 500;
        QByteArray body;
        int delayMs = 0;
        bool afterApply = false; // Drop only
        int times = 1;           // how many matching requests it hits; -1 for ever
    };

    // Random faults: each HTTP request (and, with dropWebSockets, each client frame) fails with
    // `percent` probability, until `maxFaults` faults were injected. Kinds: 500, 503, malformed JSON,
    // a delay of `delayMs`, a dropped connection before or after applying.
    struct RandomFaults {
        quint32 seed = 1;
        int percent = 20;
        int maxFaults = 50;
        int delayMs = 3000;
        bool dropWebSockets = true;
    };

    explicit StandInBackend(QObject *parent = nullptr);
    ~StandInBackend() override;

    bool start(quint16 port = 0); // listens on 127.0.0.1; false when the port is taken
    QString url() const;          // "http://127.0.0.1:<port>"
    quint16 port() const;
    QString anonKey() const; // a 46-character publishable key
    void setAnonKey(const QString &key);

    // The clock of token expiry, reuse intervals, defaults and commit times (real time by default).
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    // Users and sessions.
    QString createUser(const QString &email = QString(), const QString &userId = QString());
    Session createSession(const QString &userId, int expiresInSeconds = 3600);
    void setAccessTokenLifetime(int seconds);                // of tokens from a refresh (default 3600)
    static QString callbackFragment(const Session &session); // "access_token=...&expires_at=...&..."
    static QString callbackUrl(const Session &session);      // "quillmere://login-callback#" + fragment
    QString issueToken(const QString &userId, qint64 expiresAt) const; // a signed JWT (no session)
    void expireAccessTokens(); // every access token issued so far counts as expired from now on
    void revokeSession(const Session &session);  // its refresh token no longer works
    void setAuthPageUser(const QString &userId); // whom /auth.html signs in (default: a new user)
    int refreshCount() const;                    // successful refreshes so far

    // Stored rows of every user. A row written here is pushed through realtime like a client's.
    QList<QJsonObject> rows(const QString &table) const;
    std::optional<QJsonObject> row(const QString &table, const QJsonObject &key) const;
    void putRow(const QString &table, const QJsonObject &row);    // insert or merge, as another device
    void deleteRow(const QString &table, const QJsonObject &key); // gone outright (realtime DELETE)
    void clearRows();
    void setTableMissing(const QString &table, bool missing = true);

    // Leaderboard fixtures: the raw JSON answer of a procedure (kept byte for byte).
    void setRpcResult(const QString &name, const QByteArray &json);
    void setRpcRows(const QString &name, const QJsonArray &rows);

    // Records.
    QList<Request> requests() const;
    QList<Request> requestsTo(const QString &pathPrefix) const;
    QList<Frame> frames() const;
    QList<Frame> framesWithEvent(const QString &event, bool fromClient) const;
    void clearRecords();
    int openWebSocketCount() const;
    int joinedChannelCount() const;

    // Faults.
    void addFault(const Fault &fault);
    void failNext(const QString &pathContains, int status, int times = 1);
    void failRefresh(int status, int times = 1); // the refresh endpoint answers `status`
    void clearFaults();
    void setRandomFaults(const RandomFaults &faults);
    void stopRandomFaults();
    int randomFaultsInjected() const;
    void dropWebSockets();                 // aborts every open websocket
    void setHeartbeatReplies(bool answer); // false: heartbeats go unanswered
    void setRealtimeTextValues(bool text); // true: int4/int8/bool values pushed as text ("5", "t")
    void setRealtimeColumns(bool send);    // false: frames come without "columns"
    // Every HTTP answer leaves `ms` after the request arrived (a network's latency); answers to
    // requests on separate connections overlap. 0 (the default): at once.
    void setRequestDelay(int ms);
    // The most HTTP requests that were waiting for their answers at the same time (since the
    // start, or the last reset).
    int maxRequestsInFlight() const;
    void resetMaxRequestsInFlight();

signals:
    void requestRecorded();
    void frameRecorded();

private:
    struct Private;
    std::unique_ptr<Private> d;
    friend struct Private;
};
