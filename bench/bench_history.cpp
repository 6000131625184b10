// Loading and counting of the history tab's month (this year loaded), year and all-time views
// over five years of records, each beside the floor: a raw sqlite3_step loop over the same rows
// on its own connection, reading every column and building nothing. Also, per load, the longest
// stall of the UI event loop (a 1 ms timer measures the gaps between its ticks) and the UI
// thread's own CPU time (measured in a second pass without the timer). The loads run through the
// tab's model, so replacing the previous load's records is part of each one.
//
//   build-release/bench/bench_history [repetitions]
//
// Seeds a temporary database with 10,000 tasks (a fifth of them subtasks, most with tags, a
// third completed), 40,000 completed work sessions over five years and one or two attribution
// rows per session.

#include "bench_support.h"
#include "core/clock.h"
#include "core/local_zone.h"
#include "core/notification_service.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "features/history/history_loader.h"
#include "features/history/history_model.h"
#include "features/history/history_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace bench;
using namespace history;

namespace {

constexpr int kTasks = 10000;
constexpr int kSubtasks = 2000;
constexpr int kSessions = 40000;
constexpr qint64 kFiveYears = 5 * 365 * 86400LL;

// Nobody signed in: the rows without owner.
class SignedOut : public AuthService {
public:
    AuthStateSnapshot current() const override { return AuthStateSnapshot{}; }
};

void seed(AppDatabase &db, const QDateTime &now) {
    QRandomGenerator rng(42);
    const QStringList tagSets{"work", "work,deep", "home", "study,reading", "health", ""};
    QList<TasksCompanion> tasks;
    for (int i = 0; i < kTasks; ++i) {
        const bool sub = i >= kTasks - kSubtasks;
        const QDateTime created = now.addSecs(-qint64(rng.bounded(quint32(kFiveYears))));
        TasksCompanion c =
            tasksCompanionInsert(taskId(i), QStringLiteral("Task number %1 with a title").arg(i), created,
                                 created.addSecs(rng.bounded(86400)));
        if (sub)
            c.parentId = std::optional<QString>(taskId(int(rng.bounded(kTasks - kSubtasks))));
        else if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty())
            c.tags = std::optional<QString>(tags);
        if (rng.bounded(3) == 0) {
            c.isCompleted = true;
            c.completedAt = std::optional<QDateTime>(std::min(now, created.addSecs(rng.bounded(7 * 86400))));
        }
        tasks << c;
    }
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    seedSessions(rng, now, kFiveYears, kSessions, kTasks, std::nullopt, sessions, links);
    insertSeed(db, tasks, sessions, links);
}

// Steps through every row of a statement, touching every column.
int rawScan(sqlite3 *db, const char *sql, qint64 a, qint64 b) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, a);
    sqlite3_bind_int64(stmt, 2, b);
    int rows = 0;
    qint64 sink = 0;
    const int n = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                sink += sqlite3_column_int64(stmt, i);
            else if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
                sink += sqlite3_column_bytes(stmt, i) + *sqlite3_column_text(stmt, i);
        }
    }
    sqlite3_finalize(stmt);
    static volatile qint64 keep = 0;
    keep = keep + sink;
    return rows;
}

// The same rows a load reads: sessions and tasks of the window, the sessions' links, and the
// linked tasks that were not among the completed ones (with their parents).
int rawFloor(sqlite3 *db, const TimeWindow &w) {
    const qint64 a = w.start.toSecsSinceEpoch(), b = w.end.toSecsSinceEpoch();
    int rows = rawScan(db,
                       "SELECT * FROM pomodoro_sessions WHERE deleted_at IS NULL AND type = 'work' AND "
                       "status = 'completed' AND started_at BETWEEN ?1 AND ?2 AND user_id IS NULL "
                       "ORDER BY started_at DESC",
                       a, b);
    rows += rawScan(db,
                    "SELECT * FROM tasks WHERE deleted_at IS NULL AND is_completed = 1 AND is_template = 0 "
                    "AND completed_at BETWEEN ?1 AND ?2 AND user_id IS NULL ORDER BY completed_at DESC",
                    a, b);
    rows += rawScan(db,
                    "SELECT l.* FROM session_attributions l JOIN pomodoro_sessions s ON s.id = l.session_id "
                    "WHERE l.deleted_at IS NULL AND s.deleted_at IS NULL AND s.type = 'work' AND "
                    "s.status = 'completed' AND s.started_at BETWEEN ?1 AND ?2",
                    a, b);
    rows += rawScan(db,
                    "SELECT * FROM tasks WHERE id IN (SELECT l.task_id FROM session_attributions l JOIN "
                    "pomodoro_sessions s ON s.id = l.session_id WHERE s.started_at BETWEEN ?1 AND ?2) "
                    "AND NOT (is_completed = 1 AND completed_at BETWEEN ?1 AND ?2)",
                    a, b);
    return rows;
}

