/*
 * Answers the app's HTTP and websocket traffic on the loopback address from tables, users and
 * sessions held in memory, in the shapes of a hosted Postgres backend. An HTTP request enters at
 * handle, which may inject a fault, passes through route to the auth, table or procedure code, and
 * is answered by send. A stored change goes through queueChange to the websocket channels joined
 * by the row's owner. The public methods steer and read the same Private object without locks, so
 * they belong on the thread whose event loop runs the server.
 */
#include "standin_backend.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimeZone>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// One column as coerce, the comparisons and the not-null check see it. `type` chooses how values
// are converted. A null default means that a new row without the column stores null, which is an
// error when `notNull` is set.
struct Column {
    QString name;
    QString type; // text, uuid, int4, int8, bool, timestamptz
    bool notNull = false;
    QJsonValue defaultValue; // "now()" as a string means the clock
};

// A table's rules together with its rows, which stand in the order they were added. Code that adds
// or removes a row, or changes its key, has to bring `positions` up to date as well, or lookups by
// key will find the wrong row.
struct Table {
    QString name;
    QList<Column> columns;
    QStringList key;
    QString uniqueColumn; // one extra unique column (nickname), or empty
    QString uniqueName;
    QList<QJsonObject> rows;
    // Where each row stands in `rows`, by the text of its key (keyText), kept with `rows`.
    QHash<QByteArray, qsizetype> positions;
    // While set, REST requests get the 404 of an unknown table. The rows stay, and the test's own
    // methods still reach them.
    bool missing = false;

    // Null for an unknown name; callers turn that into an error or skip the value. The pointer
    // leads into `columns`, which is not changed once the table is built.
    const Column *column(const QString &n) const {
        for (const Column &c : columns)
            if (c.name == n)
                return &c;
        return nullptr;
    }
    // In the order of definition, which is also the order of the members in an answer to a request
    // for "*".
    QStringList columnNames() const {
        QStringList out;
        for (const Column &c : columns)
            out << c.name;
        return out;
    }
};

// Marks a default that is the clock's time at insertion. It is recognised by comparing values, so
// it has to be tested before a default is copied into a row, or the marker text itself would be
// stored.
const QJsonValue kNow = QStringLiteral("now()");

// The lambda adds columns in order. With only a name and a type the column may be null and
// defaults to null; `is_pinned` with true and false is required and is filled with false when a
// new row leaves it out. `title` is required without a default, so a new task must bring one.
Table tasksTable() {
    Table t;
    t.name = QStringLiteral("tasks");
    t.key = {QStringLiteral("id")};
    auto c = [&](const char *n, const char *type, bool notNull = false, QJsonValue def = QJsonValue()) {
        t.columns.append({QString::fromLatin1(n), QString::fromLatin1(type), notNull, def});
    };
    c("id", "text", true);
    c("user_id", "uuid");
    c("title", "text", true);
    c("notes", "text");
    c("estimated_pomodoros", "int4");
    c("completed_pomodoros", "int4", true, 0);
    c("is_completed", "bool", true, false);
    c("completed_at", "timestamptz");
    c("is_pinned", "bool", true, false);
    c("sort_order", "int8", true, 0);
    c("parent_id", "text");
    c("deadline", "timestamptz");
    c("deadline_is_date_only", "bool", false, false);
    c("reminder_at", "timestamptz");
    c("tags", "text");
    c("repeat_type", "text");
    c("repeat_config", "text");
    c("repeat_end_date", "timestamptz");
    c("repeat_count", "int4");
    c("repeat_template_id", "text");
    c("repeat_instance_date", "timestamptz");
    c("is_template", "bool", false, false);
    c("created_at", "timestamptz", true, kNow);
    c("updated_at", "timestamptz", true, kNow);
    c("deleted_at", "timestamptz");
    return t;
}

// `type`, `started_at`, `duration_minutes` and `status` are required and have no default. A new
// row without one of them is refused with code 23502, while a merge into an existing row may leave
// them out, because the old values are kept.
Table sessionsTable() {
    Table t;
    t.name = QStringLiteral("pomodoro_sessions");
    t.key = {QStringLiteral("id")};
    auto c = [&](const char *n, const char *type, bool notNull = false, QJsonValue def = QJsonValue()) {
        t.columns.append({QString::fromLatin1(n), QString::fromLatin1(type), notNull, def});
    };
    c("id", "text", true);
    c("user_id", "uuid");
    c("task_id", "text");
    c("note", "text");
    c("type", "text", true);
    c("started_at", "timestamptz", true);
    c("ended_at", "timestamptz");
    c("duration_minutes", "int4", true);
    c("status", "text", true);
    c("created_at", "timestamptz", true, kNow);
    c("updated_at", "timestamptz", true, kNow);
    c("deleted_at", "timestamptz");
    return t;
}

// The key is a pair, so one session can be attributed to several tasks. A request may name the two
// columns in either order in on_conflict, but only the order written here lets insert use the
// index; the other order is found by a scan.
Table attributionsTable() {
    Table t;
    t.name = QStringLiteral("session_attributions");
    t.key = {QStringLiteral("session_id"), QStringLiteral("task_id")};
    auto c = [&](const char *n, const char *type, bool notNull = false, QJsonValue def = QJsonValue()) {
        t.columns.append({QString::fromLatin1(n), QString::fromLatin1(type), notNull, def});
    };
    c("session_id", "text", true);
    c("task_id", "text", true);
    c("user_id", "uuid");
    c("created_at", "timestamptz", true, kNow);
    c("updated_at", "timestamptz", true, kNow);
    c("deleted_at", "timestamptz");
    return t;
}

// The user id is the key, so a user has at most one profile. `nickname` is unique besides: null
// nicknames may repeat, but a second row with an equal one is answered with 409 and the constraint
// name set here.
Table profilesTable() {
    Table t;
    t.name = QStringLiteral("user_profiles");
    t.key = {QStringLiteral("user_id")};
    t.uniqueColumn = QStringLiteral("nickname");
    t.uniqueName = QStringLiteral("user_profiles_nickname_key");
    auto c = [&](const char *n, const char *type, bool notNull = false, QJsonValue def = QJsonValue()) {
        t.columns.append({QString::fromLatin1(n), QString::fromLatin1(type), notNull, def});
    };
    c("user_id", "uuid", true);
    c("nickname", "text");
    c("country", "text");
    c("anonymous_in_leaderboard", "bool", true, false);
    c("nickname_updated_at", "timestamptz");
    c("created_at", "timestamptz", true, kNow);
    c("updated_at", "timestamptz", true, kNow);
    return t;
}

// A procedure outside this list is answered with 404, even when a result was set for it.
const QStringList kRpcNames = {QStringLiteral("leaderboard_top"), QStringLiteral("leaderboard_meta"),
                               QStringLiteral("pomodoro_distribution"), QStringLiteral("top_countries")};

// The parts of a JWT use the URL alphabet without padding. verify compares this text with the
// signature it received, so signing and checking must both go through here.
QByteArray b64url(const QByteArray &in) {
    return in.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// QJsonObject keeps its keys sorted, so members come out in alphabetical order and not as written
// in the code. Where an answer has to follow the order of the requested columns, rowText builds
// the text itself.
QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
QByteArray compact(const QJsonArray &a) {
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// One value as JSON text, for answers, for error messages and for the keys of Table::positions.
// The last use depends on equal values giving equal text.
QByteArray valueText(const QJsonValue &v) {
    // Text, booleans and null directly (a document per value makes big answers slow), with the
    // escapes of the JSON writer; numbers and the rest through the writer itself.
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QByteArrayLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::String: {
        // Going byte by byte is enough: in UTF-8 the bytes of longer characters are 0x80 and
        // above, so they match no escape below and pass through unchanged.
        const QByteArray utf8 = v.toString().toUtf8();
        QByteArray out;
        out.reserve(utf8.size() + 2);
        out += '"';
        for (const char ch : utf8) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The other control characters have no short escape and are written as four hex
                // digits: byte 1 gives "1", is padded to "01" and follows the "00" already
                // written.
                if (c < 0x20) {
                    out += "\\u00";
                    out += QByteArray::number(c, 16).rightJustified(2, '0');
                } else {
                    out += ch;
                }
            }
        }
        out += '"';
        return out;
    }
    default: {
        // A QJsonDocument holds an array or an object, not a bare value. The value is therefore
        // wrapped in an array and the brackets are cut off again: "[3]" gives "3".
        const QByteArray t = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return t.mid(1, t.size() - 2);
    }
    }
}

// The text of the key columns of a row (or of the values of a request) for Table::positions;
// empty when one of them is missing or null.
QByteArray keyText(const Table &t, const QJsonObject &row) {
    QByteArray out;
    for (const QString &k : t.key) {
        const QJsonValue v = row.value(k);
        // Null equals nothing in SQL, not even another null, so a row without a full key gets no
        // text and can match no other row.
        if (v.isUndefined() || v.isNull())
            return {};
        out += valueText(v);
        // Closes each part, so the key of an attribution reads "s1", separator, "t1", separator.
        // Column names are not in the text, which makes the order of `key` part of its meaning.
        out += '\x1f';
    }
    return out;
}

// Builds the index anew. It is needed after a removal because later rows move down: once row 2 is
// gone, the row at 5 stands at 4. Rows without a full key get no entry.
void reindex(Table &t) {
    t.positions.clear();
    for (qsizetype i = 0; i < t.rows.size(); ++i)
        if (const QByteArray k = keyText(t, t.rows.at(i)); !k.isEmpty())
            t.positions.insert(k, i);
}

// `key` may be a whole row or just its key columns, as other members are ignored. Values must be
// in stored form already: a number given for a text key has another text and is not found.
std::optional<qsizetype> positionOf(const Table &t, const QJsonObject &key) {
    const QByteArray k = keyText(t, key);
    if (k.isEmpty())
        return std::nullopt;
    const auto it = t.positions.constFind(k);
    if (it == t.positions.constEnd())
        return std::nullopt;
    return *it;
}

