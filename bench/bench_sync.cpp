// What a sync run fetches once the device is in step: rows and bytes of the pulls per run, over
// a user with 3,000 synced rows (2,000 tasks, 1,000 sessions, all edited within the last ten
// days) on the stand-in backend.
//
//   build/bench/bench_sync [rows]
//
// Prints one line per kind of run: the first run (no cursors), steady runs (nothing changed),
// a run after one local edit and the run after it (which fetches the device's own pushed row
// once), and the look-back run that follows a restart or a realtime reconnect. A steady run
// fetches no rows.

#include "data/sync/sync_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>

using synctest::Device;

namespace {

constexpr int kLongMs = 10 * 60 * 1000;

QString taskId(int i) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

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
    for (const QString &table : {QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions"),
                                 QStringLiteral("session_attributions")}) {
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? qMax(3, QString::fromLocal8Bit(argv[1]).toInt()) : 3000;
    const int taskCount = total * 2 / 3;

    StandInBackend backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the stand-in backend did not start\n");
        return 1;
    }
    const QString userId = backend.createUser(QStringLiteral("bench@example.com"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < total; ++i) {
        // Spread over the last ten days, newest last: all inside the look-back.
        const QDateTime at = now.addSecs(-10 * 86400 + qint64(i) * 10 * 86400 / total - 60);
        if (i < taskCount) {
            backend.putRow(
                QStringLiteral("tasks"),
                synctest::remoteTask(taskId(i), userId, at,
                                     QStringLiteral("Task %1 with a title of ordinary length").arg(i)));
        } else {
            const QString id = QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            backend.putRow(QStringLiteral("pomodoro_sessions"), synctest::remoteSession(id, userId, at));
        }
    }

    BackendConfig config = synctest::configFor(backend);
    config.requestTimeoutMs = kLongMs;
    Device d(config, QStringLiteral("bench"));
    await(d.client->initialize());
    await(d.client->getSessionFromUrl(StandInBackend::callbackUrl(backend.createSession(userId))));

    std::printf("bench_sync: %d synced rows (%d tasks, %d sessions) on the stand-in backend\n", total,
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
    return 0;
}
