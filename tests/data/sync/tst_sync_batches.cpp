// A pull stores each table's page in one job, and a push keeps several requests in flight: the
// rows that end up stored are those of the row-by-row rules.

#include "support/sync_fixture.h"

using namespace synctest;

namespace {

// The three table names double as REST path segments and as SQL names, so one constant serves the
// request checks, the backend rows and the local SELECT alike.
const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kLinks = QStringLiteral("session_attributions");
const QString kUser = QStringLiteral("5f0c2b9e-1111-4c1a-9a51-00000000000a");
// Row times are given as offsets from this instant through at(): at(20) is 10:00:20 on 1 March
// 2026. Only the order of two offsets decides which copy of a row is newer.
const QDateTime kT0 = utc(2026, 3, 1, 10, 0, 0);

// One signed-in device on a backend of its own.
struct World {
    // Declared before the device because the device is built on a reference to it. Members are
    // destroyed in reverse order, so the device goes first and the backend outlives it.
    StandInBackend backend;
    std::unique_ptr<Device> device;

    // The order matters: the backend must be running and know the user before a session can be
    // created for it, and the client is initialized before signing in. The records are cleared
    // last, so that the requests a test inspects start with its own traffic.
    World() {
        if (!backend.start())
            throw std::runtime_error("stand-in did not start");
        backend.createUser(QStringLiteral("a@example.com"), kUser);
        device = std::make_unique<Device>(backend);
        await(device->client->initialize());
        device->signIn(backend.createSession(kUser));
        backend.clearRecords();
    }
    Device &d() { return *device; }