// Query values are decoded the way the real gateway does: '+' is a blank, then percent-decoding.
QList<QPair<QString, QString>> decodeQuery(const QByteArray &raw) {
    QList<QPair<QString, QString>> out;
    if (raw.isEmpty())
        return out;
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first '=' splits, so a value may contain more of them.
        const int eq = part.indexOf('=');
        QByteArray k = eq < 0 ? part : part.left(eq);
        // A part without '=' stays as a key without a value. queryValue later gives an empty text
        // for it, which still differs from a key that is absent.
        QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Plus signs have to go before the percent-decoding. The other way round, a real plus sent
        // as %2B would turn into a blank: "a%2Bb+c" must give "a+b c".
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

// Reads ISO text with 'T' or a blank between date and time and gives the moment in UTC, or nullopt
// when Qt cannot read it. "2024-05-01 10:00:00+02" becomes "2024-05-01T10:00:00+02:00" and then
// 08:00 UTC.
std::optional<QDateTime> parseTime(const QString &text) {
    QString s = text.trimmed();
    if (s.size() >= 11 && s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    // The zone is looked for only behind the date. In a plain date such as 2024-05-01 the last
    // three characters would otherwise pass for an offset of minus one hour.
    const bool hasZone = s.size() > 10 && zone.match(s.mid(10)).hasMatch();
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d{2})$"));
    if (hasZone && shortOffset.match(s.mid(10)).hasMatch() && !s.endsWith(QLatin1Char('Z')))
        s += QStringLiteral(":00");
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // Qt takes a text without a zone as local time. The same date and clock time are read as UTC
    // instead, so results do not depend on the machine's zone.
    if (!hasZone)
        dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
    return dt.toUTC();
}

// How the database prints a timestamptz in JSON.
QString formatTime(const QDateTime &t) {
    const QDateTime u = t.toUTC();
    QString out = u.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int ms = u.time().msec();
    // The fraction appears only when there is one, and without trailing zeros: 120 ms gives ".12",
    // 5 ms gives ".005" and a full second gives nothing.
    if (ms) {
        QString frac = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        out += QLatin1Char('.') + frac;
    }
    return out + QStringLiteral("+00:00");
}

// The second time format, with three digits of milliseconds and a Z. User objects and the commit
// times of realtime changes use it, while table values use formatTime.
QString isoUtcMs(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// An answer before it is written. send adds Content-Length itself and takes Content-Type from
// `contentType`, so neither belongs in `headers`.
struct Response {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The error body of the table and procedure routes. `status` goes into the HTTP line and `code`
// into the body; details and hint are written as null when they are not given, not left out.
Response pgError(int status, const QString &code, const QString &message,
                 const QJsonValue &details = QJsonValue(), const QJsonValue &hint = QJsonValue()) {
    Response r;
    r.status = status;
    // The real service sends these four keys in this order.
    r.body = "{\"code\":" + valueText(code) + ",\"details\":" + valueText(details) +
             ",\"hint\":" + valueText(hint) + ",\"message\":" + valueText(message) + "}";
    return r;
}

// The auth side has two error bodies, chosen by the version header of the request. In the new one
// `code` is the text, such as bad_jwt; in the old one `code` is the HTTP status as a number and
// the text stands in `error_code`.
Response gotrueError(int status, const QString &code, const QString &msg, bool newShape) {
    Response r;
    r.status = status;
    if (newShape)
        r.body = compact(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), msg}});
    else
        r.body = compact(QJsonObject{{QStringLiteral("code"), status},
                                     {QStringLiteral("error_code"), code},
                                     {QStringLiteral("msg"), msg}});
    return r;
}

// For requests refused before any service is reached. The body has a message and a hint but no
// code, which sets it apart from the other two error shapes.
Response gatewayError(int status, const QString &message, const QString &hint) {
    Response r;
    r.status = status;
    r.body = compact(QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("hint"), hint}});
    return r;
}

// The words behind the number in the status line. A number that is not listed, which an injected
// fault may bring, is sent with the word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray htmlEscape(const QString &s) {
    return s.toHtmlEscaped().toUtf8();
}

} // namespace

// ---------------------------------------------------------------------------------------------

class StandInHttpServer : public QAbstractHttpServer {
public:
    // Has to be set before the server listens, since handleRequest calls it without a test. The
    // backend's constructor does that.
    std::function<bool(const QHttpServerRequest &, QTcpSocket *)> handler;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        return handler(request, socket);
    }
    // The base class comes here when handleRequest returns false. StandInBackend's handler returns
    // true on each of its paths, so this is only the fallback the interface demands.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
};

// The state and the logic behind the public class. A refresh token leads to a session and the
// session to a user, by ids in maps. Access tokens are not stored at all: they carry both ids in
// their claims and are judged by their signature and times.
struct StandInBackend::Private {
    StandInBackend *q;
    StandInHttpServer server;
    quint16 port = 0;
    QString anonKey = QStringLiteral("sb_publishable_StandInBackendKey0123456789abcd");
    // Made anew for each backend, so a token signed by another instance comes out of verify as
    // Invalid.
    QByteArray jwtSecret = QUuid::createUuid().toByteArray(QUuid::Id128);
    // Empty means the system clock. Token expiry, the reuse interval and default row times all go
    // through now(), so they follow a test's clock; the QTimer delays run in real time.
    std::function<QDateTime()> clock;
    // In seconds, for the access tokens that a refresh gives out. createSession takes its own
    // lifetime and the sign-in page uses 3600.
    int accessLifetime = 3600;

    struct User {
        QString id;
        QString email;
        QDateTime createdAt;
    };
    std::map<QString, User> users;
    struct AuthSession {
        QString userId;
        bool ended = false;
    };
    std::map<QString, AuthSession> sessions; // by session id
    // A used token stays in the map. `usedAt` and `child` let a quick repeat be answered with the
    // same new session, as happens when a client lost the first answer; `revoked` refuses the
    // token at once.
    struct RefreshToken {
        QString sessionId;
        bool revoked = false;
        std::optional<QDateTime> usedAt;
        std::optional<Session> child;
    };
    std::map<QString, RefreshToken> refreshTokens;
    std::set<QString> expiredTokens;
    qint64 expiredBefore = 0; // tokens issued at or before this (Unix s) count as expired; 0: none
    QString authPageUser;
    // Counts the refreshes that made a new session. A repeat answered from `child` is not counted.
    int refreshes = 0;

    std::map<QString, Table> tables;
    std::map<QString, QByteArray> rpcResults;

    QList<Request> requests;
    QList<Frame> frames;

    QList<Fault> faults;
    std::optional<RandomFaults> random;
    QRandomGenerator rng;
    // HTTP faults and dropped websockets count together here and share the one limit, `maxFaults`.
    int randomInjected = 0;
    // Added to every HTTP answer, as a network's round trip.
    int requestDelayMs = 0;
    // HTTP requests that have arrived and are not answered yet, and the most there were at once.
    int inFlight = 0;
    int maxInFlight = 0;

    struct Subscription {
        int id;
        QString event;
        QString schema;
        QString table;
    };
    // A joined topic. The user is read from the token at the join or from a later access_token
    // event; a token that runs out in between does not change it.
    struct Channel {
        QString joinRef;
        QString userId; // empty: no user (anon or invalid token)
        QList<Subscription> subs;
    };
    // One websocket with its channels. The socket's signal handlers hold the id and look the
    // connection up, because it may be gone by the time a signal arrives.
    struct Conn {
        int id;
        std::unique_ptr<QWebSocket> socket;
        std::map<QString, Channel> channels; // by topic
    };
    std::map<int, std::unique_ptr<Conn>> conns;
    int nextConnId = 1;
    // Counts on over channels and connections, so a topic joined again gets new ids and a late
    // frame for the old ones can be told apart.
    int nextSubId = 31000000;
    bool heartbeatReplies = true;
    bool textValues = false;
    bool sendColumns = true;

    explicit Private(StandInBackend *owner) : q(owner) {
        // The maps start with these four tables, all empty. Methods that use `at` rely on the
        // names being there and throw for another name.
        for (Table t : {tasksTable(), sessionsTable(), attributionsTable(), profilesTable()})
            tables.emplace(t.name, t);
    }

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

    // ---- tokens -------------------------------------------------------------------------------

    QString sign(const QJsonObject &claims) const {
        // The signature covers the two encoded parts joined by a dot, not the JSON itself. verify
        // can therefore hash the received text as it stands, whatever the order of the claims.
        const QByteArray head = b64url(R"({"alg":"HS256","typ":"JWT"})");
        const QByteArray body = b64url(compact(claims));
        const QByteArray sig =
            QMessageAuthenticationCode::hash(head + '.' + body, jwtSecret, QCryptographicHash::Sha256);
        return QString::fromLatin1(head + '.' + body + '.' + b64url(sig));
    }

