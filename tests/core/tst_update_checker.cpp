/*
 * Runs UpdateChecker against a small HTTP server in the test process and checks which manifests
 * become an offer, which are passed over quietly and which leave a skip line in the log. The
 * network tests share one path: set the server's answer, build a checker from a build number and a
 * base URL, start a LogCapture, await check(), then compare the offer, the requested paths and the
 * log. The server lives on the thread that awaits, so it answers only while that thread's event
 * loop runs. The download page rows need no server, since downloadPageUrl works on strings alone.
 */
#include "core/update_checker.h"

#include "support/await.h"
#include "support/log_capture.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using testsupport::await;

namespace {

// A one-route HTTP server on 127.0.0.1: answers every request with the status and body set here,
// or not at all while `silent`; records the request paths.
class ManifestServer : public QObject {
public:
    ManifestServer() {
        // With no port given the system picks a free one, which baseUrl() reads back, so servers
        // never compete for a fixed port.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains the queue, so connections that piled up before this slot ran are served too.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Moves ownership from m_server to this object. The socket is also the context of
                // the readyRead lambda, so the connection ends with the socket.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    int status = 200;
    QByteArray body;
    bool silent = false;
    QStringList paths;

private:
    // A request may arrive in pieces, so bytes gather per socket until the blank line that ends
    // the headers. From "GET /latest/manifest.json HTTP/1.1" the second word is recorded as the
    // path.
    void onRequest(QTcpSocket *socket) {
        m_buffer[socket] += socket->readAll();
        if (!m_buffer[socket].contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = m_buffer[socket].split('\n').constFirst().split(' ');
        // Recorded before the silent check, so a request that gets no answer still shows up in
        // paths.
        paths << QString::fromLatin1(requestLine.value(1));
        if (silent)
            return;
        // Content-Length counts the bytes of body, so a client can tell a complete answer from one
        // cut short.
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(reply);
        // Closes only after the pending reply bytes are written, so a large body is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

} // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT
private slots:
    // QtTest treats a slot ending in _data as the row source of the slot with the same name, and
    // runs that slot once per row.
    void noRequestWithoutBuildNumberOrHost_data();
    void noRequestWithoutBuildNumberOrHost();
    void manifestAnswers_data();
    void manifestAnswers();
    void manifestIsReadWithinAFewKiB_data();
    void manifestIsReadWithinAFewKiB();
    void unreachableHostIsLogged();
    void silentServerGivesUpAfterFiveSeconds();
    void downloadPage_data();
    void downloadPage();
};

void TestUpdateChecker::noRequestWithoutBuildNumberOrHost_data() {
    QTest::addColumn<QString>("build");
    QTest::addColumn<bool>("withHost");
    // The build number rows keep a reachable host, so only the build number can be the reason that
    // no request goes out.
    QTest::newRow("build 0") << QStringLiteral("0") << true;
    QTest::newRow("build not a number") << QStringLiteral("1.2-dev") << true;
    QTest::newRow("empty build") << QString() << true;
    QTest::newRow("no download host") << QStringLiteral("42") << false;
}

void TestUpdateChecker::noRequestWithoutBuildNumberOrHost() {
    QFETCH(QString, build);
    QFETCH(bool, withHost);
    ManifestServer server;
    // Build 99 with a display name would be a valid offer, so a checker that did ask would not end
    // up with nullopt by chance.
    server.body = R"({"buildNumber": 99, "display": "9.9"})";
    UpdateChecker checker({build, withHost ? server.baseUrl() : QString()});
    LogCapture log;
    QCOMPARE(await(checker.check()), std::nullopt);
    // Gives a request sent late, after check() has ended, time to reach the server before paths is
    // examined.
    QTest::qWait(50);
    QVERIFY(server.paths.isEmpty());
    // Having nothing to compare or nowhere to ask is a normal state, so it leaves no skip line.
    QVERIFY(!log.anyContains(QStringLiteral("Update check skipped: ")));
}

// The checker under test runs as build 42, so 43 is newer, 42 equal and 7 older. A missing field
// or an error status is passed over quietly, while a field of the wrong type or a body that is no
// JSON object is logged.
void TestUpdateChecker::manifestAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("offeredBuild"); // 0: no offer
    QTest::addColumn<bool>("logged");
    QTest::newRow("newer") << 200 << QByteArray(R"({"buildNumber": 43, "display": "1.4.0", "notes": "x"})") << 43
                           << false;
    QTest::newRow("equal") << 200 << QByteArray(R"({"buildNumber": 42, "display": "1.3.9"})") << 0 << false;
    QTest::newRow("older") << 200 << QByteArray(R"({"buildNumber": 7, "display": "0.1"})") << 0 << false;
    // The body alone would be offered, so this row shows that the status decides first.
    QTest::newRow("not found") << 404 << QByteArray(R"({"buildNumber": 43, "display": "1.4.0"})") << 0 << false;
    QTest::newRow("server error") << 500 << QByteArray() << 0 << false;
    QTest::newRow("no display") << 200 << QByteArray(R"({"buildNumber": 43})") << 0 << false;
    QTest::newRow("no build") << 200 << QByteArray(R"({"display": "1.4.0"})") << 0 << false;
    QTest::newRow("build as text") << 200 << QByteArray(R"({"buildNumber": "43", "display": "1.4.0"})") << 0
                                   << true;
    QTest::newRow("build as fraction") << 200 << QByteArray(R"({"buildNumber": 43.5, "display": "1.4.0"})") << 0
                                       << true;
    // The build number is an integer as written: a whole-valued fraction or an exponent is refused.
    QTest::newRow("build 43.0") << 200 << QByteArray(R"({"buildNumber": 43.0, "display": "1.4.0"})") << 0
                                << true;
    QTest::newRow("build 4.3e1") << 200 << QByteArray(R"({"buildNumber": 4.3e1, "display": "1.4.0"})") << 0
                                 << true;
    QTest::newRow("build 43E0") << 200 << QByteArray(R"({"buildNumber": 43E0, "display": "1.4.0"})") << 0
                                << true;
    // 4294967339 is 2^32 + 43: cut down to 32 bits it would read as 43 and pass for a newer build.
    QTest::newRow("build beyond int")
        << 200 << QByteArray(R"({"buildNumber": 4294967339, "display": "1.4.0"})") << 0 << true;
    QTest::newRow("build true") << 200 << QByteArray(R"({"buildNumber": true, "display": "1.4.0"})") << 0
                                << true;
    QTest::newRow("build null") << 200 << QByteArray(R"({"buildNumber": null, "display": "1.4.0"})") << 0
                                << true;
    // Whitespace around the tokens and the reversed order of the keys must not affect how the
    // number is recognised.
    QTest::newRow("newer, spaced") << 200
                                   << QByteArray(" {\n \"display\" : \"1.4.0\" ,\"buildNumber\":43 }\n") << 43
                                   << false;
    QTest::newRow("display as number") << 200 << QByteArray(R"({"buildNumber": 43, "display": 1.4})") << 0
                                       << true;
    QTest::newRow("array") << 200 << QByteArray(R"([43, "1.4.0"])") << 0 << true;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << 0 << true;
}

void TestUpdateChecker::manifestAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, offeredBuild);
    QFETCH(bool, logged);
    ManifestServer server;
    server.status = status;
    server.body = body;
    // The base URL ends in a slash here, and the expected path still has a single leading slash.
    UpdateChecker checker({QStringLiteral("42"), server.baseUrl() + QStringLiteral("/")});
    LogCapture log;
    const std::optional<UpdateOffer> offer = await(checker.check());
    // Comparing the whole list also proves that one check makes one request, even after a 404 or
    // 500.
    QCOMPARE(server.paths, QStringList{QStringLiteral("/latest/manifest.json")});
    if (offeredBuild)
        QCOMPARE(offer, (UpdateOffer{offeredBuild, QStringLiteral("1.4.0")}));
    else
        QCOMPARE(offer, std::nullopt);
    QCOMPARE(log.anyContains(QStringLiteral("Update check skipped: ")), logged);
}