    // Reads the user's rows through the device's own client, so the row-by-row test feeds the
    // apply methods with JSON that came over the same route as a real answer, not with the objects
    // that were put in.
    QList<QJsonObject> pulled(const QString &table) {
        TableQuery query(table);
        query.eq(QStringLiteral("user_id"), kUser);
        query.orderBy(QStringLiteral("updated_at"), false, false);
        QList<QJsonObject> out;
        for (const QJsonValue &v : await(d().client->select(query, kUser)))
            out << v.toObject();
        return out;
    }
    // Returns every column, ordered by key, so that two stores can be compared with one QCOMPARE.
    // Links have no id of their own; the pair of session and task identifies them, and sorting by
    // both keeps the order stable.
    QList<QVariantMap> table(const QString &name) {
        const QString key = name == kLinks ? QStringLiteral("session_id, task_id") : QStringLiteral("id");
        return await(d().db->customSelect(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(name, key)));
    }
    int posts(const QString &table) {
        int n = 0;
        for (const auto &r : backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            n += r.method == "POST";
        return n;
    }
};

// Builds a row with a chosen sync state: an empty syncedAt makes it pending, while a synced row
// carries a time one second after its update. The completed count starts at 0, so any other count
// seen later comes from a recount.
TasksCompanion localTask(const QString &id, const QDateTime &updated, bool synced,
                         const QString &title = QStringLiteral("Local")) {
    TasksCompanion c = tasksCompanionInsert(id, title, kT0.addDays(-1), updated);
    c.userId = std::optional<QString>(kUser);
    c.completedPomodoros = qint64(0);
    c.syncedAt = synced ? std::optional<QDateTime>(updated.addSecs(1)) : std::optional<QDateTime>();
    return c;
}

// The start lies 1500 seconds before the update time, which is the 25 minutes given as duration.
// The session is marked synced and names no task, so links for it have to be seeded separately.
PomodoroSessionsCompanion localSession(const QString &id, const QDateTime &updated) {
    PomodoroSessionsCompanion c = pomodoroSessionsCompanionInsert(id, "work", updated.addSecs(-1500), 25,
                                                                  "completed", updated, updated);
    c.userId = std::optional<QString>(kUser);
    c.syncedAt = std::optional<QDateTime>(updated.addSecs(1));
    return c;
}

// A deleted link is still a row: deletedAt is set to the update time and the row stays in the
// table. That lets a deletion be compared by time with a remote copy like any other change.
SessionAttributionsCompanion localLink(const QString &session, const QString &task, const QDateTime &updated,
                                       bool deleted) {
    SessionAttributionsCompanion c;
    c.sessionId = session;
    c.taskId = task;
    c.userId = std::optional<QString>(kUser);
    c.createdAt = updated;
    c.updatedAt = updated;
    c.deletedAt = deleted ? std::optional<QDateTime>(updated) : std::optional<QDateTime>();
    c.syncedAt = std::optional<QDateTime>(updated.addSecs(1));
    return c;
}

// A live link carries an explicit JSON null in deleted_at instead of leaving the key out, so the
// row has the same set of keys in both states.
QJsonObject remoteLink(const QString &session, const QString &task, const QDateTime &updated,
                       bool deleted = false) {
    return QJsonObject{{"session_id", session},
                       {"task_id", task},
                       {"user_id", kUser},
                       {"created_at", syncrows::formatTime(updated)},
                       {"updated_at", syncrows::formatTime(updated)},
                       {"deleted_at", deleted ? QJsonValue(syncrows::formatTime(updated)) : QJsonValue()}};
}

QDateTime at(int seconds) {
    return kT0.addSecs(seconds);
}

// Local rows and remote rows that meet every branch of the apply rule.
// `filler` more remote tasks make the answer of the task pull long enough to be read on a
// worker thread.
void seedMixed(World &w, int filler = 0) {
    Device &d = w.d();
    const TaskDao &tasks = d.tasks->dao();
    await(tasks.upsert(localTask("t-older", at(0), true)));
    // Pending at 5 against a remote copy at 30: an unsent local change does not protect a row, the
    // newer time wins.
    await(tasks.upsert(localTask("t-pending", at(5), false)));
    await(tasks.upsert(localTask("t-equal", at(40), true)));
    await(tasks.upsert(localTask("t-newer-synced", at(60), true)));
    await(tasks.upsert(localTask("t-newer-pending", at(70), false)));
    // The two focus tasks exist only on the device. They are there for the links to point at, so
    // that their completed counts show which links ended up live.
    await(tasks.upsert(localTask("t-focus", at(0), true, QStringLiteral("Focus"))));
    await(tasks.upsert(localTask("t-focus2", at(0), true, QStringLiteral("Focus 2"))));
    await(d.sessions->dao().upsert(localSession("s-older", at(80))));
    await(d.sessions->dao().upsert(localSession("s-deleted-link", at(1))));
    await(d.sessions->dao().upsert(localSession("s-gone", at(1))));
    // A link deleted here at 2, while the remote session at 17 still names t-focus2. Storing that
    // session must not bring the deleted link back.
    await(d.attributions->dao().upsert(localLink("s-deleted-link", "t-focus2", at(2), true)));
    await(d.attributions->dao().upsert(localLink("s-gone", "t-focus", at(2), false)));
    // Live on both sides with the same time, 3. It stays as it is and counts as one of the two
    // links of t-focus2.
    await(d.attributions->dao().upsert(localLink("s-equal", "t-focus2", at(3), false)));

    StandInBackend &b = w.backend;
    b.putRow(kTasks, remoteTask("t-new", kUser, at(10), QStringLiteral("New there")));
    b.putRow(kTasks, remoteTask("t-older", kUser, at(20), QStringLiteral("There")));
    b.putRow(kTasks, remoteTask("t-pending", kUser, at(30), QStringLiteral("There")));
    b.putRow(kTasks, remoteTask("t-equal", kUser, at(40), QStringLiteral("There")));
    b.putRow(kTasks, remoteTask("t-newer-synced", kUser, at(50), QStringLiteral("There")));
    b.putRow(kTasks, remoteTask("t-newer-pending", kUser, at(55), QStringLiteral("There")));
    // A row whose updated_at is null cannot be compared with anything, and the test expects it to
    // be left out without failing the run.
    QJsonObject timeless = remoteTask("t-no-time", kUser, at(9));
    timeless.insert("updated_at", QJsonValue());
    b.putRow(kTasks, timeless);
    b.putRow(kSessions, remoteSession("s-new", kUser, at(15), QStringLiteral("t-focus")));
    b.putRow(kSessions, remoteSession("s-new-2", kUser, at(16), QStringLiteral("t-focus")));
    b.putRow(kSessions, remoteSession("s-deleted-link", kUser, at(17), QStringLiteral("t-focus2")));
    // At 25 this copy is older than the local session at 80, so it is not stored and its t-focus
    // reference adds no link.
    b.putRow(kSessions, remoteSession("s-older", kUser, at(25), QStringLiteral("t-focus")));
    b.putRow(kSessions, remoteSession("s-plain", kUser, at(18)));
    b.putRow(kLinks, remoteLink("s-new", "t-focus2", at(19)));
    b.putRow(kLinks, remoteLink("s-gone", "t-focus", at(21), true));
    b.putRow(kLinks, remoteLink("s-equal", "t-focus2", at(3)));
    // The filler times start at 100, past those of the other rows, and the four-digit numbers make
    // the ids sort in numeric order, as t-fill-0002 before t-fill-0010.
    for (int i = 0; i < filler; ++i)
        b.putRow(kTasks, remoteTask(QStringLiteral("t-fill-%1").arg(i, 4, 10, QLatin1Char('0')), kUser, at(100 + i),
                                    QStringLiteral("Filler %1 with a title of ordinary length").arg(i)));
}

int storedTasks(World &w) {
    return int(w.table(kTasks).size());
}

// The session id is taken by value because a coroutine keeps its parameters in its frame, where
// the id survives suspension. The device is only referenced and must outlive the task. Setting an
// empty list of tasks marks the session's link as deleted.
QCoro::Task<void> unlink(Device &d, QString session) {
    co_await d.attributions->setAttribute(session, {});
}

} // namespace

class TestSyncBatches : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, and cleanup() after each,
    // also after a failure. The fixed time lies days after all the at() times, so seeded rows are
    // in the past, and both devices of the comparison test read the same time.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)); }
    void cleanup() { Clock::reset(); }