    // `exp` is used as given, so a past time makes a properly signed but expired token. The random
    // `jti` keeps two tokens of the same second apart. An empty session id leaves the claim out,
    // and the user route then skips its look at the session; an unknown user gets no email claim.
    QString accessToken(const QString &userId, const QString &sessionId, qint64 exp) const {
        const auto user = users.find(userId);
        QJsonObject claims{{QStringLiteral("aud"), QStringLiteral("authenticated")},
                           {QStringLiteral("exp"), exp},
                           {QStringLiteral("iat"), now().toSecsSinceEpoch()},
                           {QStringLiteral("iss"), q->url() + QStringLiteral("/auth/v1")},
                           {QStringLiteral("sub"), userId},
                           {QStringLiteral("role"), QStringLiteral("authenticated")},
                           {QStringLiteral("aal"), QStringLiteral("aal1")},
                           {QStringLiteral("is_anonymous"), false},
                           {QStringLiteral("jti"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        if (user != users.end())
            claims.insert(QStringLiteral("email"), user->second.email);
        if (!sessionId.isEmpty())
            claims.insert(QStringLiteral("session_id"), sessionId);
        return sign(claims);
    }

    enum class TokenState { Valid, Invalid, Expired };
    // The claims are filled in for an expired token too, but a caller has to look at `state`
    // before using them.
    struct TokenCheck {
        TokenState state = TokenState::Invalid;
        QJsonObject claims;
    };

    // Checks the form, then the signature, then the times. An altered token is thus Invalid even
    // when it has also run out, and that decides which error the client gets.
    TokenCheck verify(const QString &token) const {
        TokenCheck out;
        const QList<QByteArray> parts = token.toLatin1().split('.');
        if (parts.size() != 3)
            return out;
        const QByteArray sig = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], jwtSecret,
                                                                QCryptographicHash::Sha256);
        if (b64url(sig) != parts[2])
            return out;
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (!doc.isObject())
            return out;
        out.claims = doc.object();
        const qint64 exp = out.claims.value(QStringLiteral("exp")).toInteger();
        const qint64 iat = out.claims.value(QStringLiteral("iat")).toInteger();
        // With `exp` 1000 a token is good at second 999 and expired at 1000. `expiredBefore` looks
        // at the time of issue instead, so one number can expire the tokens handed out so far
        // without a list of them.
        if (exp <= now().toSecsSinceEpoch() || expiredTokens.count(token) ||
            (expiredBefore && iat <= expiredBefore))
            out.state = TokenState::Expired;
        else
            out.state = TokenState::Valid;
        return out;
    }

    // An empty session id means a sign-in and records a new session. A given id means a refresh:
    // the same session gets another pair of tokens, so ending that session later affects the old
    // and the new pair alike.
    Session newSession(const QString &userId, int expiresIn, const QString &sessionId = QString()) {
        Session s;
        s.userId = userId;
        // Asked with count first, because operator[] would add an empty user to the map for an
        // unknown id.
        s.email = users.count(userId) ? users[userId].email : QString();
        const QString sid =
            sessionId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : sessionId;
        if (sessionId.isEmpty())
            sessions[sid] = AuthSession{userId, false};
        s.expiresIn = expiresIn;
        s.expiresAt = now().toSecsSinceEpoch() + expiresIn;
        s.accessToken = accessToken(userId, sid, s.expiresAt);
        // The 16 bytes of the UUID give 22 characters, of which the first 12 are kept in lower
        // case. The token is only a key into `refreshTokens` and carries no data.
        s.refreshToken = QString::fromLatin1(b64url(QUuid::createUuid().toRfc4122()).left(12).toLower());
        refreshTokens[s.refreshToken] = RefreshToken{sid, false, std::nullopt, std::nullopt};
        return s;
    }

    // Only one time is kept for a user, so confirmation, last sign-in and last update all show the
    // time of creation.
    QJsonObject userJson(const User &u) const {
        const QString created = isoUtcMs(u.createdAt);
        return QJsonObject{
            {QStringLiteral("id"), u.id},
            {QStringLiteral("aud"), QStringLiteral("authenticated")},
            {QStringLiteral("role"), QStringLiteral("authenticated")},
            {QStringLiteral("email"), u.email},
            {QStringLiteral("email_confirmed_at"), created},
            {QStringLiteral("phone"), QString()},
            {QStringLiteral("confirmed_at"), created},
            {QStringLiteral("last_sign_in_at"), created},
            {QStringLiteral("app_metadata"),
             QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                         {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
            {QStringLiteral("user_metadata"), QJsonObject()},
            {QStringLiteral("identities"), QJsonArray()},
            {QStringLiteral("created_at"), created},
            {QStringLiteral("updated_at"), created},
            {QStringLiteral("is_anonymous"), false},
        };
    }

    QJsonObject sessionJson(const Session &s) const {
        QJsonObject o{{QStringLiteral("access_token"), s.accessToken},
                      {QStringLiteral("token_type"), QStringLiteral("bearer")},
                      {QStringLiteral("expires_in"), s.expiresIn},
                      {QStringLiteral("expires_at"), s.expiresAt},
                      {QStringLiteral("refresh_token"), s.refreshToken}};
        // The user is looked up when the body is made. For an id that is not in the map the `user`
        // member is left out rather than sent as null.
        const auto u = users.find(s.userId);
        if (u != users.end())
            o.insert(QStringLiteral("user"), userJson(u->second));
        return o;
    }

    // ---- HTTP plumbing ------------------------------------------------------------------------

    static QByteArray bearer(const Request &r) {
        // The scheme matches in any case. Another scheme, or nothing behind it, gives an empty
        // array, which verify calls Invalid because it does not have three parts.
        const QByteArray a = r.header("authorization");
        if (a.size() > 7 && a.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
            return a.mid(7).trimmed();
        return QByteArray();
    }

    // Nothing returned means the key is right. The header goes before the query parameter.
    // Websocket upgrades do not pass here; onNewWebSocket checks their key.
    std::optional<Response> checkApiKey(const Request &r) const {
        QByteArray key = r.header("apikey");
        if (key.isEmpty())
            key = r.queryValue(QStringLiteral("apikey")).toUtf8();
        if (key.isEmpty())
            return gatewayError(401, QStringLiteral("No API key found in request"),
                                QStringLiteral("No `apikey` request header or url param was found."));
        if (QString::fromUtf8(key) != anonKey)
            return gatewayError(
                401, QStringLiteral("Invalid API key"),
                QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));
        return std::nullopt;
    }

    void send(QPointer<QTcpSocket> socket, const Response &resp) {
        // Comes before the test of the socket: a request whose client has gone is finished too,
        // and `inFlight` would otherwise stay too high for good.
        --inFlight;
        // With a delay the client may have hung up or the socket may have been deleted since the
        // request came in. The QPointer turns the second case into a null.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reasonPhrase(resp.status) + "\r\n";
        if (resp.status != 204)
            out += "Content-Type: " + resp.contentType + "\r\n";
        for (const auto &h : resp.headers)
            out += h.first + ": " + h.second + "\r\n";
        // The connection stays open after an answer, so the length is what tells the client where
        // the body ends.
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n\r\n";
        out += resp.body;
        socket->write(out);
    }

    static void dropLater(QPointer<QTcpSocket> socket) {
        // Aborts from the event loop and not at once, because handle still runs inside the
        // server's own work on this socket.
        QTimer::singleShot(0, [socket] {
            if (socket)
                socket->abort();
        });
    }

    // Gives at most one fault for a request. Queued faults are tried in the order they were added
    // and the first match wins; a random one is drawn only when none of them matched.
    std::optional<Fault> takeFault(const Request &r) {
        for (int i = 0; i < faults.size(); ++i) {
            Fault &f = faults[i];
            if (!f.method.isEmpty() && f.method.compare(r.method, Qt::CaseInsensitive) != 0)
                continue;
            // The path is matched together with '?' and the encoded query, so a fault can be aimed
            // at one filter as well as at one table. An empty text matches any request.
            if (!f.pathContains.isEmpty() &&
                !(r.path + QLatin1Char('?') + QString::fromUtf8(r.rawQuery)).contains(f.pathContains))
                continue;
            // Copied before the entry can be removed, as `f` refers into the list. With `times` 2
            // the fault hits twice and is then taken out; with 0 it stays until clearFaults.
            Fault hit = f;
            if (f.times > 0 && --f.times == 0)
                faults.removeAt(i);
            return hit;
        }
        // With `percent` 20 the draws 0 to 19 hit and 20 to 99 do not. Nothing is drawn once the
        // limit is reached. The same seed and the same order of requests and frames give the same
        // faults.
        if (random && randomInjected < random->maxFaults && int(rng.bounded(100)) < random->percent) {
            ++randomInjected;
            Fault f;
            // Six equal chances. The last two are both lost connections: draw 4 drops the request
            // before it does anything, draw 5 after its change was stored, and the client cannot
            // tell the two apart.
            switch (rng.bounded(6)) {
            case 0:
                f.kind = FaultKind::Status;
                f.status = 500;
                break;
            case 1:
                f.kind = FaultKind::Status;
                f.status = 503;
                break;
            case 2:
                f.kind = FaultKind::MalformedJson;
                break;
            case 3:
                f.kind = FaultKind::Delay;
                f.delayMs = random->delayMs;
                break;
            case 4:
                f.kind = FaultKind::Drop;
                break;
            default:
                f.kind = FaultKind::Drop;
                f.afterApply = true;
                break;
            }
            return f;
        }
        return std::nullopt;
    }

    // The text that a recorded request carries in `fault`, with the numbers that matter, so a test
    // can tell injected trouble from a real answer.
    static QString faultName(const Fault &f) {
        switch (f.kind) {
        case FaultKind::Status:
            return QStringLiteral("status %1").arg(f.status);
        case FaultKind::MalformedJson:
            return QStringLiteral("malformed json");
        case FaultKind::Delay:
            return QStringLiteral("delay %1 ms").arg(f.delayMs);
        case FaultKind::Drop:
            return f.afterApply ? QStringLiteral("drop after apply") : QStringLiteral("drop");
        case FaultKind::ExpiredToken:
            return QStringLiteral("expired token");
        }
        return QString();
    }

    // Copies Qt's request into a record and settles what becomes of it. A status fault and an
    // early drop do not reach route and change nothing; the other kinds run it and then spoil,
    // delay or lose the answer. Each path for a plain HTTP request must record it once and lower
    // `inFlight` once, here or through send.
    bool handle(const QHttpServerRequest &hr, QTcpSocket *rawSocket) {
        Request r;
        switch (hr.method()) {
        case QHttpServerRequest::Method::Get:
            r.method = "GET";
            break;
        case QHttpServerRequest::Method::Post:
            r.method = "POST";
            break;
        case QHttpServerRequest::Method::Patch:
            r.method = "PATCH";
            break;
        case QHttpServerRequest::Method::Put:
            r.method = "PUT";
            break;
        case QHttpServerRequest::Method::Delete:
            r.method = "DELETE";
            break;
        case QHttpServerRequest::Method::Options:
            r.method = "OPTIONS";
            break;
        case QHttpServerRequest::Method::Head:
            r.method = "HEAD";
            break;
        default:
            r.method = "OTHER";
            break;
        }
        const QUrl url = hr.url();
        r.path = url.path();
        // Taken in encoded form. If it were decoded before the split, an escaped '&' inside a
        // value would look like the start of the next parameter.
        r.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
        r.query = decodeQuery(r.rawQuery);
        // HTTP header names have no fixed case, so they are stored in lower case, the form the
        // lookups in this code use.
        for (const auto &h : hr.headers())
            r.headers.insert(h.first.toLower(), h.second);
        r.body = hr.body();

        // An upgrade draws no fault and is not counted in flight, since no answer to it goes
        // through send.
        if (r.path == QLatin1String("/realtime/v1/websocket") &&
            r.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            r.status = 101;
            record(r);
            return true; // the server hands the socket to its websocket side
        }

        QPointer<QTcpSocket> socket(rawSocket);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        std::optional<Fault> fault;
        // The sign-in page is left out, so loading it does not use up a queued fault or a random
        // draw.
        if (r.path != QLatin1String("/auth.html"))
            fault = takeFault(r);
        if (fault)
            r.fault = faultName(*fault);

        if (fault && fault->kind == FaultKind::Status) {
            Response resp;
            resp.status = fault->status;
            // Without a body of its own the fault gets an error in the table route's shape, on
            // auth paths too. That is why failRefresh brings a body.
            resp.body =
                fault->body.isEmpty()
                    ? pgError(fault->status, QStringLiteral("XX000"), QStringLiteral("injected fault")).body
                    : fault->body;
            finish(r, socket, resp);
            return true;
        }
        // Comes before route, so nothing is stored. The counter is lowered here because send will
        // not be called.
        if (fault && fault->kind == FaultKind::Drop && !fault->afterApply) {
            record(r);
            --inFlight;
            dropLater(socket);
            return true;
        }

        // An expired-token fault makes no answer itself. route is told to treat a valid token as
        // expired, and the auth or table code gives its usual error for that.
        Response resp = route(r, fault && fault->kind == FaultKind::ExpiredToken);

        // The work is done and stays done, including the change frames it queued; only the answer
        // is lost. A client that retries will meet its own earlier write.
        if (fault && fault->kind == FaultKind::Drop) {
            record(r);
            --inFlight;
            dropLater(socket);
            return true;
        }
        if (fault && fault->kind == FaultKind::MalformedJson) {
            resp.status = 200;
            resp.contentType = "application/json; charset=utf-8";
            // Sends the first half with status 200, so the trouble shows in the client's parser
            // and not in the status. Of the 12 characters of [{"id":"a"}] the first 6 are sent. An
            // empty body is replaced by the start of an object.
            resp.body =
                resp.body.isEmpty() ? QByteArray("{\"id\":") : resp.body.left(qMax(1, resp.body.size() / 2));
            // A bare value set as a procedure's result, such as 5, would still parse after the
            // cut, so an unclosed object is started in front of it.
            if (!resp.body.startsWith('{') && !resp.body.startsWith('['))
                resp.body.prepend("{\"");
        }
        // Recorded before the wait, so a test can see the request while the client has no answer
        // yet. The fault's delay adds to the general one: 200 and 50 make 250 ms.
        if (fault && fault->kind == FaultKind::Delay) {
            r.status = resp.status;
            r.responseBody = resp.body;
            record(r);
            QTimer::singleShot(fault->delayMs + requestDelayMs, q, [this, socket, resp] { send(socket, resp); });
            return true;
        }
        finish(r, socket, resp);
        return true;
    }

    // The ordinary end of a request. It is recorded before it is answered, so a client that has
    // its answer can count on the record being there. The timer has the backend as its context, so
    // a waiting answer is dropped when the backend is destroyed.
    void finish(Request &r, QPointer<QTcpSocket> socket, const Response &resp) {
        r.status = resp.status;
        r.responseBody = resp.body;
        record(r);
        if (requestDelayMs > 0)
            QTimer::singleShot(requestDelayMs, q, [this, socket, resp] { send(socket, resp); });
        else
            send(socket, resp);
    }

    void record(const Request &r) {
        // Appended before the signal, so a slot already finds the request in requests().
        requests.append(r);
        emit q->requestRecorded();
    }

    // The order of the tests matters. The sign-in page comes before the key check because a
    // browser opening it sends no key. The procedure prefix comes before the table prefix, which
    // it also begins with; otherwise procedures would be looked up as tables.
    Response route(const Request &r, bool forceExpired) {
        if (r.path == QLatin1String("/auth.html"))
            return authPage();
        if (auto bad = checkApiKey(r))
            return *bad;
        if (r.path.startsWith(QLatin1String("/auth/v1/")))
            return authRoute(r, forceExpired);
        if (r.path.startsWith(QLatin1String("/rest/v1/rpc/")))
            return rpcRoute(r, forceExpired);
        if (r.path.startsWith(QLatin1String("/rest/v1/")))
            return restRoute(r, forceExpired);
        Response nf;
        nf.status = 404;
        nf.body = R"({"message":"no Route matched with those values"})";
        return nf;
    }

    // ---- auth ---------------------------------------------------------------------------------

    Response authPage() {
        // A user is made when none was chosen, or when the chosen one is unknown, and is kept, so
        // later loads of the page sign in the same one. Each load still starts a session of its
        // own.
        if (authPageUser.isEmpty() || !users.count(authPageUser))
            authPageUser = q->createUser(QStringLiteral("tester@example.com"));
        const Session s = newSession(authPageUser, 3600);
        const QString link = StandInBackend::callbackUrl(s);
        Response resp;
        resp.contentType = "text/html; charset=utf-8";
        // The callback link is in the page and the script follows it at once, so the page works
        // with and without a click. Mail and link are escaped because they stand inside HTML.
        resp.body =
            "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>\n"
            "<p>Signed in as " +
            htmlEscape(s.email) + ".</p>\n<p><a id=\"callback\" href=\"" + htmlEscape(link) +
            "\">Return to the app</a></p>\n<script>window.location.href = document.getElementById("
            "'callback').href;</script>\n</body></html>\n";
        return resp;
    }

    // Serves the paths user, token and logout, each with one method; another path or method gets
    // 404. `newShape` is read once and passed to each error, so the whole route answers in the
    // form the client asked for.
    Response authRoute(const Request &r, bool forceExpired) {
        const bool newShape = r.header("x-supabase-api-version") == "2024-01-01";
        const QString sub = r.path.mid(int(strlen("/auth/v1/")));
        if (sub == QLatin1String("user") && r.method == "GET") {
            const QString token = QString::fromUtf8(bearer(r));
            const TokenCheck c = verify(token);
            // A forced expiry is reported with the text for an expired token, even though verify
            // found the token valid.
            if (c.state != TokenState::Valid || forceExpired)
                return gotrueError(
                    403, QStringLiteral("bad_jwt"),
                    c.state == TokenState::Invalid
                        ? QStringLiteral("invalid JWT: unable to parse or verify signature")
                        : QStringLiteral("invalid JWT: unable to parse or verify signature, token "
                                         "has invalid claims: token is expired"),
                    newShape);
            // A signed token in date may belong to a session that has ended since, so the session
            // is looked up as well. A token from issueToken carries no session id and skips this
            // step.
            const QString sid = c.claims.value(QStringLiteral("session_id")).toString();
            const auto s = sessions.find(sid);
            if (!sid.isEmpty() && (s == sessions.end() || s->second.ended))
                return gotrueError(403, QStringLiteral("session_not_found"),
                                   QStringLiteral("Session from session_id claim in JWT does not exist"),
                                   newShape);
            const auto u = users.find(c.claims.value(QStringLiteral("sub")).toString());
            if (u == users.end())
                return gotrueError(403, QStringLiteral("user_not_found"),
                                   QStringLiteral("User from sub claim in JWT does not exist"), newShape);
            Response ok;
            ok.body = compact(userJson(u->second));
            return ok;
        }
        if (sub == QLatin1String("token") && r.method == "POST") {
            if (r.queryValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
                return gotrueError(400, QStringLiteral("unsupported_grant_type"),
                                   QStringLiteral("unsupported_grant_type"), newShape);
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            const QString rt = doc.object().value(QStringLiteral("refresh_token")).toString();
            // A body that is not a JSON object and an object without the token get the same
            // answer, since both leave nothing to look up.
            if (!doc.isObject() || rt.isEmpty())
                return gotrueError(400, QStringLiteral("validation_failed"),
                                   QStringLiteral("Refresh token is required"), newShape);
            auto it = refreshTokens.find(rt);
            if (it == refreshTokens.end())
                return gotrueError(400, QStringLiteral("refresh_token_not_found"),
                                   QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"),
                                   newShape);
            RefreshToken &tok = it->second;
            const auto sess = sessions.find(tok.sessionId);
            // A revoked token and one whose session was ended by a logout are answered like a
            // token that was used up, so the client has to sign in again in each case.
            if (tok.revoked || sess == sessions.end() || sess->second.ended)
                return gotrueError(400, QStringLiteral("refresh_token_already_used"),
                                   QStringLiteral("Invalid Refresh Token: Already Used"), newShape);
            // Set means that the token was used before. After up to 10 whole seconds the repeat is
            // answered, from 11 on it is refused.
            if (tok.usedAt) {
                // Within the reuse interval the same new session comes back, as the real service does.
                if (tok.usedAt->secsTo(now()) > 10 || !tok.child)
                    return gotrueError(400, QStringLiteral("refresh_token_already_used"),
                                       QStringLiteral("Invalid Refresh Token: Already Used"), newShape);
                Response ok;
                ok.body = compact(sessionJson(*tok.child));
                return ok;
            }
            const QString sid = tok.sessionId;
            const QString uid = sess->second.userId;
            // The old token is marked with the time of use and is given the new session as its
            // child below; the reuse answer needs both. Passing `sid` on keeps the session and
            // only changes the tokens.
            tok.usedAt = now();
            const Session child = newSession(uid, accessLifetime, sid);
            refreshTokens[rt].child = child;
            ++refreshes;
            Response ok;
            ok.body = compact(sessionJson(child));
            return ok;
        }
        if (sub == QLatin1String("logout") && r.method == "POST") {
            const TokenCheck c = verify(QString::fromUtf8(bearer(r)));
            if (c.state != TokenState::Valid || forceExpired)
                return gotrueError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"), newShape);
            const QString scope = r.queryValue(QStringLiteral("scope"));
            const QString sid = c.claims.value(QStringLiteral("session_id")).toString();
            const QString uid = c.claims.value(QStringLiteral("sub")).toString();
            // Without scope=global only the session named in the token ends; with it, so do the
            // user's other ones. The tokens are not altered: the user and token routes find the
            // session ended, while authenticate goes by the token alone.
            for (auto &[id, s] : sessions)
                if (id == sid || (scope == QLatin1String("global") && s.userId == uid))
                    s.ended = true;
            Response ok;
            ok.status = 204;
            return ok;
        }
        return gotrueError(404, QStringLiteral("not_found"), QStringLiteral("Not found"), newShape);
    }

    // ---- REST ---------------------------------------------------------------------------------

    struct Caller {
        // True until authenticate has accepted a user's token; `userId` has a meaning only when
        // this is false.
        bool anon = true;
        QString userId;
    };

    // Nothing returned means go on, with `caller` filled in. A request without an authorization
    // header is anonymous. Bad and expired tokens get different codes, because a refresh can help
    // only with the second.
    std::optional<Response> authenticate(const Request &r, bool forceExpired, Caller *caller) const {
        const QByteArray token = bearer(r);
        // The anon key is compared as text before verify sees it, since it need not be a token
        // signed here and would then count as Invalid.
        if (r.header("authorization").isEmpty() || QString::fromUtf8(token) == anonKey) {
            caller->anon = true;
            return std::nullopt;
        }
        const TokenCheck c = verify(QString::fromUtf8(token));
        if (c.state == TokenState::Invalid) {
            Response e =
                pgError(401, QStringLiteral("PGRST301"), QStringLiteral("JWSError JWSInvalidSignature"));
            e.headers.append(
                qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer error=\"invalid_token\"")));
            return e;
        }
        if (c.state == TokenState::Expired || forceExpired) {
            Response e = pgError(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"));
            e.headers.append(
                qMakePair(QByteArray("WWW-Authenticate"),
                          QByteArray("Bearer error=\"invalid_token\", error_description=\"JWT expired\"")));
            return e;
        }
        caller->anon = false;
        caller->userId = c.claims.value(QStringLiteral("sub")).toString();
        return std::nullopt;
    }

    // The schema is named in one header for reads and in another for writes, which is why the
    // caller passes the name. No header means the public schema, the only one there is.
    static std::optional<Response> checkProfile(const Request &r, const char *header) {
        const QByteArray p = r.header(header);
        if (!p.isEmpty() && p != "public")
            return pgError(406, QStringLiteral("PGRST106"),
                           QStringLiteral("The schema must be one of the following: public"));
        return std::nullopt;
    }

    Response missingTable(const QString &name) const {
        return pgError(404, QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    }

    // Converts a JSON value to the column's stored form; nullopt when the database would refuse it.
    std::optional<QJsonValue> coerce(const Column &c, const QJsonValue &v) const {
        // Null passes for each type. Whether it is allowed is decided later on the complete row,
        // once defaults and old values are in.
        if (v.isNull() || v.isUndefined())
            return QJsonValue();
        // Numbers and booleans sent for a text column become their JSON text, so 5 is stored as
        // "5". Arrays and objects are refused.
        if (c.type == QLatin1String("text") || c.type == QLatin1String("uuid")) {
            if (v.isString())
                return v;
            if (v.isDouble())
                return QString::fromUtf8(valueText(v));
            if (v.isBool())
                return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            return std::nullopt;
        }
        // Takes whole numbers, also as text, which is how filter values arrive: 3, 3.0 and "3" are
        // stored as 3, while 3.5 and "x" are refused. For int4 the range is checked too:
        // 2147483647 passes and 2147483648 does not.
        if (c.type == QLatin1String("int4") || c.type == QLatin1String("int8")) {
            double d = 0;
            if (v.isDouble())
                d = v.toDouble();
            else if (v.isString()) {
                bool ok = false;
                const qlonglong n = v.toString().trimmed().toLongLong(&ok);
                if (!ok)
                    return std::nullopt;
                d = double(n);
            } else
                return std::nullopt;
            if (d != std::floor(d))
                return std::nullopt;
            if (c.type == QLatin1String("int4") && (d > 2147483647.0 || d < -2147483648.0))
                return std::nullopt;
            return QJsonValue(qint64(d));
        }
        if (c.type == QLatin1String("bool")) {
            if (v.isBool())
                return v;
            // The text forms are needed for filters, where each value comes from the query as
            // text. The number 1 is not taken as true.
            if (v.isString()) {
                const QString s = v.toString().trimmed().toLower();
                if (s == QLatin1String("t") || s == QLatin1String("true"))
                    return true;
                if (s == QLatin1String("f") || s == QLatin1String("false"))
                    return false;
            }
            return std::nullopt;
        }
        if (c.type == QLatin1String("timestamptz")) {
            if (!v.isString())
                return std::nullopt;
            const auto t = parseTime(v.toString());
            if (!t)
                return std::nullopt;
            // Stored in one fixed form, so equal moments have equal text: 10:00 with Z and 12:00
            // with +02:00 on the same day both end as 10:00:00+00:00.
            return formatTime(*t);
        }
        return v;
    }

    // The long type names that stand in the database's error messages; text and uuid are called
    // the same there.
    static QString typeWord(const QString &type) {
        if (type == QLatin1String("int4"))
            return QStringLiteral("integer");
        if (type == QLatin1String("int8"))
            return QStringLiteral("bigint");
        if (type == QLatin1String("bool"))
            return QStringLiteral("boolean");
        if (type == QLatin1String("timestamptz"))
            return QStringLiteral("timestamp with time zone");
        return type;
    }

    // Below zero, zero or above zero as `a` comes before, equals or follows `b`. Times are
    // compared as moments and numbers as numbers: 9 comes before 10, which as text would be the
    // other way round. Callers deal with null before they come here.
    static int compareValues(const Column *c, const QJsonValue &a, const QJsonValue &b) {
        if (c && c->type == QLatin1String("timestamptz")) {
            const auto ta = parseTime(a.toString()), tb = parseTime(b.toString());
            if (ta && tb)
                return *ta < *tb ? -1 : (*ta == *tb ? 0 : 1);
        }
        if (a.isDouble() && b.isDouble())
            return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() == b.toDouble() ? 0 : 1);
        if (a.isBool() && b.isBool())
            return int(a.toBool()) - int(b.toBool());
        return QString::compare(a.toVariant().toString(), b.toVariant().toString());
    }

    // A filter value (text from the query) in the column's JSON form, for comparison.
    std::optional<QJsonValue> filterValue(const Column &c, const QString &text) const {
        return coerce(c, QJsonValue(text));
    }

    // One condition from the query: deadline=gte.X gives the column deadline, the operator gte and
    // the value X.
    struct Filter {
        QString column;
        QString op;
        QString value;
    };

    // The table is looked up before the token is checked, so an unknown table gives 404 whoever
    // asks. Reads and POST are served; another method gets 405.
    Response restRoute(const Request &r, bool forceExpired) {
        const QString tableName = r.path.mid(int(strlen("/rest/v1/")));
        auto it = tables.find(tableName);
        if (it == tables.end() || it->second.missing)
            return missingTable(tableName);
        Table &table = it->second;
        Caller caller;
        if (auto e = authenticate(r, forceExpired, &caller))
            return *e;
        if (r.method == "GET" || r.method == "HEAD")
            return select(r, table, caller);
        if (r.method == "POST")
            return insert(r, table, caller);
        return pgError(405, QStringLiteral("PGRST117"),
                       QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(r.method)));
    }

    std::optional<Response> parseSelect(const Request &r, const Table &table, QStringList *cols) const {
        const QString sel = r.queryValue(QStringLiteral("select"));
        // Absent and empty are different things here: without the parameter all columns are meant,
        // while an empty value names a column "" and is refused below.
        if (sel.isNull() || sel.trimmed() == QLatin1String("*")) {
            *cols = table.columnNames();
            return std::nullopt;
        }
        for (QString c : sel.split(QLatin1Char(','))) {
            c = c.trimmed();
            if (c == QLatin1String("*")) {
                *cols << table.columnNames();
                continue;
            }
            if (!table.column(c))
                return pgError(400, QStringLiteral("42703"),
                               QStringLiteral("column %1.%2 does not exist").arg(table.name, c));
            *cols << c;
        }
        return std::nullopt;
    }

    // Puts the members together in the order of `cols`, which a QJsonObject would sort away. A
    // column the row lacks is written as null, so each row of an answer has the same members.
    QByteArray rowText(const Table &table, const QJsonObject &row, const QStringList &cols) const {
        QByteArray out = "{";
        bool first = true;
        for (const QString &c : cols) {
            if (!table.column(c))
                continue;
            if (!first)
                out += ',';
            first = false;
            out += valueText(c) + ':' + valueText(row.value(c).isUndefined() ? QJsonValue() : row.value(c));
        }
        return out + '}';
    }

    Response rowsResponse(const Request &r, const Table &table, const QList<QJsonObject> &rows,
                          const QStringList &cols, int okStatus) const {
        const bool object = r.header("accept").contains("application/vnd.pgrst.object+json");
        Response resp;
        resp.status = okStatus;
        if (object) {
            // The client asked for a single object, so no row and several rows are both errors,
            // and the count goes into the details.
            if (rows.size() != 1)
                return pgError(406, QStringLiteral("PGRST116"),
                               QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                               QStringLiteral("The result contains %1 rows").arg(rows.size()));
            resp.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
            resp.body = rowText(table, rows.first(), cols);
            return resp;
        }
        resp.body = "[";
        for (int i = 0; i < rows.size(); ++i) {
            if (i)
                resp.body += ',';
            resp.body += rowText(table, rows[i], cols);
        }
        resp.body += ']';
        resp.headers.append(qMakePair(QByteArray("Content-Range"),
                                      rows.isEmpty() ? QByteArray("*/*")
                                                     : "0-" + QByteArray::number(rows.size() - 1) + "/*"));
        return resp;
    }

    // Filters, sorts, cuts and then prints. Offset and limit have to come after the sort, because
    // they count sorted rows. Rows stay whole until the end, so a request may filter or sort by a
    // column it does not select.
    Response select(const Request &r, const Table &table, const Caller &caller) const {
        if (auto e = checkProfile(r, "accept-profile"))
            return *e;
        QStringList cols;
        if (auto e = parseSelect(r, table, &cols))
            return *e;
        // Parameters with a meaning of their own. Each other name in the query is taken as a
        // filter and has to be a column.
        static const QSet<QString> reserved = {QStringLiteral("select"), QStringLiteral("order"),
                                               QStringLiteral("limit"),  QStringLiteral("offset"),
                                               QStringLiteral("apikey"), QStringLiteral("on_conflict"),
                                               QStringLiteral("columns")};
        QList<Filter> filters;
        for (const auto &[k, v] : r.query) {
            if (reserved.contains(k))
                continue;
            if (!table.column(k))
                return pgError(400, QStringLiteral("42703"),
                               QStringLiteral("column %1.%2 does not exist").arg(table.name, k));
            // Only the first dot splits, so a time with a fraction keeps its own dot:
            // "gte.2024-05-01T10:00:00.5Z" has the operator "gte" and the rest as its value.
            const int dot = v.indexOf(QLatin1Char('.'));
            const QString op = dot < 0 ? v : v.left(dot);
            static const QSet<QString> ops = {
                QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"), QStringLiteral("gte"),
                QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("is")};
            // An operator outside the set is an error. If it were skipped, the answer would hold
            // rows the client meant to leave out.
            if (dot < 0 || !ops.contains(op))
                return pgError(400, QStringLiteral("PGRST100"),
                               QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(v));
            filters.append({k, op, v.mid(dot + 1)});
        }
        QList<QJsonObject> out;
        if (!caller.anon) {
            for (const QJsonObject &row : table.rows) {
                if (row.value(QStringLiteral("user_id")).toString() != caller.userId)
                    continue;
                bool keep = true;
                for (const Filter &f : filters) {
                    const Column *c = table.column(f.column);
                    const QJsonValue have = row.value(f.column);
                    // `is` knows null, true and false and compares without coerce; another word
                    // matches no row. It is the only operator here that can select rows where the
                    // column is null.
                    if (f.op == QLatin1String("is")) {
                        const QString want = f.value.toLower();
                        keep = want == QLatin1String("null")    ? have.isNull() || have.isUndefined()
                               : want == QLatin1String("true")  ? have == QJsonValue(true)
                               : want == QLatin1String("false") ? have == QJsonValue(false)
                                                                : false;
                    } else {
                        const auto want = filterValue(*c, f.value);
                        if (!want)
                            return pgError(400, QStringLiteral("22P02"),
                                           QStringLiteral("invalid input syntax for type %1: \"%2\"")
                                               .arg(typeWord(c->type), f.value));
                        if (have.isNull() || have.isUndefined()) {
                            keep = false; // comparisons with null are never true
                        } else {
                            const int cmp = compareValues(c, have, *want);
                            keep = f.op == QLatin1String("eq")    ? cmp == 0
                                   : f.op == QLatin1String("neq") ? cmp != 0
                                   : f.op == QLatin1String("gt")  ? cmp > 0
                                   : f.op == QLatin1String("gte") ? cmp >= 0
                                   : f.op == QLatin1String("lt")  ? cmp < 0
                                                                  : cmp <= 0;
                        }
                    }
                    if (!keep)
                        break;
                }
                if (keep)
                    out.append(row);
            }
        }
        const QString order = r.queryValue(QStringLiteral("order"));
        if (!order.isEmpty()) {
            struct Key {
                QString column;
                bool desc;
                bool nullsFirst;
            };
            QList<Key> keys;
            for (const QString &term : order.split(QLatin1Char(','))) {
                const QStringList p = term.trimmed().split(QLatin1Char('.'));
                if (p.isEmpty() || !table.column(p[0]))
                    return pgError(400, QStringLiteral("42703"),
                                   QStringLiteral("column %1.%2 does not exist").arg(table.name, p.value(0)));
                Key k{p[0], false, false};
                k.desc = p.contains(QStringLiteral("desc"));
                // Postgres puts nulls last when ascending and first when descending unless told
                // otherwise. So "deadline.desc" starts with the tasks without a deadline, and
                // "deadline.desc.nullslast" ends with them.
                k.nullsFirst = p.contains(QStringLiteral("nullsfirst")) ||
                               (k.desc && !p.contains(QStringLiteral("nullslast")));
                keys.append(k);
            }
            // Each row's sort values read once (times parsed once), not in every comparison.
            struct Sortable {
                QList<QJsonValue> values;
                QList<std::optional<QDateTime>> times;
                QJsonObject row;
            };
            QList<Sortable> sortable;
            sortable.reserve(out.size());
            for (const QJsonObject &row : std::as_const(out)) {
                Sortable e{{}, {}, row};
                for (const Key &k : keys) {
                    const QJsonValue v = row.value(k.column);
                    const Column *c = table.column(k.column);
                    e.times.append(c && c->type == QLatin1String("timestamptz") && v.isString()
                                       ? parseTime(v.toString())
                                       : std::nullopt);
                    e.values.append(v);
                }
                sortable.append(std::move(e));
            }
            // Stable, so rows that are equal in each key stay in the order they were added, and
            // pages cut by offset fit together from one request to the next.
            std::stable_sort(sortable.begin(), sortable.end(), [&](const Sortable &a, const Sortable &b) {
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    const Key &k = keys.at(i);
                    const QJsonValue &va = a.values.at(i), &vb = b.values.at(i);
                    const bool na = va.isNull() || va.isUndefined(), nb = vb.isNull() || vb.isUndefined();
                    if (na || nb) {
                        // Two nulls count as equal and the next key decides. With one null
                        // `nullsFirst` decides alone; the direction is already worked into it and
                        // must not be applied again.
                        if (na && nb)
                            continue;
                        return na ? k.nullsFirst : !k.nullsFirst;
                    }
                    const std::optional<QDateTime> &ta = a.times.at(i), &tb = b.times.at(i);
                    const int cmp = ta && tb ? (*ta < *tb ? -1 : (*ta == *tb ? 0 : 1))
                                             : compareValues(table.column(k.column), va, vb);
                    if (cmp != 0)
                        return k.desc ? cmp > 0 : cmp < 0;
                }
                return false;
            });
            out.clear();
            for (const Sortable &e : std::as_const(sortable))
                out.append(e.row);
        }
        // Both bounds are held in range: an offset behind the end leaves no rows and a negative
        // one counts as 0. Of four rows, offset 2 and limit 3 give the last two. The limit is
        // applied only when it was sent, and limit=0 gives an empty list.
        const int offset = qMax(0, r.queryValue(QStringLiteral("offset")).toInt());
        out = out.mid(qMin<qsizetype>(offset, out.size()));
        const QString limit = r.queryValue(QStringLiteral("limit"));
        if (!limit.isNull())
            out = out.mid(0, qMax(0, limit.toInt()));
        return rowsResponse(r, table, out, cols, 200);
    }

    // Stores one object or an array of them. First each row is worked out against `working`, with
    // the table untouched, so an error can return at any point; then the result is written; last
    // the change frames are queued and the answer made. The prefer header says what happens to a
    // row that exists: merge, skip or, with neither, a 409.
    Response insert(const Request &r, Table &table, const Caller &caller) {
        if (auto e = checkProfile(r, "content-profile"))
            return *e;
        QStringList cols;
        if (auto e = parseSelect(r, table, &cols))
            return *e;
        const QByteArray prefer = r.header("prefer");
        const bool merge = prefer.contains("resolution=merge-duplicates");
        const bool ignore = prefer.contains("resolution=ignore-duplicates");
        const bool representation = prefer.contains("return=representation");

        // The columns that decide whether an incoming row is one that exists. A request may name
        // the full key in any order or the one extra unique column; anything else has no
        // constraint behind it and is refused.
        QStringList conflict = table.key;
        const QString onConflict = r.queryValue(QStringLiteral("on_conflict"));
        if (!onConflict.isNull()) {
            QStringList want;
            for (const QString &c : onConflict.split(QLatin1Char(',')))
                want << c.trimmed();
            QStringList sortedWant = want, sortedKey = table.key;
            sortedWant.sort();
            sortedKey.sort();
            if (sortedWant != sortedKey && !(want.size() == 1 && want[0] == table.uniqueColumn))
                return pgError(
                    400, QStringLiteral("42P10"),
                    QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT "
                                   "specification"));
            conflict = want;
        }

        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &perr);
        if (perr.error != QJsonParseError::NoError)
            return pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        QList<QJsonObject> incoming;
        // A single object is treated as an array of one. Rows of one request need not have the
        // same columns, since each is completed on its own.
        if (doc.isObject())
            incoming.append(doc.object());
        else
            for (const QJsonValue &v : doc.array()) {
                if (!v.isObject())
                    return pgError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
                incoming.append(v.toObject());
            }

