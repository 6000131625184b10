/*
 * Keeps one websocket open for a set of channels, each of which joins a topic and hands database
 * changes to its handlers. The client holds the socket, heartbeat, frame encoding and token; a
 * channel holds its join state and rejoin delay. A join goes out from subscribe() or once the
 * socket connects, and its reply makes the channel joined or errored. An errored channel tries
 * again after a delay or, if its token was refused, when a new one arrives. A lost socket is
 * reopened after a delay while channels remain. Bindings must be added before subscribe().
 */
#include "data/sync/realtime_client.h"

#include "data/sync/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtDebug>

namespace {

const QString kPhoenix = QStringLiteral("phoenix");

// The delay in milliseconds before the given attempt, counted from 0. Attempts past the end of the
// list repeat its last step: with {1000, 5000}, attempt 0 waits 1000 and attempt 7 waits 5000.
int backoffAt(const QList<int> &steps, int attempt) {
    if (steps.isEmpty())
        return 1000;
    return steps.at(qBound(0, attempt, int(steps.size()) - 1));
}

// Frames may carry row values as text; the column types say what they are.
QJsonValue convertCell(const QJsonValue &value, const QString &type) {
    if (!value.isString())
        return value;
    const QString text = value.toString();
    static const QStringList integers{QStringLiteral("int2"), QStringLiteral("int4"), QStringLiteral("int8"),
                                      QStringLiteral("oid")};
    static const QStringList reals{QStringLiteral("float4"), QStringLiteral("float8"),
                                   QStringLiteral("numeric")};
    if (integers.contains(type)) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        // Text that does not parse as the column's type is passed on unchanged rather than turned
        // into 0.
        return ok ? QJsonValue(n) : value;
    }
    if (reals.contains(type)) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? QJsonValue(d) : value;
    }
    if (type == QLatin1String("bool")) {
        if (text == QLatin1String("t") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("f") || text == QLatin1String("false"))
            return false;
        return value;
    }
    if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
        // QJsonDocument parses only an array or object at the top level, so the text is wrapped: 3
        // is read as [3] and gives 3. The size check keeps text such as 1,2 as it is, since it
        // would give two elements.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
        return doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : value;
    }
    return value;
}

// Converts the cells whose columns are listed. A listed column that the record lacks is not added,
// so a partial old record stays partial.
QJsonObject convertRecord(const QJsonObject &record, const QJsonValue &columns) {
    if (!columns.isArray())
        return record;
    QJsonObject out = record;
    for (const QJsonValue &column : columns.toArray()) {
        const QString name = column.toObject().value(QStringLiteral("name")).toString();
        const QString type = column.toObject().value(QStringLiteral("type")).toString();
        if (!name.isEmpty() && out.contains(name))
            out.insert(name, convertCell(out.value(name), type));
    }
    return out;
}

} // namespace

// --- Channel -----------------------------------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString topic)
    : QObject(client), m_client(client), m_topic(std::move(topic)) {
    m_joinTimer.setSingleShot(true);
    m_rejoinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] {
        // The timer may still be running after a phx_error frame has moved the channel out of
        // joining; that error has already scheduled a rejoin.
        if (m_state != State::joining)
            return;
        setState(State::errored);
        scheduleRejoin();
    });
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        if (!m_wanted)
            return;
        // Set while the last refusal was about the token; repeating the join with the same token
        // would only be refused again.
        if (!m_refusedToken.isEmpty()) {
            const QString &token = m_client->accessToken();
            if (token == m_refusedToken) {
                // Still no new token (the refresh failed and kept the session): ask again later.
                emit m_client->accessTokenRefused(token);
                scheduleRejoin();
                return;
            }
            // Signed out: nothing to join with until a session brings its token.
            if (token == m_client->m_apiKey)
                return;
        }
        rejoinNow();
    });
}

// Without a connection no join is sent here: onConnected() sends one for each wanted channel.
void RealtimeChannel::rejoinNow() {
    if (m_client->isConnected())
        sendJoin();
    else
        m_client->ensureConnected();
}

