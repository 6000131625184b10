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
//
//   build-release/bench/bench_sync [--sizes 1000,3000,10000] [--runs 5] [--push 4000] [--delay-ms 20]
//                                  [--fetch 3000] [--only first|push|fetch]
// The first-sync figures are medians of --runs runs per size, the sizes taking turns.
// Any part given 0 is skipped.

#include "data/sync/sync_fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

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

// --- Part 1: the first sync of a second device ----------------------------------------------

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
        synctest::waitUntil([this] { return list->hasValue(); }, kLongMs);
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
    synctest::waitUntil([&] { return s.listed == h.tasks.size(); }, kLongMs);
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
        std::printf("%6d rows (%lld tasks, %lld sessions, + %lld links): pull applied %9.1f ms (runs %.1f-%.1f), "
                    "last upload %9.1f ms (%d pushed), %.0f task lists; write floor %7.1f ms (runs %.1f-%.1f)\n",
                    rows, static_cast<long long>(r.tasks), static_cast<long long>(r.sessions),
                    static_cast<long long>(r.links), pullMedian, *std::min_element(pull.begin(), pull.end()),
                    *std::max_element(pull.begin(), pull.end()), median(total), r.pushes, median(lists),
                    floorMedian, *std::min_element(floor.begin(), floor.end()),
                    *std::max_element(floor.begin(), floor.end()));
        std::printf("ratio vs write floor %d %.1fx\n", allRows, floorMedian > 0 ? pullMedian / floorMedian : 0.0);
        std::fflush(stdout);
    }
    if (pullMs.size() > 1) {
        const auto first = *pullMs.begin(), last = *pullMs.rbegin();
        std::printf("growth: %d rows over %d rows %.1fx (rows %.1fx)\n", last.first, first.first,
                    first.second > 0 ? last.second / first.second : 0.0, double(last.first) / first.first);
    }
}

// --- Part 2: the upload of pending rows over a network with latency ----------------------------

void pushPending(int rows, int delayMs) {
    SignedIn s;
    if (!s.start())
        qFatal("the stand-in backend did not start");
    s.open(QStringLiteral("push"));
    // Local rows of the user, never synced: half tasks, a quarter sessions, a quarter links.
    const History h = seedHistory(rows * 3 / 4, s.userId, QDateTime::currentDateTimeUtc());
    QList<TasksCompanion> tasks;
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    const QDateTime unsynced;
    for (const QJsonObject &t : h.tasks) {
        TasksCompanion c = syncrows::readTask(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        tasks << c;
    }
    for (const QJsonObject &t : h.sessions) {
        PomodoroSessionsCompanion c = syncrows::readSession(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        sessions << c;
    }
    for (const QJsonObject &t : h.links.mid(0, rows - h.tasks.size() - h.sessions.size())) {
        SessionAttributionsCompanion c = syncrows::readAttribution(t, unsynced);
        c.syncedAt = std::optional<QDateTime>();
        links << c;
    }
    await(s.device->db->transaction([tasks, sessions, links](SqlExecutor &ex) {
        for (const auto &t : tasks)
            ex.insert(TasksTable(), t);
        for (const auto &c : sessions)
            ex.insert(PomodoroSessionsTable(), c);
        for (const auto &l : links)
            ex.insert(SessionAttributionsTable(), l);
    }));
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
                pending, static_cast<long long>(tasks.size()), static_cast<long long>(sessions.size()),
                static_cast<long long>(links.size()), delayMs, pushes, ms, oneByOne, oneByOne / 4,
                s.device->pendingCount());
    std::fflush(stdout);
}

// --- Part 3: what each kind of run fetches ---------------------------------------------------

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

QList<int> sizesOf(const QString &text) {
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = part.trimmed().toInt(); n > 0)
            out << n;
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizesOption("sizes", "Rows of the first-sync runs.", "list", "1000,3000,10000");
    const QCommandLineOption pushOption("push", "Pending rows of the upload run.", "rows", "4000");
    const QCommandLineOption delayOption("delay-ms", "Latency of each answer in the upload run.", "ms", "20");
    const QCommandLineOption fetchOption("fetch", "Synced rows of the fetched-rows runs.", "rows", "3000");
    const QCommandLineOption runsOption("runs", "Runs of each first-sync size (the median is printed).", "n", "5");
    const QCommandLineOption onlyOption("only", "One part: first, push or fetch.", "part");
    parser.addOptions({sizesOption, runsOption, pushOption, delayOption, fetchOption, onlyOption});
    parser.process(app);
    const QString only = parser.value(onlyOption);

    if (only.isEmpty() || only == QLatin1String("first"))
        firstSync(sizesOf(parser.value(sizesOption)), qMax(1, parser.value(runsOption).toInt()));
    if ((only.isEmpty() || only == QLatin1String("push")) && parser.value(pushOption).toInt() > 0)
        pushPending(parser.value(pushOption).toInt(), parser.value(delayOption).toInt());
    if ((only.isEmpty() || only == QLatin1String("fetch")) && parser.value(fetchOption).toInt() > 0)
        fetchedRows(qMax(3, parser.value(fetchOption).toInt()));
    return 0;
}