        // Comes after the body was read, so a broken body is reported as such even to an anonymous
        // caller.
        if (caller.anon)
            return pgError(401, QStringLiteral("42501"),
                           QStringLiteral("new row violates row-level security policy for table \"%1\"")
                               .arg(table.name));

        // Validate everything first: a request is one transaction.
        struct Planned {
            // What the change frame will need: the finished row, and the row as it stood before
            // this step, which is empty for a new one.
            QJsonObject row;
            int existing; // index in table.rows, or -1
            QJsonObject old;
        };
        QList<Planned> plan;
        // The table as the request leaves it, without a copy of its rows: the rows it replaces
        // and the rows it adds.
        struct Working {
            // A reference to the table's own list, so the list must not change until the plan is
            // complete.
            const QList<QJsonObject> &rows;
            QHash<int, QJsonObject> replaced;
            QList<QJsonObject> appended;
            // Stored rows come first and new ones follow: with 5 stored rows, index 6 is
            // appended[1]. These are the positions the rows will have after writing, so indexes
            // found here can be used for the table later.
            int size() const { return int(rows.size() + appended.size()); }
            QJsonObject at(int i) const {
                if (i >= rows.size())
                    return appended.at(i - rows.size());
                // A row already changed by this request is given in its new form, so a second
                // entry with the same key builds on the first.
                const auto it = replaced.constFind(i);
                return it != replaced.constEnd() ? *it : rows.at(i);
            }
            void set(int i, const QJsonObject &row) {
                if (i >= rows.size())
                    appended[i - rows.size()] = row;
                else
                    replaced.insert(i, row);
            }
        } working{table.rows, {}, {}};
        // Rows new in this request, by key (the table's own rows are found through its index).
        const bool byKey = conflict == table.key;
        // A key that comes twice in one request is found here the second time, and is then merged,
        // skipped or refused like a row that was stored before.
        QHash<QByteArray, qsizetype> added;
        for (const QJsonObject &in : incoming) {
            QJsonObject values;
            // An unknown column or a value of the wrong type refuses the whole request. Values
            // take their stored form before the key text is made, because the index holds the text
            // of stored values.
            for (auto kv = in.begin(); kv != in.end(); ++kv) {
                const Column *c = table.column(kv.key());
                if (!c)
                    return pgError(
                        400, QStringLiteral("PGRST204"),
                        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                            .arg(kv.key(), table.name));
                const auto v = coerce(*c, kv.value());
                if (!v)
                    return pgError(400, QStringLiteral("22P02"),
                                   QStringLiteral("invalid input syntax for type %1: %2")
                                       .arg(typeWord(c->type), QString::fromUtf8(valueText(kv.value()))));
                values.insert(kv.key(), *v);
            }
            int existing = -1;
            const QByteArray keyOfValues = byKey ? keyText(table, values) : QByteArray();
            if (byKey) {
                // Without a full key nothing can match. The row goes on as a new one and fails the
                // not-null check below, as the key columns are required and have no default.
                if (!keyOfValues.isEmpty()) {
                    if (const auto it = added.constFind(keyOfValues); it != added.constEnd())
                        existing = int(*it);
                    else if (const auto at = table.positions.constFind(keyOfValues); at != table.positions.constEnd())
                        existing = int(*at);
                }
            } else {
                // The slower way, for the unique column or for the key in another order. It walks
                // over stored and new rows alike and takes the first match; a null matches
                // nothing.
                for (int i = 0; i < working.size(); ++i) {
                    bool match = true;
                    for (const QString &k : conflict)
                        if (values.value(k).isUndefined() || values.value(k).isNull() ||
                            working.at(i).value(k) != values.value(k))
                            match = false;
                    if (match) {
                        existing = i;
                        break;
                    }
                }
            }
            QJsonObject row;
            if (existing >= 0) {
                // A skipped row leaves no trace: it is not in the plan, so it is neither in the
                // answer nor announced to the channels.
                if (ignore)
                    continue;
                if (!merge)
                    return pgError(
                        409, QStringLiteral("23505"),
                        QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"")
                            .arg(table.name),
                        QStringLiteral("Key (%1) already exists.").arg(table.key.join(QStringLiteral(", "))));
                // Tests the owner of the row as it stands; the later test looks at the row as it
                // would become. Both are needed, because a merge may change user_id.
                if (working.at(existing).value(QStringLiteral("user_id")).toString() != caller.userId)
                    return pgError(
                        403, QStringLiteral("42501"),
                        QStringLiteral("new row violates row-level security policy (USING expression) "
                                       "for table \"%1\"")
                            .arg(table.name));
                row = working.at(existing);
                // Columns that were not sent keep their old values, and one sent as null becomes
                // null. This holds for `updated_at` as well: a merge changes it only when the
                // request brings it.
                for (auto kv = values.begin(); kv != values.end(); ++kv)
                    row.insert(kv.key(), kv.value());
            } else {
                // Defaults fill in for columns that were not sent. A null that was sent stays
                // null, so a new task with is_pinned null is refused by the check below although
                // the column has a default.
                for (const Column &c : table.columns) {
                    if (values.contains(c.name))
                        row.insert(c.name, values.value(c.name));
                    else if (c.defaultValue == kNow)
                        row.insert(c.name, formatTime(now()));
                    else
                        row.insert(c.name, c.defaultValue);
                }
            }
            // Looks at the finished row, so values taken from defaults or from the old row count
            // as given.
            for (const Column &c : table.columns)
                if (c.notNull && (row.value(c.name).isNull() || row.value(c.name).isUndefined()))
                    return pgError(400, QStringLiteral("23502"),
                                   QStringLiteral("null value in column \"%1\" of relation \"%2\" violates "
                                                  "not-null constraint")
                                       .arg(c.name, table.name));
            if (row.value(QStringLiteral("user_id")).toString() != caller.userId)
                return pgError(403, QStringLiteral("42501"),
                               QStringLiteral("new row violates row-level security policy for table \"%1\"")
                                   .arg(table.name));
            if (!table.uniqueColumn.isEmpty()) {
                // Null values may repeat. The row itself is left out of the search, so a profile
                // can be saved again with its own nickname, and going through `working` also
                // catches two equal ones within the request.
                const QJsonValue u = row.value(table.uniqueColumn);
                if (!u.isNull() && !u.isUndefined())
                    for (int i = 0; i < working.size(); ++i)
                        if (i != existing && working.at(i).value(table.uniqueColumn) == u)
                            return pgError(
                                409, QStringLiteral("23505"),
                                QStringLiteral("duplicate key value violates unique constraint \"%1\"")
                                    .arg(table.uniqueName),
                                QStringLiteral("Key (%1)=(%2) already exists.")
                                    .arg(table.uniqueColumn, u.toString()));
            }
            Planned p{row, existing, existing >= 0 ? working.at(existing) : QJsonObject()};
            if (existing >= 0) {
                working.set(existing, row);
            } else {
                // The size before the append is the index the new row is about to get: with 5
                // stored rows and none added it is 5. The two steps must stay in this order.
                if (byKey && !keyOfValues.isEmpty())
                    added.insert(keyOfValues, working.size());
                working.appended.append(row);
            }
            plan.append(p);
        }
        // From here on nothing can fail, which is what makes the request all or nothing. Replaced
        // rows keep their places and new ones go to the end, just as `working` numbered them.
        for (auto it = working.replaced.constBegin(); it != working.replaced.constEnd(); ++it)
            table.rows[it.key()] = it.value();
        table.rows.append(working.appended);
        if (byKey) {
            // A merge by key leaves the key as it was, so only new rows need an entry. In the
            // other case the match was made through different columns and the key itself may have
            // changed, so the index is built anew.
            for (auto it = added.constBegin(); it != added.constEnd(); ++it)
                table.positions.insert(it.key(), it.value());
        } else {
            reindex(table);
        }
        QList<QJsonObject> stored;
        // In the order of the request, with one frame for each planned row: a new key that comes
        // twice is announced as an INSERT and then an UPDATE.
        for (const Planned &p : plan) {
            stored.append(p.row);
            queueChange(table.name, p.existing >= 0 ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
                        p.row, p.old);
        }
        // The client did not ask for the rows, so the body stays empty. The status is 201 for
        // merged rows as well as for new ones.
        if (!representation) {
            Response resp;
            resp.status = 201;
            return resp;
        }
        return rowsResponse(r, table, stored, cols, 201);
    }

    // ---- procedures ---------------------------------------------------------------------------

    Response rpcRoute(const Request &r, bool forceExpired) {
        // Procedures are not worked out here. After the checks of token, name and parameter the
        // answer is the JSON the test has set, or an empty array; who is asking makes no
        // difference to it.
        const QString name = r.path.mid(int(strlen("/rest/v1/rpc/")));
        Caller caller;
        if (auto e = authenticate(r, forceExpired, &caller))
            return *e;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        const Response notFound = pgError(
            404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name),
            QJsonValue(),
            QStringLiteral("Perhaps you meant to call the function public.%1(tz_offset_minutes)").arg(name));
        // A function is found by its name and its exact parameters, so a missing, extra or
        // misspelled parameter is answered as an unknown function and not as a bad value.
        if (!kRpcNames.contains(name) || !doc.isObject() ||
            doc.object().keys() != QStringList{QStringLiteral("tz_offset_minutes")})
            return notFound;
        // Tests the text of the body, because the parsed number no longer shows how it was
        // written. -480 passes; 60.0 and the quoted "60" are refused.
        static const QRegularExpression intParam(
            QStringLiteral("\"tz_offset_minutes\"\\s*:\\s*-?\\d+\\s*[,}]"));
        if (!intParam.match(QString::fromUtf8(r.body)).hasMatch())
            return pgError(400, QStringLiteral("22P02"),
                           QStringLiteral("invalid input syntax for type integer: \"%1\"")
                               .arg(QString::fromUtf8(
                                   valueText(doc.object().value(QStringLiteral("tz_offset_minutes"))))));
        Response ok;
        const auto it = rpcResults.find(name);
        ok.body = it == rpcResults.end() ? QByteArray("[]") : it->second;
        return ok;
    }

    // ---- realtime -----------------------------------------------------------------------------

    void onNewWebSocket() {
        // One signal may stand for several waiting sockets, so the loop takes whatever is there.
        while (server.hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = server.nextPendingWebSocketConnection();
            if (!ws)
                continue;
            const int id = nextConnId++;
            auto conn = std::make_unique<Conn>();
            conn->id = id;
            // Taken before the ownership moves into the connection, since the connects below still
            // need the socket.
            QWebSocket *raw = ws.get();
            conn->socket = std::move(ws);
            conns.emplace(id, std::move(conn));
            QObject::connect(raw, &QWebSocket::textMessageReceived, q,
                             [this, id](const QString &text) { onFrame(id, text.toUtf8()); });
            QObject::connect(raw, &QWebSocket::disconnected, q, [this, id] {
                auto it = conns.find(id);
                if (it == conns.end())
                    return;
                // This runs inside a signal of the socket itself, so the socket must outlive the
                // erase. release takes it out of the connection and deleteLater frees it once
                // control is back in the event loop.
                it->second->socket.release()->deleteLater();
                conns.erase(it);
            });
            const QUrlQuery query(raw->requestUrl());
            // The handshake is over by now, so a wrong key shows as a websocket close with a
            // policy code and not as an HTTP error. The handlers are connected already, so the
            // close also removes the connection.
            if (query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) != anonKey)
                raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid apikey"));
        }
    }

    // Outgoing frames go through here, so `frames` holds both directions in the order they
    // happened.
    void sendFrame(Conn &c, const QJsonArray &frame) {
        const QByteArray text = compact(frame);
        frames.append(Frame{c.id, false, text});
        emit q->frameRecorded();
        c.socket->sendTextMessage(QString::fromUtf8(text));
    }

    // A ref that did not come as text is a null string and goes back as JSON null, not as an empty
    // text.
    static QJsonValue refValue(const QString &s) { return s.isNull() ? QJsonValue() : QJsonValue(s); }

    // Empty for no token, the anon key and a token that is not valid. A channel with an empty user
    // can stay joined, but queueChange passes it over.
    QString channelUser(const QString &token) const {
        if (token.isEmpty() || token == anonKey)
            return QString();
        const TokenCheck c = verify(token);
        return c.state == TokenState::Valid ? c.claims.value(QStringLiteral("sub")).toString() : QString();
    }

    // Handles a message of five parts: join ref, ref, topic, event and payload. It is recorded
    // before it is looked at, so a malformed frame is in the records too, though it gets no reply.
    void onFrame(int connId, const QByteArray &text) {
        frames.append(Frame{connId, true, text});
        emit q->frameRecorded();
        auto it = conns.find(connId);
        if (it == conns.end())
            return;
        Conn &c = *it->second;
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        const QJsonArray f = doc.array();
        if (doc.isArray() && f.size() == 5) {
            const QString joinRef = f.at(0).isString() ? f.at(0).toString() : QString();
            const QString ref = f.at(1).isString() ? f.at(1).toString() : QString();
            const QString topic = f.at(2).toString();
            const QString event = f.at(3).toString();
            const QJsonObject payload = f.at(4).toObject();
            // Sends back both refs of the message, by which the client matches the reply to what
            // it asked.
            auto reply = [&](const QString &status, const QJsonObject &response) {
                sendFrame(c, QJsonArray{refValue(joinRef), refValue(ref), topic, QStringLiteral("phx_reply"),
                                        QJsonObject{{QStringLiteral("status"), status},
                                                    {QStringLiteral("response"), response}}});
            };
            if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
                if (heartbeatReplies)
                    reply(QStringLiteral("ok"), QJsonObject());
            } else if (event == QLatin1String("phx_join")) {
                const QString token = payload.value(QStringLiteral("access_token")).toString();
                // A token that is present but not valid refuses the join. No token, or the anon
                // key, joins without a user.
                if (!token.isEmpty() && token != anonKey && verify(token).state != TokenState::Valid) {
                    reply(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("reason"), QStringLiteral("Invalid JWT Token")}});
                } else {
                    Channel ch;
                    ch.joinRef = joinRef;
                    ch.userId = channelUser(token);
                    QJsonArray echo;
                    const QJsonArray wanted = payload.value(QStringLiteral("config"))
                                                  .toObject()
                                                  .value(QStringLiteral("postgres_changes"))
                                                  .toArray();
                    // The reply lists the subscriptions in the order they were asked for, each
                    // with the id it was given. Later change frames name only these ids, so the
                    // client has to keep them.
                    for (const QJsonValue &w : wanted) {
                        const QJsonObject o = w.toObject();
                        Subscription s{nextSubId++, o.value(QStringLiteral("event")).toString(),
                                       o.value(QStringLiteral("schema")).toString(),
                                       o.value(QStringLiteral("table")).toString()};
                        ch.subs.append(s);
                        QJsonObject e{{QStringLiteral("id"), s.id},
                                      {QStringLiteral("event"), s.event},
                                      {QStringLiteral("schema"), s.schema},
                                      {QStringLiteral("table"), s.table}};
                        if (o.contains(QStringLiteral("filter")))
                            e.insert(QStringLiteral("filter"), o.value(QStringLiteral("filter")));
                        echo.append(e);
                    }
                    // Joining a topic again on the same connection replaces the earlier channel
                    // and its subscriptions.
                    c.channels[topic] = ch;
                    reply(QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), echo}});
                    // Follows the reply and is sent only when the join asked for changes.
                    if (!wanted.isEmpty())
                        sendFrame(c,
                                  QJsonArray{refValue(joinRef), QJsonValue(), topic, QStringLiteral("system"),
                                             QJsonObject{{QStringLiteral("channel"), topic.mid(9)},
                                                         {QStringLiteral("extension"),
                                                          QStringLiteral("postgres_changes")},
                                                         {QStringLiteral("message"),
                                                          QStringLiteral("Subscribed to PostgreSQL")},
                                                         {QStringLiteral("status"), QStringLiteral("ok")}}});
                }
            } else if (event == QLatin1String("access_token")) {
                // Renews the user of an open channel and sends no reply. With a token that is not
                // valid the channel falls silent but stays joined.
                auto ch = c.channels.find(topic);
                if (ch != c.channels.end())
                    ch->second.userId = channelUser(payload.value(QStringLiteral("access_token")).toString());
            } else if (event == QLatin1String("phx_leave")) {
                // Erased before the replies, so a change that is still queued finds no channel and
                // sends nothing after the close.
                c.channels.erase(topic);
                reply(QStringLiteral("ok"), QJsonObject());
                sendFrame(c, QJsonArray{refValue(joinRef), refValue(ref), topic, QStringLiteral("phx_close"),
                                        QJsonObject()});
            }
        }
        // Drawn after each frame that reaches a known connection, at half the HTTP rate: `percent`
        // 20 gives 10 in 100, and `percent` 1 gives none because 1 / 2 is 0. The abort waits for
        // the event loop, as this code runs inside a signal of that socket.
        if (random && random->dropWebSockets && randomInjected < random->maxFaults &&
            int(rng.bounded(100)) < random->percent / 2) {
            ++randomInjected;
            QPointer<QWebSocket> ws(c.socket.get());
            QTimer::singleShot(0, q, [ws] {
                if (ws)
                    ws->abort();
            });
        }
    }

    // The row as a realtime frame shows it, with absent columns as null. When `textValues` is set,
    // numbers and booleans are sent as text: 3 as "3", true as "t". The other types are text
    // already.
    QJsonObject realtimeRecord(const Table &t, const QJsonObject &row) const {
        QJsonObject out;
        for (const Column &c : t.columns) {
            QJsonValue v = row.value(c.name);
            if (v.isUndefined())
                v = QJsonValue();
            if (textValues && !v.isNull()) {
                if (c.type == QLatin1String("int4") || c.type == QLatin1String("int8"))
                    v = QString::fromUtf8(valueText(v));
                else if (c.type == QLatin1String("bool"))
                    v = v.toBool() ? QStringLiteral("t") : QStringLiteral("f");
            }
            out.insert(c.name, v);
        }
        return out;
    }

    void queueChange(const QString &tableName, const QString &type, const QJsonObject &row,
                     const QJsonObject &old) {
        // A deletion comes with an empty `row`, so its owner can only be read from the old one.
        const QString owner = row.isEmpty() ? old.value(QStringLiteral("user_id")).toString()
                                            : row.value(QStringLiteral("user_id")).toString();
        // Taken now and not in the timer, so the time is that of the change even when the frame
        // goes out later.
        const QString commit = isoUtcMs(now());
        // Waits for the event loop, so without a delay the HTTP answer is written before the
        // frame. Everything is captured as a copy because the row may have changed or gone by
        // then; the channels, in contrast, are the ones joined when the frame is sent.
        QTimer::singleShot(0, q, [this, tableName, type, row, old, owner, commit] {
            const Table &t = tables.at(tableName);
            QJsonArray columns;
            for (const Column &c : t.columns)
                columns.append(
                    QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), c.type}});
            QJsonObject oldKey;
            // Only the key columns of the old row are told, as Postgres does by default. A client
            // learns which row was deleted but not what was in it.
            for (const QString &k : t.key)
                oldKey.insert(k, old.value(k));
            for (auto &[id, conn] : conns) {
                for (auto &[topic, ch] : conn->channels) {
                    if (ch.userId.isEmpty() || ch.userId != owner)
                        continue;
                    QJsonArray ids;
                    // One channel gets one frame with the ids of its matching subscriptions, not
                    // one frame for each. A subscription to "*" matches each of the three change
                    // types.
                    for (const Subscription &s : ch.subs)
                        if (s.schema == QLatin1String("public") && s.table == tableName &&
                            (s.event == QLatin1String("*") || s.event == type))
                            ids.append(s.id);
                    if (ids.isEmpty())
                        continue;
                    QJsonObject data{
                        {QStringLiteral("schema"), QStringLiteral("public")},
                        {QStringLiteral("table"), tableName},
                        {QStringLiteral("commit_timestamp"), commit},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("record"), row.isEmpty() ? QJsonObject() : realtimeRecord(t, row)},
                        {QStringLiteral("errors"), QJsonValue()}};
                    if (sendColumns)
                        data.insert(QStringLiteral("columns"), columns);
                    // A new row has no earlier state, so an INSERT goes without this member. A
                    // DELETE has it together with an empty record.
                    if (type != QLatin1String("INSERT"))
                        data.insert(QStringLiteral("old_record"), oldKey);
                    sendFrame(*conn,
                              QJsonArray{
                                  QJsonValue(), QJsonValue(), topic, QStringLiteral("postgres_changes"),
                                  QJsonObject{{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}});
                }
            }
        });
    }
};

