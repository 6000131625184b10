// Opening the attribution sheet over a real account's database: 10,000 tasks (500 of them open, a
// fifth of the open ones subtasks, some with deadlines), 40,000 completed work sessions over five
// years with their attribution rows, and the tomato just finished, during which three tasks were
// completed. The sheet is opened as the app opens it: its driver makes the sheet's controller and
// a host like the main shell's builds the QML sheet on first use and keeps it for later openings.
//
// Per opening, the longest gap between two ticks of a 1 ms timer from the request until the sheet
// has drawn with the finished session's read in place and 300 ms more have passed; printed as
// `longest stall attribution sheet opened <ms> ms` (the worst of the openings, the first included)
// with the first opening and the median of the others beside it.
//
//   build-release/bench/bench_attribution [openings]
//
// With QLM_BENCH_TRACE set it prints, per opening, every gap over 4 ms and every frame (the time
// from the scene's synchronisation to its swap), each at its time since the request.

#include "app/attribution_sheet_controller.h"
#include "app/attribution_sheet_driver.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/local_zone.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/sync/auth_service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <time.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace bench;

namespace {

constexpr int kTasks = 10000;
constexpr int kOpen = 500;
constexpr int kSessions = 40000;
constexpr qint64 kFiveYears = 5 * 365 * 86400LL;
const QString kFinished = QStringLiteral("20000000-0000-4000-8000-000000000001");

class SignedOut : public AuthService {
public:
    AuthStateSnapshot current() const override { return AuthStateSnapshot{}; }
};

void seed(AppDatabase &db, const QDateTime &now) {
    QRandomGenerator rng(7);
    const QStringList tagSets{"work", "work,deep", "home", "study,reading", "health", ""};
    const QDateTime start = now.addSecs(-1560), end = now.addSecs(-60);
    QList<TasksCompanion> tasks;
    for (int i = 0; i < kTasks; ++i) {
        // The open tasks come last: their parents are open tasks too.
        const bool open = i >= kTasks - kOpen;
        const bool sub = open && i >= kTasks - kOpen / 5;
        const QDateTime created = now.addSecs(-qint64(rng.bounded(quint32(kFiveYears))));
        TasksCompanion c =
            tasksCompanionInsert(taskId(i), QStringLiteral("Task number %1 with a title").arg(i), created,
                                 created.addSecs(rng.bounded(86400)));
        c.sortOrder = i * 1000;
        if (sub)
            c.parentId = std::optional<QString>(taskId(kTasks - kOpen + int(rng.bounded(kOpen - kOpen / 5))));
        else if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty())
            c.tags = std::optional<QString>(tags);
        if (open && !sub && i % 7 == 0)
            c.deadline = std::optional<QDateTime>(now.addDays(qint64(rng.bounded(40)) - 10));
        if (!open) {
            c.isCompleted = true;
            // Three of them during the finished tomato.
            c.completedAt = std::optional<QDateTime>(
                i < 3 ? start.addSecs(300 * (i + 1))
                      : std::min(start.addSecs(-60), created.addSecs(rng.bounded(7 * 86400))));
        }
        tasks << c;
    }
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    seedSessions(rng, start.addSecs(-3600), kFiveYears, kSessions, kTasks, std::nullopt, sessions, links);
    PomodoroSessionsCompanion finished =
        pomodoroSessionsCompanionInsert(kFinished, "work", start, 25, "completed", start, end);
    finished.endedAt = std::optional<QDateTime>(end);
    sessions << finished;
    insertSeed(db, tasks, sessions, links);
}

