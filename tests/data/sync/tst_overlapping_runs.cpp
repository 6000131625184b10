// Sync runs overlap (sign-in, the write events' debounce and a realtime rejoin each start one):
// a row one run has in flight is not sent again by another, a newer version of it follows the
// push under way, and across runs a link reaches the backend only after its session and task.

#include "support/sync_fixture.h"

#include <QJsonDocument>

#include <sqlite3.h>

#include <functional>
#include <vector>

using namespace synctest;

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kLinks = QStringLiteral("session_attributions");
const QString kUser = QStringLiteral("5f0c2b9e-2222-4c1a-9a51-00000000000b");

// One signed-in device on a backend of its own, with `count` pending tasks, each with a session
// linked to it.
struct World {
    StandInBackend backend;
    std::unique_ptr<Device> device;
    QStringList taskIds, sessionIds;

    explicit World(int count) {
        if (!backend.start())
            throw std::runtime_error("stand-in did not start");
        backend.createUser(QStringLiteral("a@example.com"), kUser);
        device = std::make_unique<Device>(backend);
        await(device->client->initialize());
        device->signIn(backend.createSession(kUser));
        for (int i = 0; i < count; ++i) {
            const Task t = await(device->tasks->create(QStringLiteral("Task %1").arg(i)));
            const QString s = await(device->sessions->startSession(25, t.id, QStringLiteral("work")));
            await(device->attributions->setAttribute(s, {t.id}));
            taskIds << t.id;
            sessionIds << s;
        }
        // The profile and the backfills settle first, so the runs measured are the uploads.
        await(device->settings->setString(QStringLiteral("_tags_backfill_v1_done"), QStringLiteral("1")));
        await(device->settings->setString(QStringLiteral("_repeat_backfill_v1_done"), QStringLiteral("1")));
        backend.clearRecords();
    }
    Device &d() { return *device; }
};

// The key of a pushed row as its request body names it.
QString keyOf(const StandInBackend::Request &r) {
    const QJsonObject row = r.json().toObject();
    if (r.path.endsWith(kLinks))
        return row.value("session_id").toString() + QLatin1Char('/') + row.value("task_id").toString();
    return row.value("id").toString();
}

bool isPush(const StandInBackend::Request &r, const QString &table) {
    return r.method == "POST" && r.path == QStringLiteral("/rest/v1/") + table;
}

bool answeredOk(const StandInBackend::Request &r) {
    return r.status >= 200 && r.status < 300;
}

// Per table: how many requests pushed each row.
QMap<QString, int> pushesPerRow(const StandInBackend &backend, const QString &table) {
    QMap<QString, int> out;
    for (const StandInBackend::Request &r : backend.requests())
        if (isPush(r, table))
            ++out[keyOf(r)];
    return out;
}

// Every link arrived after a stored push of its session and of its task, and every session
// after its task's (or the task was stored remotely before the records began). Returns the
// first offence, or an empty text.
QString orderFault(const StandInBackend &backend, const QSet<QString> &storedBefore = {}) {
    QSet<QString> storedTasks = storedBefore, storedSessions;
    const QList<StandInBackend::Request> requests = backend.requests();
    for (const StandInBackend::Request &r : requests) {
        const QJsonObject row = r.json().toObject();
        if (isPush(r, kTasks)) {
            if (answeredOk(r))
                storedTasks << row.value("id").toString();
        } else if (isPush(r, kSessions)) {
            if (!storedTasks.contains(row.value("task_id").toString()))
                return QStringLiteral("session %1 before its task").arg(row.value("id").toString());
            if (answeredOk(r))
                storedSessions << row.value("id").toString();
        } else if (isPush(r, kLinks)) {
            if (!storedSessions.contains(row.value("session_id").toString()))
                return QStringLiteral("link %1 before its session").arg(keyOf(r));
            if (!storedTasks.contains(row.value("task_id").toString()))
                return QStringLiteral("link %1 before its task").arg(keyOf(r));
        }
    }
    return QString();
}

// A run awaited to its end; whether it failed.
bool failed(QCoro::Task<SyncStatus> run) {
    try {
        await(std::move(run), 60000);
    } catch (const std::runtime_error &e) {
        if (QByteArray(e.what()) == "task did not finish in time")
            throw;
        return true;
    } catch (...) {
        return true;
    }
    return false;
}

void verifyEachRowPushedOnce(const World &w, int count) {
    for (const QString &table : {kTasks, kSessions, kLinks}) {
        const QMap<QString, int> pushes = pushesPerRow(w.backend, table);
        QCOMPARE(int(pushes.size()), count);
        for (auto it = pushes.cbegin(); it != pushes.cend(); ++it)
            QVERIFY2(
                it.value() == 1,
                qPrintable(QStringLiteral("%1 %2 pushed %3 times").arg(table, it.key()).arg(it.value())));
    }
}

} // namespace