// ---------------------------------------------------------------------------------------------

QString StandInBackend::Request::queryValue(const QString &key) const {
    // The first match counts. A null string means that the key is absent and an empty one that it
    // came without a value; select, on_conflict and limit depend on that difference.
    for (const auto &[k, v] : query)
        if (k == key)
            return v.isNull() ? QStringLiteral("") : v;
    return QString();
}

// Undefined when the body does not parse, which includes an empty one. This sets a request without
// a body apart from one that sent an empty object.
QJsonValue StandInBackend::Request::json() const {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QJsonArray StandInBackend::Frame::array() const {
    return QJsonDocument::fromJson(text).array();
}

// The handler is set before anything can listen, because the server calls it unchecked.
StandInBackend::StandInBackend(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {
    d->server.handler = [this](const QHttpServerRequest &r, QTcpSocket *s) { return d->handle(r, s); };
    connect(&d->server, &QAbstractHttpServer::newWebSocketConnection, this, [this] { d->onNewWebSocket(); });
}

StandInBackend::~StandInBackend() {
    for (auto &[id, c] : d->conns) {
        // Cuts the signal handlers off first. abort would otherwise emit disconnected, whose
        // handler erases from `conns` while this loop is walking through it.
        c->socket->disconnect();
        c->socket->abort();
    }
    d->conns.clear();
}

// Listens on the loopback address only. Port 0 lets the system pick a free one, which url() and
// port() then give; a failure leaves 0 and returns false.
bool StandInBackend::start(quint16 port) {
    d->port = d->server.listen(QHostAddress::LocalHost, port);
    return d->port != 0;
}

QString StandInBackend::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}
quint16 StandInBackend::port() const {
    return d->port;
}
QString StandInBackend::anonKey() const {
    return d->anonKey;
}
// Counts from the next request on. Websockets that are already open are not checked again.
void StandInBackend::setAnonKey(const QString &key) {
    d->anonKey = key;
}
void StandInBackend::setClock(std::function<QDateTime()> clock) {
    d->clock = std::move(clock);
}
QDateTime StandInBackend::now() const {
    return d->now();
}

// Missing parts are filled in: a random id, and a mail address from its first eight characters. An
// id that exists gets a new record, while its sessions stay valid because they refer to the id.
QString StandInBackend::createUser(const QString &email, const QString &userId) {
    const QString id = userId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : userId;
    const QString mail = email.isEmpty() ? QStringLiteral("user-%1@example.com").arg(id.left(8)) : email;
    d->users[id] = Private::User{id, mail, d->now()};
    return id;
}

// An unknown user is created, so a test can start from an id alone. A lifetime of zero or less
// gives an access token that has already run out next to a refresh token that works.
StandInBackend::Session StandInBackend::createSession(const QString &userId, int expiresInSeconds) {
    if (!d->users.count(userId))
        createUser(QString(), userId);
    return d->newSession(userId, expiresInSeconds);
}

void StandInBackend::setAccessTokenLifetime(int seconds) {
    d->accessLifetime = seconds;
}

QString StandInBackend::callbackFragment(const Session &s) {
    // The values go in unescaped. That is enough for tokens made here, whose characters are
    // letters, digits, '-', '_' and dots.
    return QStringLiteral("access_token=%1&expires_at=%2&expires_in=%3&refresh_token=%4&token_type=bearer&"
                          "type=magiclink")
        .arg(s.accessToken)
        .arg(s.expiresAt)
        .arg(s.expiresIn)
        .arg(s.refreshToken);
}

QString StandInBackend::callbackUrl(const Session &s) {
    return QStringLiteral("quillmere://login-callback#") + callbackFragment(s);
}

// A token without a session and without a refresh token. `expiresAt` is in Unix seconds and may
// lie in the past.
QString StandInBackend::issueToken(const QString &userId, qint64 expiresAt) const {
    return d->accessToken(userId, QString(), expiresAt);
}

// Refresh tokens are not touched, so a client can get over this by refreshing.
void StandInBackend::expireAccessTokens() {
    d->expiredBefore = d->now().toSecsSinceEpoch();
}

// Revokes this one refresh token. The session is not ended, so its access token goes on until it
// expires. An unknown token is ignored.
void StandInBackend::revokeSession(const Session &session) {
    auto it = d->refreshTokens.find(session.refreshToken);
    if (it != d->refreshTokens.end())
        it->second.revoked = true;
}

void StandInBackend::setAuthPageUser(const QString &userId) {
    if (!d->users.count(userId))
        createUser(QString(), userId);
    d->authPageUser = userId;
}

int StandInBackend::refreshCount() const {
    return d->refreshes;
}

// A copy in the order the rows were added. An unknown table gives an empty list here, while putRow
// and deleteRow throw for one.
QList<QJsonObject> StandInBackend::rows(const QString &table) const {
    const auto it = d->tables.find(table);
    return it == d->tables.end() ? QList<QJsonObject>() : it->second.rows;
}

std::optional<QJsonObject> StandInBackend::row(const QString &table, const QJsonObject &key) const {
    const auto it = d->tables.find(table);
    if (it == d->tables.end())
        return std::nullopt;
    if (const std::optional<qsizetype> at = positionOf(it->second, key))
        return it->second.rows.at(*at);
    return std::nullopt;
}

// Writes past the checks of owner, not-null and uniqueness, but announces the change like a
// client's write, so it can stand for another device. Columns the table lacks are dropped, and a
// value that coerce refuses is stored as it came. A row with a known key is merged, else it is
// new.
void StandInBackend::putRow(const QString &tableName, const QJsonObject &in) {
    Table &t = d->tables.at(tableName);
    QJsonObject values;
    for (auto kv = in.begin(); kv != in.end(); ++kv)
        if (const Column *c = t.column(kv.key()))
            values.insert(kv.key(), d->coerce(*c, kv.value()).value_or(kv.value()));
    if (const std::optional<qsizetype> at = positionOf(t, values)) {
        QJsonObject &stored = t.rows[*at];
        // Copied before the merge, since `stored` refers to the row inside the table.
        const QJsonObject old = stored;
        for (auto kv = values.begin(); kv != values.end(); ++kv)
            stored.insert(kv.key(), kv.value());
        d->queueChange(tableName, QStringLiteral("UPDATE"), stored, old);
        return;
    }
    QJsonObject row;
    for (const Column &c : t.columns)
        row.insert(c.name, values.contains(c.name)  ? values.value(c.name)
                           : c.defaultValue == kNow ? QJsonValue(formatTime(d->now()))
                                                    : c.defaultValue);
    // The size before the append is the new row's index, so this has to come first.
    if (const QByteArray k = keyText(t, row); !k.isEmpty())
        t.positions.insert(k, t.rows.size());
    t.rows.append(row);
    d->queueChange(tableName, QStringLiteral("INSERT"), row, QJsonObject());
}

// Really removes the row and announces a DELETE, unlike a client's write that sets deleted_at. An
// unknown key does nothing. The index is rebuilt because the rows behind the gap have moved.
void StandInBackend::deleteRow(const QString &tableName, const QJsonObject &key) {
    Table &t = d->tables.at(tableName);
    if (const std::optional<qsizetype> at = positionOf(t, key)) {
        const QJsonObject old = t.rows.takeAt(*at);
        reindex(t);
        d->queueChange(tableName, QStringLiteral("DELETE"), QJsonObject(), old);
    }
}

// Sends no change frames, so clients do not learn of it. Users, sessions, records and faults stay
// as they are.
void StandInBackend::clearRows() {
    for (auto &[name, t] : d->tables) {
        t.rows.clear();
        t.positions.clear();
    }
}

void StandInBackend::setTableMissing(const QString &table, bool missing) {
    d->tables.at(table).missing = missing;
}

// The text is sent as it is, without being parsed, and replaces an earlier result for that name.
void StandInBackend::setRpcResult(const QString &name, const QByteArray &json) {
    d->rpcResults[name] = json;
}
void StandInBackend::setRpcRows(const QString &name, const QJsonArray &rows) {
    d->rpcResults[name] = QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

QList<StandInBackend::Request> StandInBackend::requests() const {
    return d->requests;
}

QList<StandInBackend::Request> StandInBackend::requestsTo(const QString &pathPrefix) const {
    QList<Request> out;
    for (const Request &r : d->requests)
        if (r.path.startsWith(pathPrefix))
            out.append(r);
    return out;
}

QList<StandInBackend::Frame> StandInBackend::frames() const {
    return d->frames;
}

QList<StandInBackend::Frame> StandInBackend::framesWithEvent(const QString &event, bool fromClient) const {
    QList<Frame> out;
    for (const Frame &f : d->frames)
        if (f.fromClient == fromClient && f.event() == event)
            out.append(f);
    return out;
}

// Forgets the recorded traffic only. Counters such as refreshCount and maxRequestsInFlight run on.
void StandInBackend::clearRecords() {
    d->requests.clear();
    d->frames.clear();
}

int StandInBackend::openWebSocketCount() const {
    return int(d->conns.size());
}

// Counts a topic once for each connection that has joined it.
int StandInBackend::joinedChannelCount() const {
    int n = 0;
    for (const auto &[id, c] : d->conns)
        n += int(c->channels.size());
    return n;
}

void StandInBackend::addFault(const Fault &fault) {
    d->faults.append(fault);
}

// Matches any method, and the client gets the error body that handle makes for a fault without
// one.
void StandInBackend::failNext(const QString &pathContains, int status, int times) {
    Fault f;
    f.pathContains = pathContains;
    f.status = status;
    f.times = times;
    addFault(f);
}

void StandInBackend::failRefresh(int status, int times) {
    Fault f;
    f.method = "POST";
    f.pathContains = QStringLiteral("/auth/v1/token");
    f.status = status;
    f.times = times;
    // The auth client expects errors in the auth shape, so the fault brings its own body, in the
    // older form. From 500 up it reads as a failure of the server, below that as a refresh token
    // that does not exist; a client may retry the first but not the second.
    f.body = status >= 500
                 ? gotrueError(status, QStringLiteral("unexpected_failure"),
                               QStringLiteral("Unexpected failure"), false)
                       .body
                 : gotrueError(status, QStringLiteral("refresh_token_not_found"),
                               QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"), false)
                       .body;
    addFault(f);
}

// Ends queued and random faults alike. The count of random faults already injected can still be
// read.
void StandInBackend::clearFaults() {
    d->faults.clear();
    d->random.reset();
}

void StandInBackend::setRequestDelay(int ms) {
    // A negative delay counts as none. The value is read when an answer is about to be sent, so
    // requests already waiting keep the delay they had.
    d->requestDelayMs = qMax(0, ms);
}

int StandInBackend::maxRequestsInFlight() const {
    return d->maxInFlight;
}

void StandInBackend::resetMaxRequestsInFlight() {
    // Starts again from the requests still open and not from zero, as they are in flight during
    // the new measurement too.
    d->maxInFlight = d->inFlight;
}

void StandInBackend::setRandomFaults(const RandomFaults &faults) {
    d->random = faults;
    // Seeding starts the same sequence of draws again and the counter gives back the full number
    // of faults, so a run can be repeated from here.
    d->rng.seed(faults.seed);
    d->randomInjected = 0;
}

void StandInBackend::stopRandomFaults() {
    d->random.reset();
}
int StandInBackend::randomFaultsInjected() const {
    return d->randomInjected;
}

void StandInBackend::dropWebSockets() {
    // The sockets are collected first because each abort leads to the disconnected handler, which
    // erases from `conns`. The QPointers skip a socket that was deleted in the meantime.
    QList<QPointer<QWebSocket>> sockets;
    for (auto &[id, c] : d->conns)
        sockets.append(c->socket.get());
    for (const auto &s : sockets)
        if (s)
            s->abort();
}

// With false a heartbeat is still recorded but gets no reply, which to a client looks like a
// connection that died without closing.
void StandInBackend::setHeartbeatReplies(bool answer) {
    d->heartbeatReplies = answer;
}
void StandInBackend::setRealtimeTextValues(bool text) {
    d->textValues = text;
}
// With false the change frames go without the list of column types, so a client has to manage with
// the values alone.
void StandInBackend::setRealtimeColumns(bool send) {
    d->sendColumns = send;
}
