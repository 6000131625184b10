/*
 * Runs the sync service's realtime channel against a local backend, checking the frames the client
 * sends and what incoming row changes do to the device's store. Apart from the token-refusal test,
 * each test builds a Live fixture, which returns once a signed-in device has joined its channel. A
 * test then changes rows or faults on the backend, waits for the running count of handled events
 * to reach a total, and reads the local task. The reconnect and sign-in tests also read the time
 * filter of the next pull, because a row older than the stored cursor reaches the device only
 * through the channel or a look-back run.
 */
#include "support/log_capture.h"
#include "support/sync_fixture.h"

using namespace synctest;

namespace {

// Uses the sync code's own formatter, so expected filters and timestamps can be compared with the
// real ones as plain text.
QString iso(const QDateTime &t) { return syncrows::formatTime(t); }

// A complete row as the backend would hold it, created one minute before its update time. It has
// no deleted_at; a test that needs a soft delete inserts that key itself.
QJsonObject taskRecord(const QString &id, const QString &userId, const QDateTime &updatedAt,
                       const QString &title = QStringLiteral("Remote")) {
    return QJsonObject{{"id", id},
                       {"user_id", userId},
                       {"title", title},
                       {"completed_pomodoros", 0},
                       {"is_completed", false},
                       {"is_pinned", false},
                       {"sort_order", 0},
                       {"deadline_is_date_only", false},
                       {"is_template", false},
                       {"created_at", iso(updatedAt.addSecs(-60))},
                       {"updated_at", iso(updatedAt)}};
}

// A signed-in device with a joined channel. Members are destroyed in reverse order, so the spy
// goes before the device it watches and the device before the backend it is connected to.
struct Live {
    StandInBackend backend;
    QString userId;
    std::unique_ptr<Device> device;
    std::unique_ptr<QSignalSpy> handled;

    // Failures throw, since a QVERIFY here would merely leave the constructor and let the test
    // carry on with a half-built fixture.
    Live() {
        if (!backend.start())
            throw std::runtime_error("stand-in did not start");
        userId = backend.createUser(QStringLiteral("a@example.com"));
        device = std::make_unique<Device>(backend);
        await(device->client->initialize());
        device->signIn(backend.createSession(userId));
        // The spy is attached before the channel starts, so its count covers every event from the
        // first one on.
        handled = std::make_unique<QSignalSpy>(device->sync.get(), &SupabaseSyncService::realtimeHandled);
        device->sync->startRealtime(userId);
        if (!waitFor([this] { return joined(); }))
            throw std::runtime_error("the channel did not join");
    }
    // Both ends have to agree: the backend counts exactly one joined channel and the client's own
    // channel object says joined. With a leftover second channel on the backend this stays false.
    bool joined() const {
        return backend.joinedChannelCount() == 1 && device->sync->channel() &&
               device->sync->channel()->state() == RealtimeChannel::State::joined;
    }
    Device &d() { return *device; }
    // The argument is the total since the fixture was built, not the number of further events, so
    // a test counts 1, 2, 3 through its steps.
    bool waitHandled(int n) {
        return waitFor([&] { return handled->count() >= n; });
    }
    // Gives the recorded frames of one event as Phoenix arrays: join reference, own reference,
    // topic, event, payload. The tests below index them as 0 to 4.
    QList<QJsonArray> sent(const QString &event) const {
        QList<QJsonArray> out;
        for (const auto &f : backend.framesWithEvent(event, true))
            out << f.array();
        return out;
    }
};

} // namespace

