// Loading and counting of the history tab's month (this year loaded), year and all-time views
// over five years of records, each beside the floor: a raw sqlite3_step loop over the same
// columns of the same rows on its own connection, building nothing. Also, per load, the longest
// stall of the UI event loop (a 1 ms timer measures the gaps between its ticks) and the UI
// thread's own CPU time (measured in a second pass without the timer). The loads run through the
// tab's model, so counting on the database worker, letting the read rows go there and replacing
// the previous figures are part of each one.
//
// Then the same with the view: the history screen in a window, each mode chosen by a tap on its
// tab (from the week mode), and the longest gap of a 1 ms ticker from the tap until the view of
// the mode has drawn and 200 ms more have passed, printed per mode as `longest stall with the
// view <mode> <ms> ms`: the worst of the repetitions (the median and the UI thread's CPU time for
// the switch beside it in the table).
//
// Last, in a process of its own over the same file (so that nothing of the runs above counts), the
// screen opens in its day mode and is switched by taps through day, week, month, year and all
// time 100 times, back to the day mode: `rss after 100 history switches <MiB> MiB, before <MiB>
// MiB` (the resident memory 500 ms after the last switch, and before the first once the day mode
// has settled for 2.5 s), with the figure 2.5 s after and the heap in use and held free beside it.
//
//   build-release/bench/bench_history [repetitions]
//   build-release/bench/bench_history --only-rss      (the switching process alone)
//
// Seeds a temporary database with 10,000 tasks (a fifth of them subtasks, most with tags, a
// third completed), 40,000 completed work sessions over five years and one or two attribution
// rows per session.

#include "app/process_setup.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/find_named.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "features/history/history_loader.h"
#include "features/history/history_model.h"
#include "features/history/history_stats.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sqlite3.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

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

// The same columns of the same rows a load reads: the sessions' starts with the tasks they count
// for, the completion times of the window's tasks, and the linked tasks with their parents.
int rawFloor(sqlite3 *db, const TimeWindow &w) {
    const qint64 a = w.start.toSecsSinceEpoch(), b = w.end.toSecsSinceEpoch();
    const char *const linked =
        "SELECT COALESCE(l.task_id, s.task_id) FROM pomodoro_sessions s LEFT JOIN session_attributions l ON "
        "l.session_id = s.id AND l.deleted_at IS NULL WHERE s.deleted_at IS NULL AND s.type = 'work' AND "
        "s.status = 'completed' AND s.started_at BETWEEN ?1 AND ?2 AND s.user_id IS NULL";
    int rows =
        rawScan(db,
                "SELECT s.rowid, s.started_at, COALESCE(l.task_id, s.task_id) FROM pomodoro_sessions s "
                "LEFT JOIN session_attributions l ON l.session_id = s.id AND l.deleted_at IS NULL "
                "WHERE s.deleted_at IS NULL AND s.type = 'work' AND s.status = 'completed' AND "
                "s.started_at BETWEEN ?1 AND ?2 AND s.user_id IS NULL ORDER BY s.started_at DESC, "
                "s.rowid, l.rowid",
                a, b);
    rows += rawScan(db,
                    "SELECT completed_at FROM tasks WHERE deleted_at IS NULL AND is_completed = 1 AND "
                    "is_template = 0 AND completed_at BETWEEN ?1 AND ?2 AND user_id IS NULL ORDER BY "
                    "completed_at",
                    a, b);
    const QByteArray tasks = QByteArray("SELECT id, title, parent_id, tags, created_at, completed_at, "
                                        "is_completed FROM tasks WHERE id IN (") +
                             linked + ") OR id IN (SELECT parent_id FROM tasks WHERE id IN (" + linked + "))";
    rows += rawScan(db, tasks.constData(), a, b);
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

const char *modeName(RangeMode mode) {
    switch (mode) {
    case RangeMode::Month:
        return "month";
    case RangeMode::Year:
        return "year";
    default:
        return "all-time";
    }
}

// The history screen in a window of its own, over the container's store.
struct HistoryWindow : ScreenWindow {
    explicit HistoryWindow(AppContainer *container) : ScreenWindow(container, "HistoryScreen") {}
    HistoryModel *model() const { return root ? root->property("model").value<HistoryModel *>() : nullptr; }
};

struct Switch {
    double stall = 0;
    double cpu = 0;
    bool drawn = false;
};

// Taps the tab of `mode` and turns the event loop until the view of the mode has drawn, then
// 200 ms more: the longest gap between two ticks of a 1 ms timer (with `tick`), or the UI
// thread's CPU time over the same stretch (without).
Switch switchByTap(HistoryWindow &w, RangeMode mode, bool tick) {
    Switch result;
    HistoryModel *model = w.model();
    auto *tab = qobject_cast<QQuickItem *>(findNamed(w.root, QStringLiteral("modeTab%1").arg(int(mode))));
    if (!model || !tab || model->mode() == int(mode))
        return result;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.stall = std::max(result.stall, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    // Drawn: a frame whose scene was taken once the body shows the mode's view, its spinner gone.
    QObject *body = findNamed(w.root, QStringLiteral("historyBody"));
    bool readyAtSync = false;
    QObject::connect(
        &w.window, &QQuickWindow::beforeSynchronizing, &ticker,
        [&] {
            readyAtSync = model->mode() == int(mode) && !model->loading() && body &&
                          body->property("visible").toBool();
        },
        Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(&w.window, &QQuickWindow::frameSwapped, &ticker, [&] {
        if (readyAtSync && !result.drawn) {
            result.drawn = true;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
        }
    });
    const QPoint at = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
    QTest::mouseMove(&w.window, at);
    idleFor(50);
    const double cpu = threadCpuMs();
    gap.start();
    if (tick)
        ticker.start();
    QTest::mouseClick(&w.window, Qt::LeftButton, Qt::NoModifier, at);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    result.cpu = threadCpuMs() - cpu;
    ticker.stop();
    return result;
}

// The resident set of this process, in MiB.
double rssMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The heap: bytes in use and bytes held free, in MiB (all arenas).
std::pair<double, double> heapMiB() {
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd) / 1048576.0, double(m.fordblks) / 1048576.0};
}

int countItems(QQuickItem *item) {
    int n = 1;
    for (QQuickItem *child : item->childItems())
        n += countItems(child);
    return n;
}

// The child process: the screen over the seeded file, its day mode, then 100 switches by tap.
int rssChild(const QString &path) {
    SignedOut auth;
    AppContainer::Options options;
    options.databasePath = path;
    options.authService = &auth;
    AppContainer container(options);
    HistoryWindow screen(&container);
    if (!screen.model())
        return 1;
    while (screen.model()->loading())
        idleFor(20);
    // Settled as long as before the `after` figure.
    idleFor(2500);
    const double before = rssMiB();
    const auto [usedBefore, freeBefore] = heapMiB();
    const int itemsBefore = countItems(screen.window.contentItem());
    const RangeMode cycle[] = {RangeMode::Day, RangeMode::Week, RangeMode::Month, RangeMode::Year,
                               RangeMode::All};
    double peak = before, firstRound = 0;
    for (int i = 1; i <= 100; ++i) {
        const Switch s = switchByTap(screen, cycle[i % 5], false);
        if (!s.drawn)
            std::fprintf(stderr, "switch %d never drew\n", i);
        peak = std::max(peak, rssMiB());
        if (i == 5) {
            idleFor(2500);
            firstRound = rssMiB();
        }
    }
    idleFor(500);
    const double after = rssMiB();
    idleFor(2000);
    const double settled = rssMiB();
    const auto [usedAfter, freeAfter] = heapMiB();
    std::printf("rss after 100 history switches %.1f MiB, before %.1f MiB (%.2fx)\n", after, before,
                before > 0 ? after / before : 0);
    std::printf("  2.5 s after the last switch %.1f MiB\n", settled);
    std::printf("  after the first 5 switches (each mode once) %.1f MiB\n", firstRound);
    std::printf("  peak %.1f MiB; heap in use %.1f -> %.1f MiB, held free %.1f -> %.1f MiB; items %d -> %d\n",
                peak, usedBefore, usedAfter, freeBefore, freeAfter, itemsBefore,
                countItems(screen.window.contentItem()));
    return 0;
}

// Runs rssChild in a process of its own over the seeded file; its lines go to this one's output.
int switchInChild(const QString &path) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss-child"), path});
    child.waitForFinished(-1);
    return child.exitCode();
}

} // namespace

