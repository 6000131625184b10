// The stand-in backend that the sync and leaderboard tests run against: its wire shapes, access
// rules and faults, spoken to with plain QNetworkAccessManager and QWebSocket.
#include "support/standin_backend.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

namespace {

// One HTTP reply copied into plain values, so a test can read it after the QNetworkReply is gone.
// A status of 0 means that no HTTP status line came back, which injectedFaults() uses to tell a
// broken transfer from a refusal. object() and array() parse the body again at each call and give
// an empty value when the body is of another kind or is not JSON.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Names are in lower case, as call() stores them, so look them up that way. A name sent twice
    // keeps its last value.
    QMap<QByteArray, QByteArray> headers;
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
};

// A blocking REST and auth caller that speaks as one user at a time. Changing the token between
// calls changes who asks, which the tests use to go from a valid token to a forged or refreshed
// one. It keeps a reference to the backend, so it must not outlive it.
class Client {
public:
    explicit Client(StandInBackend &backend) : m_backend(backend) {}
    QString token; // empty: the anon key
    // Zero sets no transfer limit on the request; the ten-second guard in call() still ends the
    // wait.
    int timeoutMs = 0;

    // Sends one request and runs a local event loop until the reply finishes, so tests read as
    // straight-line code. With apikey false the key header is left out, while the authorization
    // header still goes along.
    Answer call(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = QByteArray(),
                const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool apikey = true) {
        QNetworkRequest req(QUrl(m_backend.url() + pathAndQuery));
        if (apikey)
            req.setRawHeader("apikey", m_backend.anonKey().toUtf8());
        req.setRawHeader("authorization",
                         "Bearer " + (token.isEmpty() ? m_backend.anonKey() : token).toUtf8());
        if (!body.isEmpty())
            req.setRawHeader("content-type", "application/json");
        // These come after the defaults and setRawHeader replaces a header of the same name, so a
        // caller can override them. refreshAndLogout() swaps the plain JSON content type for one
        // with a charset this way.
        for (const auto &h : headers)
            req.setRawHeader(h.first, h.second);
        // Qt aborts the transfer when no bytes move for this long. The reply then finishes with an
        // error and, if no answer had begun, without a status, which is the outcome the delay
        // fault expects.
        if (timeoutMs)
            req.setTransferTimeout(timeoutMs);
        QNetworkReply *reply = m_nam.sendCustomRequest(req, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Keeps a reply that never finishes from hanging the whole run: after 10 s the loop ends
        // and the answer is built from what the reply holds by then. The loop is the timer's
        // context object, so the timer cannot fire into a loop that has already gone.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = reply->readAll();
        for (const auto &h : reply->rawHeaderPairs())
            a.headers.insert(h.first.toLower(), h.second);
        reply->deleteLater();
        return a;
    }

    // The accept-profile header picks the database schema for a read; writes name theirs with
    // content-profile, as upsert() does.
    Answer get(const QString &pathAndQuery) {
        return call("GET", pathAndQuery, {}, {{"accept-profile", "public"}});
    }

    // Inserts a row, or updates the one it collides with: merge-duplicates asks for the update and
    // return=representation for the stored row in the answer. The accept type asks for a bare
    // object instead of a one-element array, so Answer::object() can read it. Without on_conflict
    // in the query, the merge goes by the primary key.
    Answer upsert(const QString &table, const QJsonObject &row,
                  const QString &query = QStringLiteral("?select=*")) {
        return call("POST", "/rest/v1/" + table + query, QJsonDocument(row).toJson(QJsonDocument::Compact),
                    {{"content-profile", "public"},
                     {"prefer", "resolution=merge-duplicates,return=representation"},
                     {"accept", "application/vnd.pgrst.object+json"}});
    }

private:
    StandInBackend &m_backend;
    QNetworkAccessManager m_nam;
};

// A task with ten of the table's 25 columns, enough for a valid insert; the backend fills in the
// rest. Tests vary the id, the owner and the update time, since access rules, merging and pull
// order depend on these.
QJsonObject task(const QString &id, const QString &user, const QString &updatedAt,
                 const QString &title = QStringLiteral("Write")) {
    return QJsonObject{{"id", id},
                       {"user_id", user},
                       {"title", title},
                       {"completed_pomodoros", 0},
                       {"is_completed", false},
                       {"is_pinned", false},
                       {"sort_order", 1000},
                       {"created_at", "2024-05-01T08:00:00.000Z"},
                       {"updated_at", updatedAt},
                       {"deleted_at", QJsonValue()}};
}

// A realtime connection, joined to "realtime:sync:<user>" when join() is called.
class Socket {
public:
    QWebSocket ws;
    // Frames in order of arrival, each an array of join ref, ref, topic, event and payload. Hence
    // index 3 is the event and index 4 the payload throughout the tests. Text that is not a JSON
    // array is kept as an empty array.
    QList<QJsonArray> received;
    // The last ref sent. push() raises it before use, so the first frame carries "1".
    int ref = 0;

