// Leaderboard loading against the stand-in backend: the four procedures, the wire value rules,
// the grouping by window, the cache and the provider's states.
#include "data/sync/backend_client.h"
#include "features/history/leaderboard_provider.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/standin_backend.h"
#include "support/standin_leaderboard_backend.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// The `rank` and `avg` arguments are pasted in as raw JSON, so the caller picks the wire type:
// `3.5` arrives as a number, while `"3.5"` with its quotes arrives as text. Only `kind` is quoted
// here. The placeholders are filled in the order kind, rank, avg, which differs from the parameter
// order.
QByteArray topRow(const QString &kind, const QString &avg, const QString &rank = QStringLiteral("1")) {
    return QStringLiteral(R"({"window_kind":"%1","rank":%2,"user_id":"u1","nickname":null,"country":"DE",)"
                          R"("pomodoros":7,"avg_per_day":%3})")
        .arg(kind, rank, avg)
        .toUtf8();
}

// Changing the variable alone is not enough: `tzset` makes the C library read it again. The
// setting holds for the whole process, so `init` puts UTC back before each test.
void setTz(const char *tz) {
    qputenv("TZ", tz);
    tzset();
}

} // namespace

class TestLeaderboardData : public QObject {
    Q_OBJECT

    SignedInLeaderboard board;
    // These refer to the owning pointers, not to the objects, so a test sees whatever the board
    // holds at that moment.
    std::unique_ptr<StandInBackend> &backend = board.backend;
    std::unique_ptr<StandInLeaderboardBackend> &client = board.client;
    StandInBackend::Session &session = board.session;
    // The lambda given to the board in `init` reads this member on each call, so assigning to it
    // moves the provider's time without installing anything again.
    QDateTime clock;
    LeaderboardProvider &provider = LeaderboardProvider::instance();

    // The count adds up over a test. A full load makes four calls, so 4, 8 and 12 mean one, two
    // and three loads, and an unchanged number means that the cache answered.
    int rpcCalls() const { return int(backend->requestsTo(QStringLiteral("/rest/v1/rpc/")).size()); }

private slots:
    // Runs before each test and each data row. The zone and the clock are set before the board
    // starts, so nothing begins with values from the previous test.
    void init() {
        setTz("UTC0");
        clock = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        QVERIFY(board.start([this] { return clock; }));
    }
    void cleanup() { board.stop(); }