// Cuts the rejoin delay short, but only for a channel whose token was refused. Channels in error
// for another reason keep their backoff, and the publishable key, which stands in after a
// sign-out, does not count as a new token.
void RealtimeChannel::onNewToken(const QString &token) {
    if (!m_wanted || m_state != State::errored || m_refusedToken.isEmpty() || token == m_refusedToken ||
        token == m_client->m_apiKey)
        return;
    m_rejoinTimer.stop();
    rejoinNow();
}

void RealtimeChannel::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Call this before subscribe(): a join announces the bindings present at that moment, and
// onReply() pairs the answer with them by position.
RealtimeChannel &RealtimeChannel::onPostgresChanges(const QString &event, const QString &schema,
                                                    const QString &table, Handler handler) {
    m_bindings.append(Binding{event, schema, table, std::move(handler)});
    return *this;
}

void RealtimeChannel::subscribe() {
    if (m_wanted)
        return;
    m_wanted = true;
    if (m_client->isConnected())
        sendJoin();
    else {
        // The channel counts as joining while it waits for the socket, although no join has been
        // sent and the join timeout is not running yet.
        setState(State::joining);
        m_client->ensureConnected();
    }
}

// Ends the channel for good: it leaves the client's list and is deleted once control returns to
// the event loop, so callers must not keep the pointer.
void RealtimeChannel::unsubscribe() {
    m_wanted = false;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    // An empty join ref means no join was ever sent, so there is nothing to leave on the server.
    if (m_client->isConnected() && (m_state == State::joined || m_state == State::joining) &&
        !m_joinRef.isEmpty()) {
        setState(State::leaving);
        m_client->push(m_joinRef, m_client->nextRef(), m_topic, QStringLiteral("phx_leave"), "{}");
    }
    setState(State::closed);
    m_client->removeChannel(this);
    deleteLater();
}

// Sends the first join and every rejoin. Each one takes a fresh ref and the client's current
// token, so a join after a token change needs no extra step.
void RealtimeChannel::sendJoin() {
    if (!m_wanted)
        return;
    OrderedJsonObject config;
    config.insert(QStringLiteral("broadcast"),
                  OrderedJsonObject().insert(QStringLiteral("ack"), false).insert(QStringLiteral("self"), false));
    config.insert(QStringLiteral("presence"), OrderedJsonObject()
                                                  .insert(QStringLiteral("key"), QString())
                                                  .insert(QStringLiteral("enabled"), false));
    QByteArray changes("[");
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        if (i > 0)
            changes += ',';
        changes += OrderedJsonObject()
                       .insert(QStringLiteral("event"), m_bindings.at(i).event)
                       .insert(QStringLiteral("schema"), m_bindings.at(i).schema)
                       .insert(QStringLiteral("table"), m_bindings.at(i).table)
                       .toJson();
    }
    changes += ']';
    QByteArray configText = config.toJson();
    // OrderedJsonObject cannot take a ready-made array as a value, so the closing brace is cut off
    // and the remaining members are appended as text before closing it again.
    configText.chop(1);
    configText += ",\"postgres_changes\":" + changes + ",\"private\":false}";
    const QByteArray payload = "{\"config\":" + configText + ",\"access_token\":" +
                               OrderedJsonObject::valueText(m_client->accessToken()) + '}';
    m_joinRef = m_client->nextRef();
    // Remembered because setAuth() can replace the client's token before the reply arrives, and a
    // refusal has to be tied to the token that was actually sent.
    m_joinToken = m_client->accessToken();
    setState(State::joining);
    // The join's own ref doubles as its join ref. That is how onText() recognises the reply, and
    // later frames of this channel carry the same join ref.
    m_client->push(m_joinRef, m_joinRef, m_topic, QStringLiteral("phx_join"), payload);
    m_joinTimer.start(m_client->options().joinTimeoutMs);
}

