// Sync on the stand-in backend (in this process, on 127.0.0.1), three parts:
//
// 1. First sync of a second device: history seeded like a real account (two thirds tasks, 80 %
//    of them done, 30 % tagged; one third focus sessions over a year, each linked to a task)
//    is pulled by a device whose task list is watched, as the window's is. Per size: the time
//    until the pull is applied (the profile request that follows it), the time until the last
//    upload after it (the recounted tasks go back), and the same rows written by raw SQLite in
//    one transaction, with the line `ratio vs write floor <rows> <x>x` (pull time over floor).
// 2. Upload: pending local rows pushed with a delay on every answer of the stand-in, beside
//    rows x delay (one request after the other).
// 3. What a run fetches once the device is in step: rows and bytes per kind of run (first,
//    steady, after an edit, look-back). A steady run fetches no rows.
// 4. Sign-in with rows pending: the app's container and the main shell's sync wiring over a
//    database of --signin rows made while signed out, the stand-in answering after --delay-ms.
//    The sign-in starts the shell's run, and the claimed rows' write events the automatic one;
//    prints `requests per pending row <x>` (pushes over pending rows, 1 is the floor) and
//    `pushed in <s> s` (from the sign-in until nothing waits for upload).
// 5. The window during a first sync: the task tab (the real task list view) in a window over
//    the app's container while --window remote rows are pulled; a 1 ms ticker measures the
//    longest gap of the UI event loop from the run's start until the list shows every task and
//    300 ms more: `longest stall with the window <rows> <ms> ms`, the worst of --window-runs.
// 6. The app during a first sync: the app started as `main` starts it (the real window), each run
//    in a process of its own, signed in on the stand-in that holds --window remote rows; the main
//    shell starts the first sync at the first frame. From that frame on a key is typed into the
//    task tab's add field every 40 ms (through the display server under X, as a keyboard does),
//    each timed to the first frame that shows it, until the task tab shows every pulled open task
//    and the stand-in has had no request for a second: `longest key wait with the app <rows> <ms>
//    ms` and the longest gap of the UI event loop meanwhile, the worst of --window-runs.
//
//   build-release/bench/bench_sync [--sizes 1000,3000,10000] [--runs 5] [--push 4000] [--delay-ms 20]
//                                  [--fetch 3000] [--signin 4000] [--window 10000] [--window-runs 3]
//                                  [--only first|push|fetch|signin|window|app]
// The first-sync figures are medians of --runs runs per size, the sizes taking turns.
// Any part given 0 is skipped. Offscreen and with the software renderer unless QT_QPA_PLATFORM /
// QT_QUICK_BACKEND say otherwise.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "app/main_shell_wiring.h"
#include "bench_support.h"
#include "core/app_identity.h"
#include "core/find_named.h"
#include "core/local_zone.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/supabase_service.h"
#include "core/theme/theme.h"
#include "bench_support.h"
#include "key_waits.h"
#include "support/sync_fixture.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using synctest::Device;

