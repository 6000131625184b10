/*
 * Runs whole sync passes between a device's local store and a local backend, then checks the rows
 * on both sides, the requests sent and the status message. The One fixture signs a device in and
 * clears the request record, so a test sees just its own traffic. A run pulls before it pushes:
 * pulled rows are weighed against local ones by update time, each table's cursor moves to the
 * newest time seen, and rows without a sync time are then pushed. Many tests set the clock,
 * because these decisions rest on timestamps.
 */
#include "support/log_capture.h"
#include "support/sync_fixture.h"

#include <QJsonDocument>

using namespace synctest;

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kLinks = QStringLiteral("session_attributions");

QString iso(const QDateTime &t) { return syncrows::formatTime(t); }

// A backend with one user and one device. The device is declared last and so destroyed first,
// while the backend it talks to still exists.
struct One {
    StandInBackend backend;
    QString userId;
    StandInBackend::Session session;
    std::unique_ptr<Device> device;

    // The session is created even when the device stays signed out, so the account exists on the
    // backend either way.
    explicit One(bool signIn = true) {
        if (!backend.start())
            throw std::runtime_error("stand-in did not start");
        userId = backend.createUser(QStringLiteral("a@example.com"));
        session = backend.createSession(userId);
        device = std::make_unique<Device>(backend);
        await(device->client->initialize());
        if (signIn)
            device->signIn(session);
        // Requests made while starting up and signing in are dropped from the record, so tests can
        // count from zero.
        backend.clearRecords();
    }
    Device &d() { return *device; }
    // Looks at what was recorded since the last clearRecords, so a test that cares about one run
    // clears the record just before it.
    QList<StandInBackend::Request> posts(const QString &table) {
        QList<StandInBackend::Request> out;
        for (const auto &r : backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "POST")
                out << r;
        return out;
    }
    QList<StandInBackend::Request> gets(const QString &table) {
        QList<StandInBackend::Request> out;
        for (const auto &r : backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "GET")
                out << r;
        return out;
    }
    // Gives an empty string for a missing row as well, so a comparison with a real title also
    // proves that the row exists.
    QString remoteTitle(const QString &id) {
        const auto row = backend.row(kTasks, QJsonObject{{"id", id}});
        return row ? row->value(QStringLiteral("title")).toString() : QString();
    }
};

// A local task, pushed once so that it is synced.
Task syncedTask(One &o, const QString &title) {
    const Task t = await(o.d().tasks->create(title));
    o.d().syncNow();
    return *o.d().task(t.id);
}

} // namespace