// A manifest is read only up to a few KiB: a longer one (a megabyte of version name held the
// window at full load) is refused with a log line, a long name within the bound is offered whole.
void TestUpdateChecker::manifestIsReadWithinAFewKiB_data() {
    QTest::addColumn<int>("displaySize");
    QTest::addColumn<bool>("offered");
    QTest::newRow("7000 characters") << 7000 << true;
    // The name alone is as long as the bound, so the 30 bytes of JSON around it push the body
    // over. The 7000 character row makes 7030 bytes and stays below 8 KiB.
    QTest::newRow("just over the bound") << int(UpdateChecker::kMaxManifestBytes) << false;
    QTest::newRow("1 MiB") << (1 << 20) << false;
}

void TestUpdateChecker::manifestIsReadWithinAFewKiB() {
    QFETCH(int, displaySize);
    QFETCH(bool, offered);
    ManifestServer server;
    const QString display(displaySize, u'D');
    server.body = R"({"buildNumber":9,"display":")" + display.toLatin1() + R"("})";
    // Build 8 against the offered 9 makes the manifest newer in all rows, leaving its size as the
    // only ground for refusal.
    UpdateChecker checker({QStringLiteral("8"), server.baseUrl()});
    LogCapture log;
    const std::optional<UpdateOffer> offer = await(checker.check());
    if (offered) {
        QCOMPARE(offer, (UpdateOffer{9, display}));
        QVERIFY(!log.anyContains(QStringLiteral("Update check skipped: ")));
    } else {
        QCOMPARE(offer, std::nullopt);
        QVERIFY(log.anyContains(QStringLiteral("Update check skipped: the manifest is larger than 8 KiB")));
    }
}