namespace {

constexpr int kLongMs = 30 * 60 * 1000;
const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kLinks = QStringLiteral("session_attributions");

QString taskId(int i) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}
QString sessionId(int i) {
    return QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// --- History like a real account's ------------------------------------------------------------

struct History {
    QList<QJsonObject> tasks, sessions, links;
    int rows() const { return int(tasks.size() + sessions.size()); }
};

History seedHistory(int rows, const QString &userId, const QDateTime &now) {
    QRandomGenerator rng(7);
    const qint64 year = 365LL * 86400;
    const int taskCount = rows * 2 / 3;
    const int sessionCount = rows - taskCount;
    History h;
    std::vector<int> linksOf(size_t(taskCount), 0);
    for (int j = 0; j < sessionCount; ++j) {
        const QDateTime ended = now.addSecs(-year + qint64(j) * year / qMax(1, sessionCount));
        const int task = int(rng.bounded(taskCount));
        ++linksOf[size_t(task)];
        h.sessions << synctest::remoteSession(sessionId(j), userId, ended, taskId(task));
        h.links << QJsonObject{{"session_id", sessionId(j)},
                               {"task_id", taskId(task)},
                               {"user_id", userId},
                               {"created_at", syncrows::formatTime(ended)},
                               {"updated_at", syncrows::formatTime(ended)},
                               {"deleted_at", QJsonValue()}};
    }
    for (int i = 0; i < taskCount; ++i) {
        const QDateTime at = now.addSecs(-year + qint64(i) * year / qMax(1, taskCount) - 60);
        QJsonObject t = synctest::remoteTask(
            taskId(i), userId, at, QStringLiteral("Task %1 with a title of ordinary length").arg(i));
        if (i % 5 != 0) {
            t.insert("is_completed", true);
            t.insert("completed_at", syncrows::formatTime(at));
        }
        if (i % 10 < 3)
            t.insert("tags", i % 2 ? "work,deep" : "home");
        t.insert("sort_order", i * 1000);
        t.insert("completed_pomodoros", linksOf[size_t(i)]);
        h.tasks << t;
    }
    return h;
}

void putHistory(StandInBackend &backend, const History &h) {
    for (const QJsonObject &t : h.tasks)
        backend.putRow(kTasks, t);
    for (const QJsonObject &s : h.sessions)
        backend.putRow(kSessions, s);
    for (const QJsonObject &l : h.links)
        backend.putRow(kLinks, l);
}

// --- The raw floor: the same rows in one transaction --------------------------------------------

struct RawTable {
    QString sql;
    // Per row: the values in column order, as SQLite gets them.
    std::vector<std::vector<QVariant>> rows;
};

template <typename Companion>
void addRaw(std::map<QString, RawTable> &tables, const QString &name, const Companion &c) {
    const ColumnValues cols = c.toColumns();
    RawTable &t = tables[name];
    if (t.sql.isEmpty()) {
        QStringList names, marks;
        for (const auto &col : cols) {
            names << col.first;
            marks << QStringLiteral("?");
        }
        t.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, names.join(','), marks.join(','));
    }
    std::vector<QVariant> values;
    values.reserve(size_t(cols.size()));
    for (const auto &col : cols) {
        // Text as UTF-8 before the clock starts.
        values.push_back(col.second.typeId() == QMetaType::QString ? QVariant(col.second.toString().toUtf8())
                                                                   : col.second);
    }
    t.rows.push_back(std::move(values));
}