    void pulledPagesStoreWhatRowByRowStores_data() {
        QTest::addColumn<int>("filler");
        QTest::newRow("short answers") << 0;
        QTest::newRow("a long task answer") << 600;
    }
    // One device pulls (a page per table), the other stores the same rows one at a time as the
    // channel does; after both runs the two stores hold the same rows.
    void pulledPagesStoreWhatRowByRowStores() {
        QFETCH(int, filler);
        // Two complete worlds with identical seeds: each run also pushes, so on a shared backend
        // the first device's pushes would change what the second one pulls.
        World paged, rowByRow;
        seedMixed(paged, filler);
        seedMixed(rowByRow, filler);

        paged.d().syncNow();
        if (filler > 0) {
            // The task pull's answer is one the client reads away from the UI thread.
            const QList<StandInBackend::Request> pulls = paged.backend.requestsTo(QStringLiteral("/rest/v1/tasks"));
            QVERIFY(!pulls.isEmpty());
            // Pulls and pushes of a table use the same path, so the method is checked to be sure
            // that the body measured next is the pull's answer and not that of a push.
            QCOMPARE(pulls.first().method, QByteArray("GET"));
            QVERIFY(pulls.first().responseBody.size() > 64 * 1024);
            QVERIFY(storedTasks(paged) >= filler);
        }

        Device &r = rowByRow.d();
        // Tasks go first, then sessions, then links, so that a session finds its task and a link
        // finds both when it is applied.
        for (const QJsonObject &row : rowByRow.pulled(kTasks))
            await(r.sync->applyRemoteTask(row));
        for (const QJsonObject &row : rowByRow.pulled(kSessions))
            await(r.sync->applyRemoteSession(row));
        for (const QJsonObject &row : rowByRow.pulled(kLinks))
            await(r.sync->applyRemoteAttribution(row));
        // Applying rows sends nothing. This run pushes what stayed newer here and the recounted
        // tasks, as the paged device's single run did; without it the pending rows would make the
        // stores differ.
        r.syncNow();

        for (const QString &table : {kTasks, kSessions, kLinks})
            QCOMPARE(paged.table(table), rowByRow.table(table));
        QCOMPARE(paged.d().pendingCount(), 0);
        QCOMPARE(rowByRow.d().pendingCount(), 0);

        // What the rules say, seen on the paged device.
        Device &p = paged.d();
        QCOMPARE(p.task("t-new")->title, QStringLiteral("New there"));
        QCOMPARE(p.task("t-older")->title, QStringLiteral("There"));
        QCOMPARE(p.task("t-pending")->title, QStringLiteral("There"));
        QCOMPARE(p.task("t-equal")->title, QStringLiteral("Local"));
        QVERIFY(!p.task("t-no-time"));
        // Newer here: kept and pushed back over the backend's older copy.
        for (const char *id : {"t-newer-synced", "t-newer-pending"}) {
            QCOMPARE(p.task(id)->title, QStringLiteral("Local"));
            QCOMPARE(paged.backend.row(kTasks, QJsonObject{{"id", id}})->value("title").toString(),
                     QStringLiteral("Local"));
        }
        QCOMPARE(p.session("s-older")->updatedAt, at(80));
        // Links: two made for the new sessions, one gone, one stored; the deleted one stays so.
        QCOMPARE(p.task("t-focus")->completedPomodoros, qint64(2));
        QCOMPARE(p.task("t-focus2")->completedPomodoros, qint64(2));
        QVERIFY(await(p.attributions->getBySessionAndTask("s-deleted-link", "t-focus2"))->deletedAt);
        QVERIFY(await(p.attributions->getBySessionAndTask("s-gone", "t-focus"))->deletedAt);
        // Four remote sessions are stored here, s-new, s-new-2, s-deleted-link and s-plain, yet
        // the whole page is reported as one write.
        QCOMPARE(p.remoteSessionWrites, 1);
    }

