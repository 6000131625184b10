#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;
class RealtimeClient;

struct RealtimeOptions {
    int heartbeatIntervalMs = 25000;
    // Waits before each reconnect (the last one repeats).
    QList<int> reconnectBackoffMs{1000, 2000, 5000, 10000};
    // A join without an answer in this time is retried, after the same kind of backoff.
    int joinTimeoutMs = 10000;
    QList<int> rejoinBackoffMs{1000, 2000, 5000, 10000};
};

// One row change of a subscribed table. `record` is the row after the change (empty for a
// delete), with values converted by the frame's column types.
struct RealtimeChange {
    QString type; // "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject record;
    QJsonObject oldRecord;
};

// A channel of the realtime socket, with its row-change subscriptions. Owned by the client.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, errored, leaving };
    Q_ENUM(State)
    using Handler = std::function<void(const RealtimeChange &)>;

    // The topic on the wire: "realtime:" + the channel's name.
    const QString &topic() const { return m_topic; }
    State state() const { return m_state; }

    // Registers a subscription before subscribe(): event "*", "INSERT", "UPDATE" or "DELETE".
    RealtimeChannel &onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                       Handler handler);
    // Joins the channel (connecting the socket when needed) and keeps it joined: a failed or
    // lost join is retried with backoff. A join refused for its access token waits for another
    // token (the client is told through accessTokenRefused) instead of repeating the refused one.
    void subscribe();
    // Leaves the channel and removes it from the client; the object is deleted later.
    void unsubscribe();

signals:
    void stateChanged(RealtimeChannel::State state);

private:
    friend class RealtimeClient;
    struct Binding {
        QString event;
        QString schema;
        QString table;
        Handler handler;
        qint64 serverId = -1;
    };

    RealtimeChannel(RealtimeClient *client, QString topic);
    void setState(State state);
    void sendJoin();
    void onReply(const QJsonObject &payload);
    void onChange(const QJsonObject &payload);
    void onSocketLost();
    void scheduleRejoin();
    void rejoinNow();
    void onNewToken(const QString &token);

    RealtimeClient *m_client;
    QString m_topic;
    State m_state = State::closed;
    bool m_wanted = false;
    QString m_joinRef;
    // The token of the latest join, and the one the service refused (empty: none refused).
    QString m_joinToken;
    QString m_refusedToken;
    QList<Binding> m_bindings;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
    int m_rejoinAttempts = 0;
};

// The one realtime websocket of the backend client: phoenix frames (protocol 2.0.0), a heartbeat,
// reconnects with backoff, and the access token handed to every joined channel.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // `endpoint`: the websocket URL without query ("ws://host/realtime/v1/websocket").
    RealtimeClient(QUrl endpoint, QString apiKey, RealtimeOptions options = {}, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // A new channel "realtime:" + name; not joined until subscribe().
    RealtimeChannel *channel(const QString &name);
    QList<RealtimeChannel *> channels() const;

    // The token the channels join with and that every joined channel is handed now.
    void setAuth(const QString &token);
    const QString &accessToken() const { return m_accessToken; }

    bool isConnected() const { return m_connected; }
    const RealtimeOptions &options() const { return m_options; }

signals:
    void connectedChanged(bool connected);
    // A channel's join was refused for this access token (expired or invalid): a new one is
    // wanted, through setAuth.
    void accessTokenRefused(const QString &token);

private:
    friend class RealtimeChannel;
    QString nextRef();
    void send(const QByteArray &frame);
    void push(const QString &joinRef, const QString &ref, const QString &topic, const QString &event,
              const QByteArray &payload);
    void ensureConnected();
    void openSocket();
    void onConnected();
    void onDisconnected();
    void onText(const QString &text);
    void sendHeartbeat();
    void scheduleReconnect();
    void removeChannel(RealtimeChannel *channel);
    void maybeCloseIdle();

    QUrl m_endpoint;
    QString m_apiKey;
    RealtimeOptions m_options;
    QString m_accessToken;
    QPointer<QWebSocket> m_socket;
    bool m_connected = false;
    qint64 m_ref = 0;
    QString m_pendingHeartbeat;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    int m_reconnectAttempts = 0;
    QList<RealtimeChannel *> m_channels;
};
