/*
 * Connects the shared leaderboard provider to the in-process HTTP server. A procedure call travels
 * as a real network request, so the fixtures, delays and faults set on the server come back as raw
 * bytes or as an exception. Each request takes the token held at the moment it is built, so
 * signing in or out affects later calls only. The fixture's start needs a matching stop, since the
 * provider is shared beyond it.
 */
#pragma once

#include "features/history/leaderboard_provider.h"
#include "support/standin_backend.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <functional>
#include <memory>
#include <stdexcept>

// The leaderboard's view of the backend, over plain HTTP to the stand-in: the signed-in user
// (none while signed out) and the procedures' raw answers.
class StandInLeaderboardBackend : public LeaderboardBackend {
public:
    explicit StandInLeaderboardBackend(StandInBackend &backend) : m_backend(backend) {}

    void signIn(const StandInBackend::Session &session) {
        m_userId = session.userId;
        m_token = session.accessToken;
    }
    void signOut() {
        m_userId.reset();
        m_token.clear();
    }

    std::optional<QString> signedInUserId() const override { return m_userId; }

    QCoro::Task<QByteArray> rpcText(QString name, QJsonObject params, QString) override {
        QNetworkRequest req(QUrl(m_backend.url() + QStringLiteral("/rest/v1/rpc/") + name));
        req.setRawHeader("apikey", m_backend.anonKey().toUtf8());
        // While signed out, the anon key doubles as the bearer token, so the header is still sent.
        req.setRawHeader("authorization",
                         "Bearer " + (m_token.isEmpty() ? m_backend.anonKey() : m_token).toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            m_nam.post(req, QJsonDocument(params).toJson(QJsonDocument::Compact)));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // Status 0 means no HTTP answer arrived, as after a dropped connection. An answer such as
        // 500 also sets error(), but falls through to the next check so that its body gets into
        // the message.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            throw std::runtime_error(("network error: " + reply->errorString()).toStdString());
        if (status >= 400)
            throw std::runtime_error(QStringLiteral("PostgrestException(status: %1): %2")
                                         .arg(status)
                                         .arg(QString::fromUtf8(body))
                                         .toStdString());
        co_return body;
    }

private:
    StandInBackend &m_backend;
    QNetworkAccessManager m_nam;
    std::optional<QString> m_userId;
    QString m_token;
};

// A running stand-in with one signed-in user whose backend the shared leaderboard provider reads
// from; `clock` (none: the real one) is the provider's. stop() undoes it all.
struct SignedInLeaderboard {
    std::unique_ptr<StandInBackend> backend;
    std::unique_ptr<StandInLeaderboardBackend> client;
    StandInBackend::Session session;

    bool start(std::function<QDateTime()> clock = {}) {
        backend = std::make_unique<StandInBackend>();
        if (!backend->start())
            return false;
        client = std::make_unique<StandInLeaderboardBackend>(*backend);
        session = backend->createSession(backend->createUser());
        client->signIn(session);
        LeaderboardProvider &provider = LeaderboardProvider::instance();
        provider.reset();
        provider.setClock(std::move(clock));
        // The lambda captures this and reads client at each call, so the fixture must stay at its
        // address until stop().
        provider.setBackendSource([this] { return static_cast<LeaderboardBackend *>(client.get()); });
        return true;
    }
    void stop() {
        LeaderboardProvider &provider = LeaderboardProvider::instance();
        provider.reset();
        // The source is cleared before the client it returns is destroyed; the client then goes
        // before the server it refers to.
        provider.setBackendSource({});
        client.reset();
        backend.reset();
    }
};