int main(int argc, char **argv) {
    prepareProcessEnvironment();
    bench::drawOffscreen();
    QGuiApplication app(argc, argv);
    Theme::installApplicationFont();
    if (argc > 2 && QByteArray(argv[1]) == "--rss-child") {
        Clock::setFixed(QDateTime::currentDateTime());
        return rssChild(QString::fromLocal8Bit(argv[2]));
    }
    // --only-rss: the switching process alone.
    const bool onlyRss = argc > 1 && QByteArray(argv[1]) == "--only-rss";
    const int reps = argc > 1 && !onlyRss ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    Clock::setFixed(now);

    SignedOut auth;
    AppContainer::Options options;
    options.databasePath = path;
    options.authService = &auth;
    AppContainer container(options);
    QElapsedTimer t;
    t.start();
    seed(*container.dbProvider(), now);
    std::printf("Seeded %d tasks, %d sessions with attributions in %.0f ms\n", kTasks, kSessions,
                double(t.elapsed()));

    if (onlyRss)
        return switchInChild(path);

    const HistoryRepositories repos{container.taskRepoProvider(), container.pomodoroRepoProvider(),
                                    container.sessionAttributionRepoProvider()};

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

    // The screen itself, switched by taps.
    HistoryWindow screen(&container);
    if (!screen.model())
        return 1;
    while (screen.model()->loading())
        idleFor(20);
    idleFor(300);
    std::printf("\n%-34s %12s %12s %14s\n", "view switched by a tap (ms)", "median stall", "worst stall",
                "UI CPU median");
    QStringList lines;
    for (RangeMode mode : {RangeMode::Month, RangeMode::Year, RangeMode::All}) {
        Sample stalls, cpu;
        for (int i = 0; i < reps; ++i) {
            for (bool tick : {true, false}) {
                switchByTap(screen, RangeMode::Week, false);
                const Switch s = switchByTap(screen, mode, tick);
                if (!s.drawn)
                    std::fprintf(stderr, "the %s view never drew\n", modeName(mode));
                (tick ? stalls : cpu).add(tick ? s.stall : s.cpu);
            }
        }
        std::printf("%-34s %12.1f %12.1f %14.1f\n", viewName(mode), stalls.median(),
                    *std::max_element(stalls.ms.begin(), stalls.ms.end()), cpu.median());
        lines << QStringLiteral("longest stall with the view %1 %2 ms")
                     .arg(QLatin1String(modeName(mode)))
                     .arg(*std::max_element(stalls.ms.begin(), stalls.ms.end()), 0, 'f', 1);
    }
    for (const QString &line : std::as_const(lines))
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);

    return switchInChild(path);
}