    // A page is one write: one change of the table however many rows it holds.
    void aPageIsOneChange() {
        World w;
        Device &d = w.d();
        // The task is local and marked synced, and the backend has no copy of it. Its row can
        // therefore appear there only through a push caused by the recount.
        await(d.tasks->dao().upsert(localTask("t", at(0), true)));
        constexpr int kRows = 40;
        for (int i = 0; i < kRows; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            w.backend.putRow(kSessions, remoteSession(id, kUser, at(100 + i), QStringLiteral("t")));
            w.backend.putRow(kLinks, remoteLink(id, "t", at(100 + i)));
        }
        QMap<QString, int> changes;
        // One notification names a set of tables, and each table in it counts once. A write that
        // touches sessions and links together thus adds 1 to both, however many rows it stored.
        connect(d.db.get(), &AppDatabase::tablesUpdated, this, [&](const QSet<QString> &tables) {
            for (const QString &t : tables)
                ++changes[t];
        });
        QSignalSpy taskWrites(d.tasks.get(), &TaskRepository::writes);
        d.syncNow();
        QCOMPARE(d.task("t")->completedPomodoros, qint64(kRows));
        // Sessions once (their page); links with the sessions' page and their own.
        QCOMPARE(changes.value(kSessions), 1);
        QVERIFY2(changes.value(kLinks) <= 2, qPrintable(QString::number(changes.value(kLinks))));
        QCOMPARE(d.remoteSessionWrites, 1);
        // The recount is a local write of the task: it is pushed, and it starts the automatic sync.
        QTRY_VERIFY(taskWrites.count() >= 1);
        QVERIFY(taskWrites.count() <= 2);
        QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", "t"}})->value("completed_pomodoros").toInt(),
                 kRows);
    }

    void unreadableRowStopsThePageWhereItStands_data() {
        QTest::addColumn<bool>("localCopyIsNewer");
        // Stored otherwise: the page stops there, the run fails, the cursor stays.
        QTest::newRow("row that would be stored") << false;
        // Not stored in any case: nothing to read, the page goes on.
        QTest::newRow("row kept local") << true;
    }

    void unreadableRowStopsThePageWhereItStands() {
        QFETCH(bool, localCopyIsNewer);
        World w;
        Device &d = w.d();
        // The local copy at 25 lies between the remote b at 20 and the remote a at 30, so b is
        // kept local while a is still stored.
        if (localCopyIsNewer)
            await(d.tasks->dao().upsert(localTask("b", at(25), true)));
        // Pulled newest first: a, b, c.
        w.backend.putRow(kTasks, remoteTask("a", kUser, at(30)));
        QJsonObject bad = remoteTask("b", kUser, at(20));
        // A null title is what makes the row unreadable. Its time stays valid, so the comparison
        // of times can still be made before the title is needed.
        bad.insert("title", QJsonValue());
        w.backend.putRow(kTasks, bad);
        w.backend.putRow(kTasks, remoteTask("c", kUser, at(10)));

        if (localCopyIsNewer) {
            d.syncNow();
            QVERIFY(d.task("c"));
            QCOMPARE(d.task("b")->title, QStringLiteral("Local"));
            // The cursor moves to the newest time of the page, that of a, although b was not
            // stored from it.
            QCOMPARE(d.setting(QStringLiteral("_sync_cursor_tasks")),
                     std::optional<QString>(syncrows::formatTime(at(30))));
        } else {
            QVERIFY_THROWS_EXCEPTION(RowFormatError, d.syncNow());
            QVERIFY(!d.task("b"));
            QVERIFY(!d.task("c"));
            // A missing setting and an empty one both mean that no cursor was saved. With the
            // cursor left there, the next run asks for b and c again, even though a is already
            // stored.
            QCOMPARE(d.setting(QStringLiteral("_sync_cursor_tasks")).value_or(QString()), QString());
        }
        QVERIFY(d.task("a"));
    }

    // Each table's pushes go out side by side, the tables one after the other.
    void pushesInFlightSideBySide() {
        World w;
        Device &d = w.d();
        Clock::reset();
        constexpr int kEach = 12;
        for (int i = 0; i < kEach; ++i) {
            const Task t = await(d.tasks->create(QStringLiteral("Task %1").arg(i)));
            const QString s = await(d.sessions->startSession(25, t.id, QStringLiteral("work")));
            await(d.attributions->setAttribute(s, {t.id}));
        }
        // Held-back answers make requests overlap; with instant ones each could finish before the
        // next arrives. The maximum is reset afterwards, so that only this run's requests count.
        w.backend.setRequestDelay(40);
        w.backend.resetMaxRequestsInFlight();
        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(int(w.backend.rows(kTasks).size()), kEach);
        QCOMPARE(int(w.backend.rows(kSessions).size()), kEach);
        QCOMPARE(int(w.backend.rows(kLinks).size()), kEach);
        for (const Task &t : await(d.tasks->getAllActive()))
            QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", t.id}})->value("title").toString(), t.title);
        // At least 2 proves that pushes overlap at all, and at most 6 that they are limited: with
        // 12 rows per table, sending a whole table at once would reach 12.
        QVERIFY2(w.backend.maxRequestsInFlight() >= 2,
                 qPrintable(QString::number(w.backend.maxRequestsInFlight())));
        QVERIFY(w.backend.maxRequestsInFlight() <= 6);

        // Arrival order: every task before the first session, every session before the first link.
        QList<QString> order;
        // The prefix "/rest/v1/" is 9 characters long, so mid(9) leaves the bare table name. Only
        // POSTs count, as the pulls read the same paths.
        for (const auto &r : w.backend.requests())
            if (r.method == "POST" && r.path.startsWith(QStringLiteral("/rest/v1/")))
                order << r.path.mid(9);
        // With 12 rows each, tasks fill positions 0 to 11, sessions 12 to 23 and links 24 to 35.
        // The last task's position plus one equals the first session's only if the two tables do
        // not mix.
        QCOMPARE(order.lastIndexOf(kTasks) + 1, order.indexOf(kSessions));
        QCOMPARE(order.lastIndexOf(kSessions) + 1, order.indexOf(kLinks));
    }

    void editDuringItsPushStaysPending_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("task") << kTasks;
        QTest::newRow("session") << kSessions;
        QTest::newRow("link") << kLinks;
    }

    // A row changed here while its push waits for the answer: the backend's copy, older than the
    // change, is not stored over it; the row stays pending and the next run sends the change. The
    // rows pushed beside it are stored as synced.
    void editDuringItsPushStaysPending() {
        QFETCH(QString, table);
        World w;
        Device &d = w.d();
        constexpr int kEach = 8;
        QStringList taskIds, sessionIds;
        for (int i = 0; i < kEach; ++i) {
            const Task t = await(d.tasks->create(QStringLiteral("Task %1").arg(i)));
            const QString s = await(d.sessions->startSession(25, t.id, QStringLiteral("work")));
            await(d.attributions->setAttribute(s, {t.id}));
            taskIds << t.id;
            sessionIds << s;
        }
        // A row from the middle, number 4 of 0 to 7, so that others are pushed beside it. Its
        // untouched title is "Task 4", which the checks below rely on.
        const QString task = taskIds.at(kEach / 2), session = sessionIds.at(kEach / 2);
        const QJsonObject taskKey{{"id", task}}, sessionKey{{"id", session}};
        const QJsonObject linkKey{{"session_id", session}, {"task_id", task}};
        const QString edited = QStringLiteral("Edited meanwhile");
        const QByteArray marker = (table == kTasks ? task : session).toUtf8();
        // Keeps the started edit so that the test can wait for it after the run. It also serves as
        // the guard that lets the edit happen once.
        std::vector<QCoro::Task<void>> edits;
        // Runs when the backend has recorded a request but still holds back its answer. The body
        // was already sent with the old values, so an edit started here falls between the push and
        // its answer.
        connect(&w.backend, &StandInBackend::requestRecorded, this, [&] {
            const StandInBackend::Request r = w.backend.requests().constLast();
            if (!edits.empty() || r.method != "POST" || r.path != QStringLiteral("/rest/v1/") + table ||
                !r.body.contains(marker))
                return;
            if (table == kTasks) {
                TasksCompanion c;
                c.title = edited;
                edits.push_back(d.tasks->update(task, c));
            } else if (table == kSessions) {
                edits.push_back(d.sessions->updateNote(session, edited));
            } else {
                edits.push_back(unlink(d, session));
            }
        });
        w.backend.setRequestDelay(100);
        d.syncNow();
        QCOMPARE(int(edits.size()), 1);
        // Moving the task out leaves its element in the vector, so the vector stays non-empty and
        // the second run's push of the same row does not trigger another edit.
        await(std::move(edits.front()));

        QCOMPARE(d.pendingCount(), 1);
        if (table == kTasks) {
            QCOMPARE(d.task(task)->title, edited);
            QVERIFY(!d.task(task)->syncedAt);
            QCOMPARE(w.backend.row(kTasks, taskKey)->value("title").toString(), QStringLiteral("Task 4"));
        } else if (table == kSessions) {
            QCOMPARE(d.session(session)->note, std::optional<QString>(edited));
            QVERIFY(!d.session(session)->syncedAt);
            QVERIFY(w.backend.row(kSessions, sessionKey)->value("note").isNull());
        } else {
            const std::optional<SessionAttribution> link = await(d.attributions->getBySessionAndTask(session, task));
            QVERIFY(link->deletedAt);
            QVERIFY(!link->syncedAt);
            QVERIFY(w.backend.row(kLinks, linkKey)->value("deleted_at").isNull());
        }

        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        // All three tables are checked in every case: the edited one must show the change, the
        // other two their first values. An unset note is JSON null and reads as an empty string,
        // and a deleted link shows a time string where a live one has null.
        QCOMPARE(w.backend.row(kTasks, taskKey)->value("title").toString(),
                 table == kTasks ? edited : QStringLiteral("Task 4"));
        QCOMPARE(w.backend.row(kSessions, sessionKey)->value("note").toString(),
                 table == kSessions ? edited : QString());
        QCOMPARE(w.backend.row(kLinks, linkKey)->value("deleted_at").isString(), table == kLinks);
    }

    // A failing push stops the table: the pushes under way end and are stored, none starts after
    // it, no later table goes out, and the next run sends the rest.
    void failingPushAmongOthersInFlight() {
        World w;
        Device &d = w.d();
        Clock::reset();
        constexpr int kTasksPending = 15;
        for (int i = 0; i < kTasksPending; ++i)
            await(d.tasks->create(QStringLiteral("Task %1").arg(i)));
        // A pending session without a task gives the run something to send after the tasks, so
        // that finding no session POST means the run stopped.
        await(d.sessions->startSession(25, std::nullopt, QStringLiteral("work")));
        w.backend.setRequestDelay(30);
        StandInBackend::Fault fault;
        // Limited to POST because the pull reads the same path with GET; a fault there would end
        // the run before any push.
        fault.method = "POST";
        fault.pathContains = QStringLiteral("/rest/v1/tasks");
        fault.status = 500;
        w.backend.addFault(fault);
        QVERIFY_THROWS_EXCEPTION(BackendError, d.syncNow());
        const int stored = int(w.backend.rows(kTasks).size());
        // With at most 6 requests in flight, one failure leaves up to 5 others to finish. If 5 are
        // stored, there were 6 POSTs in all and 10 of the 15 tasks are still pending.
        QVERIFY2(stored >= 1 && stored <= 5, qPrintable(QString::number(stored)));
        QCOMPARE(w.posts(kTasks), stored + 1);
        QCOMPARE(w.posts(kSessions), 0);
        QCOMPARE(int(await(d.tasks->getPendingSync()).size()), kTasksPending - stored);
        // The fault is not removed, yet this run succeeds: it answers a single request and is then
        // used up.
        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(int(w.backend.rows(kTasks).size()), kTasksPending);
    }
};

// Runs the tests on a QCoreApplication, which gives the event loop that networking and coroutines
// need without a display. The moc include below is required because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncBatches)
#include "tst_sync_batches.moc"