class TestOverlappingRuns : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::reset(); }

    void overlappingRunsPushEachRowOnce_data() {
        QTest::addColumn<int>("together");
        QTest::addColumn<bool>("thirdDuringSessions");
        QTest::newRow("two at once") << 2 << false;
        QTest::newRow("three at once") << 3 << false;
        QTest::newRow("two, a third while sessions go out") << 2 << true;
    }

    // The sign-in run and the write events' run start together; a realtime rejoin can start a
    // third while they push. Every row goes out in one request, and no link reaches the backend
    // before its session and its task are stored there.
    void overlappingRunsPushEachRowOnce() {
        QFETCH(int, together);
        QFETCH(bool, thirdDuringSessions);
        constexpr int kCount = 14;
        World w(kCount);
        Device &d = w.d();
        w.backend.setRequestDelay(30);
        std::vector<QCoro::Task<SyncStatus>> runs;
        runs.reserve(4);
        for (int i = 0; i < together; ++i)
            runs.push_back(d.sync->syncNow());
        if (thirdDuringSessions) {
            connect(&w.backend, &StandInBackend::requestRecorded, this, [&] {
                if (runs.size() == size_t(together) && isPush(w.backend.requests().constLast(), kSessions))
                    runs.push_back(d.sync->syncNow());
            });
        }
        // Runs are awaited in the order they started; a third may start while the first is awaited.
        for (size_t i = 0; i < runs.size(); ++i)
            QVERIFY(!failed(std::move(runs[i])));
        QCOMPARE(int(runs.size()), together + (thirdDuringSessions ? 1 : 0));

        QCOMPARE(d.pendingCount(), 0);
        verifyEachRowPushedOnce(w, kCount);
        const QString fault = orderFault(w.backend);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const QString &id : w.taskIds)
            QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", id}})->value("title").toString(),
                     d.task(id)->title);
        QCOMPARE(int(w.backend.rows(kLinks).size()), kCount);
    }

    // A row edited while one run pushes it, and a run started after the edit (as its write event
    // starts one): the newer version goes out after the older one's answer, and stays stored.
    void newerVersionFollowsThePushUnderWay() {
        constexpr int kCount = 8;
        World w(kCount);
        Device &d = w.d();
        const QString task = w.taskIds.at(3);
        const QByteArray marker = task.toUtf8();
        const QString edited = QStringLiteral("Edited meanwhile");
        std::vector<QCoro::Task<SyncStatus>> runs;
        runs.reserve(2);
        std::vector<QCoro::Task<void>> edits;
        connect(&w.backend, &StandInBackend::requestRecorded, this, [&] {
            const StandInBackend::Request r = w.backend.requests().constLast();
            if (!edits.empty() || !isPush(r, kTasks) || !r.body.contains(marker))
                return;
            TasksCompanion c;
            c.title = edited;
            edits.push_back([](Device *d, QString id, TasksCompanion c,
                               std::vector<QCoro::Task<SyncStatus>> *runs) -> QCoro::Task<void> {
                co_await d->tasks->update(id, c);
                runs->push_back(d->sync->syncNow());
            }(&d, task, c, &runs));
        });
        w.backend.setRequestDelay(60);
        runs.push_back(d.sync->syncNow());
        QVERIFY(!failed(std::move(runs[0])));
        QCOMPARE(int(edits.size()), 1);
        await(std::move(edits.front()));
        QCOMPARE(int(runs.size()), 2);
        QVERIFY(!failed(std::move(runs[1])));

        QCOMPARE(d.pendingCount(), 0);
        QList<QByteArray> bodies;
        for (const StandInBackend::Request &r : w.backend.requests())
            if (isPush(r, kTasks) && keyOf(r) == task)
                bodies << r.body;
        QCOMPARE(bodies.size(), 2);
        QVERIFY(!bodies.at(0).contains(edited.toUtf8()));
        QVERIFY(bodies.at(1).contains(edited.toUtf8()));
        QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", task}})->value("title").toString(), edited);
        QCOMPARE(d.task(task)->title, edited);
        QVERIFY(d.task(task)->syncedAt);
        // The other rows went out once, by the first run.
        const QMap<QString, int> pushes = pushesPerRow(w.backend, kTasks);
        for (const QString &id : w.taskIds)
            QCOMPARE(pushes.value(id), id == task ? 2 : 1);
        QCOMPARE(int(pushesPerRow(w.backend, kSessions).size()), kCount);
    }

    // Two runs that both read a row before it was edited during its push: neither sends it again
    // (their version is in flight); the edit stays pending and the next run sends it.
    void rowEditedDuringItsPushStaysPendingForALaterRun() {
        constexpr int kCount = 16;
        World w(kCount);
        Device &d = w.d();
        // In the second round of requests: both runs have read their lists by then.
        const QString task = w.taskIds.at(13);
        const QByteArray marker = task.toUtf8();
        const QString edited = QStringLiteral("Edited meanwhile");
        std::vector<QCoro::Task<void>> edits;
        connect(&w.backend, &StandInBackend::requestRecorded, this, [&] {
            const StandInBackend::Request r = w.backend.requests().constLast();
            if (!edits.empty() || !isPush(r, kTasks) || !r.body.contains(marker))
                return;
            TasksCompanion c;
            c.title = edited;
            edits.push_back(d.tasks->update(task, c));
        });
        w.backend.setRequestDelay(150);
        QCoro::Task<SyncStatus> a = d.sync->syncNow();
        QCoro::Task<SyncStatus> b = d.sync->syncNow();
        QVERIFY(!failed(std::move(a)));
        QVERIFY(!failed(std::move(b)));
        QCOMPARE(int(edits.size()), 1);
        await(std::move(edits.front()));

        verifyEachRowPushedOnce(w, kCount);
        QCOMPARE(d.pendingCount(), 1);
        QVERIFY(!d.task(task)->syncedAt);
        QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", task}})->value("title").toString(),
                 QStringLiteral("Task 13"));

        w.backend.clearRecords();
        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(pushesPerRow(w.backend, kTasks), (QMap<QString, int>{{task, 1}}));
        QCOMPARE(w.backend.row(kTasks, QJsonObject{{"id", task}})->value("title").toString(), edited);
    }

    // One push fails while two runs overlap: the row stays pending (or the other run sends it
    // again), nothing behind the failed table goes out before it, and a later run sends the
    // rest. Each row is stored remotely by exactly one request.
    void failedPushLeavesRowsForALaterRun() {
        constexpr int kCount = 14;
        World w(kCount);
        Device &d = w.d();
        w.backend.setRequestDelay(30);
        StandInBackend::Fault fault;
        fault.method = "POST";
        fault.pathContains = QStringLiteral("/rest/v1/pomodoro_sessions");
        fault.status = 500;
        w.backend.addFault(fault);
        QCoro::Task<SyncStatus> a = d.sync->syncNow();
        QCoro::Task<SyncStatus> b = d.sync->syncNow();
        const bool aFailed = failed(std::move(a));
        const bool bFailed = failed(std::move(b));
        QVERIFY(aFailed || bFailed);
        QString order = orderFault(w.backend);
        QVERIFY2(order.isEmpty(), qPrintable(order));
        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(int(w.backend.rows(kTasks).size()), kCount);
        QCOMPARE(int(w.backend.rows(kSessions).size()), kCount);
        QCOMPARE(int(w.backend.rows(kLinks).size()), kCount);
        order = orderFault(w.backend);
        QVERIFY2(order.isEmpty(), qPrintable(order));
        for (const QString &table : {kTasks, kSessions, kLinks}) {
            QMap<QString, int> stored;
            int failures = 0;
            for (const StandInBackend::Request &r : w.backend.requests()) {
                if (!isPush(r, table))
                    continue;
                if (answeredOk(r))
                    ++stored[keyOf(r)];
                else
                    ++failures;
            }
            QCOMPARE(int(stored.size()), kCount);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                QVERIFY2(it.value() == 1, qPrintable(table + QLatin1Char(' ') + it.key()));
            QCOMPARE(failures, table == kSessions ? 1 : 0);
        }
    }

    // The rows the backend returns cannot be stored here (a full disk) while two runs overlap:
    // both runs end (a run waiting for the other's pushes is not left hanging), the rows stay
    // pending, and once the store works again a later run sends them and stores them as synced.
    void failedStoreOfReturnedRowsEndsBothRuns() {
        constexpr int kCount = 14;
        World w(kCount);
        Device &d = w.d();
        w.backend.setRequestDelay(30);
        d.db->setFaultHook([](const QString &sql) {
            return sql.startsWith(QLatin1String("INSERT INTO \"tasks\"")) &&
                           sql.contains(QLatin1String("ON CONFLICT"))
                       ? SQLITE_FULL
                       : SQLITE_OK;
        });
        QCoro::Task<SyncStatus> a = d.sync->syncNow();
        QCoro::Task<SyncStatus> b = d.sync->syncNow();
        QVERIFY(failed(std::move(a)));
        QVERIFY(failed(std::move(b)));
        d.db->setFaultHook({});
        // Each task went out once; nothing after the tasks did.
        const QMap<QString, int> pushes = pushesPerRow(w.backend, kTasks);
        QCOMPARE(int(pushes.size()), kCount);
        for (auto it = pushes.cbegin(); it != pushes.cend(); ++it)
            QCOMPARE(it.value(), 1);
        QCOMPARE(int(pushesPerRow(w.backend, kSessions).size()), 0);
        QCOMPARE(int(await(d.tasks->getPendingSync()).size()), kCount);

        d.syncNow();
        QCOMPARE(d.pendingCount(), 0);
        QCOMPARE(int(w.backend.rows(kLinks).size()), kCount);
    }
};

QTEST_GUILESS_MAIN(TestOverlappingRuns)
#include "tst_overlapping_runs.moc"