void RealtimeChannel::onReply(const QJsonObject &payload) {
    // A reply that comes after the timeout is ignored; the rejoin is already scheduled by then.
    if (m_state != State::joining)
        return;
    m_joinTimer.stop();
    const QString status = payload.value(QStringLiteral("status")).toString();
    const QJsonArray echoed =
        payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    // An "ok" alone is not enough: the server must echo the bindings in number, order and content.
    // With two bindings sent and one echoed, the join counts as failed, since the ids could not be
    // assigned.
    bool ok = status == QLatin1String("ok") && echoed.size() == m_bindings.size();
    for (qsizetype i = 0; ok && i < m_bindings.size(); ++i) {
        const QJsonObject e = echoed.at(i).toObject();
        Binding &b = m_bindings[i];
        if (e.value(QStringLiteral("event")).toString() != b.event ||
            e.value(QStringLiteral("schema")).toString() != b.schema ||
            e.value(QStringLiteral("table")).toString() != b.table || !e.value(QStringLiteral("id")).isDouble()) {
            ok = false;
            break;
        }
        // The id under which change frames refer to this binding; each successful join assigns it
        // anew.
        b.serverId = qint64(e.value(QStringLiteral("id")).toDouble());
    }
    if (!ok) {
        const QString reason =
            payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("reason")).toString();
        qDebug().noquote() << QStringLiteral("Realtime join of %1 refused: %2")
                                      .arg(m_topic, status.isEmpty() ? QStringLiteral("no status") : status) +
                                  (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
        setState(State::errored);
        // "Invalid JWT Token", "Token has expired ...": the same token would be refused again.
        const bool tokenRefused = status == QLatin1String("error") &&
                                  (reason.contains(QLatin1String("jwt"), Qt::CaseInsensitive) ||
                                   reason.contains(QLatin1String("token"), Qt::CaseInsensitive));
        if (tokenRefused) {
            m_refusedToken = m_joinToken;
            // setAuth() skipped this channel while it was joining, because onNewToken() acts only
            // on errored ones, so the newer token has to be picked up here.
            if (m_client->accessToken() != m_refusedToken) {
                // A new token arrived while this join was under way.
                rejoinNow();
                return;
            }
            // The timer starts before the signal on purpose. A listener may call setAuth() at
            // once, and onNewToken() then stops this timer and rejoins; in the other order a
            // needless second join would follow.
            scheduleRejoin();
            emit m_client->accessTokenRefused(m_refusedToken);
            return;
        }
        scheduleRejoin();
        return;
    }
    // Only a completed join resets the backoff, so repeated refusals keep moving to longer steps.
    m_rejoinAttempts = 0;
    m_refusedToken.clear();
    setState(State::joined);
}

// Converts the row once, then passes the same change to each matching handler in the order the
// bindings were added.
void RealtimeChannel::onChange(const QJsonObject &payload) {
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    RealtimeChange change;
    change.type = data.value(QStringLiteral("type")).toString();
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    const QJsonValue columns = data.value(QStringLiteral("columns"));
    change.record = convertRecord(data.value(QStringLiteral("record")).toObject(), columns);
    change.oldRecord = convertRecord(data.value(QStringLiteral("old_record")).toObject(), columns);
    const QJsonValue ids = payload.value(QStringLiteral("ids"));
    for (const Binding &b : std::as_const(m_bindings)) {
        bool matches;
        // When the frame lists binding ids they decide alone: ids [7] reach only the binding whose
        // server id is 7. Table, schema and event are compared only when there is no such list.
        if (ids.isArray()) {
            matches = false;
            for (const QJsonValue &id : ids.toArray())
                matches = matches || (b.serverId >= 0 && qint64(id.toDouble()) == b.serverId);
        } else {
            matches = b.table == change.table && b.schema == change.schema &&
                      (b.event == QLatin1String("*") || b.event == change.type);
        }
        if (!matches || !b.handler)
            continue;
        // A throwing handler must neither keep the remaining handlers from the change nor let its
        // exception escape into Qt's event loop.
        try {
            b.handler(change);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Realtime handler failed: ") + QString::fromUtf8(e.what());
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Realtime handler failed: unknown error");
        }
    }
}

