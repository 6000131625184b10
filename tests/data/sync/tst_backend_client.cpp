#include "support/log_capture.h"
#include "support/sync_fixture.h"

#include <QJsonDocument>

using namespace synctest;

namespace {

struct Signed {
    StandInBackend backend;
    QString userId;
    StandInBackend::Session session;
    // Shared rather than owned by the client, so a test can look into it or hand it to a second
    // client.
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    std::unique_ptr<BackendClient> client;

    // An expiresIn of 3600 leaves the session far from its refresh margin; a small value such as
    // 60 makes the next call refresh first. The answer bound stays at the config's own default
    // unless a test passes one.
    explicit Signed(int expiresIn = 3600, qint64 maxAnswerBytes = BackendConfig().maxAnswerBytes) {
        // Throws instead of using QVERIFY, which would only return from this constructor and let
        // the test go on with a half-built fixture.
        if (!backend.start())
            throw std::runtime_error("stand-in did not start");
        userId = backend.createUser(QStringLiteral("a@example.com"));
        session = backend.createSession(userId, expiresIn);
        BackendConfig config = configFor(backend);
        config.sessionStore = store;
        config.maxAnswerBytes = maxAnswerBytes;
        client = std::make_unique<BackendClient>(config);
        await(client->initialize());
        await(client->getSessionFromUrl(StandInBackend::callbackUrl(session)));
        // Signing in has already sent a request for the user. Dropping the records here lets tests
        // use first() and exact counts.
        backend.clearRecords();
    }
    // Reads the session as it is now, so the result changes after a refresh. It needs a signed-in
    // client: the session is dereferenced unchecked.
    QString token() const { return client->currentSession()->accessToken; }
};


} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows with which the
// slot of the same name is run.
class TestBackendClient : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so a clock fixed by one does not carry over to the
    // next.
    void init() { Clock::reset(); }

    // --- Auth ---

    void callbackLinkSignsInAndFetchesTheUser() {
        StandInBackend backend;
        QVERIFY(backend.start());
        const QString userId = backend.createUser(QStringLiteral("a@example.com"));
        const StandInBackend::Session session = backend.createSession(userId);
        auto store = std::make_shared<MemorySessionStore>();
        BackendConfig config = configFor(backend);
        config.sessionStore = store;
        BackendClient client(config);
        // Connected before initialize(), because that call already emits the first event.
        QSignalSpy events(&client, &BackendClient::authStateChanged);
        await(client.initialize());
        // Even with an empty store, initialize() emits one event, which tells listeners that the
        // starting state is known and holds no user.
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).value<AuthEvent>(), AuthEvent::initialSession);
        QVERIFY(!client.currentUser());

        await(client.getSessionFromUrl(StandInBackend::callbackUrl(session)));
        QCOMPARE(client.currentUser()->id, userId);
        QCOMPARE(client.currentUser()->email, std::optional<QString>(QStringLiteral("a@example.com")));
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(1).at(0).value<AuthEvent>(), AuthEvent::signedIn);

        const auto requests = backend.requestsTo(QStringLiteral("/auth/v1/user"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        // The user is requested with the token from the link, while the apikey header goes on
        // carrying the anonymous key.
        QCOMPARE(requests.first().header("authorization"), "Bearer " + session.accessToken.toUtf8());
        QCOMPARE(requests.first().header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(requests.first().header("apikey"), backend.anonKey().toUtf8());
        // The session is kept for the next start (in the store, never in the settings).
        QVERIFY(store->data && store->data->contains(session.refreshToken.toUtf8()));
    }

    void unusableLinksFailAndSignNobodyIn_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("error") << "quillmere://login-callback#error=access_denied&error_code=otp_expired"
                                  "&error_description=Email+link+is+invalid";
        QTest::newRow("code only") << "quillmere://login-callback?code=abc123";
        QTest::newRow("no refresh token") << "quillmere://login-callback#access_token=x&expires_in=3600";
        QTest::newRow("forged token") << "quillmere://login-callback#access_token=forged&refresh_token=r"
                                         "&expires_in=3600&token_type=bearer";
    }
    void unusableLinksFailAndSignNobodyIn() {
        QFETCH(QString, link);
        StandInBackend backend;
        QVERIFY(backend.start());
        BackendClient client(configFor(backend));
        await(client.initialize());
        // A flag and a catch block instead of QVERIFY_THROWS_EXCEPTION, since the message of the
        // exception is examined too.
        bool failed = false;
        try {
            await(client.getSessionFromUrl(link));
        } catch (const BackendError &e) {
            failed = true;
            // Matters for the last row: the error text must not quote the token the link carried.
            QVERIFY(!QString::fromUtf8(e.what()).contains(QLatin1String("forged")));
        }
        QVERIFY(failed);
        QVERIFY(!client.currentUser());
    }

    void storedSessionIsRestoredAtStart() {
        Signed s;
        BackendConfig config = configFor(s.backend);
        config.sessionStore = s.store;
        // A second client on the same store and backend plays the next start of the program; it is
        // given no link, so its user can only come from the stored session.
        BackendClient next(config);
        QSignalSpy events(&next, &BackendClient::authStateChanged);
        await(next.initialize());
        QCOMPARE(next.currentUser()->id, s.userId);
        QCOMPARE(events.count(), 1);
        // The second argument of the signal is the user, already filled in with the first event.
        QCOMPARE(events.at(0).at(1).value<std::optional<AuthUser>>()->id, s.userId);
    }

    void refreshesAheadOfExpiry() {
        Signed s(60); // inside the 90-second margin
        // Both old values are copied now, because the select below replaces the session.
        const QString oldToken = s.token();
        const QString oldRefresh = s.client->currentSession()->refreshToken;
        QSignalSpy events(s.client.get(), &BackendClient::authStateChanged);
        await(s.client->select(TableQuery(QStringLiteral("tasks"))));
        const auto refreshes = s.backend.requestsTo(QStringLiteral("/auth/v1/token"));
        QCOMPARE(refreshes.size(), 1);
        const StandInBackend::Request &r = refreshes.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.rawQuery, QByteArray("grant_type=refresh_token"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json;charset=UTF-8"));
        // The refresh is authorised with the anonymous key, not with the access token that is
        // about to expire.
        QCOMPARE(r.header("authorization"), "Bearer " + s.backend.anonKey().toUtf8());
        // Compared as bytes, so extra fields or spacing in the body would fail too.
        QCOMPARE(r.body, "{\"refresh_token\":\"" + oldRefresh.toUtf8() + "\"}");
        QVERIFY(s.token() != oldToken);
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).value<AuthEvent>(), AuthEvent::tokenRefreshed);
        const auto reads = s.backend.requestsTo(QStringLiteral("/rest/v1/tasks"));
        // A single read shows that the refresh came before it; a refresh provoked by a 401 would
        // leave two reads.
        QCOMPARE(reads.size(), 1);
        // token() is read after the refresh here, so this is the new token.
        QCOMPARE(reads.first().header("authorization"), "Bearer " + s.token().toUtf8());
        // The stored session follows the refresh.
        QVERIFY(s.store->data->contains(s.client->currentSession()->refreshToken.toUtf8()));
    }

    // The session lasts 3600 seconds. At the start a tick finds far more than the 90-second margin
    // left and does nothing; at 3600 - 60 = 3540 seconds about 60 remain, and the tick refreshes.
    void automaticRefreshFollowsTheClock() {
        Signed s;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        ScopedClock clock(start);
        s.client->autoRefreshTick();
        // The tick is not awaited, so the event loop runs for a moment to let a request that
        // should not exist arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(s.backend.requestsTo(QStringLiteral("/auth/v1/token")).size(), 0);
        Clock::setFixed(start.addSecs(3600 - 60));
        s.client->autoRefreshTick();
        // Polls for the refresh, as the tick gives this test nothing to await.
        QVERIFY(waitFor([&] { return s.backend.refreshCount() == 1; }));
    }

    void unauthorisedAnswerRefreshesAndRetriesOnce() {
        Signed s;
        s.backend.expireAccessTokens();
        // The wait moves the refresh into a later second. Without it the new token could count as
        // expired as well, and the retry would get a second 401.
        QTest::qWait(1100); // tokens of the same second count as expired too
        // Copied before the select, which replaces the token after the first 401.
        const QString oldToken = s.token();
        await(s.client->select(TableQuery(QStringLiteral("tasks"))));
        const auto reads = s.backend.requestsTo(QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads.at(0).status, 401);
        QCOMPARE(reads.at(0).header("authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(reads.at(1).status, 200);
        QCOMPARE(reads.at(1).header("authorization"), "Bearer " + s.token().toUtf8());
        QCOMPARE(s.backend.refreshCount(), 1);
    }

    // A 400 means the refresh token itself was refused, so the session ends. A 500 says nothing
    // about the token, so the session stays for a later attempt. The refresh call throws in both
    // cases.
    void refusedRefreshSignsOutFailingOneKeepsTheSession_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("400") << 400 << true;
        QTest::newRow("500") << 500 << false;
    }
    void refusedRefreshSignsOutFailingOneKeepsTheSession() {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        Signed s;
        QSignalSpy events(s.client.get(), &BackendClient::authStateChanged);
        s.backend.failRefresh(status);
        QVERIFY_THROWS_EXCEPTION(BackendError, await(s.client->refreshSession()));
        QCOMPARE(!s.client->currentUser(), signedOut);
        // The store has to agree with the client: emptied on sign-out, untouched when the session
        // is kept.
        QCOMPARE(bool(s.store->data), !signedOut);
        // A failed refresh that keeps the session emits nothing, so listeners hear only of a real
        // change.
        QCOMPARE(events.count(), signedOut ? 1 : 0);
        if (!signedOut)
            return;
        QCOMPARE(events.at(0).at(0).value<AuthEvent>(), AuthEvent::signedOut);
        // Signed out, requests carry the key again.
        await(s.client->select(TableQuery(QStringLiteral("tasks"))));
        QCOMPARE(s.backend.requestsTo(QStringLiteral("/rest/v1/tasks")).last().header("authorization"),
                 "Bearer " + s.backend.anonKey().toUtf8());
    }

    // After a 401 the call is sent again only with a new token. When the refresh is refused and
    // the session ends, the call fails with the refresh's error instead of going out with the
    // key; later calls made for that user fail the same way, unsent.
    void callAfterTheSessionEndedFailsWithTheRefreshError_data() {
        QTest::addColumn<bool>("forUser");
        QTest::newRow("made for the user") << true;
        QTest::newRow("made for whoever is signed in") << false;
    }
    void callAfterTheSessionEndedFailsWithTheRefreshError() {
        QFETCH(bool, forUser);
        Signed s;
        StandInBackend::Fault expired;
        // This fault answers the read with 401, which starts the refresh that the next setting
        // refuses.
        expired.kind = StandInBackend::FaultKind::ExpiredToken;
        expired.pathContains = QStringLiteral("/rest/v1/tasks");
        s.backend.addFault(expired);
        s.backend.failRefresh(400);
        // An empty user id leaves the call unbound to a user.
        const QString asUser = forUser ? s.userId : QString();
        // Generic because select, upsert and rpcText return different task types. It yields the
        // error's code, or a marker text when nothing was thrown, so a failed comparison shows
        // which of the two happened.
        auto codeOf = [](auto task) {
            try {
                await(std::move(task));
            } catch (const BackendError &e) {
                return e.code();
            }
            return QStringLiteral("no failure");
        };
        QCOMPARE(codeOf(s.client->select(TableQuery(QStringLiteral("tasks")), asUser)),
                 QStringLiteral("refresh_token_not_found"));
        QVERIFY(!s.client->currentUser());
        const auto reads = s.backend.requestsTo(QStringLiteral("/rest/v1/"));
        // One read only: the call was not repeated with the anonymous key after the session ended.
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().status, 401);
        // Only calls bound to the user go on failing. Unbound ones may go out with the anonymous
        // key, as the test above shows.
        if (!forUser)
            return;
        OrderedJsonObject row;
        row.insert(QStringLiteral("id"), QStringLiteral("t1"));
        QCOMPARE(codeOf(s.client->upsert(QStringLiteral("tasks"), row, {}, s.userId)),
                 QStringLiteral("refresh_token_not_found"));
        QCOMPARE(codeOf(s.client->rpcText(QStringLiteral("leaderboard_top"), {}, s.userId)),
                 QStringLiteral("refresh_token_not_found"));
        // Still the one read from before, so neither the upsert nor the rpc reached the backend.
        QCOMPARE(s.backend.requestsTo(QStringLiteral("/rest/v1/")).size(), 1);
        // A new session ends that: calls for its user go out again.
        await(s.client->getSessionFromUrl(StandInBackend::callbackUrl(s.backend.createSession(s.userId))));
        await(s.client->select(TableQuery(QStringLiteral("tasks")), s.userId));
        QCOMPARE(s.backend.requestsTo(QStringLiteral("/rest/v1/")).last().status, 200);
    }

    void refreshAndSignOutSendTheApiVersion() {
        Signed s;
        await(s.client->refreshSession());
        const auto refreshes = s.backend.requestsTo(QStringLiteral("/auth/v1/token"));
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(refreshes.first().rawQuery, QByteArray("grant_type=refresh_token"));
        QCOMPARE(refreshes.first().header("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(refreshes.first().header("content-type"), QByteArray("application/json;charset=UTF-8"));
        QCOMPARE(refreshes.first().header("authorization"), "Bearer " + s.backend.anonKey().toUtf8());
        await(s.client->signOut());
        const auto logouts = s.backend.requestsTo(QStringLiteral("/auth/v1/logout"));
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logouts.first().header("x-supabase-api-version"), QByteArray("2024-01-01"));
        // The content type is sent although the logout request has an empty body.
        QCOMPARE(logouts.first().header("content-type"), QByteArray("application/json;charset=UTF-8"));
    }

    // Both refreshes are started before either is awaited; awaiting the first at once would let it
    // finish, and the second would then send a request of its own.
    void concurrentRefreshesShareOneRequest() {
        Signed s;
        auto a = s.client->refreshSession();
        auto b = s.client->refreshSession();
        await(std::move(a));
        await(std::move(b));
        QCOMPARE(s.backend.requestsTo(QStringLiteral("/auth/v1/token")).size(), 1);
    }

    void signOutDropsTheSessionFirstAndTellsTheBackend() {
        Signed s;
        // Copied first, because there is no current session to read it from after signOut().
        const QByteArray token = s.token().toUtf8();
        QSignalSpy events(s.client.get(), &BackendClient::authStateChanged);
        await(s.client->signOut());
        QVERIFY(!s.client->currentUser());
        QVERIFY(!s.store->data);
        QCOMPARE(events.count(), 1);
        const auto logouts = s.backend.requestsTo(QStringLiteral("/auth/v1/logout"));
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logouts.first().method, QByteArray("POST"));
        QCOMPARE(logouts.first().rawQuery, QByteArray("scope=local"));
        // The logout still carries the user's token even though the client lets go of the session,
        // so the token has to be kept for this request.
        QCOMPARE(logouts.first().header("authorization"), "Bearer " + token);
        QVERIFY(logouts.first().body.isEmpty());
    }

    // A 404 to the logout counts as success. A 500 is reported to the caller, but the user is gone
    // locally all the same.
    void signOutAnsweredNotFoundIsFine() {
        Signed s;
        s.backend.failNext(QStringLiteral("/auth/v1/logout"), 404);
        await(s.client->signOut());
        QVERIFY(!s.client->currentUser());
        s.backend.failNext(QStringLiteral("/auth/v1/logout"), 500);
        // A second fixture is needed, since the client of the first is already signed out.
        Signed t;
        t.backend.failNext(QStringLiteral("/auth/v1/logout"), 500);
        QVERIFY_THROWS_EXCEPTION(BackendError, await(t.client->signOut()));
        QVERIFY(!t.client->currentUser());
    }

    // --- REST wire shapes ---

    void readSendsTheDocumentedRequest() {
        Signed s;
        TableQuery q(QStringLiteral("tasks"));
        // The query string follows a fixed order: select, then the filters as they were added,
        // then order. The two false arguments of orderBy become desc and nullslast.
        q.eq(QStringLiteral("user_id"), s.userId)
            .gt(QStringLiteral("updated_at"), QStringLiteral("2024-05-01T08:30:00.000Z"))
            .orderBy(QStringLiteral("updated_at"), false, false);
        const QJsonArray rows = await(s.client->select(q));
        QVERIFY(rows.isEmpty());
        const auto r = s.backend.requestsTo(QStringLiteral("/rest/v1/tasks")).first();
        QCOMPARE(r.method, QByteArray("GET"));
        // The colons of the timestamp are percent-encoded while its dots and the asterisk stay as
        // they are; the raw query is compared so that this shows.
        QCOMPARE(r.rawQuery, "select=*&user_id=eq." + s.userId.toUtf8() +
                                 "&updated_at=gt.2024-05-01T08%3A30%3A00.000Z&order=updated_at.desc.nullslast");
        QCOMPARE(r.header("accept-profile"), QByteArray("public"));
        QCOMPARE(r.header("apikey"), s.backend.anonKey().toUtf8());
        QCOMPARE(r.header("authorization"), "Bearer " + s.token().toUtf8());
        QVERIFY(r.header("x-client-info").startsWith("quillmere/"));
    }

    void upsertSendsOneObjectInOrderAndGetsTheStoredRow() {
        Signed s;
        // Keeps the fields in the order they are inserted, whereas a QJsonObject would sort them
        // by key. The body comparison at the end of the test depends on that order.
        OrderedJsonObject row;
        row.insert(QStringLiteral("session_id"), QStringLiteral("s1"))
            .insert(QStringLiteral("task_id"), QStringLiteral("t1"))
            .insert(QStringLiteral("user_id"), s.userId)
            .insert(QStringLiteral("created_at"), QStringLiteral("2024-05-01T08:30:00.000Z"))
            .insert(QStringLiteral("updated_at"), QStringLiteral("2024-05-01T08:30:00.000Z"))
            .insert(QStringLiteral("deleted_at"), QJsonValue());
        UpsertOptions options;
        options.onConflict = QStringLiteral("session_id,task_id");
        const std::optional<QJsonObject> stored =
            await(s.client->upsert(QStringLiteral("session_attributions"), row, options));
        QVERIFY(stored);
        QCOMPARE(stored->value(QStringLiteral("task_id")).toString(), QStringLiteral("t1"));
        const auto r = s.backend.requestsTo(QStringLiteral("/rest/v1/session_attributions")).first();
        QCOMPARE(r.method, QByteArray("POST"));
        // The comma between the two conflict columns is sent as %2C.
        QCOMPARE(r.rawQuery, QByteArray("on_conflict=session_id%2Ctask_id&select=*"));
        // Tested with contains(), as this header carries several preferences at once.
        QVERIFY(r.header("prefer").contains("resolution=merge-duplicates"));
        QVERIFY(r.header("prefer").contains("return=representation"));
        // This media type asks PostgREST for a single object instead of an array, which fits the
        // one optional row that upsert returns.
        QCOMPARE(r.header("accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(r.header("content-profile"), QByteArray("public"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.body, row.toJson());
    }

    void upsertWithoutRowBackAndUniqueViolation() {
        Signed s;
        const QString other = s.backend.createUser(QStringLiteral("b@example.com"));
        // Another user already holds the nickname Ann, so the second upsert below collides with it
        // while the first, as Bob, does not.
        s.backend.putRow(QStringLiteral("user_profiles"),
                         QJsonObject{{"user_id", other}, {"nickname", "Ann"}, {"anonymous_in_leaderboard", false},
                                     {"updated_at", "2024-05-01T08:30:00.000Z"}});
        OrderedJsonObject row;
        row.insert(QStringLiteral("user_id"), s.userId)
            .insert(QStringLiteral("nickname"), QStringLiteral("Bob"))
            .insert(QStringLiteral("country"), QJsonValue())
            .insert(QStringLiteral("anonymous_in_leaderboard"), false)
            .insert(QStringLiteral("nickname_updated_at"), QJsonValue())
            .insert(QStringLiteral("updated_at"), QStringLiteral("2024-05-01T08:30:00.000Z"));
        UpsertOptions noRow;
        noRow.returnRow = false;
        // With returnRow off, a successful upsert gives an empty optional; failure is told by an
        // exception, not by the missing row.
        QVERIFY(!await(s.client->upsert(QStringLiteral("user_profiles"), row, noRow)));
        const auto r = s.backend.requestsTo(QStringLiteral("/rest/v1/user_profiles")).last();
        QCOMPARE(r.header("prefer"), QByteArray("resolution=merge-duplicates"));
        // With neither conflict columns nor a returned row asked for, there is nothing to put in
        // the query.
        QVERIFY(r.rawQuery.isEmpty());

        OrderedJsonObject taken;
        taken.insert(QStringLiteral("user_id"), s.userId).insert(QStringLiteral("nickname"), QStringLiteral("Ann"));
        try {
            await(s.client->upsert(QStringLiteral("user_profiles"), taken, noRow));
            QFAIL("a taken nickname was accepted");
        } catch (const BackendError &e) {
            QCOMPARE(e.typeName(), QStringLiteral("PostgrestError"));
            QCOMPARE(e.status(), 409);
            // PostgreSQL's code for a unique violation, which lets callers tell a taken nickname
            // from other failures.
            QCOMPARE(e.code(), QStringLiteral("23505"));
            QVERIFY(!e.message().isEmpty());
        }
    }

    void rpcPostsItsParameters() {
        Signed s;
        s.backend.setRpcRows(QStringLiteral("leaderboard_top"), QJsonArray{QJsonObject{{"nickname", "Ann"}}});
        const QJsonValue answer =
            await(s.client->rpc(QStringLiteral("leaderboard_top"), QJsonObject{{"tz_offset_minutes", 480}}));
        QCOMPARE(answer.toArray().size(), 1);
        const auto r = s.backend.requestsTo(QStringLiteral("/rest/v1/rpc/leaderboard_top")).first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.body, QByteArray("{\"tz_offset_minutes\":480}"));
        // Unlike an upsert, an rpc call states no preference.
        QVERIFY(r.header("prefer").isEmpty());
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    }

    // An answer past the bound fails as a network failure, read no further; one within it is whole.
    void answersAreReadWithinTheirBound() {
        // The bound is 1 << 20 = 1048576 bytes, the number the error message names below.
        Signed s(3600, 1 << 20);
        const QJsonObject params{{"tz_offset_minutes", 0}};
        // The brackets and quotes take 4 bytes and the filling 1048576 - 4 = 1048572, so the
        // answer is exactly as large as the bound and must still be accepted.
        const QByteArray within = "[\"" + QByteArray((1 << 20) - 4, 'x') + "\"]";
        s.backend.setRpcResult(QStringLiteral("leaderboard_top"), within);
        QCOMPARE(await(s.client->rpcText(QStringLiteral("leaderboard_top"), params, s.userId)), within);
        // 4194304 bytes of filling plus 4 make 4194308, about four times the bound.
        s.backend.setRpcResult(QStringLiteral("leaderboard_top"), "[\"" + QByteArray(4 << 20, 'x') + "\"]");
        try {
            await(s.client->rpcText(QStringLiteral("leaderboard_top"), params, s.userId));
            QFAIL("an answer past the bound was read");
        } catch (const BackendError &e) {
            QCOMPARE(e.typeName(), QStringLiteral("NetworkError"));
            QVERIFY2(e.message().contains(QStringLiteral("larger than 1048576 bytes")),
                     qPrintable(e.message()));
        }
    }

    // Three kinds of failure in turn: an error answered by the backend, an answer that is not
    // valid JSON, and an answer that comes too late.
    void failuresCarryCodeAndMessage() {
        Signed s;
        s.backend.setTableMissing(QStringLiteral("session_attributions"));
        try {
            await(s.client->select(TableQuery(QStringLiteral("session_attributions"))));
            QFAIL("a missing table answered");
        } catch (const BackendError &e) {
            QCOMPARE(e.typeName(), QStringLiteral("PostgrestError"));
            // The exact status is left open; what counts is that an HTTP error status and a code
            // reach the caller.
            QVERIFY(e.status() >= 400);
            QVERIFY(!e.code().isEmpty());
        }
        StandInBackend::Fault malformed;
        malformed.kind = StandInBackend::FaultKind::MalformedJson;
        malformed.pathContains = QStringLiteral("/rest/v1/tasks");
        s.backend.addFault(malformed);
        QVERIFY_THROWS_EXCEPTION(BackendError, await(s.client->select(TableQuery(QStringLiteral("tasks")))));
        StandInBackend::Fault slow;
        slow.kind = StandInBackend::FaultKind::Delay;
        slow.delayMs = 4000; // past the 2-second limit of the fixture
        slow.pathContains = QStringLiteral("/rest/v1/tasks");
        s.backend.addFault(slow);
        try {
            await(s.client->select(TableQuery(QStringLiteral("tasks"))));
            QFAIL("a late answer was waited for");
        } catch (const BackendError &e) {
            QCOMPARE(e.typeName(), QStringLiteral("NetworkError"));
            // Status 0 marks a failure without an HTTP answer, so callers can tell it from an
            // error the backend sent.
            QCOMPARE(e.status(), 0);
        }
    }

    void tokensNeverReachTheLog() {
        Signed s;
        const QString access = s.token();
        const QString refresh = s.client->currentSession()->refreshToken;
        // Capturing begins after the sign-in, so the lines checked are those of the failing
        // refresh and what follows.
        LogCapture log;
        s.backend.failRefresh(503);
        s.client->autoRefreshTick(); // not due: nothing
        QVERIFY_THROWS_EXCEPTION(BackendError, await(s.client->refreshSession()));
        // The access token is masked even where it stands bare; for the refresh token the name in
        // front is kept and only the value replaced.
        QCOMPARE(s.client->maskSecrets(QStringLiteral("x ") + access + QStringLiteral(" y refresh_token=") + refresh),
                 QStringLiteral("x *** y refresh_token=***"));
        for (const QString &line : log.lines) {
            QVERIFY(!line.contains(access));
            QVERIFY(!line.contains(refresh));
        }
    }
};

// Supplies a main() with a QCoreApplication, which gives the network calls their event loop
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestBackendClient)
#include "tst_backend_client.moc"