class TestRealtimeSync : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, so a clock changed by one test does not reach
    // the next.
    void init() { Clock::reset(); }

    // Follows one channel through its life: join, heartbeat, token refresh, sign-out and leave.
    // The join frame is kept because later frames are checked against its reference.
    void joinHeartbeatTokenAndLeaveFrames() {
        Live l;
        const auto joins = l.sent(QStringLiteral("phx_join"));
        QCOMPARE(joins.size(), 1);
        const QJsonArray join = joins.first();
        QVERIFY(join.at(0).isString());
        // A join's own reference doubles as the join reference of the channel. The token and leave
        // frames below must repeat it, which ties them to this join.
        QCOMPARE(join.at(0), join.at(1));
        QCOMPARE(join.at(2).toString(), QStringLiteral("realtime:sync:") + l.userId);
        const QJsonObject payload = join.at(4).toObject();
        QCOMPARE(payload.value(QStringLiteral("access_token")).toString(), l.d().client->currentSession()->accessToken);
        const QJsonObject config = payload.value(QStringLiteral("config")).toObject();
        QCOMPARE(config.value(QStringLiteral("broadcast")).toObject(), (QJsonObject{{"ack", false}, {"self", false}}));
        QCOMPARE(config.value(QStringLiteral("presence")).toObject(), (QJsonObject{{"key", ""}, {"enabled", false}}));
        QCOMPARE(config.value(QStringLiteral("private")), QJsonValue(false));
        const QJsonArray changes = config.value(QStringLiteral("postgres_changes")).toArray();
        QCOMPARE(changes.size(), 3);
        QStringList tables;
        for (const QJsonValue &c : changes) {
            QCOMPARE(c.toObject().value(QStringLiteral("event")).toString(), QStringLiteral("*"));
            QCOMPARE(c.toObject().value(QStringLiteral("schema")).toString(), QStringLiteral("public"));
            tables << c.toObject().value(QStringLiteral("table")).toString();
        }
        // The order counts as well as the names, because the two lists are compared element by
        // element.
        QCOMPARE(tables, QStringList({"tasks", "pomodoro_sessions", "session_attributions"}));

        QVERIFY(waitFor([&] { return !l.sent(QStringLiteral("heartbeat")).isEmpty(); }));
        const QJsonArray beat = l.sent(QStringLiteral("heartbeat")).first();
        // A heartbeat belongs to the socket and not to a channel, so it has no join reference and
        // goes to the phoenix topic.
        QVERIFY(beat.at(0).isNull());
        QCOMPARE(beat.at(2).toString(), QStringLiteral("phoenix"));
        QCOMPARE(beat.at(4).toObject(), QJsonObject());
        // References are strings on the wire and are compared as numbers here; as text, "10" would
        // sort before "9".
        QVERIFY(beat.at(1).toString().toInt() > join.at(1).toString().toInt());

        // A refreshed token has to reach the channel that is already open. It goes out in a frame
        // of its own under the old join reference, without a new join.
        await(l.d().client->refreshSession());
        QVERIFY(waitFor([&] { return l.sent(QStringLiteral("access_token")).size() == 1; }));
        const QJsonArray token = l.sent(QStringLiteral("access_token")).first();
        QCOMPARE(token.at(0), join.at(0));
        QCOMPARE(token.at(4).toObject().value(QStringLiteral("access_token")).toString(),
                 l.d().client->currentSession()->accessToken);
        // After sign-out there is no user token left, so the open channel is handed the
        // publishable key. Signing out does not close the channel; stopRealtime does that below.
        await(l.d().client->signOut());
        QVERIFY(waitFor([&] { return l.sent(QStringLiteral("access_token")).size() == 2; }));
        QCOMPARE(l.sent(QStringLiteral("access_token")).last().at(4).toObject().value(QStringLiteral("access_token")),
                 QJsonValue(l.backend.anonKey()));

        l.d().sync->stopRealtime();
        QVERIFY(waitFor([&] { return l.sent(QStringLiteral("phx_leave")).size() == 1; }));
        QCOMPARE(l.sent(QStringLiteral("phx_leave")).first().at(0), join.at(0));
        // The client drops its channel object as part of stopping, so a second stop finds none and
        // must do no harm.
        QVERIFY(!l.d().sync->channel());
        l.d().sync->stopRealtime(); // nothing to stop
    }

    // Sends one task through insert, update, hard delete and soft delete. The handled count goes
    // 1, 2, stays at 2 for the hard delete, then reaches 3.
    void insertUpdateAndDeleteEvents() {
        Live l;
        const QDateTime t = utc(2024, 5, 1, 8);
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("r1"), l.userId, t));
        QVERIFY(l.waitHandled(1));
        QCOMPARE(l.d().task(QStringLiteral("r1"))->title, QStringLiteral("Remote"));
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("r1"), l.userId, t.addSecs(5), QStringLiteral("Renamed")));
        QVERIFY(l.waitHandled(2));
        QCOMPARE(l.d().task(QStringLiteral("r1"))->title, QStringLiteral("Renamed"));
        // Gone outright on the backend: the empty record changes nothing here.
        l.backend.deleteRow(QStringLiteral("tasks"), QJsonObject{{"id", "r1"}});
        // There is no signal to wait for when an event is expected to have no effect, so the test
        // gives it a fixed time to arrive and then checks that nothing moved.
        QTest::qWait(100);
        QVERIFY(l.d().task(QStringLiteral("r1")));
        QCOMPARE(l.handled->count(), 2);
        // A soft delete is an update.
        QJsonObject deleted = taskRecord(QStringLiteral("r1"), l.userId, t.addSecs(10), QStringLiteral("Renamed"));
        deleted.insert(QStringLiteral("deleted_at"), iso(t.addSecs(10)));
        l.backend.putRow(QStringLiteral("tasks"), deleted);
        QVERIFY(l.waitHandled(3));
        // The row stays in the local store with its deletion time set; it is not removed.
        QCOMPARE(l.d().task(QStringLiteral("r1"))->deletedAt, std::optional<QDateTime>(t.addSecs(10)));
        // Realtime applies leave the cursors alone.
        QVERIFY(!l.d().setting(QStringLiteral("_sync_cursor_tasks")));
    }

    // A device hears its own push back over the channel. The whole task is compared, so an echo
    // that touched only the sync time would fail too.
    void echoOfOwnPushChangesNothing() {
        Live l;
        const Task task = await(l.d().tasks->create(QStringLiteral("Mine")));
        l.d().syncNow();
        const Task synced = *l.d().task(task.id);
        // Waiting for the event first matters: without it the comparison could pass before the
        // echo had arrived.
        QVERIFY(l.waitHandled(1));
        QCOMPARE(*l.d().task(task.id), synced);
    }

    // Starting again replaces the running channel. Two joins were sent, one by the fixture and one
    // here, yet one channel is left on each side.
    void secondStartLeavesOneChannel() {
        Live l;
        l.d().sync->startRealtime(l.userId);
        QVERIFY(waitFor([&] { return l.joined() && l.sent(QStringLiteral("phx_join")).size() == 2; }));
        // Leaves time for a surplus join or a late leave to show before the counts are taken.
        QTest::qWait(100);
        QCOMPARE(l.backend.joinedChannelCount(), 1);
        QCOMPARE(l.d().client->realtime()->channels().size(), 1);
    }

    // The backend can send column values as text, and the client turns them back using the column
    // types in the event: the count must arrive as the number 5 and the pin as a boolean.
    void textValuesAreConvertedAndABadRecordIsOnlyLogged() {
        Live l;
        l.backend.setRealtimeTextValues(true);
        QJsonObject row = taskRecord(QStringLiteral("r2"), l.userId, utc(2024, 5, 1));
        row.insert(QStringLiteral("completed_pomodoros"), 5);
        row.insert(QStringLiteral("is_pinned"), true);
        l.backend.putRow(QStringLiteral("tasks"), row);
        QVERIFY(l.waitHandled(1));
        QCOMPARE(l.d().task(QStringLiteral("r2"))->completedPomodoros, qint64(5));
        QCOMPARE(l.d().task(QStringLiteral("r2"))->isPinned, true);

        // Without column types the text values cannot be read: the apply fails, is logged, and
        // the socket goes on with later frames.
        LogCapture log;
        l.backend.setRealtimeColumns(false);
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("r3"), l.userId, utc(2024, 5, 2)));
        // A failed apply is reported as handled too, so the count reaches 2 although r3 was never
        // stored. Waiting on the count therefore does not prove success.
        QVERIFY(l.waitHandled(2));
        QVERIFY(!l.d().task(QStringLiteral("r3")));
        QVERIFY(log.anyContains(QStringLiteral("Realtime apply failed (tasks): ")));
        l.backend.setRealtimeTextValues(false);
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("r4"), l.userId, utc(2024, 5, 3)));
        QVERIFY(l.waitHandled(3));
        QVERIFY(l.d().task(QStringLiteral("r4")));
    }

    void droppedSocketReconnectsAndRejoins() {
        Live l;
        l.backend.dropWebSockets();
        // The join count is needed beside joined(), which may still be true right after the drop,
        // before either side has noticed it.
        QVERIFY(waitFor([&] { return l.sent(QStringLiteral("phx_join")).size() >= 2 && l.joined(); }));
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("after"), l.userId, utc(2024, 5, 1)));
        QVERIFY(l.waitHandled(1));
        QVERIFY(l.d().task(QStringLiteral("after")));
    }

    // A run asks past its cursor while the channel listens; when the channel comes back after a
    // drop, the service wants a run, and that run looks back. A channel started anew asks for
    // no run of its own: the next run looks back.
    void reconnectStartsALookBackRun() {
        Live l;
        QSignalSpy wanted(l.d().sync.get(), &SyncService::runWanted);
        const QDateTime t = utc(2024, 5, 1);
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("a"), l.userId, t));
        QVERIFY(l.waitHandled(1));
        l.d().syncNow();
        // Each call runs a real sync and returns the time filter of its task pull. That run uses
        // up a look-back that is due, so two calls in a row can give different answers.
        auto asked = [&l] {
            l.backend.clearRecords();
            l.d().syncNow();
            for (const auto &r : l.backend.requestsTo(QStringLiteral("/rest/v1/tasks")))
                if (r.method == "GET")
                    return r.queryValue(QStringLiteral("updated_at"));
            return QString();
        };
        // The event that brought the row set no cursor; the run after it did, to the row's time, 1
        // May 2024.
        QCOMPARE(asked(), QStringLiteral("gt.") + iso(t));
        QCOMPARE(wanted.count(), 0);

        l.backend.dropWebSockets();
        // The signal is expected once the channel is back, so the joined state can be checked
        // right after it without another wait.
        QVERIFY(waitFor([&] { return wanted.count() == 1; }));
        QVERIFY(l.joined());
        QVERIFY(l.d().sync->lookBackDue());
        // Fourteen days before 1 May is 17 April. The following call is back at 1 May, which shows
        // that one successful run settles the look-back.
        QCOMPARE(asked(), QStringLiteral("gt.") + iso(t.addDays(-14)));
        QCOMPARE(asked(), QStringLiteral("gt.") + iso(t));

        // Another device's offline edit, older than the cursor, lands while no channel listens.
        l.d().sync->stopRealtime();
        // Dated 30 April, one day behind the cursor: a normal pull would pass over it, while the
        // look-back from 17 April includes it.
        l.backend.putRow(QStringLiteral("tasks"),
                         taskRecord(QStringLiteral("late"), l.userId, t.addDays(-1)));
        l.d().sync->startRealtime(l.userId);
        QVERIFY(l.d().sync->lookBackDue());
        l.d().syncNow();
        QVERIFY(l.d().task(QStringLiteral("late")));
        QVERIFY(waitFor([&] { return l.joined(); }));
        QTest::qWait(100);
        // The count is still the 1 from the drop. The fresh start made a look-back due without
        // asking for a run.
        QCOMPARE(wanted.count(), 1);
    }

    // Signing out and in again in one run: the sign-in's run looks back once, and the new
    // channel's first join asks for no second look-back, whenever it arrives.
    void signOutAndInAgainLooksBackOnce() {
        Live l;
        QSignalSpy wanted(l.d().sync.get(), &SyncService::runWanted);
        const QDateTime t = utc(2024, 5, 1);
        l.backend.putRow(QStringLiteral("tasks"), taskRecord(QStringLiteral("a"), l.userId, t));
        QVERIFY(l.waitHandled(1));
        l.d().syncNow();
        const QString lookBack = QStringLiteral("gt.") + iso(t.addDays(-14));
        // Unlike the helper in the test above, this one starts no run. It lists the filters of the
        // task pulls recorded since the last clear, in order.
        auto tasksAsked = [&l] {
            QStringList out;
            for (const auto &r : l.backend.requestsTo(QStringLiteral("/rest/v1/tasks")))
                if (r.method == "GET")
                    out << r.queryValue(QStringLiteral("updated_at"));
            return out;
        };

        await(l.d().client->signOut());
        l.d().sync->stopRealtime();
        l.backend.clearRecords();
        l.d().signIn(l.backend.createSession(l.userId));
        l.d().sync->startRealtime(l.userId);
        // The run is started right after the channel, so it does not wait for the join. A join
        // that comes later must not make another look-back due.
        l.d().syncNow();
        QVERIFY(waitFor([&] { return l.joined(); }));
        QTest::qWait(200);
        QCOMPARE(wanted.count(), 0);
        QVERIFY(!l.d().sync->lookBackDue());
        l.d().syncNow();
        // Exactly two pulls: the first from 17 April, the second from the cursor at 1 May.
        QCOMPARE(tasksAsked(), (QStringList{lookBack, QStringLiteral("gt.") + iso(t)}));
    }

    // A join refused for its expired token refreshes the session and joins with the new token;
    // the refused token is never sent again. A refused refresh signs out.
    void joinRefusedForItsTokenRefreshesFirst_data() {
        QTest::addColumn<int>("refreshStatus"); // the first refresh's answer; 0: a new session
        QTest::newRow("refreshed") << 0;
        QTest::newRow("first refresh failing") << 503;
        QTest::newRow("refresh refused") << 400;
    }
    // Builds its own backend and device, because the Live fixture insists on a successful join and
    // here the first join has to be refused.
    void joinRefusedForItsTokenRefreshesFirst() {
        QFETCH(int, refreshStatus);
        StandInBackend backend;
        qint64 shift = 0;
        backend.setClock([&shift] { return QDateTime::currentDateTimeUtc().addSecs(shift); });
        QVERIFY(backend.start());
        const QString userId = backend.createUser(QStringLiteral("a@example.com"));
        Device d(backend);
        await(d.client->initialize());
        d.signIn(backend.createSession(userId));
        const QString expired = d.client->currentSession()->accessToken;
        // Tokens issued from now on are newer than the expiry.
        backend.expireAccessTokens();
        // The backend's clock reads this variable on each call, so the change takes effect at
        // once.
        shift = 2;
        if (refreshStatus)
            backend.failRefresh(refreshStatus);
        LogCapture log;
        d.sync->startRealtime(userId);

        auto joins = [&backend] {
            QStringList tokens;
            for (const auto &f : backend.framesWithEvent(QStringLiteral("phx_join"), true))
                tokens << f.array().at(4).toObject().value(QStringLiteral("access_token")).toString();
            return tokens;
        };
        if (refreshStatus == 400) {
            QVERIFY(waitFor([&] { return !d.client->currentUser(); }));
            QCOMPARE(joins(), QStringList{expired});
            // The counter leaves out refused refreshes: it is 0 here, and 1 in the row where a 503
            // comes before the successful attempt.
            QCOMPARE(backend.refreshCount(), 0);
            return;
        }
        QVERIFY(waitFor([&] {
            return d.sync->channel() && d.sync->channel()->state() == RealtimeChannel::State::joined;
        }));
        QCOMPARE(backend.refreshCount(), 1);
        const QString fresh = d.client->currentSession()->accessToken;
        QVERIFY(fresh != expired);
        // The comparison is exact, so a repeated join with the expired token would fail even if
        // the channel joined in the end.
        QCOMPARE(joins(), (QStringList{expired, fresh}));
        QVERIFY(log.anyContains(QStringLiteral("Invalid JWT Token")));
    }

    // With replies turned off the connection stays open but silent. The client has to give it up
    // and open another.
    void unansweredHeartbeatMeansADeadSocket() {
        Live l;
        l.backend.setHeartbeatReplies(false);
        QVERIFY(waitFor([&] {
            const auto joins = l.backend.framesWithEvent(QStringLiteral("phx_join"), true);
            // The socket number on the latest join tells a new connection from a second join on
            // the old one.
            return !joins.isEmpty() && joins.last().socket >= 2;
        }));
        l.backend.setHeartbeatReplies(true);
        QVERIFY(waitFor([&] { return l.joined(); }));
    }
};

// The tests need an event loop but no display. The moc file is included because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestRealtimeSync)
#include "tst_realtime_sync.moc"