// A host like the main shell's: the sheet is built on first use and kept.
const char *kHost = R"(
import QtQuick
import Quillmere
Window {
    id: host
    width: 360; height: 700; visible: true
    property AttributionSheetDriver attribution: null
    property var sheet: null
    Component { id: sheetComponent; AttributionSheet {} }
    function showSheet() {
        const c = host.attribution ? host.attribution.sheet : null;
        if (host.sheet || !c)
            return;
        host.sheet = sheetComponent.createObject(host.contentItem, {controller: c});
        host.sheet.controller = Qt.binding(() => host.attribution ? host.attribution.sheet : null);
        host.sheet.open();
    }
    Connections {
        target: host.attribution
        function onSheetChanged() { host.showSheet(); }
    }
}
)";

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void turnFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    LocalZone::pinSystemZone();
    drawOffscreen();
    QGuiApplication app(argc, argv);
    Theme::installApplicationFont();
    const int openings = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    Clock::setFixed(now);

    SignedOut auth;
    AppContainer::Options options;
    options.databasePath = dir.filePath(QStringLiteral("bench.sqlite"));
    options.authService = &auth;
    AppContainer container(options);
    QElapsedTimer t;
    t.start();
    seed(*container.dbProvider(), now);
    std::printf("Seeded %d tasks (%d open), %d sessions with attributions in %.0f ms\n", kTasks, kOpen,
                kSessions, double(t.elapsed()));
    container.timerProvider();
    while (!container.taskListProvider().hasData() || container.taskListProvider().value->size() != kTasks)
        turnFor(20);

    Strings strings(QStringLiteral("en"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    RunInstance<Strings>::set(&strings);
    RunInstance<AppContainer>::set(&container);
    AttributionSheetDriver driver(&container, nullptr);
    QQmlComponent component(&engine);
    component.setData(kHost, QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setProperty("attribution", QVariant::fromValue(&driver));
    turnFor(500);

    std::vector<double> stalls, cpu;
    int rows = 0;
    for (int i = 0; i < openings; ++i) {
        double stall = 0;
        QElapsedTimer gap;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QElapsedTimer since;
        since.start();
        const bool trace = qEnvironmentVariableIsSet("QLM_BENCH_TRACE");
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double g = double(gap.nsecsElapsed()) / 1e6;
            if (trace && g > 4)
                std::printf("    %7.1f gap %.1f\n", double(since.nsecsElapsed()) / 1e6, g);
            stall = std::max(stall, g);
            gap.restart();
        });
        QElapsedTimer frame;
        if (trace) {
            QObject::connect(
                window, &QQuickWindow::beforeSynchronizing, &ticker, [&] { frame.start(); },
                Qt::DirectConnection);
            QObject::connect(window, &QQuickWindow::frameSwapped, &ticker, [&] {
                std::printf("    %7.1f frame %.1f\n", double(since.nsecsElapsed()) / 1e6,
                            double(frame.nsecsElapsed()) / 1e6);
            });
        }
        // Drawn: a frame whose scene was taken once the sheet stood open over its finished session.
        QEventLoop loop;
        bool readyAtSync = false, drawn = false;
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, &ticker,
            [&] {
                AttributionSheetController *c = driver.sheet();
                QObject *sheet = root->property("sheet").value<QObject *>();
                readyAtSync = c && c->sessionWindowKnown() && sheet && sheet->property("opened").toBool();
            },
            Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &ticker, [&] {
            if (readyAtSync && !drawn) {
                drawn = true;
                QTimer::singleShot(300, &loop, &QEventLoop::quit);
            }
        });
        gap.start();
        ticker.start();
        const double cpuAtStart = threadCpuMs();
        driver.showAttributionSheet(kFinished);
        if (trace)
            std::printf("    %7.1f shown (sync part)\n", double(since.nsecsElapsed()) / 1e6);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        ticker.stop();
        cpu.push_back(threadCpuMs() - cpuAtStart);
        if (!drawn)
            std::fprintf(stderr, "opening %d never drew\n", i + 1);
        if (driver.sheet())
            rows = driver.sheet()->rows()->count();
        stalls.push_back(stall);
        driver.stop();
        while (driver.running())
            turnFor(20);
        turnFor(400);
    }
    std::vector<double> later(stalls.begin() + 1, stalls.end());
    std::sort(later.begin(), later.end());
    std::vector<double> laterCpu(cpu.begin() + 1, cpu.end());
    std::sort(laterCpu.begin(), laterCpu.end());
    std::printf(
        "sheet rows %d; first opening %.1f ms (UI thread CPU %.1f ms), later openings median %.1f ms (UI "
        "thread CPU %.1f ms, with the 1 ms ticker)\n",
        rows, stalls.front(), cpu.front(), later.empty() ? 0.0 : later[later.size() / 2],
        laterCpu.empty() ? 0.0 : laterCpu[laterCpu.size() / 2]);
    std::printf("longest stall attribution sheet opened %.1f ms\n",
                *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