    // A POSIX zone string counts the hours to add to local time to reach UTC, so its sign is the
    // reverse of the usual one: `XST3:30` lies west and gives -(3 * 60 + 30) = -210, `CST-8` lies
    // east and gives +480.
    void sendsTheTimeZoneOffset_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("minutes");
        QTest::newRow("UTC-3:30") << QByteArray("XST3:30") << -210;
        QTest::newRow("UTC") << QByteArray("UTC0") << 0;
        QTest::newRow("UTC+8") << QByteArray("CST-8") << 480;
    }
    void sendsTheTimeZoneOffset() {
        QFETCH(QByteArray, tz);
        QFETCH(int, minutes);
        // Replaces the UTC set by `init` after the board has started, so the offset has to be
        // taken at load time.
        setTz(tz.constData());
        await(provider.load());
        const auto calls = backend->requestsTo(QStringLiteral("/rest/v1/rpc/"));
        QStringList names;
        for (const auto &r : calls) {
            names << r.path.section(QLatin1Char('/'), -1);
            // Compared byte for byte: one key, no spaces, and the offset as a number rather than
            // text.
            QCOMPARE(r.body, QStringLiteral("{\"tz_offset_minutes\":%1}").arg(minutes).toUtf8());
            QCOMPARE(r.header("authorization"), "Bearer " + session.accessToken.toUtf8());
        }
        // Sorted because the order in which the four calls arrive does not matter. Comparing the
        // whole list still catches a missing or repeated procedure.
        names.sort();
        QCOMPARE(names, (QStringList{"leaderboard_meta", "leaderboard_top", "pomodoro_distribution",
                                     "top_countries"}));
    }

    // Averages are read leniently: a number or numeric text gives its value, and null or
    // unreadable text gives 0 instead of failing the load. The strings are raw JSON, so the inner
    // quotes are part of the value.
    void looseAverages_data() {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<double>("value");
        QTest::newRow("text 3.5") << R"("3.5")" << 3.5;
        QTest::newRow("padded text") << R"(" 2.5 ")" << 2.5;
        QTest::newRow("null") << "null" << 0.0;
        QTest::newRow("empty text") << R"("")" << 0.0;
        QTest::newRow("no number") << R"("x")" << 0.0;
        QTest::newRow("integer 4") << "4" << 4.0;
        QTest::newRow("real") << "1.25" << 1.25;
    }
    void looseAverages() {
        QFETCH(QString, wire);
        QFETCH(double, value);
        // The same wire value goes into both procedures that carry an average, so the rows and the
        // countries have to follow one rule.
        backend->setRpcResult(QStringLiteral("leaderboard_top"),
                              "[" + topRow(QStringLiteral("day"), wire) + "]");
        backend->setRpcResult(QStringLiteral("top_countries"),
                              QStringLiteral(R"([{"window_kind":"day","country":"DE","user_count":2,)"
                                             R"("total_pomodoros":9,"avg_pomodoros":%1}])")
                                  .arg(wire)
                                  .toUtf8());
        const LeaderboardSnapshot s = await(provider.load());
        QCOMPARE(s.rows.find(QStringLiteral("day"))->first().avgPerDay, value);
        QCOMPARE(s.countries.find(QStringLiteral("day"))->first().avgPomodoros, value);
        QCOMPARE(s.rows.find(QStringLiteral("day"))->first().nickname, QString()); // null nickname
    }

    // Each row spoils the answer of a single procedure, and that alone must fail the whole load.
    // Ranks, counts, ids and window kinds have no lenient reading like the averages.
    void strictValuesFailTheLoad_data() {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("rank as text") << "leaderboard_top"
                                      << "[" + topRow("day", "1", R"("1")") + "]";
        // Equal to 3 in value, yet refused: an integer field must also be written without a
        // fraction.
        QTest::newRow("rank as 3.0") << "leaderboard_top"
                                     << "[" + topRow("day", "1", "3.0") + "]";
        QTest::newRow("rank missing")
            << "leaderboard_top" << QByteArray(R"([{"window_kind":"day","user_id":"u","pomodoros":1}])");
        QTest::newRow("window kind null")
            << "pomodoro_distribution"
            << QByteArray(R"([{"window_kind":null,"pomodoros":1,"user_count":1}])");
        QTest::newRow("count with fraction")
            << "pomodoro_distribution" << QByteArray(R"([{"window_kind":"day","pomodoros":1.5}])");
        // A null or absent id is accepted, as `groupsByWindow` shows; a value of another type is
        // not.
        QTest::newRow("my_user_id a number")
            << "leaderboard_meta" << QByteArray(R"([{"window_kind":"day","my_user_id":5}])");
        QTest::newRow("not a list") << "top_countries" << QByteArray(R"({"window_kind":"day"})");
        QTest::newRow("element not an object") << "leaderboard_meta" << QByteArray("[1]");
        QTest::newRow("malformed") << "leaderboard_meta" << QByteArray("[{\"window_kind\":");
    }
    void strictValuesFailTheLoad() {
        QFETCH(QString, procedure);
        QFETCH(QByteArray, answer);
        await(provider.load()); // a good snapshot first: a failure keeps it in the cache
        const auto before = LeaderboardProvider::cachedSnapshot();
        // The clock does not move in this test, so without this the next load would be answered
        // from the cache and never see the bad answer. It also lets the check below show that the
        // failed load stored nothing.
        LeaderboardProvider::clearCache();
        backend->setRpcResult(procedure, answer);
        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(LeaderboardFormatError, await(provider.load()));
        QVERIFY(log.anyContains(QStringLiteral("[lb] RPC failed: ")));
        QVERIFY(!LeaderboardProvider::cachedSnapshot());
        Q_UNUSED(before);
    }

    void failedCallKeepsTheCache() {
        const LeaderboardSnapshot first = await(provider.load());
        // 400 s is past the 300 s lifetime of the cache, so the next load has to call the backend.
        clock = clock.addSecs(400);
        backend->failNext(QStringLiteral("/rest/v1/rpc/top_countries"), 500);
        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(provider.load()));
        QVERIFY(log.anyContains(QStringLiteral("[lb] RPC failed: PostgrestException(status: 500)")));
        // Four from the first load and four from the second: one failing call does not stop the
        // other three.
        QCOMPARE(rpcCalls(), 8); // all four calls were made and awaited
        QCOMPARE(LeaderboardProvider::cachedSnapshot()->fetchedAt, first.fetchedAt);
    }

    // Through the app's backend client: the calls get 401 and the refresh is refused, so the
    // session is over. The load fails with the refresh's error, stores nothing, and no call goes
    // out again with the publishable key.
    void sessionLostDuringTheLoadStoresNothing() {
        BackendConfig config;
        config.url = backend->url();
        config.anonKey = backend->anonKey();
        BackendClient app(config);
        await(app.initialize());
        await(app.getSessionFromUrl(StandInBackend::callbackUrl(session)));
        const std::unique_ptr<LeaderboardBackend> adapter = leaderboardBackendOf(&app);
        // The lambda holds the local adapter by reference, so the source has to be put back before
        // this function ends and the adapter is destroyed.
        provider.setBackendSource([&adapter] { return adapter.get(); });
        StandInBackend::Fault expired;
        expired.kind = StandInBackend::FaultKind::ExpiredToken;
        expired.pathContains = QStringLiteral("/rest/v1/rpc/");
        // The fault must outlast the first request, since all four calls have to meet it.
        expired.times = -1;
        backend->addFault(expired);
        backend->failRefresh(400);
        backend->clearRecords();

        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(BackendError, await(provider.load()));
        QVERIFY(log.anyContains(QStringLiteral("[lb] RPC failed: ")));
        QVERIFY(!app.currentUser());
        QVERIFY(!LeaderboardProvider::cachedSnapshot());
        const auto calls = backend->requestsTo(QStringLiteral("/rest/v1/rpc/"));
        // One call per procedure: after the refused refresh none of them is repeated.
        QCOMPARE(calls.size(), 4);
        for (const auto &call : calls)
            QVERIFY(call.header("authorization") != "Bearer " + backend->anonKey().toUtf8());
        provider.setBackendSource([this] { return static_cast<LeaderboardBackend *>(client.get()); });
    }

    // The rows always hold the five known windows, empty if need be, with unknown ones such as
    // `quarter` appended in order of arrival. The other three groups hold only windows that the
    // backend named.
    void groupsByWindow() {
        backend->setRpcResult(QStringLiteral("leaderboard_top"), "[" + topRow("day", "1") + "," +
                                                                     topRow("quarter", "1") + "," +
                                                                     topRow("day", "2", "2") + "]");
        // Two objects for `day`: the first is all nulls and the second replaces it entirely.
        // `month` leaves out the user's own values, which gives no rank and 0 pomodoros.
        backend->setRpcResult(QStringLiteral("leaderboard_meta"),
                              R"([{"window_kind":"day","total_users":null,"my_user_id":null,"my_rank":null,)"
                              R"("my_pomodoros":null},{"window_kind":"day","total_users":4,"my_rank":2,)"
                              R"("my_pomodoros":9},{"window_kind":"month","total_users":1}])");
        backend->setRpcResult(QStringLiteral("pomodoro_distribution"),
                              R"([{"window_kind":"day","pomodoros":3,"user_count":null},)"
                              R"({"window_kind":"day","pomodoros":1,"user_count":2}])");
        LogCapture log;
        const LeaderboardSnapshot s = await(provider.load());
        QCOMPARE(s.rows.kinds(), (QStringList{"day", "week", "month", "year", "all", "quarter"}));
        QCOMPARE(s.rows.find(QStringLiteral("day"))->size(), 2);
        QCOMPARE(s.rows.find(QStringLiteral("day"))->at(1).rank, 2);
        QVERIFY(s.rows.find(QStringLiteral("week"))->isEmpty());
        QVERIFY(!s.meta.find(QStringLiteral("week")));
        QVERIFY(!s.distribution.find(QStringLiteral("week")));
        QVERIFY(!s.countries.find(QStringLiteral("week")));
        QCOMPARE(*s.meta.find(QStringLiteral("day")), (LeaderboardMeta{4, 2, 9})); // the last one wins
        QCOMPARE(*s.meta.find(QStringLiteral("month")), (LeaderboardMeta{1, std::nullopt, 0}));
        QCOMPARE(*s.distribution.find(QStringLiteral("day")),
                 (QList<DistributionPoint>{{3, 0}, {1, 2}})); // the backend's order
        QCOMPARE(s.fetchedAt, clock);
        QVERIFY(log.anyContains(QStringLiteral("[lb] calling 4 RPCs tz=0 user=") + session.userId));
        // The meta figure counts windows, not objects: three objects came in for two windows,
        // `day` and `month`.
        QVERIFY(log.anyContains(QStringLiteral("[lb] grouped: rows={day: 2, week: 0, month: 0, year: 0, all: "
                                               "0, quarter: 1} meta=2 dist=1 countries=0")));
    }

    // An answer of any length: each window keeps the first rows, bars and countries up to what the
    // board shows, a few windows besides the five are kept, and an object past the kept ones is
    // still type-tested.
    void longAnswersKeepWhatTheBoardShows() {
        // The closing bracket is added only when an answer is set, so `top` can be extended again
        // for the second load.
        QByteArray top = "[", points = "[", countries = "[";
        for (int i = 0; i < 100000; ++i) {
            const QByteArray sep = i ? "," : "";
            // Ranks run from 1 to 100000, so the last kept rank equals the limit only if the first
            // rows were kept, in order.
            top += sep + topRow(QStringLiteral("day"), QStringLiteral("1"), QString::number(i + 1));
            points +=
                sep + R"({"window_kind":"day","pomodoros":)" + QByteArray::number(i) + R"(,"user_count":1})";
            countries += sep + R"({"window_kind":"all","country":"DE","user_count":1,"total_pomodoros":2,)"
                               R"("avg_pomodoros":2})";
        }
        // With the five known windows this would make 45, so the size check below shows that the
        // later ones are dropped.
        for (int k = 0; k < 40; ++k)
            top += "," + topRow(QStringLiteral("extra%1").arg(k), QStringLiteral("1"));
        backend->setRpcResult(QStringLiteral("leaderboard_top"), top + "]");
        backend->setRpcResult(QStringLiteral("pomodoro_distribution"), points + "]");
        backend->setRpcResult(QStringLiteral("top_countries"), countries + "]");

        const LeaderboardSnapshot s = await(provider.load(), 120000);
        const QList<LeaderboardRow> &day = *s.rows.find(QStringLiteral("day"));
        QCOMPARE(day.size(), kLeaderboardRowsPerWindow);
        QCOMPARE(day.first().rank, 1);
        QCOMPARE(day.last().rank, kLeaderboardRowsPerWindow);
        QCOMPARE(s.distribution.find(QStringLiteral("day"))->size(), kLeaderboardPointsPerWindow);
        QCOMPARE(s.countries.find(QStringLiteral("all"))->size(), kLeaderboardRowsPerWindow);
        QCOMPARE(s.rows.size(), kLeaderboardWindowKindLimit);
        // Positions 0 to 4 are the known windows, so the first extras to arrive stand at 5 and 6.
        QCOMPARE(s.rows.kinds().mid(5, 2), (QStringList{"extra0", "extra1"}));

        LeaderboardProvider::clearCache();
        // The bad rank comes after 100040 good rows and in a window that is already full. The row
        // would not be kept, but its text rank still fails the load.
        backend->setRpcResult(
            QStringLiteral("leaderboard_top"),
            top + "," + topRow(QStringLiteral("day"), QStringLiteral("1"), QStringLiteral("\"x\"")) + "]");
        QVERIFY_THROWS_EXCEPTION(LeaderboardFormatError, await(provider.load(), 120000));
    }

    void cacheForThreeHundredSeconds() {
        await(provider.load());
        QCOMPARE(rpcCalls(), 4);
        // At 299 s the snapshot still counts as fresh; one more second reaches 300 and makes it
        // stale.
        clock = clock.addSecs(299);
        LogCapture log;
        await(provider.load());
        QCOMPARE(rpcCalls(), 4);
        QVERIFY(log.anyContains(QStringLiteral("[lb] returning cached snapshot, age=299s")));
        clock = clock.addSecs(1); // exactly 300 s: loads again
        await(provider.load());
        QCOMPARE(rpcCalls(), 8);
        invalidateLeaderboardCache(provider); // clears first, so its reload always calls
        QTRY_COMPARE(rpcCalls(), 12);
        // Waits for the reload to finish, so it is not still running when `cleanup` stops the
        // board.
        QTRY_VERIFY(provider.state().hasData());
    }

    void unavailable() {
        await(provider.load());
        // The snapshot just loaded is 0 s old, so this error shows that the sign-in is checked
        // before the cache is used.
        client->signOut(); // a fresh cache does not help a signed-out user
        try {
            await(provider.load());
            QFAIL("no error");
        } catch (const LeaderboardUnavailable &e) {
            QCOMPARE(e.reason(), QString("not_signed_in"));
        }
        // The cast gives the lambda the pointer return type; a bare `nullptr` would make it return
        // `std::nullptr_t`.
        provider.setBackendSource([] { return static_cast<LeaderboardBackend *>(nullptr); });
        LogCapture log;
        try {
            await(provider.load());
            QFAIL("no error");
        } catch (const LeaderboardUnavailable &e) {
            QCOMPARE(e.reason(), QString("not_configured"));
        }
        QVERIFY(log.anyContains(QStringLiteral("[lb] supabase client is null — not configured")));
        QVERIFY(!log.anyContains(QStringLiteral("[lb] RPC failed")));
        // Still the four calls of the first load: both refusals come before anything is sent.
        QCOMPARE(rpcCalls(), 4);
    }

    void cacheBelongsToOneUser() {
        await(provider.load());
        const auto other = backend->createSession(backend->createUser());
        client->signIn(other);
        // 10 s is well inside the cache lifetime, so only the change of user can explain the
        // second load.
        clock = clock.addSecs(10);
        await(provider.load());
        QCOMPARE(rpcCalls(), 8);
        QCOMPARE(backend->requestsTo(QStringLiteral("/rest/v1/rpc/")).constLast().header("authorization"),
                 "Bearer " + other.accessToken.toUtf8());
    }

    void providerStates() {
        QSignalSpy changed(&provider, &LeaderboardProvider::changed);
        // Before anyone watches, the state already reads as loading, although there is no snapshot
        // yet.
        QVERIFY(provider.state().isLoading() && !provider.hasSnapshot());
        provider.watch();
        QTRY_VERIFY(provider.state().hasData());
        const QDateTime first = provider.fetchedAt();
        QCOMPARE(first, clock);
        provider.watch(); // watching again does not load again
        // Runs the event loop for a moment, so that an unwanted second load would have time to
        // show up in the count.
        QTest::qWait(20);
        QCOMPARE(rpcCalls(), 4);

        // A failed reload keeps the earlier snapshot and tells the error.
        backend->failNext(QStringLiteral("/rest/v1/rpc/leaderboard_top"), 503);
        // Only 60 s, so the cached snapshot is still fresh and `refresh` has to go past it. The
        // step also tells the two fetch times apart: the failed reload keeps the old one, the next
        // reload takes the new one.
        clock = clock.addSecs(60);
        provider.refresh();
        QVERIFY(provider.loading());
        QVERIFY(provider.hasSnapshot()); // still offered during the reload
        QTRY_VERIFY(provider.hasError());
        QCOMPARE(provider.fetchedAt(), first);
        QVERIFY(provider.errorText().contains(QStringLiteral("503")));
        provider.refresh();
        QTRY_VERIFY(provider.state().hasData());
        QCOMPARE(provider.fetchedAt(), clock);
        // A lower bound, so the test does not depend on the exact number of notifications.
        QVERIFY(changed.count() >= 4);
    }
};

// Provides an event loop for the network calls without needing a display.
QTEST_GUILESS_MAIN(TestLeaderboardData)
#include "tst_leaderboard_data.moc"
