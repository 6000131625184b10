// Speed of the local store's hot paths over a realistic database, each beside the floor: a raw
// sqlite3_step loop over the same rows (or a raw prepared batch for writes) on its own
// connection, reading every column and building nothing.
//
//   build/bench/bench_store [repetitions]
//
// Seeds a temporary database with 5,000 tasks (top-level tasks with subtasks and tags) and
// 20,000 completed work sessions over two years with their attributions, then prints one row
// per operation: median and best time of the store's operation, the raw floor, and their ratio.

#include "bench_support.h"
#include "core/clock.h"
#include "core/local_zone.h"
#include "data/local/pomodoro_dao.h"
#include "data/local/session_attribution_dao.h"
#include "data/local/task_dao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace bench;

namespace {

// Owner of every seeded row and the value bound to user_id in the raw queries. Both sides must use
// the same string, or the reads find nothing.
const QString kUser = QStringLiteral("bench-user");
// Task numbers 0 to 2999 are top-level and 3000 to 4999 are subtasks. Parents and session links
// are drawn from the first range only.
constexpr int kTopLevelTasks = 3000;
constexpr int kSubtasks = 2000;
constexpr int kSessions = 20000;
// Must not exceed kTopLevelTasks if the upserted rows are to stay top-level ones: upsertRows takes
// the first rows of the seed.
constexpr int kUpsertRows = 1000;

// Waits for the watcher's next emission after `before` emissions.
void waitForEmission(QueryWatcherBase *watcher, const int &count, int target) {
    // The emission may have come before this call; waiting for another one would then run into the
    // timeout.
    if (count >= target)
        return;
    QEventLoop loop;
    // Qt calls slots in the order they were connected. The caller's counting slot must therefore
    // be connected before this call, so that `count` is already raised when this lambda reads it.
    auto c = QObject::connect(watcher, &QueryWatcherBase::updated, &loop, [&] {
        if (count >= target)
            loop.quit();
    });
    // Bounds the wait at 30 s. With the loop as receiver, a timer still pending when the function
    // returns does not fire on a dead object.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
}

// --- Raw floor ---

class RawDb {
public:
    // Opens without SQLITE_OPEN_CREATE, so the file must exist already; a wrong path ends the
    // program instead of measuring an empty database.
    explicit RawDb(const QString &path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        // The store keeps its own connection to the same file in several measurements, so a lock
        // it holds is waited for up to 5 s.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    sqlite3 *handle() const { return m_db; }

    // The caller owns the statement and must finalize it. An SQL error ends the program, so the
    // result needs no check.
    sqlite3_stmt *prepare(const QString &sql) const {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(m_db));
        return stmt;
    }
    // List positions count from 0 and SQLite parameters from 1. Only qint64 values are bound as
    // integers; any other type that is not null, a plain int included, goes in as text.
    static void bind(sqlite3_stmt *stmt, const QVariantList &args) {
        for (int i = 0; i < args.size(); ++i) {
            const QVariant &v = args.at(i);
            if (v.isNull())
                sqlite3_bind_null(stmt, i + 1);
            else if (v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            else {
                const QByteArray t = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since `t` is gone at the end of
                // this block, before the statement is stepped.
                sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
    }
    // Steps through every row, touching every column; returns the number of rows.
    int scan(const QString &sql, const QVariantList &args) const {
        // Preparing, binding and finalizing happen inside the scan, so a timed scan includes them
        // as well as the row loop.
        sqlite3_stmt *stmt = prepare(sql);
        bind(stmt, args);
        int rows = 0;
        // Gathers something from each integer and text value, so that the column reads have a
        // result that is used.
        qint64 sink = 0;
        const int n = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(stmt, i);
                    break;
                case SQLITE_TEXT:
                    // Adds the length and the first byte. For an empty text that byte is the
                    // terminating zero, so the read is valid there too.
                    sink += sqlite3_column_bytes(stmt, i) + *sqlite3_column_text(stmt, i);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        // Keeps the sum beyond the call; the member is mutable because scan is const.
        m_sink += sink;
        return rows;
    }
    void exec(const char *sql) const { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
    mutable qint64 m_sink = 0;
};

// --- Measuring ---

double timeMs(const std::function<void()> &f) {
    QElapsedTimer t;
    t.start();
    f();
    // Nanoseconds keep the fraction: 400,000 ns gives 0.4 ms, where elapsed() would give 0. Since
    // `f` is called directly, it must do its own waiting for asynchronous work.
    return double(t.nsecsElapsed()) / 1e6;
}

// The ratio compares medians: a store median of 12 ms over a floor of 4 ms prints 3.00x. A floor
// of zero prints 0.00x instead of dividing. Column widths match the heading printed in main.
void printRow(const char *name, int rows, const Sample &store, const Sample &floor) {
    std::printf("%-44s %7d %9.2f %9.2f %9.2f %9.2f %6.2fx\n", name, rows, store.median(), store.best(),
                floor.median(), floor.best(), floor.median() > 0 ? store.median() / floor.median() : 0.0);
}

// --- Seeding ---

QList<TasksCompanion> seedTasks(const QDateTime &now) {
    // The fixed seed makes each call with the same `now` return the same tasks, which upsertRows
    // relies on. Adding, removing or reordering a draw changes all the values drawn after it.
    QRandomGenerator rng(42);
    // Chosen by i % 6. The empty entry, reached by tasks 5, 11, 17 and so on, leaves the tags
    // unset rather than storing an empty text.
    const QStringList tagSets{"work", "work,deep", "home", "study,reading", "health", ""};
    QList<TasksCompanion> out;
    const qint64 twoYears = 2 * 365 * 86400;
    for (int i = 0; i < kTopLevelTasks + kSubtasks; ++i) {
        const bool sub = i >= kTopLevelTasks;
        const QDateTime created = now.addSecs(-qint64(rng.bounded(quint32(twoYears))));
        TasksCompanion c =
            tasksCompanionInsert(taskId(i), QStringLiteral("Task number %1 with a title").arg(i), created,
                                 created.addSecs(rng.bounded(86400)));
        c.userId = std::optional<QString>(kUser);
        // Only 100 different values, 0 to 99,000, for 5,000 tasks, so the list's ordering has many
        // ties that created_at must settle.
        c.sortOrder = qint64(rng.bounded(100)) * 1000;
        c.isPinned = rng.bounded(20) == 0;
        c.completedPomodoros = qint64(rng.bounded(8));
        c.syncedAt = std::optional<QDateTime>(created.addSecs(3600));
        // Parents come from the top-level range, so the tree is one level deep and a parent stands
        // before its subtasks in the list.
        if (sub)
            c.parentId = std::optional<QString>(taskId(int(rng.bounded(kTopLevelTasks))));
        else if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty())
            c.tags = std::optional<QString>(tags);
        // About one task in three is done. A completion can fall up to a week after creation, so
        // for a very recent task it may lie after `now`, outside the raw range query.
        if (rng.bounded(3) == 0) {
            c.isCompleted = true;
            c.completedAt = std::optional<QDateTime>(created.addSecs(rng.bounded(7 * 86400)));
        }
        if (rng.bounded(5) < 2)
            c.deadline = std::optional<QDateTime>(created.addDays(rng.bounded(30)));
        if (rng.bounded(10) == 0)
            c.reminderAt = std::optional<QDateTime>(created.addDays(rng.bounded(30)));
        if (rng.bounded(4) == 0)
            c.notes = std::optional<QString>(QStringLiteral("Some notes about this task."));
        out << c;
    }
    return out;
}

// Sessions have a generator of their own, so a change in seedTasks does not shift them. They cover
// the same two years as the tasks: 63,072,000 s over 20,000 sessions is one about every 3,154 s,
// so the 1,500 s sessions do not overlap.
void seed(AppDatabase &db, const QDateTime &now) {
    const QList<TasksCompanion> tasks = seedTasks(now);
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    QRandomGenerator rng(7);
    seedSessions(rng, now, 2 * 365 * 86400, kSessions, kTopLevelTasks, kUser, sessions, links);
    insertSeed(db, tasks, sessions, links);
}

// The rows of an upsertMany: existing tasks, every column present, as pulled from a backend.
QList<TasksCompanion> upsertRows(const QDateTime &now, int round) {
    // Calling seedTasks again gives the ids already in the table, provided `now` is the value used
    // for seeding. The writes then replace rows instead of adding new ones.
    QList<TasksCompanion> rows = seedTasks(now).mid(0, kUpsertRows);
    // The round number makes the store's write differ from what the round before left in the
    // table.
    for (auto &r : rows)
        r.title = QStringLiteral("Renamed in round %1").arg(round);
    return rows;
}

// The column order fixes the parameter numbers 1 to 27 in rawUpsert, so the two must change
// together. REPLACE deletes the conflicting row and inserts a new one; a column left out would
// fall back to its default.
const char *kInsertAllColumns =
    "INSERT OR REPLACE INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, "
    "completed_at, is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at, parent_id, "
    "deadline, deadline_is_date_only, reminder_at, last_reminded_at, repeat_type, repeat_config, "
    "repeat_end_date, "
    "repeat_template_id, repeat_instance_date, repeat_count, is_template, tags) VALUES (?, ?, ?, ?, ?, ?, ?, "
    "?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The same rows as plain values, prepared before the clock starts: the floor binds integers.
struct RawTaskRow {
    // These arrays own the UTF-8 bytes that rawUpsert binds without copying, so the rows must
    // outlive its statement.
    QByteArray id, title, notes, userId, parentId, tags;
    qint64 completedPomodoros, isCompleted, completedAt, isPinned, sortOrder, createdAt, updatedAt, syncedAt,
        deadline, reminderAt;
    // Tell NULL apart from a real zero or an empty text, which the plain values above cannot.
    bool hasNotes, hasCompletedAt, hasParent, hasDeadline, hasReminder, hasTags;
};

// Does the conversion of dates and text ahead of time, so that rawUpsert only binds and steps.
std::vector<RawTaskRow> rawRows(const QList<TasksCompanion> &rows) {
    std::vector<RawTaskRow> out;
    // A missing date becomes 0 here; for the nullable columns the matching flag decides whether
    // that 0 is bound or NULL.
    auto secs = [](const Value<std::optional<QDateTime>> &v) {
        return v.present() && v.value() ? sqlconv::toStoredSeconds(*v.value()) : 0;
    };
    // Two levels are checked: whether the companion carries the column at all, and whether the
    // optional inside it holds a value. Either one missing ends up as NULL.
    auto has = [](const auto &v) { return v.present() && v.value().has_value(); };
    auto text = [](const Value<std::optional<QString>> &v) {
        return v.present() && v.value() ? v.value()->toUtf8() : QByteArray();
    };
    for (const auto &r : rows) {
        // The values are matched to the fields by position, so they must follow the order of
        // declaration in RawTaskRow. Two swapped integers would still compile.
        out.push_back(RawTaskRow{r.id.value().toUtf8(),
                                 r.title.value().toUtf8(),
                                 text(r.notes),
                                 text(r.userId),
                                 text(r.parentId),
                                 text(r.tags),
                                 r.completedPomodoros.valueOr(0),
                                 r.isCompleted.valueOr(false) ? 1 : 0,
                                 secs(r.completedAt),
                                 r.isPinned.valueOr(false) ? 1 : 0,
                                 r.sortOrder.valueOr(0),
                                 sqlconv::toStoredSeconds(r.createdAt.value()),
                                 sqlconv::toStoredSeconds(r.updatedAt.value()),
                                 secs(r.syncedAt),
                                 secs(r.deadline),
                                 secs(r.reminderAt),
                                 has(r.notes),
                                 has(r.completedAt),
                                 has(r.parentId),
                                 has(r.deadline),
                                 has(r.reminderAt),
                                 has(r.tags)});
    }
    return out;
}

// One statement is prepared once and reused for all rows, within the timed part.
void rawUpsert(const RawDb &raw, const std::vector<RawTaskRow> &rows) {
    // Without an explicit transaction each step would commit on its own, and the figure would
    // measure 1,000 commits.
    raw.exec("BEGIN");
    sqlite3_stmt *stmt = raw.prepare(QString::fromLatin1(kInsertAllColumns));
    auto text = [&](int i, const QByteArray &b, bool present) {
        // SQLITE_STATIC skips the copy. That holds because `rows` stays unchanged until the
        // statement is finalized below.
        if (present)
            sqlite3_bind_text(stmt, i, b.constData(), int(b.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(stmt, i);
    };
    auto integer = [&](int i, qint64 v, bool present = true) {
        if (present)
            sqlite3_bind_int64(stmt, i, v);
        else
            sqlite3_bind_null(stmt, i);
    };
    for (const auto &r : rows) {
        text(1, r.id, true);
        text(2, r.title, true);
        text(3, r.notes, r.hasNotes);
        // The value is ignored when `present` is false; this binds NULL.
        integer(4, 0, false);
        integer(5, r.completedPomodoros);
        integer(6, r.isCompleted);
        integer(7, r.completedAt, r.hasCompletedAt);
        integer(8, r.isPinned);
        integer(9, r.sortOrder);
        integer(10, r.createdAt);
        integer(11, r.updatedAt);
        // Bound without a flag, like synced_at below, because seedTasks sets both on each task.
        text(12, r.userId, true);
        integer(13, 0, false);
        integer(14, r.syncedAt);
        text(15, r.parentId, r.hasParent);
        integer(16, r.deadline, r.hasDeadline);
        integer(17, 0);
        integer(18, r.reminderAt, r.hasReminder);
        // Parameters 19 to 25, last_reminded_at to repeat_count, are NULL: the seeded tasks do not
        // repeat.
        for (int i = 19; i <= 25; ++i)
            integer(i, 0, false);
        // Must be 0, since the raw list and range queries select only rows with is_template = 0.
        integer(26, 0);
        text(27, r.tags, r.hasTags);
        sqlite3_step(stmt);
        // A reset keeps the old bindings. Nothing leaks from one row to the next because all 27
        // parameters are bound again each time.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    raw.exec("COMMIT");
}

} // namespace

int main(int argc, char **argv) {
    // As the app's main does, and for the same reason.
    const bool tzWasSet = qEnvironmentVariableIsSet("TZ");
    // TZ is looked at before this call, so the line printed after seeding tells what the
    // environment held at the start.
    LocalZone::pinSystemZone();
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1. The default of 11 is odd, so the
    // median is a true middle value, the sixth of the sorted times.
    const int reps = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    // One moment serves for the seed, the year's range and the rows of upsertMany; taking the time
    // anew would shift them against each other.
    Clock::setFixed(now);

    {
        AppDatabase db(path);
        QElapsedTimer t;
        t.start();
        seed(db, now);
        std::printf("Seeded %d tasks, %d sessions with attributions in %.0f ms (TZ=%s)\n",
                    kTopLevelTasks + kSubtasks, kSessions, double(t.elapsed()),
                    tzWasSet ? qPrintable(qEnvironmentVariable("TZ"))
                             : "unset, pinned to the system zone file");
        // The seeding connection is closed before any measurement opens the file.
        await(db.close());
    }

    // The raw queries stand beside the store's operations, but their row counts are not compared.
    // When a DAO's query changes, its counterpart here must be changed by hand for the ratio to
    // keep its meaning.
    const QString listSql =
        QStringLiteral("SELECT * FROM tasks WHERE deleted_at IS NULL AND is_template = 0 AND "
                       "user_id = ? ORDER BY is_pinned DESC, sort_order ASC, created_at DESC");
    const QVariantList ownerArgs{kUser};
    const QDateTime yearStart = now.addDays(-365);
    // The order follows the question marks of the query: start, end, owner.
    const QVariantList taskRangeArgs{sqlconv::toStoredSeconds(yearStart), sqlconv::toStoredSeconds(now),
                                     kUser};
    const QString taskRangeSql = QStringLiteral(
        "SELECT * FROM tasks WHERE deleted_at IS NULL AND is_completed = 1 AND is_template = 0 AND "
        "completed_at BETWEEN ? AND ? AND user_id = ? ORDER BY completed_at DESC");
    // The type and status are the texts seedSessions writes. One year of the evenly spread two
    // matches about 10,000 of the 20,000 sessions.
    const QVariantList sessionRangeArgs{QStringLiteral("work"), QStringLiteral("completed"),
                                        sqlconv::toStoredSeconds(yearStart), sqlconv::toStoredSeconds(now),
                                        kUser};
    const QString sessionRangeSql = QStringLiteral(
        "SELECT * FROM pomodoro_sessions WHERE deleted_at IS NULL AND type = ? AND status = ? AND started_at "
        "BETWEEN ? AND ? AND user_id = ? ORDER BY started_at DESC");

    std::printf("\n%-44s %7s %9s %9s %9s %9s %7s\n", "operation (ms)", "rows", "median", "best", "raw med",
                "raw best", "ratio");

    // watchAll: first emission on a fresh database object (cold caches), beside a fresh raw
    // connection.
    {
        Sample store, floor;
        int rows = 0;
        for (int i = 0; i < reps; ++i) {
            AppDatabase db(path);
            // Waiting for a trivial query leaves the opening of the database outside the timed
            // part. The later measurements do the same, or wait for a first emission.
            await(db.customSelect(QStringLiteral("SELECT 1")));
            TaskDao dao(&db);
            int count = 0;
            store.add(timeMs([&] {
                // The watcher lives inside the timed function, so its creation, first read and
                // destruction all count.
                auto watcher = dao.watchAll(kUser);
                QObject::connect(watcher.get(), &QueryWatcherBase::updated, [&] { ++count; });
                waitForEmission(watcher.get(), count, 1);
                rows = int(watcher->value().size());
            }));
            // The store is closed before the raw connection opens, so the floor runs without it.
            await(db.close());
            RawDb raw(path);
            floor.add(timeMs([&] { raw.scan(listSql, ownerArgs); }));
        }
        printRow("watchAll: first emission", rows, store, floor);
    }

    // watchAll: re-emission after one update of one row.
    {
        AppDatabase db(path);
        TaskDao dao(&db);
        auto watcher = dao.watchAll(kUser);
        int count = 0;
        QObject::connect(watcher.get(), &QueryWatcherBase::updated, [&] { ++count; });
        // The first read is waited for here so that it is not taken for the answer to the first
        // update.
        waitForEmission(watcher.get(), count, 1);
        RawDb raw(path);
        Sample store, floor;
        for (int i = 0; i < reps; ++i) {
            TasksCompanion c;
            c.title = QStringLiteral("Edited %1").arg(i);
            // Taken before the update, so an emission that comes quickly still counts. After the
            // first read `count` is 1 and the target is 2.
            const int target = count + 1;
            store.add(timeMs([&] {
                // The result of the call is not awaited; the emission that follows ends the
                // measurement.
                dao.partialUpdate(taskId(5), c);
                waitForEmission(watcher.get(), count, target);
            }));
            // The floor's equivalent of a re-emission: one update, committed on its own, then a
            // full read of the list. It writes the same row with another title, so the store's
            // next update changes a value again.
            floor.add(timeMs([&] {
                sqlite3_stmt *u = raw.prepare(QStringLiteral("UPDATE tasks SET title = ? WHERE id = ?"));
                RawDb::bind(u, {QStringLiteral("Raw %1").arg(i), taskId(5)});
                sqlite3_step(u);
                sqlite3_finalize(u);
                raw.scan(listSql, ownerArgs);
            }));
        }
        printRow("watchAll: re-emission after one update", int(watcher->value().size()), store, floor);
        // The watcher goes before the database it reads from is closed.
        watcher.reset();
        await(db.close());
    }

    // Range reads for one year.
    {
        AppDatabase db(path);
        TaskDao tasks(&db);
        PomodoroDao sessions(&db);
        SessionAttributionDao links(&db);
        RawDb raw(path);
        await(db.customSelect(QStringLiteral("SELECT 1")));
        Sample taskStore, taskFloor, sessionStore, sessionFloor, linkStore, linkFloor;
        int taskRows = 0, sessionRows = 0, linkRows = 0;
        // Filled by the session read and used by both link reads of the same repetition, so the
        // session read must come first.
        QStringList ids;
        for (int i = 0; i < reps; ++i) {
            taskStore.add(timeMs(
                [&] { taskRows = int(await(tasks.getCompletedByDateRange(yearStart, now, kUser)).size()); }));
            taskFloor.add(timeMs([&] { raw.scan(taskRangeSql, taskRangeArgs); }));
            sessionStore.add(timeMs([&] {
                const auto list = await(sessions.getCompletedWorkByDateRange(yearStart, now, kUser));
                sessionRows = int(list.size());
                // Without this the ids would pile up, and the second repetition would ask for the
                // links of each session twice.
                ids.clear();
                for (const auto &s : list)
                    ids << s.id;
            }));
            sessionFloor.add(timeMs([&] { raw.scan(sessionRangeSql, sessionRangeArgs); }));
            linkStore.add(timeMs([&] { linkRows = int(await(links.getForSessions(ids)).size()); }));
            linkFloor.add(timeMs([&] {
                // SQLite limits the parameters of one statement, so the ids are split. With a
                // limit of 500, for example, 1,200 ids would give reads of 500, 500 and 200; no
                // ids give no read at all.
                for (qsizetype from = 0; from < ids.size(); from += BaseDao::kMaxIdsPerStatement) {
                    const QStringList chunk = ids.mid(from, BaseDao::kMaxIdsPerStatement);
                    QVariantList args;
                    for (const auto &id : chunk)
                        args << id;
                    raw.scan(QStringLiteral("SELECT * FROM session_attributions WHERE deleted_at IS NULL AND "
                                            "session_id IN (") +
                                 BaseDao::placeholders(chunk.size()) + ')',
                             args);
                }
            }));
        }
        printRow("getCompletedByDateRange (one year)", taskRows, taskStore, taskFloor);
        printRow("getCompletedWorkByDateRange (one year)", sessionRows, sessionStore, sessionFloor);
        printRow("getForSessions (that year's sessions)", linkRows, linkStore, linkFloor);
        await(db.close());
    }

    // One upsertMany of 1,000 full rows over existing ones.
    {
        AppDatabase db(path);
        TaskDao dao(&db);
        await(db.customSelect(QStringLiteral("SELECT 1")));
        RawDb raw(path);
        Sample store, floor;
        for (int i = 0; i < reps; ++i) {
            // Both forms of the rows are built before either clock starts, so the figures hold
            // only the writing.
            const QList<TasksCompanion> rows = upsertRows(now, i);
            const std::vector<RawTaskRow> plain = rawRows(rows);
            store.add(timeMs([&] { await(dao.upsertMany(rows)); }));
            // Writes the same values the store has just written, on the same ids, so both sides
            // replace 1,000 existing rows.
            floor.add(timeMs([&] { rawUpsert(raw, plain); }));
        }
        printRow("upsertMany (1,000 rows)", kUpsertRows, store, floor);
        await(db.close());
    }
    return 0;
}