double writeFloorMs(const History &h, const QString &dir) {
    const QString path = dir + QStringLiteral("/floor.sqlite");
    {
        AppDatabase schema(path);
        await(schema.customSelect(QStringLiteral("SELECT 1")));
        await(schema.close());
    }
    const QDateTime synced = QDateTime::currentDateTimeUtc();
    std::map<QString, RawTable> tables;
    for (const QJsonObject &t : h.tasks)
        addRaw(tables, kTasks, syncrows::readTask(t, synced));
    for (const QJsonObject &s : h.sessions)
        addRaw(tables, kSessions, syncrows::readSession(s, synced));
    for (const QJsonObject &l : h.links)
        addRaw(tables, kLinks, syncrows::readAttribution(l, synced));

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto &[name, table] : tables) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = table.sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
        for (const auto &row : table.rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                const QVariant &v = row[i];
                const int at = int(i) + 1;
                if (v.isNull())
                    sqlite3_bind_null(stmt, at);
                else if (v.typeId() == QMetaType::QByteArray)
                    sqlite3_bind_text(stmt, at, v.toByteArray().constData(), int(v.toByteArray().size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_int64(stmt, at, v.toLongLong());
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                qFatal("insert failed: %s", sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close_v2(db);
    return ms;
}

// --- Run 1: the first sync of a second device ----------------------------------------------

struct SignedIn {
    StandInBackend backend;
    QString userId;
    std::unique_ptr<Device> device;
    // The window's task list.
    std::unique_ptr<QueryWatcher<QList<Task>>> list;
    int lists = 0;
    qsizetype listed = 0;

    bool start() {
        if (!backend.start())
            return false;
        userId = backend.createUser(QStringLiteral("bench@example.com"));
        return true;
    }
    void open(const QString &name) {
        BackendConfig config = synctest::configFor(backend);
        config.requestTimeoutMs = kLongMs;
        device = std::make_unique<Device>(config, name);
        await(device->client->initialize(), kLongMs);
        await(device->client->getSessionFromUrl(StandInBackend::callbackUrl(backend.createSession(userId))),
              kLongMs);
        list = device->tasks->watchAll(userId);
        QObject::connect(list.get(), &QueryWatcherBase::updated, list.get(), [this] {
            ++lists;
            listed = list->value().size();
        });
        if (!waitFor([this] { return list->hasValue(); }, kLongMs))
            std::fprintf(stderr, "the task list never read its rows\n");
    }
};

// Milliseconds from the start of the run to the first request whose path starts with `path`.
class FirstRequestClock : public QObject {
public:
    FirstRequestClock(StandInBackend &backend, QString path, const QElapsedTimer &timer)
        : m_path(std::move(path)) {
        connect(&backend, &StandInBackend::requestRecorded, this, [this, &backend, &timer] {
            if (m_ms < 0 && backend.requests().constLast().path.startsWith(m_path))
                m_ms = double(timer.nsecsElapsed()) / 1e6;
        });
    }
    double ms() const { return m_ms; }

private:
    QString m_path;
    double m_ms = -1;
};

// One first sync of `rows` rows on a fresh backend and device.
struct FirstSyncRun {
    double pullMs = 0, totalMs = 0, floorMs = 0;
    int pushes = 0, lists = 0;
    qsizetype tasks = 0, sessions = 0, links = 0;
};

FirstSyncRun firstSyncOnce(int rows) {
    SignedIn s;
    if (!s.start())
        qFatal("the stand-in backend did not start");
    const History h = seedHistory(rows, s.userId, QDateTime::currentDateTimeUtc());
    putHistory(s.backend, h);
    s.open(QStringLiteral("first"));

    QElapsedTimer timer;
    timer.start();
    FirstRequestClock pulled(s.backend, QStringLiteral("/rest/v1/user_profiles"), timer);
    s.backend.clearRecords();
    await(s.device->sync->syncNow(), kLongMs);
    FirstSyncRun run;
    run.totalMs = double(timer.nsecsElapsed()) / 1e6;
    run.pullMs = pulled.ms();
    for (const auto &r : s.backend.requests())
        run.pushes += r.method == "POST" && r.path.startsWith(QStringLiteral("/rest/v1/")) &&
                      !r.path.contains(QStringLiteral("user_profiles"));
    if (!waitFor([&] { return s.listed == h.tasks.size(); }, kLongMs))
        std::fprintf(stderr, "the task list never showed every task\n");
    run.lists = s.lists;
    run.tasks = h.tasks.size();
    run.sessions = h.sessions.size();
    run.links = h.links.size();

    QTemporaryDir dir;
    run.floorMs = writeFloorMs(h, dir.path());
    return run;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each size is run `runs` times, the sizes taking turns, so that a busy moment of a shared
// machine falls on one run of each size rather than on every run of one. The figures are the
// medians of the runs; the ratio is the median pull over the median floor.
void firstSync(const QList<int> &sizes, int runs) {
    std::printf("first sync of a second device, the task list watched (stand-in backend in this process), "
                "median of %d runs per size\n",
                runs);
    std::map<int, std::vector<FirstSyncRun>> all;
    for (int i = 0; i < runs; ++i)
        for (const int rows : sizes)
            all[rows].push_back(firstSyncOnce(rows));
    std::map<int, double> pullMs;
    for (const int rows : sizes) {
        const std::vector<FirstSyncRun> &done = all[rows];
        std::vector<double> pull, total, floor, lists;
        for (const FirstSyncRun &r : done) {
            pull.push_back(r.pullMs);
            total.push_back(r.totalMs);
            floor.push_back(r.floorMs);
            lists.push_back(r.lists);
        }
        const FirstSyncRun &r = done.front();
        const double pullMedian = median(pull), floorMedian = median(floor);
        pullMs[rows] = pullMedian;
        const int allRows = rows + int(r.links);
        std::printf(
            "%6d rows (%lld tasks, %lld sessions, + %lld links): pull applied %9.1f ms (runs %.1f-%.1f), "
            "last upload %9.1f ms (%d pushed), %.0f task lists; write floor %7.1f ms (runs %.1f-%.1f)\n",
            rows, static_cast<long long>(r.tasks), static_cast<long long>(r.sessions),
            static_cast<long long>(r.links), pullMedian, *std::min_element(pull.begin(), pull.end()),
            *std::max_element(pull.begin(), pull.end()), median(total), r.pushes, median(lists), floorMedian,
            *std::min_element(floor.begin(), floor.end()), *std::max_element(floor.begin(), floor.end()));
        std::printf("ratio vs write floor %d %.1fx\n", allRows,
                    floorMedian > 0 ? pullMedian / floorMedian : 0.0);
        std::fflush(stdout);
    }
    if (pullMs.size() > 1) {
        const auto first = *pullMs.begin(), last = *pullMs.rbegin();
        std::printf("growth: %d rows over %d rows %.1fx (rows %.1fx)\n", last.first, first.first,
                    first.second > 0 ? last.second / first.second : 0.0, double(last.first) / first.first);
    }
}

// --- Run 2: the upload of pending rows over a network with latency ----------------------------

struct PendingSeed {
    qsizetype tasks = 0, sessions = 0, links = 0;
    int rows() const { return int(tasks + sessions + links); }
};

// Local rows never synced, `rows` of them: half tasks, a quarter sessions, a quarter links; the
// owner's, or nobody's (made while signed out).
PendingSeed seedPending(AppDatabase &db, int rows, const QString &userId, bool owned) {
    const History h = seedHistory(rows * 3 / 4, userId, QDateTime::currentDateTimeUtc());
    QList<TasksCompanion> tasks;
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    const QDateTime unsynced;
    const std::optional<QString> owner = owned ? std::optional<QString>(userId) : std::nullopt;
    for (const QJsonObject &t : h.tasks) {
        TasksCompanion c = syncrows::readTask(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        c.userId = owner;
        tasks << c;
    }
    for (const QJsonObject &t : h.sessions) {
        PomodoroSessionsCompanion c = syncrows::readSession(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        c.userId = owner;
        sessions << c;
    }
    for (const QJsonObject &t : h.links.mid(0, rows - h.tasks.size() - h.sessions.size())) {
        SessionAttributionsCompanion c = syncrows::readAttribution(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        c.userId = owner;
        links << c;
    }
    await(db.transaction([tasks, sessions, links](SqlExecutor &ex) {
        for (const auto &t : tasks)
            ex.insert(TasksTable(), t);
        for (const auto &c : sessions)
            ex.insert(PomodoroSessionsTable(), c);
        for (const auto &l : links)
            ex.insert(SessionAttributionsTable(), l);
    }));
    return PendingSeed{tasks.size(), sessions.size(), links.size()};
}

void pushPending(int rows, int delayMs) {
    SignedIn s;
    if (!s.start())
        qFatal("the stand-in backend did not start");
    s.open(QStringLiteral("push"));
    const PendingSeed seeded = seedPending(*s.device->db, rows, s.userId, true);
    const int pending = s.device->pendingCount();
    // The profile and the look-back settle first, so the run measured is the upload.
    await(s.device->settings->setString(QStringLiteral("_tags_backfill_v1_done"), QStringLiteral("1")));
    await(s.device->settings->setString(QStringLiteral("_repeat_backfill_v1_done"), QStringLiteral("1")));

    s.backend.setRequestDelay(delayMs);
    s.backend.clearRecords();
    QElapsedTimer timer;
    timer.start();
    await(s.device->sync->syncNow(), kLongMs);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    int pushes = 0;
    for (const auto &r : s.backend.requests())
        pushes += r.method == "POST";
    const double oneByOne = double(pending) * delayMs;
    std::printf("upload: %d pending rows (%lld tasks, %lld sessions, %lld links), %d ms per answer: %d "
                "requests in %.0f ms; one after the other at least %.0f ms; goal <= %.0f ms; %d left "
                "pending\n",
                pending, static_cast<long long>(seeded.tasks), static_cast<long long>(seeded.sessions),
                static_cast<long long>(seeded.links), delayMs, pushes, ms, oneByOne, oneByOne / 4,
                s.device->pendingCount());
    std::fflush(stdout);
}

// --- Run 3: what each kind of run fetches ---------------------------------------------------

struct Figures {
    int rows = 0;
    qint64 bytes = 0;
    int pushes = 0;
    double ms = 0;
};

// One run, with what its pulls fetched.
Figures measuredRun(StandInBackend &backend, Device &d) {
    backend.clearRecords();
    QElapsedTimer timer;
    timer.start();
    await(d.sync->syncNow(), kLongMs);
    Figures f;
    f.ms = double(timer.nsecsElapsed()) / 1e6;
    for (const QString &table : {kTasks, kSessions, kLinks}) {
        for (const StandInBackend::Request &r : backend.requestsTo(QStringLiteral("/rest/v1/") + table)) {
            if (r.method == "GET") {
                f.rows += int(QJsonDocument::fromJson(r.responseBody).array().size());
                f.bytes += r.responseBody.size();
            } else if (r.method == "POST") {
                ++f.pushes;
            }
        }
    }
    return f;
}

void print(const char *what, const Figures &f) {
    std::printf("%-34s %6d rows %10lld bytes %4d pushed %9.1f ms\n", what, f.rows,
                static_cast<long long>(f.bytes), f.pushes, f.ms);
}

void fetchedRows(int total) {
    const int taskCount = total * 2 / 3;
    StandInBackend backend;
    if (!backend.start())
        qFatal("the stand-in backend did not start");
    const QString userId = backend.createUser(QStringLiteral("bench@example.com"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < total; ++i) {
        // Spread over the last ten days, newest last: all inside the look-back.
        const QDateTime at = now.addSecs(-10 * 86400 + qint64(i) * 10 * 86400 / total - 60);
        if (i < taskCount) {
            backend.putRow(kTasks, synctest::remoteTask(
                                       taskId(i), userId, at,
                                       QStringLiteral("Task %1 with a title of ordinary length").arg(i)));
        } else {
            backend.putRow(kSessions, synctest::remoteSession(sessionId(i), userId, at));
        }
    }

    BackendConfig config = synctest::configFor(backend);
    config.requestTimeoutMs = kLongMs;
    Device d(config, QStringLiteral("bench"));
    await(d.client->initialize());
    await(d.client->getSessionFromUrl(StandInBackend::callbackUrl(backend.createSession(userId))));

    std::printf("fetched rows: %d synced rows (%d tasks, %d sessions) on the stand-in backend\n", total,
                taskCount, total - taskCount);
    print("first run (no cursors)", measuredRun(backend, d));
    for (int i = 1; i <= 3; ++i)
        print(qPrintable(QStringLiteral("steady run %1").arg(i)), measuredRun(backend, d));

    TasksCompanion edit;
    edit.title = QStringLiteral("Edited here");
    await(d.tasks->update(taskId(0), edit));
    print("run after one local edit", measuredRun(backend, d));
    print("next run (own pushed row)", measuredRun(backend, d));
    print("steady run", measuredRun(backend, d));

    d.restartSync();
    print("look-back run (restart)", measuredRun(backend, d));
    print("steady run", measuredRun(backend, d));
}

// --- Parts 4 and 5: the app's container over the stand-in -------------------------------------

template <typename F> bool turnUntil(F done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        bench::idleFor(10);
    return done();
}

// The auth state of one client, announced on each of its sign-in events as the app's is.
class ClientAuthEvents : public AuthService {
public:
    explicit ClientAuthEvents(BackendClient *client) : m_client(client) {
        connect(client, &BackendClient::authStateChanged, this, [this] { emit stateChanged(current()); });
    }
    AuthStateSnapshot current() const override { return AuthStateSnapshot{true, m_client->currentUser()}; }

private:
    BackendClient *m_client;
};

// The app's container over a database of its own, synchronised with the stand-in through one
// backend client.
struct AppOverBackend {
    QTemporaryDir dir;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<ClientAuthEvents> auth;
    std::unique_ptr<AppContainer> container;

    explicit AppOverBackend(const StandInBackend &backend) {
        BackendConfig config = synctest::configFor(backend);
        config.requestTimeoutMs = kLongMs;
        client = std::make_unique<BackendClient>(std::move(config));
        await(client->initialize(), kLongMs);
        auth = std::make_unique<ClientAuthEvents>(client.get());
        AppContainer::Options o;
        o.databasePath = dir.filePath(QStringLiteral("app.sqlite"));
        o.authService = auth.get();
        BackendClient *c = client.get();
        o.syncServiceFactory = [c](AppContainer &app) -> std::unique_ptr<SyncService> {
            return std::make_unique<SupabaseSyncService>(
                c, app.taskRepoProvider(), app.pomodoroRepoProvider(), app.sessionAttributionRepoProvider(),
                app.settingsRepoProvider(), app.profileRepoProvider(), [] {});
        };
        container = std::make_unique<AppContainer>(std::move(o));
        await(container->settingsRepoProvider()->setString(QStringLiteral("locale"), QStringLiteral("en")));
    }
    void signIn(StandInBackend &backend, const QString &userId) {
        await(client->getSessionFromUrl(StandInBackend::callbackUrl(backend.createSession(userId))), kLongMs);
    }
    int pending() {
        const QList<QVariantMap> rows = await(container->dbProvider()->customSelect(QStringLiteral(
            "SELECT (SELECT count(*) FROM tasks WHERE synced_at IS NULL) + (SELECT count(*) FROM "
            "pomodoro_sessions WHERE synced_at IS NULL) + (SELECT count(*) FROM session_attributions "
            "WHERE synced_at IS NULL) AS n")));
        return rows.isEmpty() ? -1 : rows.first().value(QStringLiteral("n")).toInt();
    }
};

int pushRequests(const StandInBackend &backend) {
    int n = 0;
    for (const auto &r : backend.requests())
        n += r.method == "POST" && (r.path == QLatin1String("/rest/v1/tasks") ||
                                    r.path == QLatin1String("/rest/v1/pomodoro_sessions") ||
                                    r.path == QLatin1String("/rest/v1/session_attributions"));
    return n;
}

void signInWithPending(int rows, int delayMs) {
    StandInBackend backend;
    if (!backend.start())
        qFatal("the stand-in backend did not start");
    const QString userId = backend.createUser(QStringLiteral("bench@example.com"));
    AppOverBackend app(backend);
    const PendingSeed seeded = seedPending(*app.container->dbProvider(), rows, userId, false);
    await(app.container->settingsRepoProvider()->setString(QStringLiteral("_tags_backfill_v1_done"),
                                                           QStringLiteral("1")));
    await(app.container->settingsRepoProvider()->setString(QStringLiteral("_repeat_backfill_v1_done"),
                                                           QStringLiteral("1")));
    const int pending = app.pending();

    // The main shell as start-up wires it, without tray, reminders or update check; its first
    // frame has gone by while nobody was signed in.
    Strings strings(QStringLiteral("en"));
    MainShellController::Services services = mainShellServices(app.container.get(), false, &strings);
    services.tray = nullptr;
    services.notifications = nullptr;
    services.checkForUpdate = {};
    services.openUrl = {};
    MainShellController shell(std::move(services));
    shell.onFirstFrame();

    backend.setRequestDelay(delayMs);
    backend.clearRecords();
    QElapsedTimer timer;
    timer.start();
    app.signIn(backend, userId);
    double pushedMs = -1;
    while (timer.elapsed() < kLongMs) {
        if (app.pending() == 0) {
            pushedMs = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        bench::idleFor(50);
    }
    // Runs still under way end; a late one would show as more requests.
    int requests = pushRequests(backend);
    for (int quiet = 0; quiet < 20; ++quiet) {
        bench::idleFor(100);
        const int now = pushRequests(backend);
        if (now != requests)
            quiet = 0;
        requests = now;
    }
    std::printf(
        "sign-in with %d pending rows (%lld tasks, %lld sessions, %lld links), %d ms per answer: %d push "
        "requests, %d left pending\n",
        pending, static_cast<long long>(seeded.tasks), static_cast<long long>(seeded.sessions),
        static_cast<long long>(seeded.links), delayMs, requests, app.pending());
    std::printf("requests per pending row %.2f\n", pending > 0 ? double(requests) / pending : 0.0);
    std::printf("pushed in %.1f s\n", pushedMs / 1000);
    std::fflush(stdout);
}

// The task tab in a window of its own, over the container.
struct TaskTabWindow : bench::ScreenWindow {
    explicit TaskTabWindow(AppContainer *container) : ScreenWindow(container, "TaskListScreen") {
        if (!root)
            qFatal("the task tab could not be built");
    }
};

// The stand-in on a thread of its own. For the app the backend is another machine: its work
// (the whole account written into one answer) is not the window's.
struct BackendOnThread {
    QThread thread;
    QObject context;
    StandInBackend *backend = nullptr;

    BackendOnThread() {
        context.moveToThread(&thread);
        thread.start();
        call([this] { backend = new StandInBackend; });
    }
    ~BackendOnThread() {
        call([this] { delete backend; });
        thread.quit();
        thread.wait();
    }
    // Runs f with the stand-in on its thread and waits for it.
    template <typename F> void call(F f) {
        QMetaObject::invokeMethod(&context, std::move(f), Qt::BlockingQueuedConnection);
    }
    // Starts the stand-in with one user whose account holds `history`, seeded for `rows` rows;
    // gives the user's id.
    QString startWithAccount(int rows, History *history) {
        bool started = false;
        call([&] { started = backend->start(); });
        if (!started)
            qFatal("the stand-in backend did not start");
        QString userId;
        call([&] { userId = backend->createUser(QStringLiteral("bench@example.com")); });
        *history = seedHistory(rows, userId, QDateTime::currentDateTimeUtc());
        call([&] { putHistory(*backend, *history); });
        return userId;
    }
    // The sign-in link of a new session of the user.
    QString signInLink(const QString &userId) {
        QString link;
        call([&] { link = StandInBackend::callbackUrl(backend->createSession(userId)); });
        return link;
    }
};

double windowStallOnce(int rows) {
    BackendOnThread server;
    History h;
    const QString userId = server.startWithAccount(rows, &h);
    // The address and key are read here; the stand-in changes neither once started.
    AppOverBackend app(*server.backend);
    await(app.client->getSessionFromUrl(server.signInLink(userId)), kLongMs);
    AppContainer *c = app.container.get();
    TaskTabWindow w(c);
    const auto listed = [c] {
        const AsyncValue<QList<Task>> &list = c->taskListProvider();
        return list.hasValue() ? list.value->size() : qsizetype(-1);
    };
    turnUntil([&] { return listed() == 0; }, 60000);
    bench::idleFor(300);

    bench::StallMeter meter;
    meter.start();
    await(c->syncServiceProvider()->syncNow(), kLongMs);
    // Until the list has settled: 300 ms without a new list.
    int lists = 0;
    const auto counting = QObject::connect(c, &AppContainer::taskListChanged, [&] { ++lists; });
    for (int before = -1; before != lists;) {
        before = lists;
        bench::idleFor(300);
    }
    QObject::disconnect(counting);
    const double stall = meter.stop();
    if (listed() != h.tasks.size())
        std::printf("(the list holds %lld of %lld tasks)\n", static_cast<long long>(listed()),
                    static_cast<long long>(h.tasks.size()));
    return stall;
}

void windowDuringFirstSync(int rows, int runs) {
    std::vector<double> stalls;
    for (int i = 0; i < runs; ++i)
        stalls.push_back(windowStallOnce(rows));
    QStringList each;
    for (const double ms : stalls)
        each << QString::number(ms, 'f', 1);
    std::printf("first sync of %d rows with the task tab in a window: stalls %s ms\n", rows,
                qPrintable(each.join(QStringLiteral(", "))));
    std::printf("longest stall with the window %d %.1f ms\n", rows,
                *std::max_element(stalls.begin(), stalls.end()));
    std::fflush(stdout);
}

// --- 6. The app during a first sync -------------------------------------------------------------

constexpr int kKeyGapMs = 40;
// Enough keys for the longest first sync; the typing stops when the sync is done.
constexpr int kMaxKeys = 3000;

// One run: prints `app-run key=<ms> stall=<ms> keys=<typed> shown=<shown>` (key -1 when a frame
// has not shown every key typed).
int appDuringFirstSyncRun(int rows) {
    setApplicationIdentity();
    bench::BenchHome home;
    BackendOnThread server;
    History h;
    const QString userId = server.startWithAccount(rows, &h);
    const qsizetype open = std::count_if(h.tasks.begin(), h.tasks.end(), [](const QJsonObject &t) {
        return !t.value("is_completed").toBool();
    });

    // The backend and its signed-in session, as the app finds them at its start.
    BackendConfig config = synctest::configFor(*server.backend);
    config.requestTimeoutMs = kLongMs;
    await(supabaseService().initWith(std::move(config)), kLongMs);
    await(supabaseService().client()->getSessionFromUrl(server.signInLink(userId)), kLongMs);

    AppStartup::Options options;
    options.databasePath = home.dir.filePath(QStringLiteral("app.sqlite"));
    options.exit = [](int) {};
    AppStartup app(options);
    QQuickWindow *window = nullptr;
    std::unique_ptr<bench::KeyWaits> keys;
    bench::StallMeter meter;
    const auto typed = [&window] { return bench::addFieldShows(window, u'q'); };
    app.start();
    if (!turnUntil([&] { return app.shell() && app.shell()->started(); }, 60000))
        qFatal("the app did not show its first frame");
    window = app.window();
    keys = std::make_unique<bench::KeyWaits>(window, typed, kMaxKeys, 0, kKeyGapMs);
    meter.start();

    // Until the task tab holds every open task pulled and the stand-in has been quiet for a second.
    AppContainer *c = app.container();
    const auto shownOpen = [c] {
        const AsyncValue<QList<Task>> &tree = c->openTaskTreeProvider();
        return tree.hasValue() ? tree.value->size() : qsizetype(-1);
    };
    const auto requests = [&server] {
        qsizetype n = 0;
        server.call([&] { n = server.backend->requests().size(); });
        return n;
    };
    turnUntil([&] { return shownOpen() >= open; }, kLongMs);
    for (qsizetype before = -1, now = requests(); before != now; now = requests()) {
        before = now;
        bench::idleFor(1000);
    }
    keys->stop();
    turnUntil([&] { return keys->allShown(); }, 10000);
    const double stall = meter.stop();
    if (shownOpen() < open)
        std::fprintf(stderr, "the task tab holds %lld of %lld open tasks\n",
                     static_cast<long long>(shownOpen()), static_cast<long long>(open));
    std::printf("app-run key=%.1f stall=%.1f keys=%d shown=%d\n", keys->allShown() ? keys->longest() : -1.0,
                stall, keys->sent(), keys->shownCount());
    std::fflush(stdout);
    return 0;
}

void appDuringFirstSync(int rows, int runs) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(app-run key=(-?[\d.]+) stall=([\d.]+) keys=(\d+) shown=(\d+))"));
    std::vector<double> waits, stalls;
    for (int i = 0; i < runs; ++i) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--only"), QStringLiteral("app-run"), QStringLiteral("--window"),
                   QString::number(rows)});
        if (!run.waitForFinished(kLongMs))
            run.kill();
        const auto match = pattern.match(QString::fromUtf8(run.readAllStandardOutput()));
        if (!match.hasMatch()) {
            std::printf("first sync of %d rows with the app: run %d did not finish\n", rows, i + 1);
            return;
        }
        const double wait = match.captured(1).toDouble();
        waits.push_back(wait < 0 ? std::numeric_limits<double>::infinity() : wait);
        stalls.push_back(match.captured(2).toDouble());
        std::printf(
            "first sync of %d rows with the app, run %d: %s keys, %s shown, longest wait %.1f ms, longest "
            "stall %.1f ms\n",
            rows, i + 1, qPrintable(match.captured(3)), qPrintable(match.captured(4)), wait, stalls.back());
    }
    std::printf("longest key wait with the app %d %.1f ms, longest stall %.1f ms\n", rows,
                *std::max_element(waits.begin(), waits.end()),
                *std::max_element(stalls.begin(), stalls.end()));
    std::fflush(stdout);
}

QList<int> sizesOf(const QString &text) {
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = part.trimmed().toInt(); n > 0)
            out << n;
    return out;
}

} // namespace

int main(int argc, char **argv) {
    // As the app's main does, and for the same reason.
    LocalZone::pinSystemZone();
    bench::drawOffscreen();
    QApplication app(argc, argv);
    Theme::installApplicationFont();
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizesOption("sizes", "Rows of the first-sync runs.", "list", "1000,3000,10000");
    const QCommandLineOption pushOption("push", "Pending rows of the upload run.", "rows", "4000");
    const QCommandLineOption delayOption("delay-ms", "Latency of each answer in the upload run.", "ms", "20");
    const QCommandLineOption fetchOption("fetch", "Synced rows of the fetched-rows runs.", "rows", "3000");
    const QCommandLineOption runsOption("runs", "Runs of each first-sync size (the median is printed).", "n",
                                        "5");
    const QCommandLineOption signInOption("signin", "Rows pending at the sign-in run.", "rows", "4000");
    const QCommandLineOption windowOption("window", "Remote rows of the first sync with the window.", "rows",
                                          "10000");
    const QCommandLineOption windowRunsOption("window-runs", "Runs with the window (the worst is printed).",
                                              "n", "3");
    const QCommandLineOption onlyOption("only", "One part: first, push, fetch, signin, window or app.",
                                        "part");
    parser.addOptions({sizesOption, runsOption, pushOption, delayOption, fetchOption, signInOption,
                       windowOption, windowRunsOption, onlyOption});
    parser.process(app);
    const QString only = parser.value(onlyOption);

    if (only.isEmpty() || only == QLatin1String("first"))
        firstSync(sizesOf(parser.value(sizesOption)), qMax(1, parser.value(runsOption).toInt()));
    if ((only.isEmpty() || only == QLatin1String("push")) && parser.value(pushOption).toInt() > 0)
        pushPending(parser.value(pushOption).toInt(), parser.value(delayOption).toInt());
    if ((only.isEmpty() || only == QLatin1String("fetch")) && parser.value(fetchOption).toInt() > 0)
        fetchedRows(qMax(3, parser.value(fetchOption).toInt()));
    if ((only.isEmpty() || only == QLatin1String("signin")) && parser.value(signInOption).toInt() > 0)
        signInWithPending(parser.value(signInOption).toInt(), parser.value(delayOption).toInt());
    if ((only.isEmpty() || only == QLatin1String("window")) && parser.value(windowOption).toInt() > 0)
        windowDuringFirstSync(parser.value(windowOption).toInt(),
                              qMax(1, parser.value(windowRunsOption).toInt()));
    if ((only.isEmpty() || only == QLatin1String("app")) && parser.value(windowOption).toInt() > 0)
        appDuringFirstSync(parser.value(windowOption).toInt(),
                           qMax(1, parser.value(windowRunsOption).toInt()));
    if (only == QLatin1String("app-run"))
        return appDuringFirstSyncRun(parser.value(windowOption).toInt());
    return 0;
}