// CPU time of the calling thread, in ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const char *viewName(RangeMode mode) {
    switch (mode) {
    case RangeMode::Month:
        return "month view (this year loaded)";
    case RangeMode::Year:
        return "year view (all years loaded)";
    default:
        return "all-time view";
    }
}

} // namespace

int main(int argc, char **argv) {
    // As the app's main does, and for the same reason.
    LocalZone::pinSystemZone();
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    Clock::setFixed(now);

    AppDatabase db(path);
    QElapsedTimer t;
    t.start();
    seed(db, now);
    std::printf("Seeded %d tasks, %d sessions with attributions in %.0f ms\n", kTasks, kSessions,
                double(t.elapsed()));

    SignedOut auth;
    NotificationService reminders;
    TaskRepository tasks(&db, &auth, &reminders);
    PomodoroRepository sessions(&db, &auth);
    SessionAttributionRepository attributions(&db, &auth);
    const HistoryRepositories repos{&tasks, &sessions, &attributions};

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    // The tab's state as the view makes it; its own first load is let finish first.
    HistoryModel model;
    HistoryModel::Services services;
    services.repos = repos;
    {
        QEventLoop loop;
        QObject::connect(&model, &HistoryModel::loaded, &loop, &QEventLoop::quit);
        model.setServices(services);
        if (model.loading())
            loop.exec();
    }

    std::printf("\n%-34s %8s %10s %10s %7s %14s %9s\n", "view (ms)", "rows", "load+count", "raw scan",
                "ratio", "max UI stall", "UI busy");
    for (RangeMode mode : {RangeMode::Month, RangeMode::Year, RangeMode::All}) {
        {
            QEventLoop loop;
            QObject::connect(&model, &HistoryModel::loaded, &loop, &QEventLoop::quit);
            model.selectMode(int(mode));
            if (model.loading())
                loop.exec();
        }
        Sample store, floor, busy;
        double worstStall = 0;
        int rows = 0;
        for (int i = 0; i < reps; ++i) {
            // The UI loop's longest gap between two ticks of a 1 ms timer during the load.
            QElapsedTimer gap;
            gap.start();
            double maxGap = 0;
            QTimer ticker;
            ticker.setInterval(1);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                maxGap = std::max(maxGap, double(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            });
            ticker.start();
            QElapsedTimer run;
            run.start();
            await(model.load());
            store.ms.push_back(double(run.nsecsElapsed()) / 1e6);
            ticker.stop();
            worstStall = std::max(worstStall, maxGap);

            // The UI thread's own work in one load, without the ticker's.
            const double cpu = threadCpuMs();
            await(model.load());
            busy.ms.push_back(threadCpuMs() - cpu);

            QElapsedTimer r;
            r.start();
            rows = rawFloor(raw, queryRange(mode, std::nullopt, now));
            floor.ms.push_back(double(r.nsecsElapsed()) / 1e6);
        }
        std::printf("%-34s %8d %10.1f %10.1f %6.2fx %11.1f ms %6.1f ms\n", viewName(mode), rows,
                    store.median(), floor.median(), floor.median() > 0 ? store.median() / floor.median() : 0,
                    worstStall, busy.median());
    }
    sqlite3_close_v2(raw);
    await(db.close());
    return 0;
}