void TestUpdateChecker::unreachableHostIsLogged() {
    quint16 port = 0;
    {
        // The probe finds a free port and gives it up at the end of this scope. Nothing listens
        // there afterwards, so the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    UpdateChecker checker({QStringLiteral("42"), QStringLiteral("http://127.0.0.1:%1").arg(port)});
    LogCapture log;
    QCOMPARE(await(checker.check()), std::nullopt);
    QVERIFY(log.anyContains(QStringLiteral("Update check skipped: ")));
}

void TestUpdateChecker::silentServerGivesUpAfterFiveSeconds() {
    // Pins the constant because the time bounds below are written for 5000 ms.
    QCOMPARE(UpdateChecker::kTimeoutMs, 5000);
    ManifestServer server;
    server.silent = true; // stands for a server that would answer after 6 seconds
    UpdateChecker checker({QStringLiteral("42"), server.baseUrl()});
    LogCapture log;
    QElapsedTimer elapsed;
    elapsed.start();
    // The 8000 leaves room beyond the checker's own 5000 ms, so it is the checker that ends the
    // wait.
    QCOMPARE(await(checker.check(), 8000), std::nullopt);
    // The 100 ms of slack allows for a timer that fires slightly early, while an immediate failure
    // is still caught.
    QVERIFY2(elapsed.elapsed() >= 4900, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(log.anyContains(QStringLiteral("Update check skipped: ")));
}

// A page address is the site, the language and "download/", with one slash between the parts
// whether or not the site ends in one. A missing site, a scheme other than the web's or a language
// such as "../x", which would alter the path, gives no page.
void TestUpdateChecker::downloadPage_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page"); // empty: none
    QTest::newRow("zh") << QStringLiteral("https://quillmere.example") << QStringLiteral("zh")
                        << QStringLiteral("https://quillmere.example/zh/download/");
    QTest::newRow("en, trailing slash") << QStringLiteral("https://quillmere.example/") << QStringLiteral("en")
                                        << QStringLiteral("https://quillmere.example/en/download/");
    QTest::newRow("no site") << QString() << QStringLiteral("en") << QString();
    QTest::newRow("not a web address") << QStringLiteral("file:///etc") << QStringLiteral("en") << QString();
    QTest::newRow("other language") << QStringLiteral("https://quillmere.example") << QStringLiteral("../x")
                                    << QString();
}

void TestUpdateChecker::downloadPage() {
    QFETCH(QString, site);
    QFETCH(QString, language);
    QFETCH(QString, page);
    const std::optional<QUrl> url = UpdateChecker::downloadPageUrl(site, language);
    if (page.isEmpty())
        QCOMPARE(url, std::nullopt);
    else
        QCOMPARE(url, std::optional<QUrl>(QUrl(page)));
}

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