    // Opens the connection and waits for it, up to five seconds. The message handler and the spy
    // are both in place before open(), so neither an early frame nor the connected signal can be
    // missed. The handler captures this, so the object has to stay where it was built.
    explicit Socket(StandInBackend &backend) {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &t) {
            received.append(QJsonDocument::fromJson(t.toUtf8()).array());
        });
        QSignalSpy connected(&ws, &QWebSocket::connected);
        // Turns the http scheme into ws and leaves host and port alone. The vsn value 2.0.0
        // selects the Phoenix protocol whose frames are arrays; the parsing in this class relies
        // on that form.
        ws.open(QUrl(backend.url().replace("http", "ws") +
                     "/realtime/v1/websocket?apikey=" + backend.anonKey() + "&vsn=2.0.0"));
        connected.wait(5000);
    }
    // Sends one frame and returns its ref, which the server repeats at index 1 of its reply, so a
    // test can match the two. Pass a null join ref for frames that belong to no channel, such as a
    // heartbeat.
    QString push(const QJsonValue &joinRef, const QString &topic, const QString &event,
                 const QJsonObject &payload) {
        const QString r = QString::number(++ref);
        ws.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonArray{joinRef, r, topic, event, payload}).toJson(QJsonDocument::Compact)));
        return r;
    }
    // Asks for inserts, updates and deletions on the three tables and returns the join ref. It
    // does not wait for the reply; a test has to wait before it relies on the channel being
    // joined.
    QString join(const QString &userId, const QString &token) {
        QJsonArray changes;
        for (const char *t : {"tasks", "pomodoro_sessions", "session_attributions"})
            changes.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", t}});
        // Phoenix wants a join frame to carry the same value as join ref and as ref, so this works
        // out ahead what push() will use. With ref at 0 this gives "1", and push() then raises ref
        // to 1 and sends "1" as well. A frame pushed in between would break the match.
        const QString r = QString::number(ref + 1);
        push(r, "realtime:sync:" + userId, "phx_join",
             QJsonObject{{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                                {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                                                {"postgres_changes", changes},
                                                {"private", false}}},
                         {"access_token", token}});
        return r;
    }
    QList<QJsonArray> withEvent(const QString &event) const {
        QList<QJsonArray> out;
        // A frame too short to have an event gives an empty string at index 3 and so matches no
        // event name.
        for (const QJsonArray &f : received)
            if (f.at(3).toString() == event)
                out.append(f);
        return out;
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with a new backend without users, rows or recorded requests from another case.
class TestStandInBackend : public QObject {
    Q_OBJECT

    StandInBackend *backend = nullptr;
    // The backend's time. It stands still until a test moves it, so expiry can be checked to the
    // second without waiting.
    QDateTime clock;

private slots:
    void init() {
        backend = new StandInBackend;
        clock = QDateTime::currentDateTimeUtc();
        // The lambda reads the member at each call, so a later change of clock takes effect at
        // once, with no need to set it again.
        backend->setClock([this] { return clock; });
        QVERIFY(backend->start());
    }
    // Runs after the test function has returned, even after a failed check, so the Client and
    // Socket locals that refer to the backend are already gone when it is deleted.
    void cleanup() {
        delete backend;
        backend = nullptr;
    }

    void sessionFromTokensAndUser() {
        const QString uid = backend->createUser("a@example.com");
        const auto s = backend->createSession(uid, 600);
        // An exact comparison works because the clock has not moved since the session was made.
        QCOMPARE(s.expiresAt, clock.toSecsSinceEpoch() + 600);
        const QString fragment = StandInBackend::callbackFragment(s);
        QVERIFY(fragment.startsWith("access_token=" + s.accessToken + "&"));
        QVERIFY(fragment.contains("&refresh_token=" + s.refreshToken));
        QVERIFY(fragment.contains("&expires_in=600") && fragment.contains("&token_type=bearer"));
        QVERIFY(StandInBackend::callbackUrl(s).startsWith("quillmere://login-callback#access_token="));

        Client c(*backend);
        c.token = s.accessToken;
        const Answer user = c.call("GET", "/auth/v1/user", {}, {{"x-supabase-api-version", "2024-01-01"}});
        QCOMPARE(user.status, 200);
        QCOMPARE(user.object().value("id").toString(), uid);
        QCOMPARE(user.object().value("email").toString(), QString("a@example.com"));

        // The token is a signed HS256 JWT whose sub and exp tell the user and the expiry.
        const QList<QByteArray> parts = s.accessToken.toLatin1().split('.');
        QCOMPARE(parts.size(), 3);
        // The middle part of a JWT holds the claims, in the URL-safe base64 alphabet; the standard
        // alphabet would misread any - or _ in it.
        const QJsonObject claims =
            QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
        QCOMPARE(claims.value("sub").toString(), uid);
        QCOMPARE(claims.value("exp").toInteger(), s.expiresAt);

        // A forged signature is refused by the user endpoint and by REST.
        c.token = QString::fromLatin1(parts[0] + '.' + parts[1] + ".AAAA");
        QCOMPARE(c.call("GET", "/auth/v1/user").status, 403);
        const Answer rest = c.get("/rest/v1/tasks?select=*");
        QCOMPARE(rest.status, 401);
        QCOMPARE(rest.object().value("code").toString(), QString("PGRST301"));
    }

    // Follows one session through refresh, reuse of the spent refresh token and sign-out. The
    // order matters: the first refresh yields the tokens that the later steps compare with and
    // sign out.
    void refreshAndLogout() {
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        const QByteArray body = "{\"refresh_token\":\"" + s.refreshToken.toUtf8() + "\"}";
        const Answer a = c.call("POST", "/auth/v1/token?grant_type=refresh_token", body,
                                {{"content-type", "application/json;charset=UTF-8"}});
        QCOMPARE(a.status, 200);
        const QJsonObject fresh = a.object();
        QVERIFY(fresh.value("access_token").toString() != s.accessToken);
        QVERIFY(fresh.value("refresh_token").toString() != s.refreshToken);
        QCOMPARE(fresh.value("token_type").toString(), QString("bearer"));
        QCOMPARE(fresh.value("expires_in").toInt(), 3600);
        QCOMPARE(fresh.value("user").toObject().value("id").toString(), s.userId);
        // Has to be read before the token is sent again below, so that it counts a single refresh.
        QCOMPARE(backend->refreshCount(), 1);
        // The recorded request keeps its wire shape.
        const auto rec = backend->requestsTo("/auth/v1/token").constLast();
        QCOMPARE(rec.rawQuery, QByteArray("grant_type=refresh_token"));
        QCOMPARE(rec.header("authorization"), "Bearer " + backend->anonKey().toUtf8());
        // The client had no user token at this point, so the recorded authorization header above
        // held the anon key; the user is known from the refresh token in the body alone.
        QCOMPARE(rec.json().toObject().value("refresh_token").toString(), s.refreshToken);

        // The used token gives the same session within the reuse interval, and is refused after it.
        QCOMPARE(
            c.call("POST", "/auth/v1/token?grant_type=refresh_token", body).object().value("access_token"),
            fresh.value("access_token"));
        // Eleven seconds is past the reuse interval, so the very same request is now refused.
        clock = clock.addSecs(11);
        const Answer reused = c.call("POST", "/auth/v1/token?grant_type=refresh_token", body);
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.object().value("error_code").toString(), QString("refresh_token_already_used"));
        QCOMPARE(
            c.call("POST", "/auth/v1/token?grant_type=refresh_token", "{\"refresh_token\":\"nope\"}").status,
            400);

        // Sign-out ends the session: the user endpoint and the next refresh refuse it.
        c.token = fresh.value("access_token").toString();
        QCOMPARE(c.call("POST", "/auth/v1/logout?scope=local").status, 204);
        // The access token was issued for 3600 s and no more than 11 s have passed, so this
        // refusal comes from the sign-out and not from expiry.
        QCOMPARE(c.call("GET", "/auth/v1/user").status, 403);
        const QByteArray next =
            "{\"refresh_token\":\"" + fresh.value("refresh_token").toString().toUtf8() + "\"}";
        QCOMPARE(c.call("POST", "/auth/v1/token?grant_type=refresh_token", next).status, 400);
    }

    void expiredTokens() {
        const auto s = backend->createSession(backend->createUser(), 60);
        Client c(*backend);
        c.token = s.accessToken;
        QCOMPARE(c.get("/rest/v1/tasks?select=id&limit=1").status, 200);
        // One second past the 60 s lifetime. The code differs from that of a forged token,
        // PGRST303 against PGRST301, so a client can tell when a refresh would help.
        clock = clock.addSecs(61);
        const Answer rest = c.get("/rest/v1/tasks?select=id&limit=1");
        QCOMPARE(rest.status, 401);
        QCOMPARE(rest.object().value("code").toString(), QString("PGRST303"));
        QCOMPARE(rest.object().value("message").toString(), QString("JWT expired"));
        const Answer user = c.call("GET", "/auth/v1/user", {}, {{"x-supabase-api-version", "2024-01-01"}});
        QCOMPARE(user.status, 403);
        QCOMPARE(user.object().value("code").toString(), QString("bad_jwt"));

        // expireAccessTokens ends every token issued so far; a refresh still works and its token passes.
        clock = clock.addSecs(5);
        const auto t = backend->createSession(s.userId, 3600);
        c.token = t.accessToken;
        QCOMPARE(c.get("/rest/v1/tasks?select=id").status, 200);
        // The token above still had its full hour left, which shows that this call ends it without
        // any move of the clock.
        backend->expireAccessTokens();
        QCOMPARE(c.get("/rest/v1/tasks?select=id").status, 401);
        // Puts the refreshed token in a later second than the forced expiry. JWT times count whole
        // seconds, so tokens made within the same second cannot be told apart by time.
        clock = clock.addSecs(1);
        const Answer fresh = c.call("POST", "/auth/v1/token?grant_type=refresh_token",
                                    "{\"refresh_token\":\"" + t.refreshToken.toUtf8() + "\"}");
        QCOMPARE(fresh.status, 200);
        c.token = fresh.object().value("access_token").toString();
        QCOMPARE(c.get("/rest/v1/tasks?select=id").status, 200);
    }

    void apiKeyRequired() {
        Client c(*backend);
        // The authorization header still carries the anon key here, so the test shows that a
        // bearer token does not stand in for the apikey header.
        const Answer a = c.call("GET", "/rest/v1/tasks?select=id", {}, {}, false);
        QCOMPARE(a.status, 401);
        QCOMPARE(a.object().value("message").toString(), QString("No API key found in request"));
        QCOMPARE(c.call("GET", "/auth/v1/user", {}, {{"apikey", "wrong"}}, false).status, 401);
    }

    void upsertReturnsStoredObject() {
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        c.token = s.accessToken;
        QJsonObject row = task("t1", s.userId, "2024-05-01T08:30:00.000Z");
        row.insert("deadline", "2024-05-03T00:00:00.000Z");
        const Answer a = c.upsert("tasks", row);
        QCOMPARE(a.status, 201);
        QVERIFY(a.headers.value("content-type").startsWith("application/vnd.pgrst.object+json"));
        // Checked on the raw bytes, because QJsonObject sorts its keys and would lose the column
        // order.
        QVERIFY(a.body.startsWith("{\"id\":\"t1\",\"user_id\":")); // the table's column order
        const QJsonObject stored = a.object();
        QCOMPARE(stored.size(), 25);
        // Times come back in the database's spelling: the Z becomes +00:00 and trailing zeros of
        // the fraction go, so .000 disappears here and .500 becomes .5 below. A client that
        // compares times as text would see a change where there is none.
        QCOMPARE(stored.value("updated_at").toString(), QString("2024-05-01T08:30:00+00:00"));
        QCOMPARE(stored.value("deadline_is_date_only"), QJsonValue(false)); // default
        // QJsonValue() is null, while a key that is absent gives undefined, so this also proves
        // that the column is in the answer.
        QCOMPARE(stored.value("notes"), QJsonValue());

        // Merge on the primary key: one row, the new values.
        row.insert("title", "Rewrite");
        row.insert("updated_at", "2024-05-01T08:31:00.500Z");
        QCOMPARE(c.upsert("tasks", row).object().value("updated_at").toString(),
                 QString("2024-05-01T08:31:00.5+00:00"));
        QCOMPARE(backend->rows("tasks").size(), 1);
        QCOMPARE(backend->row("tasks", {{"id", "t1"}})->value("title").toString(), QString("Rewrite"));

        // Without merge-duplicates a second insert is a key violation.
        const Answer dup =
            c.call("POST", "/rest/v1/tasks", QJsonDocument(row).toJson(), {{"content-profile", "public"}});
        QCOMPARE(dup.status, 409);
        QCOMPARE(dup.object().value("code").toString(), QString("23505"));
        // keys() comes sorted, so this compares the set of names and not their order on the wire.
        QCOMPARE(dup.object().keys(), (QStringList{"code", "details", "hint", "message"}));
    }

    void pullFiltersOrderAndLimit() {
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        c.token = s.accessToken;
        backend->putRow("tasks", task("old", s.userId, "2024-05-01T08:30:00.000Z"));
        backend->putRow("tasks", task("new", s.userId, "2024-05-02T08:30:00.000Z"));
        // Spelled with +00:00 where the other rows use Z, so filter and order have to compare
        // points in time, not text.
        backend->putRow("tasks", task("mid", s.userId, "2024-05-01T09:00:00+00:00"));
        const QString u = s.userId;
        // The filter is strictly greater: "old" has exactly the given time and stays out. "mid" is
        // 30 minutes later and "new" a day later, so newest first gives new, mid.
        Answer a = c.get("/rest/v1/tasks?select=*&user_id=eq." + u +
                         "&updated_at=gt.2024-05-01T08%3A30%3A00.000Z&order=updated_at.desc.nullslast");
        QCOMPARE(a.status, 200);
        QStringList ids;
        for (const QJsonValue &v : a.array())
            ids << v.toObject().value("id").toString();
        QCOMPARE(ids, (QStringList{"new", "mid"}));

        a = c.get("/rest/v1/tasks?select=*&user_id=eq." + u + "&order=updated_at.desc.nullslast");
        QCOMPARE(a.array().size(), 3);
        a = c.get("/rest/v1/tasks?select=id&limit=1");
        QCOMPARE(a.array().size(), 1);
        QCOMPARE(a.array().first().toObject().keys(), QStringList{"id"});

        // An unencoded '+' in a time is a blank on the wire, as through the real gateway.
        QCOMPARE(c.get("/rest/v1/tasks?select=id&updated_at=gt.2024-05-01T08:30:00+00:00").status, 400);
        QCOMPARE(c.get("/rest/v1/tasks?select=id&updated_at=gt.2024-05-01T08:30:00%2B00:00").array().size(),
                 2);
        QCOMPARE(c.get("/rest/v1/tasks?select=nope").status, 400);

        // The object accept header wants exactly one row.
        const Answer many =
            c.call("GET", "/rest/v1/tasks?select=*", {}, {{"accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(many.status, 406);
        QCOMPARE(many.object().value("code").toString(), QString("PGRST116"));
        const Answer one = c.call("GET", "/rest/v1/tasks?select=*&id=eq.mid", {},
                                  {{"accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(one.object().value("id").toString(), QString("mid"));
    }

    void perUserAccess() {
        const auto a = backend->createSession(backend->createUser());
        const auto b = backend->createSession(backend->createUser());
        Client ca(*backend), cb(*backend), anon(*backend);
        ca.token = a.accessToken;
        cb.token = b.accessToken;
        QCOMPARE(ca.upsert("tasks", task("t1", a.userId, "2024-05-01T08:30:00.000Z")).status, 201);

        // B sees none of A's rows, cannot write under A's key, and cannot write rows owned by A.
        QCOMPARE(cb.get("/rest/v1/tasks?select=*").array().size(), 0);
        // B names itself as the owner but uses the id of A's row. Merging would hand the row over
        // to B, so the existing row's owner has to count as well as the new one's.
        const Answer takeover = cb.upsert("tasks", task("t1", b.userId, "2024-05-02T08:30:00.000Z"));
        QCOMPARE(takeover.status, 403);
        QCOMPARE(takeover.object().value("code").toString(), QString("42501"));
        // The opposite case: the id is free, but the row names A as its owner.
        QCOMPARE(cb.upsert("tasks", task("t2", a.userId, "2024-05-02T08:30:00.000Z")).status, 403);
        // Looks straight into the backend's store, since B's own reads would come back empty
        // whether or not A's row had been changed.
        QCOMPARE(backend->row("tasks", {{"id", "t1"}})->value("user_id").toString(), a.userId);
        QCOMPARE(backend->rows("tasks").size(), 1);

        // Signed out: reads come back empty, writes are refused.
        const Answer read = anon.get("/rest/v1/tasks?select=id&limit=1");
        QCOMPARE(read.status, 200);
        QCOMPARE(read.body, QByteArray("[]"));
        // A caller without a user gets 401 for a write, where a signed-in user writing someone
        // else's row gets 403.
        QCOMPARE(anon.upsert("tasks", task("t3", a.userId, "2024-05-02T08:30:00.000Z")).status, 401);
    }

    void attributionsAndProfiles() {
        const auto a = backend->createSession(backend->createUser());
        const auto b = backend->createSession(backend->createUser());
        Client ca(*backend), cb(*backend);
        ca.token = a.accessToken;
        cb.token = b.accessToken;
        QJsonObject attr{{"session_id", "s1"},
                         {"task_id", "t1"},
                         {"user_id", a.userId},
                         {"created_at", "2024-05-01T08:00:00.000Z"},
                         {"updated_at", "2024-05-01T08:00:00.000Z"},
                         {"deleted_at", QJsonValue()}};
        // The key is the pair of session and task, so both columns are named; %2C is the encoded
        // comma between them.
        const QString q = "?on_conflict=session_id%2Ctask_id&select=*";
        QCOMPARE(ca.upsert("session_attributions", attr, q).status, 201);
        // Deletion is a time in a column, not a removed row: the same pair is sent again with
        // deleted_at set, and the table still holds one row.
        attr.insert("deleted_at", "2024-05-01T09:00:00.000Z");
        QCOMPARE(ca.upsert("session_attributions", attr, q).object().value("deleted_at").toString(),
                 QString("2024-05-01T09:00:00+00:00"));
        QCOMPARE(backend->rows("session_attributions").size(), 1);
        // A conflict target must be a unique key, and one user can have many attributions, so
        // user_id alone is refused.
        QCOMPARE(ca.upsert("session_attributions", attr, "?on_conflict=user_id&select=*").status, 400);

        // Profiles: no row back is a 201 with an empty body; a nickname held by another user is 23505.
        auto profile = [](const QString &user, const QString &nick) {
            return QJsonDocument(QJsonObject{{"user_id", user},
                                             {"nickname", nick},
                                             {"country", "DE"},
                                             {"anonymous_in_leaderboard", false},
                                             {"nickname_updated_at", QJsonValue()},
                                             {"updated_at", "2024-05-01T08:00:00.000Z"}})
                .toJson(QJsonDocument::Compact);
        };
        // Neither return=representation nor the object accept type is asked for, which is why a
        // successful write below has an empty body.
        const QList<QPair<QByteArray, QByteArray>> h = {{"content-profile", "public"},
                                                        {"prefer", "resolution=merge-duplicates"}};
        const Answer ok = ca.call("POST", "/rest/v1/user_profiles", profile(a.userId, "Ann"), h);
        QCOMPARE(ok.status, 201);
        QVERIFY(ok.body.isEmpty());
        // The same user sending the same nickname merges with its own row and is no conflict.
        QCOMPARE(ca.call("POST", "/rest/v1/user_profiles", profile(a.userId, "Ann"), h).status, 201);
        // B's row has another user_id, so there is nothing to merge with, and the nickname already
        // held by A breaks a second unique rule. Asking for merge-duplicates does not help there.
        const Answer taken = cb.call("POST", "/rest/v1/user_profiles", profile(b.userId, "Ann"), h);
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.object().value("code").toString(), QString("23505"));
        const Answer read = ca.get("/rest/v1/user_profiles?select=*&user_id=eq." + a.userId + "&limit=1");
        QCOMPARE(read.array().size(), 1);
        QCOMPARE(read.array().first().toObject().value("nickname").toString(), QString("Ann"));
        QCOMPARE(cb.get("/rest/v1/user_profiles?select=*&user_id=eq." + a.userId + "&limit=1").array().size(),
                 0);
    }

    // Each case changes or adds a single field of a row that is otherwise valid, so the expected
    // code can come from that field alone.
    void refusesWhatTheDatabaseRefuses_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown column") << "colour" << QJsonValue("red") << 400 << "PGRST204";
        // The title is sent as an explicit null, not left out.
        QTest::newRow("missing title") << "title" << QJsonValue() << 400 << "23502";
        QTest::newRow("text for integer") << "sort_order" << QJsonValue("abc") << 400 << "22P02";
        QTest::newRow("fraction for integer") << "completed_pomodoros" << QJsonValue(1.5) << 400 << "22P02";
        QTest::newRow("bad time") << "updated_at" << QJsonValue("yesterday") << 400 << "22P02";
        QTest::newRow("number for bool") << "is_pinned" << QJsonValue(1) << 400 << "22P02";
    }
    void refusesWhatTheDatabaseRefuses() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        c.token = s.accessToken;
        QJsonObject row = task("t1", s.userId, "2024-05-01T08:30:00.000Z");
        row.insert(key, value);
        const Answer a = c.upsert("tasks", row);
        QCOMPARE(a.status, status);
        QCOMPARE(a.object().value("code").toString(), code);
        // A refused write must leave nothing behind, not even the valid fields.
        QVERIFY(backend->rows("tasks").isEmpty());
    }

    void procedures() {
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        c.token = s.accessToken;
        // Has a rank of 3.0 and a count in quotes on purpose. Parsing and writing it again could
        // turn 3.0 into 3, so the body is compared as bytes.
        const QByteArray raw = R"([{"window_kind":"day","rank":3.0,"user_id":"u","pomodoros":"4"}])";
        backend->setRpcResult("leaderboard_top", raw);
        const Answer top = c.call("POST", "/rest/v1/rpc/leaderboard_top", R"({"tz_offset_minutes":480})");
        QCOMPARE(top.status, 200);
        QCOMPARE(top.body, raw); // byte for byte, so clients can meet 3.0 and "4"
        QCOMPARE(backend->requestsTo("/rest/v1/rpc/")
                     .constLast()
                     .json()
                     .toObject()
                     .value("tz_offset_minutes")
                     .toInt(),
                 480);
        // No result was set for this procedure, so the default is an empty list. The negative
        // offset shows that the argument may be below zero.
        QCOMPARE(c.call("POST", "/rest/v1/rpc/top_countries", R"({"tz_offset_minutes":-210})").body,
                 QByteArray("[]"));
        // A procedure is looked up by its name together with its argument names, so a wrong
        // argument name is a 404, like an unknown procedure. A right name with a value that is no
        // whole number, as in the next two calls, is a 400.
        QCOMPARE(c.call("POST", "/rest/v1/rpc/top_countries", R"({"tz":0})").status, 404);
        QCOMPARE(c.call("POST", "/rest/v1/rpc/top_countries", R"({"tz_offset_minutes":"480"})").status, 400);
        QCOMPARE(c.call("POST", "/rest/v1/rpc/top_countries", R"({"tz_offset_minutes":4.5})").status, 400);
        QCOMPARE(c.call("POST", "/rest/v1/rpc/nope", R"({"tz_offset_minutes":0})")
                     .object()
                     .value("code")
                     .toString(),
                 QString("PGRST202"));
    }

    // The applied column says whether the row is stored in spite of the fault. For malformed JSON
    // and for the delay it is, although the client gets no usable answer; a client that retries
    // therefore has to cope with a write that already happened.
    void injectedFaults_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("networkError");
        QTest::newRow("status 500") << int(StandInBackend::FaultKind::Status) << 500 << false << false;
        QTest::newRow("status 503") << int(StandInBackend::FaultKind::Status) << 503 << false << false;
        QTest::newRow("malformed json")
            << int(StandInBackend::FaultKind::MalformedJson) << 200 << true << false;
        QTest::newRow("delay past the time limit")
            << int(StandInBackend::FaultKind::Delay) << 0 << true << true;
        QTest::newRow("dropped connection") << int(StandInBackend::FaultKind::Drop) << 0 << false << true;
        QTest::newRow("expired token")
            << int(StandInBackend::FaultKind::ExpiredToken) << 401 << false << false;
    }
    void injectedFaults() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, applied);
        QFETCH(bool, networkError);
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        c.token = s.accessToken;
        // Well below the 1500 ms delay set further down, so in the delay case the client gives up
        // first.
        c.timeoutMs = 300;
        StandInBackend::Fault f;
        f.kind = StandInBackend::FaultKind(kind);
        f.method = "POST";
        f.pathContains = "/rest/v1/tasks";
        f.status = status;
        f.delayMs = 1500;
        // The network stack retries a request once when its connection closes before an answer.
        f.times = f.kind == StandInBackend::FaultKind::Drop ? 3 : 1;
        backend->addFault(f);
        const Answer a = c.upsert("tasks", task("t1", s.userId, "2024-05-01T08:30:00.000Z"));
        // A broken transfer shows as an error with no status. A 500 or 401 also sets an error in
        // Qt, so the error alone would not tell the two apart.
        QCOMPARE(a.error != QNetworkReply::NoError && a.status == 0, networkError);
        if (!networkError)
            QCOMPARE(a.status, status);
        if (f.kind == StandInBackend::FaultKind::MalformedJson) {
            QJsonParseError err;
            QJsonDocument::fromJson(a.body, &err);
            QVERIFY(err.error != QJsonParseError::NoError);
        }
        // In the delay case this runs after about 300 ms, long before the delayed answer is due,
        // so the row has to be stored before the wait and not after it.
        QCOMPARE(backend->rows("tasks").size(), applied ? 1 : 0);
        QVERIFY(!backend->requestsTo("/rest/v1/tasks").constLast().fault.isEmpty());
        // Once the fault has had its hits, the next request goes through.
        backend->clearFaults();
        // Works from both starting points: where the faulty request was applied this merges with
        // the row, elsewhere it inserts it, and the status is 201 either way.
        QCOMPARE(c.upsert("tasks", task("t1", s.userId, "2024-05-01T08:30:00.000Z")).status, 201);
    }

    void failingRefreshAndMissingTable() {
        const auto s = backend->createSession(backend->createUser());
        Client c(*backend);
        const QByteArray body = "{\"refresh_token\":\"" + s.refreshToken.toUtf8() + "\"}";
        // Fails one refresh and then stops, without spending the refresh token: the same body gets
        // 400, then 500 after the second call, and then 200.
        backend->failRefresh(400);
        const Answer bad = c.call("POST", "/auth/v1/token?grant_type=refresh_token", body);
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.object().value("error_code").toString(), QString("refresh_token_not_found"));
        backend->failRefresh(500);
        QCOMPARE(c.call("POST", "/auth/v1/token?grant_type=refresh_token", body).status, 500);
        QCOMPARE(c.call("POST", "/auth/v1/token?grant_type=refresh_token", body).status, 200);

        c.token = s.accessToken;
        // Affects the named table alone; the read of tasks below still succeeds.
        backend->setTableMissing("session_attributions");
        const Answer missing = c.get("/rest/v1/session_attributions?select=*");
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.object().value("code").toString(), QString("PGRST205"));
        QCOMPARE(c.get("/rest/v1/tasks?select=*").status, 200);
    }

    void randomFaultsFollowTheSeed() {
        const auto s = backend->createSession(backend->createUser());
        // Makes 30 reads under one seed and returns the fault name of each recorded request, empty
        // where there was none. The records are cleared first so that an earlier run does not
        // count. Comparing whole lists checks which requests were hit as well as how many.
        auto run = [&](quint32 seed) {
            backend->clearRecords();
            backend->setRandomFaults({seed, 30, 5, 50, false});
            Client c(*backend);
            c.token = s.accessToken;
            QStringList faults;
            for (int i = 0; i < 30; ++i)
                c.get("/rest/v1/tasks?select=id");
            for (const auto &r : backend->requests())
                faults << r.fault;
            return faults;
        };
        const QStringList first = run(7);
        QCOMPARE(run(7), first);
        // Two runs have taken place by now, so 5 rather than 10 also shows that the count starts
        // afresh for each run.
        QCOMPARE(backend->randomFaultsInjected(), 5); // bounded
        QCOMPARE(first.size() - first.count(QString()), 5);
        backend->stopRandomFaults();
    }

    void authPageSendsATestUserBack() {
        const QString uid = backend->createUser("page@example.com");
        backend->setAuthPageUser(uid);
        Client c(*backend);
        const Answer page = c.call("GET", "/auth.html", {}, {}, false);
        QCOMPARE(page.status, 200);
        // The first group is the whole callback link and the second the access token, which ends
        // at the next & or at the closing quote.
        const QRegularExpressionMatch m =
            QRegularExpression("href=\"(quillmere://login-callback#access_token=([^&\"]+)[^\"]*)\"")
                .match(QString::fromUtf8(page.body));
        QVERIFY(m.hasMatch());
        QVERIFY(m.captured(1).contains("refresh_token="));
        c.token = m.captured(2);
        // Using the token from the page proves that the link carries a live session of the chosen
        // user, not just text of the right shape.
        QCOMPARE(c.call("GET", "/auth/v1/user").object().value("id").toString(), uid);
    }

    void realtimeJoinHeartbeatAndLeave() {
        const auto s = backend->createSession(backend->createUser());
        Socket sock(*backend);
        // The Socket constructor has already waited for the connection, so no retry is needed
        // here.
        QCOMPARE(backend->openWebSocketCount(), 1);
        const auto upgrade = backend->requestsTo("/realtime/v1/websocket").constLast();
        QCOMPARE(upgrade.queryValue("vsn"), QString("2.0.0"));
        QCOMPARE(upgrade.status, 101);

        const QString joinRef = sock.join(s.userId, s.accessToken);
        QTRY_COMPARE(sock.withEvent("phx_reply").size(), 1);
        const QJsonArray reply = sock.withEvent("phx_reply").first();
        QCOMPARE(reply.at(0).toString(), joinRef);
        // Both refs are equal because join() sends one value in both places.
        QCOMPARE(reply.at(1).toString(), joinRef);
        QCOMPARE(reply.at(2).toString(), "realtime:sync:" + s.userId);
        const QJsonObject payload = reply.at(4).toObject();
        QCOMPARE(payload.value("status").toString(), QString("ok"));
        const QJsonArray echoed = payload.value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(echoed.size(), 3);
        QCOMPARE(echoed.at(1).toObject().value("table").toString(), QString("pomodoro_sessions"));
        // The server gives each subscription a numeric id; change frames later list such ids to
        // say which subscriptions they answer.
        QVERIFY(echoed.at(1).toObject().value("id").isDouble());
        QTRY_COMPARE(sock.withEvent("system").size(), 1);
        QCOMPARE(backend->joinedChannelCount(), 1);

        const QString hb = sock.push(QJsonValue(), "phoenix", "heartbeat", {});
        QTRY_COMPARE(sock.withEvent("phx_reply").size(), 2);
        const QJsonArray hbReply = sock.withEvent("phx_reply").constLast();
        QCOMPARE(hbReply.at(0), QJsonValue());
        QCOMPARE(hbReply.at(1).toString(), hb);
        QCOMPARE(hbReply.at(4).toObject().value("status").toString(), QString("ok"));
        backend->setHeartbeatReplies(false);
        sock.push(QJsonValue(), "phoenix", "heartbeat", {});
        // That no reply comes can be shown only by letting time pass, so this is a fixed wait
        // where the other steps poll with QTRY_COMPARE.
        QTest::qWait(100);
        QCOMPARE(sock.withEvent("phx_reply").size(), 2);

        sock.push(joinRef, "realtime:sync:" + s.userId, "phx_leave", {});
        QTRY_COMPARE(sock.withEvent("phx_close").size(), 1);
        QCOMPARE(backend->joinedChannelCount(), 0);
        // Everything both ways was recorded.
        QCOMPARE(backend->framesWithEvent("phx_join", true).size(), 1);
        QCOMPARE(
            backend->framesWithEvent("phx_join", true).first().array().at(4).toObject().value("access_token"),
            QJsonValue(s.accessToken));
        QCOMPARE(backend->framesWithEvent("phx_close", false).size(), 1);

        // A join with a forged token is refused.
        sock.join(s.userId, "a.b.c");
        // The fourth reply: the join, the first heartbeat and the leave gave one each, and the
        // silenced heartbeat gave none.
        QTRY_COMPARE(sock.withEvent("phx_reply").size(), 4);
        QCOMPARE(sock.withEvent("phx_reply").constLast().at(4).toObject().value("status").toString(),
                 QString("error"));
    }

    void realtimePushesTheOwnersChanges() {
        const auto a = backend->createSession(backend->createUser());
        const auto b = backend->createSession(backend->createUser());
        Socket sa(*backend), sb(*backend);
        sa.join(a.userId, a.accessToken);
        sb.join(b.userId, b.accessToken);
        // Both channels must be joined before the write, or the insert could happen with nobody
        // listening and the test would wait in vain.
        QTRY_COMPARE(backend->joinedChannelCount(), 2);

        Client ca(*backend);
        ca.token = a.accessToken;
        QCOMPARE(ca.upsert("tasks", task("t1", a.userId, "2024-05-01T08:30:00.000Z")).status, 201);
        QTRY_COMPARE(sa.withEvent("postgres_changes").size(), 1);
        const QJsonArray frame = sa.withEvent("postgres_changes").first();
        // The server sends this frame unasked, so it has neither a join ref nor a ref to repeat.
        QCOMPARE(frame.at(0), QJsonValue());
        QCOMPARE(frame.at(1), QJsonValue());
        QCOMPARE(frame.at(2).toString(), "realtime:sync:" + a.userId);
        const QJsonObject data = frame.at(4).toObject().value("data").toObject();
        QCOMPARE(data.value("type").toString(), QString("INSERT"));
        QCOMPARE(data.value("table").toString(), QString("tasks"));
        QCOMPARE(data.value("record").toObject().value("id").toString(), QString("t1"));
        QCOMPARE(data.value("record").toObject().value("sort_order"), QJsonValue(1000));
        QCOMPARE(data.value("columns").toArray().size(), 25);
        QCOMPARE(frame.at(4).toObject().value("ids").toArray().size(), 1);

        // Text values, an update, a deletion with an empty record, and no columns on request.
        backend->setRealtimeTextValues(true);
        QCOMPARE(ca.upsert("tasks", task("t1", a.userId, "2024-05-01T08:31:00.000Z")).status, 201);
        QTRY_COMPARE(sa.withEvent("postgres_changes").size(), 2);
        const QJsonObject upd =
            sa.withEvent("postgres_changes").at(1).at(4).toObject().value("data").toObject();
        QCOMPARE(upd.value("type").toString(), QString("UPDATE"));
        QCOMPARE(upd.value("record").toObject().value("sort_order"), QJsonValue("1000"));
        QCOMPARE(upd.value("record").toObject().value("is_pinned"), QJsonValue("f"));
        backend->setRealtimeColumns(false);
        // Removed in the backend itself, without a REST call; the owner still hears of it. The new
        // record is empty, so the id has to be taken from old_record.
        backend->deleteRow("tasks", {{"id", "t1"}});
        QTRY_COMPARE(sa.withEvent("postgres_changes").size(), 3);
        const QJsonObject del =
            sa.withEvent("postgres_changes").at(2).at(4).toObject().value("data").toObject();
        QCOMPARE(del.value("type").toString(), QString("DELETE"));
        QVERIFY(del.value("record").toObject().isEmpty());
        QCOMPARE(del.value("old_record").toObject().value("id").toString(), QString("t1"));
        QVERIFY(!del.contains("columns"));
        // Gives a frame wrongly sent to B the time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(sb.withEvent("postgres_changes").size(), 0); // never another user's rows

        // After the channel's token becomes the anon key, nothing is delivered.
        sa.push(sa.withEvent("phx_reply").first().at(0), "realtime:sync:" + a.userId, "access_token",
                QJsonObject{{"access_token", backend->anonKey()}});
        // No reply is checked for this frame, so a short wait lets the backend take in the new
        // token before the row is written.
        QTest::qWait(50);
        backend->putRow("tasks", task("t2", a.userId, "2024-05-01T08:30:00.000Z"));
        QTest::qWait(100);
        QCOMPARE(sa.withEvent("postgres_changes").size(), 3);
    }

    void droppedWebSockets() {
        Socket sock(*backend);
        QCOMPARE(backend->openWebSocketCount(), 1);
        QSignalSpy gone(&sock.ws, &QWebSocket::disconnected);
        backend->dropWebSockets();
        QVERIFY(gone.wait(3000));
        // The client can see the connection end before the backend has updated its own count,
        // hence the polling.
        QTRY_COMPARE(backend->openWebSocketCount(), 0);

        // A wrong key is turned away.
        QWebSocket bad;
        QSignalSpy badGone(&bad, &QWebSocket::disconnected);
        bad.open(
            QUrl(backend->url().replace("http", "ws") + "/realtime/v1/websocket?apikey=wrong&vsn=2.0.0"));
        // Waits for the disconnect and not for an HTTP error, so the test holds however far the
        // connection got before it was refused.
        QVERIFY(badGone.wait(3000));
    }
};

// Creates the application object that the event loops, timers and sockets above need, then runs
// the private slots as tests.
QTEST_MAIN(TestStandInBackend)
#include "tst_standin_backend.moc"