void RealtimeChannel::onSocketLost() {
    // No reply can come over the lost socket; the timeout would otherwise put the channel in error
    // while it waits for the reconnect.
    m_joinTimer.stop();
    if (!m_wanted)
        return;
    // The socket's reconnect rejoins every wanted channel.
    setState(State::joining);
}

void RealtimeChannel::scheduleRejoin() {
    if (!m_wanted)
        return;
    // Starting a running timer restarts it, so at most one rejoin is pending per channel. The
    // attempt number is used first and then raised, so the first retry takes the first step.
    m_rejoinTimer.start(backoffAt(m_client->options().rejoinBackoffMs, m_rejoinAttempts++));
}

// --- Socket ------------------------------------------------------------------------------------

RealtimeClient::RealtimeClient(QUrl endpoint, QString apiKey, RealtimeOptions options, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_apiKey(std::move(apiKey)),
      m_options(std::move(options)), m_accessToken(m_apiKey) {
    m_heartbeatTimer.setInterval(m_options.heartbeatIntervalMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::openSocket);
}

RealtimeClient::~RealtimeClient() {
    m_heartbeatTimer.stop();
    m_reconnectTimer.stop();
    if (m_socket) {
        // Disconnected first, because abort() reports a state change and would otherwise run
        // onDisconnected() on an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket.data();
    }
}

// Makes a new channel on each call, even for a name already in use. The client is its parent and
// keeps it listed until unsubscribe().
RealtimeChannel *RealtimeClient::channel(const QString &name) {
    auto *channel = new RealtimeChannel(this, QStringLiteral("realtime:") + name);
    m_channels.append(channel);
    return channel;
}

QList<RealtimeChannel *> RealtimeClient::channels() const { return m_channels; }

// Closing waits for the next turn of the event loop, so dropping the last channel and opening
// another right away keeps the socket. maybeCloseIdle() checks the list again for that reason.
void RealtimeClient::removeChannel(RealtimeChannel *channel) {
    m_channels.removeAll(channel);
    if (m_channels.isEmpty())
        QTimer::singleShot(0, this, &RealtimeClient::maybeCloseIdle);
}

void RealtimeClient::maybeCloseIdle() {
    if (!m_channels.isEmpty())
        return;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    if (m_socket)
        m_socket->close();
}

void RealtimeClient::setAuth(const QString &token) {
    // Stored before the loop, because onNewToken() can send a join at once and that join reads
    // this field. An empty token falls back to the publishable key.
    m_accessToken = token.isEmpty() ? m_apiKey : token;
    // The loops over channels run on a copy of the list: a slot called on the way may unsubscribe
    // a channel. The copied pointer stays valid, since deletion is deferred.
    for (RealtimeChannel *channel : QList<RealtimeChannel *>(m_channels)) {
        if (channel->state() != RealtimeChannel::State::joined) {
            channel->onNewToken(m_accessToken);
            continue;
        }
        push(channel->m_joinRef, nextRef(), channel->topic(), QStringLiteral("access_token"),
             "{\"access_token\":" + OrderedJsonObject::valueText(m_accessToken) + '}');
    }
}

QString RealtimeClient::nextRef() { return QString::number(++m_ref); }

// Frames are dropped, not queued, while there is no connection. Joins are not lost by this, as
// onConnected() sends them again.
void RealtimeClient::send(const QByteArray &frame) {
    if (m_socket && m_connected)
        m_socket->sendTextMessage(QString::fromUtf8(frame));
}

// The payload must already be JSON text, as it is inserted unchanged. A heartbeat with ref 7
// becomes [null,"7","phoenix","heartbeat",{}].
void RealtimeClient::push(const QString &joinRef, const QString &ref, const QString &topic, const QString &event,
                          const QByteArray &payload) {
    QByteArray frame("[");
    frame += joinRef.isEmpty() ? QByteArray("null") : OrderedJsonObject::valueText(joinRef);
    frame += ',' + OrderedJsonObject::valueText(ref) + ',' + OrderedJsonObject::valueText(topic) + ',' +
             OrderedJsonObject::valueText(event) + ',' + payload + ']';
    send(frame);
}

// Does nothing while a socket exists, even one still connecting, or while a reconnect is pending,
// so that callers cannot bypass the backoff.
void RealtimeClient::ensureConnected() {
    if (m_socket || m_reconnectTimer.isActive())
        return;
    openSocket();
}

void RealtimeClient::openSocket() {
    if (m_channels.isEmpty())
        return;
    if (m_socket) {
        // Cut off from this object first, so that aborting the old socket does not count as a lost
        // connection and schedule a reconnect.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Connected before open(): a first frame can arrive together with the handshake.
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    // A refused connection never reports "disconnected"; the state change covers both.
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState && socket == m_socket)
            onDisconnected();
    });
    QUrl url = m_endpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), m_apiKey);
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("2.0.0"));
    url.setQuery(query);
    socket->open(url);
}