class TestSupabaseSync : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::reset(); }

    // Being signed out is not an error: the run returns a status with a message, leaves the task
    // pending and sends no request.
    void signedOutSendsNothingAndAsksToLogIn() {
        One o(false);
        await(o.d().tasks->create(QStringLiteral("Local")));
        const SyncStatus s = o.d().syncNow();
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Please log in first")));
        QCOMPARE(s.pendingTasks, 1);
        QVERIFY(s.enabled);
        QVERIFY(o.backend.requests().isEmpty());
        await(o.d().settings->setString(QStringLiteral("locale"), QStringLiteral("zh")));
        // The message language follows the stored setting on the next run, without restarting the
        // service.
        QCOMPARE(o.d().syncNow().message, std::optional<QString>(QStringLiteral("请先登录")));
    }

    // Two tasks and a session wait on the backend, and the first run must take them all. The
    // second run must then find no change.
    void firstRunFetchesEverythingAndSetsEachCursor() {
        One o;
        const QDateTime t1 = utc(2024, 5, 1, 8, 0, 0);
        const QDateTime t2 = utc(2024, 5, 2, 9, 0, 0);
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("a"), o.userId, t1));
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("b"), o.userId, t2));
        o.backend.putRow(kSessions, remoteSession(QStringLiteral("s"), o.userId, t1));
        const SyncStatus s = o.d().syncNow();
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Synced 2 todo(s), 1 pomodoro(s)")));
        QCOMPARE(s.pendingTasks, 0);
        QVERIFY(o.d().task(QStringLiteral("a")));
        QVERIFY(o.d().task(QStringLiteral("b"))->syncedAt);
        QVERIFY(o.d().session(QStringLiteral("s")));
        QCOMPARE(o.d().remoteSessionWrites, 1);
        // The cursor is the newest update time pulled for its table: 2 May 09:00 for tasks, where
        // the other row is from 1 May, and 1 May 08:00 for sessions.
        QCOMPARE(o.d().setting(QStringLiteral("_sync_cursor_tasks")), std::optional<QString>(iso(t2)));
        QCOMPARE(o.d().setting(QStringLiteral("_sync_cursor_sessions")), std::optional<QString>(iso(t1)));
        // No cursor: no time filter.
        const auto first = o.gets(kTasks).first();
        // The whole query is compared, so a time filter appearing without a cursor would fail.
        QCOMPARE(first.rawQuery, "select=*&user_id=eq." + o.userId.toUtf8() + "&order=updated_at.desc.nullslast");

        // The next pull asks past the cursor only and fetches nothing.
        const Task before = *o.d().task(QStringLiteral("b"));
        o.backend.clearRecords();
        const SyncStatus again = o.d().syncNow();
        QCOMPARE(again.message, std::optional<QString>(QStringLiteral("Up to date")));
        // The complete row is compared, so a second run that merely refreshed the sync time would
        // be caught.
        QCOMPARE(*o.d().task(QStringLiteral("b")), before);
        QCOMPARE(o.d().remoteSessionWrites, 1);
        QCOMPARE(o.gets(kTasks).first().queryValue(QStringLiteral("updated_at")),
                 QStringLiteral("gt.") + iso(t2));
        QCOMPARE(o.gets(kTasks).first().responseBody, QByteArray("[]"));
        QCOMPARE(o.d().setting(QStringLiteral("_sync_cursor_tasks")), std::optional<QString>(iso(t2)));
    }

    // Rows pushed late by another device are older than the cursor: the first run after a start
    // and after a sign-in reach 14 days behind it (and one that failed tries again); every other
    // run asks past the cursor.
    void lookBackOnlyAfterStartAndSignIn() {
        One o;
        const QDateTime t = utc(2024, 5, 2, 9, 0, 0);
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("a"), o.userId, t));
        o.d().syncNow();
        // Each call runs a sync and reports the filter of its first task pull, so the order of the
        // calls below is part of the test.
        auto asked = [&o] {
            o.backend.clearRecords();
            o.d().syncNow();
            return o.gets(kTasks).first().queryValue(QStringLiteral("updated_at"));
        };
        const QString steady = QStringLiteral("gt.") + iso(t);
        // With the cursor at 2 May 09:00, the look-back starts at 18 April 09:00.
        const QString lookBack = QStringLiteral("gt.") + iso(t.addDays(-14));
        QCOMPARE(asked(), steady);

        o.d().restartSync();
        QVERIFY(o.d().sync->lookBackDue());
        QCOMPARE(asked(), lookBack);
        QCOMPARE(asked(), steady);

        o.d().signIn(o.backend.createSession(o.userId));
        QCOMPARE(asked(), lookBack);
        QCOMPARE(asked(), steady);

        o.d().restartSync();
        // A single failure, so the next run succeeds. The failed run must not use up the
        // look-back, or rows pushed late would be passed over from then on.
        o.backend.failNext(QStringLiteral("/rest/v1/tasks"), 503, 1);
        QVERIFY_THROWS_EXCEPTION(BackendError, o.d().syncNow());
        QCOMPARE(asked(), lookBack);
        QCOMPARE(asked(), steady);
    }

    // A tie goes to the local row. The first run found no tasks to pull and set no cursor, so the
    // tied row really is fetched; its time then becomes the cursor, and the row one second later
    // lies beyond it.
    void equalTimeKeepsTheLocalRowOneSecondLaterReplacesIt() {
        One o;
        const Task local = syncedTask(o, QStringLiteral("Mine"));
        o.backend.putRow(kTasks, remoteTask(local.id, o.userId, local.updatedAt, QStringLiteral("Same second")));
        o.d().syncNow();
        QCOMPARE(o.d().task(local.id)->title, QStringLiteral("Mine"));
        o.backend.putRow(kTasks, remoteTask(local.id, o.userId, local.updatedAt.addSecs(1), QStringLiteral("Later")));
        o.d().syncNow();
        QCOMPARE(o.d().task(local.id)->title, QStringLiteral("Later"));
    }

    // Calls the apply step directly with the time first absent and then unreadable. Without a
    // usable time the row cannot be weighed against a local one, so the call answers false and
    // stores nothing.
    void rowWithoutUpdateTimeIsIgnored() {
        One o;
        QJsonObject row = remoteTask(QStringLiteral("x"), o.userId, utc(2024, 5, 1));
        row.remove(QStringLiteral("updated_at"));
        QVERIFY(!await(o.d().sync->applyRemoteTask(row)));
        row.insert(QStringLiteral("updated_at"), QStringLiteral("not a time"));
        QVERIFY(!await(o.d().sync->applyRemoteTask(row)));
        QVERIFY(!o.d().task(QStringLiteral("x")));
    }

    // The local edit is stamped 5 seconds after the synced version and the remote one 60 seconds
    // after it, so the remote row wins although the edit was never pushed.
    void newerRemoteRowReplacesAPendingLocalOne() {
        One o;
        const Task local = syncedTask(o, QStringLiteral("Mine"));
        ScopedClock clock(local.updatedAt.addSecs(5));
        TasksCompanion edit;
        edit.title = QStringLiteral("Edited here");
        await(o.d().tasks->update(local.id, edit));
        o.backend.putRow(kTasks, remoteTask(local.id, o.userId, local.updatedAt.addSecs(60), QStringLiteral("There")));
        o.backend.clearRecords();
        const SyncStatus s = o.d().syncNow();
        const Task now = *o.d().task(local.id);
        QCOMPARE(now.title, QStringLiteral("There"));
        QVERIFY(now.syncedAt);
        // The pull comes first and the replaced row counts as synced, so no request is made for
        // the lost edit. The message's one task is the pulled row.
        QVERIFY(o.posts(kTasks).isEmpty());
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Synced 1 todo(s), 0 pomodoro(s)")));
    }

    void pushedRowsComeBackSyncedAndCountInTheMessage() {
        One o;
        // One second for everything: nothing pulled again lies beyond the cursor.
        ScopedClock clock(QDateTime::currentDateTime().addSecs(-5));
        await(o.d().tasks->create(QStringLiteral("One")));
        await(o.d().tasks->create(QStringLiteral("Two")));
        o.backend.putRow(kSessions, remoteSession(QStringLiteral("s"), o.userId, utc(2024, 5, 1)));
        const SyncStatus s = o.d().syncNow();
        // The two tasks were pushed and the session was pulled; the message adds both directions
        // together.
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Synced 2 todo(s), 1 pomodoro(s)")));
        QCOMPARE(o.d().pendingCount(), 0);
        const auto posts = o.posts(kTasks);
        QCOMPARE(posts.size(), 2);
        // This media type makes PostgREST answer with a single object instead of an array, in line
        // with one request per task.
        QCOMPARE(posts.first().header("accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(posts.first().json().toObject().value(QStringLiteral("user_id")).toString(), o.userId);
        await(o.d().settings->setString(QStringLiteral("locale"), QStringLiteral("zh")));
        // Without a task cursor yet (nothing was remote at the first pull) every row is new.
        QCOMPARE(o.d().syncNow().message, std::optional<QString>(QStringLiteral("已同步 2 个土豆、0 个番茄")));
        // The clock stands still, so this task carries the same second as the cursor and a pull
        // past the cursor leaves the others out. The count of 1 is the push alone.
        await(o.d().tasks->create(QStringLiteral("Three")));
        QCOMPARE(o.d().syncNow().message, std::optional<QString>(QStringLiteral("已同步 1 个土豆、0 个番茄")));
        QCOMPARE(o.d().syncNow().message, std::optional<QString>(QStringLiteral("已是最新")));
    }

    // A session names its task, and the pull must derive two things from it: the link between them
    // and the task's count of completed sessions.
    void pulledSessionWithATaskCreatesItsAttributionAndRecounts() {
        One o;
        const Task task = syncedTask(o, QStringLiteral("Focus"));
        QSignalSpy writes(o.d().tasks.get(), &TaskRepository::writes);
        o.backend.putRow(kSessions,
                         remoteSession(QStringLiteral("s1"), o.userId, task.updatedAt.addSecs(10), task.id));
        o.d().syncNow();
        const auto link = await(o.d().attributions->getBySessionAndTask(QStringLiteral("s1"), task.id));
        QVERIFY(link);
        // The link takes the session's time, 10 seconds after the task's, and not the time of the
        // pull.
        QCOMPARE(link->updatedAt, task.updatedAt.addSecs(10));
        QVERIFY(link->syncedAt);
        QCOMPARE(o.d().task(task.id)->completedPomodoros, qint64(1));
        QCOMPARE(o.d().remoteSessionWrites, 1);
        // The recount is a local write (it starts the automatic sync); this run pushes it. Its
        // event is queued and may come after the run has returned.
        QTRY_VERIFY(writes.count() >= 1);
        // The recount happens in the pull half of the run, early enough for the push half to send
        // the new count along.
        QCOMPARE(o.backend.row(kTasks, QJsonObject{{"id", task.id}})->value(QStringLiteral("completed_pomodoros")).toInt(),
                 1);
    }

    // The first run marks the backfill as done. While the flag is "1" an unchanged tagged task is
    // not sent again.
    void backfillsRunOnceByTheirFlags() {
        One o;
        const Task t = syncedTask(o, QStringLiteral("Tagged #work"));
        QCOMPARE(o.d().setting(QStringLiteral("_tags_backfill_v1_done")), std::optional<QString>(QStringLiteral("1")));
        o.backend.clearRecords();
        o.d().syncNow();
        QVERIFY(o.posts(kTasks).isEmpty()); // flag "1": skipped
        // The value "yes" does not count as done, so the backfill runs once more, clears the
        // task's sync time and so makes the same run push it again.
        await(o.d().settings->setString(QStringLiteral("_tags_backfill_v1_done"), QStringLiteral("yes")));
        LogCapture log;
        o.d().syncNow();
        QVERIFY(log.anyContains(QStringLiteral("tags-backfill: cleared syncedAt on 1 local tasks with tags")));
        QCOMPARE(o.posts(kTasks).size(), 1);
        // The flag is written back as "1", so the repeat happens once.
        QCOMPARE(o.d().setting(QStringLiteral("_tags_backfill_v1_done")), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(o.d().task(t.id)->syncedAt);
    }

    // Attributions are the one part of a run allowed to fail: the task and the session still go
    // through and the message counts them.
    void missingAttributionTableLogsBothStepsAndStillAnswers() {
        One o;
        const Task task = await(o.d().tasks->create(QStringLiteral("Focus")));
        const QString sid = await(o.d().sessions->startSession(25, task.id, QStringLiteral("work")));
        await(o.d().attributions->setAttribute(sid, {task.id}));
        o.backend.setTableMissing(kLinks);
        LogCapture log;
        const SyncStatus s = o.d().syncNow();
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Synced 1 todo(s), 1 pomodoro(s)")));
        QVERIFY(log.anyContains(QStringLiteral("attributions pull failed (remote table missing?): ")));
        QVERIFY(log.anyContains(QStringLiteral("attributions push failed (remote table missing?): ")));
        // The link keeps its pending state, so a later run can push it once the table exists.
        QCOMPARE(await(o.d().attributions->getPendingSync()).size(), 1);
    }

    // A 401 whose refresh is refused ends the session in the middle of the run: the run fails
    // with the refresh's error wherever that happened, and no request goes out for the user with
    // the publishable key in place of the token.
    void runWhoseRefreshIsRefusedFailsWithoutTheKey_data() {
        QTest::addColumn<QString>("refusedAt");
        QTest::newRow("task pull") << QStringLiteral("/rest/v1/tasks");
        QTest::newRow("attribution pull") << QStringLiteral("/rest/v1/session_attributions");
        QTest::newRow("profile read") << QStringLiteral("/rest/v1/user_profiles");
    }
    void runWhoseRefreshIsRefusedFailsWithoutTheKey() {
        QFETCH(QString, refusedAt);
        One o;
        // Leaves a task and a profile waiting to be pushed, so a run that carried on after losing
        // its session would have something to send.
        await(o.d().tasks->create(QStringLiteral("Mine")));
        await(o.d().profiles->ensure(o.userId, QStringLiteral("Ann")));
        // The matching GET is answered as if the token had expired, which sends the client to
        // refresh; that refresh is then refused as well.
        StandInBackend::Fault expired;
        expired.kind = StandInBackend::FaultKind::ExpiredToken;
        expired.method = "GET";
        expired.pathContains = refusedAt;
        o.backend.addFault(expired);
        o.backend.failRefresh(400);

        // Catches by hand, because the error's code is needed and the throwing macro checks just
        // the type.
        std::optional<QString> code;
        try {
            o.d().syncNow();
        } catch (const BackendError &e) {
            code = e.code();
        }
        // The caller gets the reason the session ended and not the 401 that led to it. This holds
        // for the attribution pull too, where other failures are merely logged.
        QCOMPARE(code, std::optional<QString>(QStringLiteral("refresh_token_not_found")));
        QVERIFY(!o.d().client->currentUser());
        const QByteArray keyBearer = "Bearer " + o.backend.anonKey().toUtf8();
        const auto rest = o.backend.requestsTo(QStringLiteral("/rest/v1/"));
        // Once the session is gone the client has just the publishable key to sign requests with,
        // so each recorded request is checked for it.
        for (const auto &r : rest)
            QVERIFY2(r.header("authorization") != keyBearer, qPrintable(r.method + ' ' + r.path));
        // The refused read is the last table request: it is not repeated and no later step starts.
        QCOMPARE(rest.last().path, refusedAt);
        QCOMPARE(rest.last().status, 401);
        QCOMPARE(o.d().pendingCount(), 1);
        // Holds even when the profile read is the one refused, so the reads of a run come before
        // its task push.
        QVERIFY(o.backend.rows(kTasks).isEmpty());
        QVERIFY(o.backend.rows(QStringLiteral("user_profiles")).isEmpty());
    }

    // Fails the pull in one run and the push in the next. Both errors reach the caller, and the
    // task stays pending until the third run delivers it.
    void failingTaskPushFailsTheRunAndKeepsRowsPending() {
        One o;
        await(o.d().tasks->create(QStringLiteral("One")));
        o.backend.failNext(QStringLiteral("/rest/v1/tasks"), 503, 1); // the pull
        QVERIFY_THROWS_EXCEPTION(BackendError, o.d().syncNow());
        QCOMPARE(o.d().pendingCount(), 1);
        StandInBackend::Fault push;
        push.method = "POST";
        push.pathContains = QStringLiteral("/rest/v1/tasks");
        push.status = 500;
        // The fault is used up by the next run, which is why the one after it succeeds.
        o.backend.addFault(push);
        QVERIFY_THROWS_EXCEPTION(BackendError, o.d().syncNow());
        QCOMPARE(o.d().pendingCount(), 1);
        o.d().syncNow();
        QCOMPARE(o.d().pendingCount(), 0);
    }

    // --- Mends ---

    void onlyOwnAndUnownedRowsArePushed() {
        One o;
        const Task mine = await(o.d().tasks->create(QStringLiteral("Mine")));
        TasksCompanion foreign = tasksCompanionInsert(QStringLiteral("theirs"), QStringLiteral("Theirs"),
                                                      Clock::now(), Clock::now());
        foreign.userId = std::optional<QString>(QStringLiteral("another-user"));
        // Stored through the remote path so that the row keeps the owner given here. It has no
        // sync time and would be pushed if the owner were not checked.
        await(o.d().tasks->applyFromRemote(foreign));
        TasksCompanion orphan = tasksCompanionInsert(QStringLiteral("orphan"), QStringLiteral("Orphan"),
                                                     Clock::now(), Clock::now());
        await(o.d().tasks->applyFromRemote(orphan));
        const SyncStatus s = o.d().syncNow();
        // Two tasks: the user's own and the ownerless one, which is given this user's id on the
        // way. The foreign row stays as it was on both sides.
        QCOMPARE(s.message, std::optional<QString>(QStringLiteral("Synced 2 todo(s), 0 pomodoro(s)")));
        QVERIFY(o.d().task(mine.id)->syncedAt);
        QCOMPARE(o.d().task(QStringLiteral("orphan"))->userId, std::optional<QString>(o.userId));
        QVERIFY(!o.d().task(QStringLiteral("theirs"))->syncedAt);
        QVERIFY(!o.backend.row(kTasks, QJsonObject{{"id", "theirs"}}));
    }

    // Cursors belong to a user, whose id is stored next to them. When another user signs in on the
    // same device they must be dropped.
    void anotherUserStartsWithoutTheFirstUsersCursors() {
        One o;
        const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("a1"), o.userId, recent));
        o.d().syncNow();
        QCOMPARE(o.d().setting(QStringLiteral("_sync_cursor_user_id")), std::optional<QString>(o.userId));
        const QString userB = o.backend.createUser(QStringLiteral("b@example.com"));
        // Sixty days older than the first user's cursor, so not even the 14-day look-back of a
        // sign-in would reach it. The row can arrive only if the cursor is gone.
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("b-old"), userB, recent.addDays(-60)));
        await(o.d().client->signOut());
        o.d().signIn(o.backend.createSession(userB));
        o.d().syncNow();
        QVERIFY(o.d().task(QStringLiteral("b-old")));
        QCOMPARE(o.d().setting(QStringLiteral("_sync_cursor_user_id")), std::optional<QString>(userB));
    }

    // The row is changed after its old version was sent but before the run has finished. Marking
    // it as synced at that point would lose the edit.
    void editDuringThePushStaysPending() {
        One o;
        const Task task = await(o.d().tasks->create(QStringLiteral("Before")));
        // Gives the edit a time 30 seconds after the version being pushed, so the two can be told
        // apart.
        ScopedClock clock(task.updatedAt.addSecs(30));
        StandInBackend::Fault slow;
        slow.kind = StandInBackend::FaultKind::Delay;
        slow.method = "POST";
        slow.pathContains = QStringLiteral("/rest/v1/tasks");
        slow.delayMs = 600;
        o.backend.addFault(slow);
        // The run is started without waiting for it, which leaves room for the edit below.
        auto run = o.d().sync->syncNow();
        // The row already stands on the backend while the delayed answer keeps the run waiting, so
        // the edit falls between the two.
        QVERIFY(waitFor([&] { return o.backend.row(kTasks, QJsonObject{{"id", task.id}}).has_value(); }));
        TasksCompanion edit;
        edit.title = QStringLiteral("During");
        await(o.d().tasks->update(task.id, edit));
        await(std::move(run));
        const Task now = *o.d().task(task.id);
        QCOMPARE(now.title, QStringLiteral("During"));
        QVERIFY(!now.syncedAt);
        // The row was left pending, so an ordinary second run is enough to deliver the edit.
        o.d().syncNow();
        QCOMPARE(o.remoteTitle(task.id), QStringLiteral("During"));
        QVERIFY(o.d().task(task.id)->syncedAt);
    }

    // The local row is already synced and would not be pushed on its own account. Seeing a version
    // 30 seconds older on the backend has to make the same run send it again.
    void newerSyncedLocalRowIsPushedBackOverAnOlderRemoteOne() {
        One o;
        const Task local = syncedTask(o, QStringLiteral("Newest"));
        // Another device's older version lands on the backend after ours.
        o.backend.putRow(kTasks, remoteTask(local.id, o.userId, local.updatedAt.addSecs(-30), QStringLiteral("Older")));
        o.d().syncNow();
        QCOMPARE(o.d().task(local.id)->title, QStringLiteral("Newest"));
        QVERIFY(o.d().task(local.id)->syncedAt);
        QCOMPARE(o.remoteTitle(local.id), QStringLiteral("Newest"));
    }

    // The other device's runs ask past their cursor; its channel brings the late row.
    void offlineEditPushedLateReachesTheOtherDeviceThroughItsChannel() {
        One o;
        Device other(o.backend, QStringLiteral("other"));
        await(other.client->initialize());
        other.signIn(o.backend.createSession(o.userId));
        other.sync->startRealtime(o.userId);
        // Joined before any task exists, so the late push arrives while the channel is listening.
        QVERIFY(waitFor([&] { return o.backend.joinedChannelCount() == 1; }));
        const QDateTime now = QDateTime::currentDateTime();
        Task task;
        {
            // Sets the clock back two hours while both devices exchange the task, so the edit made
            // an hour ago counts as newer.
            ScopedClock past(now.addSecs(-7200));
            task = syncedTask(o, QStringLiteral("Shared"));
            other.syncNow();
        }
        QCOMPARE(other.task(task.id)->title, QStringLiteral("Shared"));
        // Edited here an hour ago while offline...
        {
            ScopedClock past(now.addSecs(-3600));
            TasksCompanion edit;
            edit.title = QStringLiteral("Offline edit");
            await(o.d().tasks->update(task.id, edit));
        }
        // ...while the other device moved its cursor past that time.
        o.backend.putRow(kTasks, remoteTask(QStringLiteral("fresh"), o.userId, QDateTime::currentDateTimeUtc()));
        other.syncNow();
        // The limit lies 50 minutes back and the edit 60 minutes, so the cursor is past the edit.
        // Both texts have the same format and sort in time order.
        QVERIFY(*other.setting(QStringLiteral("_sync_cursor_tasks")) > iso(QDateTime::currentDateTimeUtc().addSecs(-3000)));
        o.d().syncNow(); // pushed only now
        // The other device runs no sync after the push, so the new title must have come through
        // its channel.
        QVERIFY(waitFor([&] { return other.task(task.id)->title == QLatin1String("Offline edit"); }));
    }

    // --- Profile ---

    void profilePushOutcomes() {
        One o;
        // There is no local profile yet, hence nothing to push.
        QCOMPARE(toString(await(o.d().sync->pushProfile())), toString(ProfilePushOutcome::skipped));
        await(o.d().profiles->ensure(o.userId, QStringLiteral("Ann")));
        o.backend.clearRecords();
        QCOMPARE(toString(await(o.d().sync->pushProfile())), toString(ProfilePushOutcome::ok));
        const auto post = o.posts(QStringLiteral("user_profiles")).first();
        // This header turns the PostgREST insert into an upsert, so a first push and a later one
        // are the same request.
        QCOMPARE(post.header("prefer"), QByteArray("resolution=merge-duplicates"));
        // Fixes the number of columns sent, so a local field added to the request by accident
        // would show up.
        QCOMPARE(QJsonDocument::fromJson(post.body).object().keys().size(), 6);
        QVERIFY(await(o.d().profiles->find(o.userId))->syncedAt);
        o.backend.clearRecords();
        QCOMPARE(toString(await(o.d().sync->pushProfile())), toString(ProfilePushOutcome::clean));
        // A profile that is already synced costs no request, not even a read.
        QVERIFY(o.backend.requests().isEmpty());
        o.backend.failNext(QStringLiteral("/rest/v1/user_profiles"), 500);
        // The change makes the profile pending again; otherwise the push would answer clean and
        // never meet the fault.
        await(o.d().profiles->updateCountry(o.userId, QStringLiteral("DE")));
        LogCapture log;
        // A server error is logged and returned as an outcome, unlike a failing task push, which
        // throws. The profile stays pending.
        QCOMPARE(toString(await(o.d().sync->pushProfile())), toString(ProfilePushOutcome::error));
        QVERIFY(log.anyContains(QStringLiteral("pushProfile PostgrestError ")));
        QVERIFY(!await(o.d().profiles->find(o.userId))->syncedAt);
    }

    // The other user already holds the nickname, so the backend refuses the push with 409 and
    // PostgreSQL's code for a unique violation.
    void takenNicknameGivesConflictAfterAPull() {
        One o;
        const QString other = o.backend.createUser(QStringLiteral("b@example.com"));
        o.backend.putRow(QStringLiteral("user_profiles"),
                         QJsonObject{{"user_id", other}, {"nickname", "Ann"}, {"anonymous_in_leaderboard", false},
                                     {"updated_at", iso(utc(2024, 5, 1))}});
        await(o.d().profiles->ensure(o.userId, QStringLiteral("Ann")));
        o.backend.clearRecords();
        LogCapture log;
        QCOMPARE(toString(await(o.d().sync->pushProfile())), toString(ProfilePushOutcome::takenConflict));
        QVERIFY(log.anyContains(QStringLiteral("pushProfile: nickname taken (23505): Ann")));
        const auto requests = o.backend.requestsTo(QStringLiteral("/rest/v1/user_profiles"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).status, 409);
        // After the refusal the client reads its own profile from the backend before it reports
        // the conflict.
        QCOMPARE(requests.at(1).method, QByteArray("GET"));
        QCOMPARE(requests.at(1).rawQuery, "select=*&user_id=eq." + o.userId.toUtf8() + "&limit=1");
        QVERIFY(!await(o.d().profiles->find(o.userId))->syncedAt);
    }

    // The remote row lacks the anonymity flag and a creation time. The first becomes false and the
    // second takes the update time, 1 May 08:00.
    void pulledProfileRules() {
        One o;
        o.backend.putRow(QStringLiteral("user_profiles"),
                         QJsonObject{{"user_id", o.userId}, {"nickname", "Remote"}, {"country", "FR"},
                                     {"updated_at", iso(utc(2024, 5, 1, 8))}});
        await(o.d().sync->pullProfile());
        const Profile p = *await(o.d().profiles->find(o.userId));
        QCOMPARE(p.nickname, QStringLiteral("Remote"));
        QCOMPARE(p.anonymousInLeaderboard, false);
        QCOMPARE(p.country, std::optional<QString>(QStringLiteral("FR")));
        QCOMPARE(p.createdAt, utc(2024, 5, 1, 8));
        QVERIFY(p.syncedAt);
        // Same update time but another nickname: as with tasks, a tie keeps the local profile.
        o.backend.putRow(QStringLiteral("user_profiles"),
                         QJsonObject{{"user_id", o.userId}, {"nickname", "Same time"},
                                     {"updated_at", iso(utc(2024, 5, 1, 8))}});
        await(o.d().sync->pullProfile());
        QCOMPARE(await(o.d().profiles->find(o.userId))->nickname, QStringLiteral("Remote"));
    }

    // The profile's version of an edit during a push: the delayed answer leaves time to rename the
    // profile after the backend has stored the old nickname.
    void profileChangedDuringItsPushStaysPending() {
        One o;
        await(o.d().profiles->ensure(o.userId, QStringLiteral("Ann")));
        StandInBackend::Fault slow;
        slow.kind = StandInBackend::FaultKind::Delay;
        slow.method = "POST";
        slow.pathContains = QStringLiteral("/rest/v1/user_profiles");
        slow.delayMs = 600;
        o.backend.addFault(slow);
        // Moves the clock 5 seconds on, so the rename gets a later time than the version being
        // pushed.
        ScopedClock clock(QDateTime::currentDateTime().addSecs(5));
        auto push = o.d().sync->pushProfile();
        QVERIFY(waitFor([&] {
            return o.backend.row(QStringLiteral("user_profiles"), QJsonObject{{"user_id", o.userId}})
                .has_value();
        }));
        await(o.d().profiles->updateNickname(o.userId, QStringLiteral("Bea")));
        // The push itself succeeded, so the outcome is ok. That the newer nickname still has to go
        // out is shown only by the missing sync time.
        QCOMPARE(toString(await(std::move(push))), toString(ProfilePushOutcome::ok));
        QVERIFY(!await(o.d().profiles->find(o.userId))->syncedAt);
    }
};

QTEST_GUILESS_MAIN(TestSupabaseSync)
#include "tst_supabase_sync.moc"