void RealtimeClient::onConnected() {
    // Must be set before the joins below, because send() drops frames while it is false.
    m_connected = true;
    m_reconnectAttempts = 0;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start();
    emit connectedChanged(true);
    for (RealtimeChannel *channel : QList<RealtimeChannel *>(m_channels))
        if (channel->m_wanted)
            channel->sendJoin();
}

void RealtimeClient::onDisconnected() {
    const bool wasConnected = m_connected;
    m_connected = false;
    m_heartbeatTimer.stop();
    m_pendingHeartbeat.clear();
    if (m_socket) {
        // This runs inside a signal of the socket itself, so the socket is deleted later rather
        // than here. Clearing the pointer lets openSocket() start afresh.
        m_socket->disconnect(this);
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    for (RealtimeChannel *channel : QList<RealtimeChannel *>(m_channels))
        channel->onSocketLost();
    // A connection attempt that never succeeded is not announced, but it is still followed by a
    // reconnect.
    if (wasConnected)
        emit connectedChanged(false);
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    if (m_channels.isEmpty() || m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.start(backoffAt(m_options.reconnectBackoffMs, m_reconnectAttempts++));
}

// At most one heartbeat is outstanding: one sent at a tick has to be answered before the next
// tick.
void RealtimeClient::sendHeartbeat() {
    if (!m_connected)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the socket is dead even if it looks open.
        qDebug().noquote() << QStringLiteral("Realtime heartbeat timed out; reconnecting");
        // Aborting changes the socket's state, which leads to onDisconnected() and from there to
        // the scheduled reconnect.
        if (m_socket)
            m_socket->abort();
        return;
    }
    m_pendingHeartbeat = nextRef();
    push(QString(), m_pendingHeartbeat, kPhoenix, QStringLiteral("heartbeat"), "{}");
}

void RealtimeClient::onText(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray() || doc.array().size() != 5)
        return; // not a frame of this protocol; later frames still count
    const QJsonArray frame = doc.array();
    const QString joinRef = frame.at(0).toString();
    const QString ref = frame.at(1).toString();
    const QString topic = frame.at(2).toString();
    const QString event = frame.at(3).toString();
    const QJsonObject payload = frame.at(4).toObject();
    if (topic == kPhoenix) {
        if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    for (RealtimeChannel *channel : QList<RealtimeChannel *>(m_channels)) {
        if (channel->topic() != topic)
            continue;
        if (event == QLatin1String("phx_reply")) {
            // Replies to access_token and phx_leave frames carry refs of their own, so they are
            // not mistaken for the answer to the join.
            if (!ref.isEmpty() && ref == channel->m_joinRef)
                channel->onReply(payload);
        } else if (event == QLatin1String("postgres_changes")) {
            channel->onChange(payload);
        } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
            // After a rejoin with ref 9, a late close for join 5 must not put the new join in
            // error. A frame without a join ref is taken to concern the current join.
            if (!joinRef.isEmpty() && joinRef != channel->m_joinRef)
                continue; // about an earlier join of this topic
            if (channel->m_wanted && channel->state() != RealtimeChannel::State::leaving) {
                channel->setState(RealtimeChannel::State::errored);
                channel->scheduleRejoin();
            }
        }
    }
}
