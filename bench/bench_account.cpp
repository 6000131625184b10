// The app at a real account's size: 10,000 tasks (500 of them seeded open, fewer once the app's
// migrations have completed the open subtasks of completed parents; the figures after them are
// printed) and 40,000 finished tomatoes over five years, each figure beside the same over an
// empty database in the same language (English, as the account's).
//
//   build-release/bench/bench_account [runs]
//   build-release/bench/bench_account --seed <file>   (only writes the account's database)
//   build-release/bench/bench_account --only history  (only the walk over the account, up to the
//                                                      history switches and their memory)
//   build-release/bench/bench_account --only start [runs]  (only the first frames and the early keys)
//
// Every figure comes from a process of its own, started from this program with a fresh HOME that
// holds a copy of the seeded database as the app's own file (or the empty one), and
// the app started in it through the real start-up (AppStartup) in a window, as `main` starts it.
// Both files have the migrations done and the language stored; the empty one holds nothing else:
//   - the first frame and the memory: `runs` starts of each kind (7 by default), interleaved
//     account / empty, each process printing at its first frame the time since it started and its
//     peak resident memory, then ending; the medians are printed:
//       first frame account <ms> ms, empty <ms> ms, ratio <x>x
//       rss account <MiB> MiB, empty <MiB> MiB, ratio <x>x
//   - a key typed 0.1 s after the first frame: `runs` starts of each kind, interleaved, each
//     process typing one letter into the task tab's add field (through the display server under
//     X, as a keyboard does; posted from another thread offscreen) and printing the time from the
//     key to the frame that shows it; the worst and the median are printed:
//       key 0.1 s after the first frame shown in account <ms> ms (median <ms>), empty <ms> ms ...
//   - a walk per kind, in one process each: a 1 ms timer on the UI thread measures the longest
//     gap between two of its ticks over the 3 s after the first frame, then over each action
//     below, from the tap (or key) until what it opens has drawn and 200 ms more have passed:
//       longest stall after first frame <ms> ms
//       longest stall <action> <ms> ms, empty <ms> ms
//     for each tab by a tap, each history mode by a tap (worst of 20; until the history screen
//     shows the mode's body, its spinner gone; beside it the tap's first change, the first frame
//     that shows the mode's tab selected: `history <mode> first change`), the task editor opened
//     and closed (worst of 20), the attribution sheet opened (a tomato finishing while the
//     user waits), 1 MB pasted into the editor's Notes then 10 keys, and 1 MB in the add bar
//     then Enter; and the resident memory before and after 100 switches between history modes,
//     500 ms after the switch and, settled, 2.5 s after it:
//       rss after 100 history switches <MiB> MiB, before <MiB> MiB
//         settled: after <MiB> MiB, before <MiB> MiB
//
// QT_QPA_PLATFORM defaults to offscreen. Under Xvfb the scene graph's default OpenGL draws through
// Mesa's software rasteriser, whose frames cost the key figures most of their time; with
// QT_QUICK_BACKEND=software the window draws with Qt Quick's own software renderer instead.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "app/process_setup.h"
#include "bench_support.h"
#include "core/app_identity.h"
#include "core/clock.h"
#include "core/find_named.h"
#include "data/local/app_database.h"
#include "data/local/migrations.h"
#include "data/local/settings_dao.h"
#include "data/repositories/settings_repository.h"
#include "key_waits.h"
#include "support/walker.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

constexpr int kTasks = 10000;
constexpr int kSubtasks = 2000;
// One task in twenty is open: 500.
constexpr int kOpenEvery = 20;
constexpr int kSessions = 40000;
constexpr qint64 kFiveYears = 5 * 365 * 86400LL;
constexpr int kRepeats = 20;
constexpr int kHistorySwitches = 100;
constexpr int kSettleMs = 200;

// --- The account -------------------------------------------------------------------------------

// As the app leaves a file: its one-time migrations done, the language English.
void finishAsTheAppLeavesIt(AppDatabase &db) {
    await(runStartupMigrations(&db, SettingsRepository(SettingsDao(&db))));
    await(db.customStatement(
        QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('locale', 'en')")));
}

// The empty database of the same language.
void seedEmpty(const QString &file) {
    AppDatabase db(file);
    finishAsTheAppLeavesIt(db);
}

// 10,000 tasks over five years, a fifth of them subtasks, most with tags; one in twenty open
// (a tenth of those due in the coming weeks, some overdue), the rest completed; 40,000 finished
// tomatoes linked to them. Nobody signed in: the rows have no owner.
void seedAccount(const QString &file) {
    AppDatabase db(file);
    const QDateTime now = QDateTime::currentDateTime();
    QRandomGenerator rng(42);
    const QStringList tagSets{"work", "work,deep", "home", "study,reading", "health", "", "errand,home"};
    QList<TasksCompanion> tasks;
    for (int i = 0; i < kTasks; ++i) {
        const bool sub = i >= kTasks - kSubtasks;
        const bool open = i % kOpenEvery == 0;
        const QDateTime created = now.addSecs(-qint64(rng.bounded(quint32(kFiveYears))));
        TasksCompanion c =
            tasksCompanionInsert(bench::taskId(i), QStringLiteral("Task number %1 with a title").arg(i),
                                 created, created.addSecs(rng.bounded(86400)));
        c.sortOrder = qint64(i) * 1000;
        if (sub) {
            // Subtasks of open parents first, so that the open rows have children to show.
            const int parent = int(rng.bounded((kTasks - kSubtasks) / kOpenEvery)) * kOpenEvery;
            c.parentId = std::optional<QString>(
                bench::taskId(i % 3 == 0 ? parent : int(rng.bounded(kTasks - kSubtasks))));
        } else if (const QString tags = tagSets.at(i % tagSets.size()); !tags.isEmpty()) {
            c.tags = std::optional<QString>(tags);
        }
        if (open && !sub && (i / kOpenEvery) % 10 == 3) {
            c.deadline = std::optional<QDateTime>(now.addDays(2 + int(rng.bounded(30))));
        } else if (open && !sub && (i / kOpenEvery) % 10 == 7) {
            c.deadline = std::optional<QDateTime>(now.addDays(-1 - int(rng.bounded(10))));
        }
        if (open && !sub && (i / kOpenEvery) % 25 == 0)
            c.isPinned = true;
        if (!open) {
            c.isCompleted = true;
            c.completedAt = std::optional<QDateTime>(std::min(now, created.addSecs(rng.bounded(7 * 86400))));
        }
        tasks << c;
    }
    QList<PomodoroSessionsCompanion> sessions;
    QList<SessionAttributionsCompanion> links;
    bench::seedSessions(rng, now, kFiveYears, kSessions, kTasks, std::nullopt, sessions, links);
    bench::insertSeed(db, tasks, sessions, links);
    finishAsTheAppLeavesIt(db);
}

// What a seeded file holds once the app has opened it.
struct Seeded {
    int tasks = 0;
    int open = 0;
    int sessions = 0;
};

Seeded countSeeded(const QString &file) {
    AppDatabase db(file);
    const auto count = [&db](const char *sql) {
        const QList<QVariantMap> rows = await(db.customSelect(QString::fromLatin1(sql)));
        return rows.isEmpty() || rows.first().isEmpty() ? 0 : int(rows.first().first().toLongLong());
    };
    return {
        count("SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL"),
        count("SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL AND is_completed = 0 AND is_template = 0"),
        count("SELECT COUNT(*) FROM pomodoro_sessions WHERE deleted_at IS NULL AND status = 'completed' "
              "AND type = 'work'")};
}

// --- What the walk measures --------------------------------------------------------------------

QByteArray statusField(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').constFirst();
    return "0";
}

double rssMiB() {
    return statusField("VmRSS:").toDouble() / 1024.0;
}

// Waits until the window has drawn a frame whose scene was synchronised after `ready` held, then
// kSettleMs more.
bool drawnAfter(QQuickWindow *window, const std::function<bool()> &ready, int timeoutMs = 60000) {
    bool readyAtSync = false;
    bool drawn = false;
    const auto sync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [&] { readyAtSync = ready(); },
        Qt::DirectConnection);
    const auto swap = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (readyAtSync)
            drawn = true;
    });
    window->update();
    const bool ok = bench::turnUntil(
        [&] {
            if (!drawn)
                window->update();
            return drawn;
        },
        timeoutMs);
    QObject::disconnect(sync);
    QObject::disconnect(swap);
    bench::idleFor(kSettleMs);
    return ok;
}

bool popupOpen(const Walker &walk, const QString &name) {
    QObject *popup = walk.object(name);
    return popup && popup->property("opened").toBool();
}

bool tabReady(const Walker &walk, int index) {
    static const char *const pages[] = {"taskPage", "timerPage", "historyPage"};
    QObject *page = walk.object(QString::fromLatin1(pages[index]));
    QObject *bar = walk.object(QStringLiteral("bottomBar"));
    if (!page || !bar || !page->property("ready").toBool() || bar->property("position").toReal() != index)
        return false;
    if (index != 2)
        return true;
    QObject *model = walk.object(QStringLiteral("historyModel"), page);
    return model && !model->property("loading").toBool();
}

QObject *historyModel(const Walker &walk) {
    return walk.object(QStringLiteral("historyModel"), walk.object(QStringLiteral("historyPage")));
}

// What one walk found: a name per figure.
using Figures = QList<QPair<QString, double>>;

// 1 MB of text as a user pastes it: lines of words, mixed Latin and Chinese.
QString megabyteOfText(bool lines) {
    static const QStringList words{"tomato", "番茄",   "garden", "土豆",  "report", "deadline",
                                   "写周报", "review", "#work",  "notes", "读书",   "call"};
    QRandomGenerator rng(7);
    QString text;
    text.reserve(1 << 20);
    int column = 0;
    while (text.size() * 2 < (1 << 20)) {
        const QString &w = words.at(int(rng.bounded(int(words.size()))));
        text += w;
        column += int(w.size()) + 1;
        if (lines && column > 70) {
            text += u'\n';
            column = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

struct Walk {
    AppStartup *app = nullptr;
    std::unique_ptr<Walker> walk;
    bench::StallMeter meter;
    Figures figures;
    std::shared_ptr<std::atomic<qint64>> clockOffset;

    QQuickWindow *window() const { return app->window(); }
    void put(const QString &name, double value) { figures << qMakePair(name, value); }

    // Taps the item and gives the longest stall until `done` has drawn; `atTap` runs just before
    // the tap.
    double tapAndMeasure(QQuickItem *item, const std::function<bool()> &done,
                         const std::function<void()> &atTap = {}) {
        if (!item || !walk->waitStill(item))
            return -1;
        const QPointF at = Walker::centreOf(item);
        QTest::mouseMove(window(), at.toPoint());
        bench::idleFor(30);
        meter.start();
        if (atTap)
            atTap();
        walk->tapAt(at);
        const bool ok = drawnAfter(window(), done);
        const double stall = meter.stop();
        return ok ? stall : -1;
    }

    double tapTab(int index) {
        return tapAndMeasure(walk->named(QStringLiteral("bottomBarItem%1").arg(index)),
                             [this, index] { return tabReady(*walk, index); });
    }

    // The longest stall until the history screen shows the mode's body; `firstChange` the time
    // from the tap to the first frame that shows the mode's tab selected.
    double tapHistoryMode(int mode, double *firstChange = nullptr) {
        QObject *model = historyModel(*walk);
        QQuickItem *tab = walk->named(QStringLiteral("modeTab%1").arg(mode));
        QObject *body =
            walk->object(QStringLiteral("historyBody"), walk->object(QStringLiteral("historyPage")));
        if (!model || !tab || !body)
            return -1;
        QElapsedTimer sinceTap;
        bool selectedAtSync = false;
        double changed = -1;
        const auto sync = QObject::connect(
            window(), &QQuickWindow::beforeSynchronizing, window(),
            [&] { selectedAtSync = sinceTap.isValid() && tab->property("checked").toBool(); },
            Qt::DirectConnection);
        const auto swap = QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&] {
            if (selectedAtSync && changed < 0)
                changed = double(sinceTap.nsecsElapsed()) / 1e6;
        });
        const auto tapped = QObject::connect(model, SIGNAL(modeChanged()), window(), SLOT(update()));
        const double stall = tapAndMeasure(
            tab,
            [model, body, mode] {
                return model->property("mode").toInt() == mode && !model->property("loading").toBool() &&
                       body->property("visible").toBool();
            },
            [&sinceTap] { sinceTap.start(); });
        QObject::disconnect(sync);
        QObject::disconnect(swap);
        QObject::disconnect(tapped);
        if (firstChange)
            *firstChange = changed;
        return stall;
    }

    QQuickItem *firstTaskTitle() const {
        const QList<QQuickItem *> titles = walk->allNamed(QStringLiteral("taskTitle"));
        return titles.isEmpty() ? nullptr : titles.constFirst();
    }

    bool openEditor(double *stall) {
        *stall = tapAndMeasure(firstTaskTitle(), [this] {
            return popupOpen(*walk, QStringLiteral("taskEditSheet")) &&
                   walk->named(QStringLiteral("titleField"));
        });
        return *stall >= 0;
    }

    bool closeEditor(double *stall) {
        *stall = tapAndMeasure(walk->waitNamed(QStringLiteral("editorClose")),
                               [this] { return !walk->named(QStringLiteral("taskEditSheet")); });
        return *stall >= 0;
    }

    // historyOnly: ends after the history switches and their memory.
    void run(bool historyOnly) {
        // Tabs by a tap: the timer, the history, back to the tasks.
        put(QStringLiteral("tab timer"), tapTab(1));
        put(QStringLiteral("tab history"), tapTab(2));
        put(QStringLiteral("tab tasks"), tapTab(0));

        // History modes by a tap, worst of kRepeats; each from another mode.
        tapTab(2);
        static const char *const modeNames[] = {"day", "week", "month", "year", "all-time"};
        for (int mode = 0; mode < 5; ++mode) {
            double worst = 0;
            std::vector<double> changes;
            for (int i = 0; i < kRepeats; ++i) {
                tapHistoryMode(mode == 1 ? 0 : 1);
                double change = -1;
                const double s = tapHistoryMode(mode, &change);
                worst = s < 0 || worst < 0 ? -1 : std::max(worst, s);
                changes.push_back(change);
            }
            put(QStringLiteral("history %1").arg(QLatin1String(modeNames[mode])), worst);
            const bool allChanged =
                std::all_of(changes.begin(), changes.end(), [](double c) { return c >= 0; });
            put(QStringLiteral("history %1 first change").arg(QLatin1String(modeNames[mode])),
                allChanged ? *std::max_element(changes.begin(), changes.end()) : -1);
        }

        // Memory over 100 switches between the modes that load the most: 500 ms after the last
        // switch, and 2.5 s after it.
        tapHistoryMode(1);
        bench::idleFor(500);
        const double before = rssMiB();
        bench::idleFor(2000);
        const double beforeSettled = rssMiB();
        for (int i = 0; i < kHistorySwitches; ++i)
            tapHistoryMode(2 + i % 3);
        tapHistoryMode(1);
        bench::idleFor(500);
        put(QStringLiteral("rss before"), before);
        put(QStringLiteral("rss after"), rssMiB());
        bench::idleFor(2000);
        put(QStringLiteral("rss before settled"), beforeSettled);
        put(QStringLiteral("rss after settled"), rssMiB());
        if (historyOnly)
            return;

        // The editor opened and closed, worst of kRepeats (over an empty store, on a task added
        // first).
        tapTab(0);
        if (!firstTaskTitle() && walk->tapNamed(QStringLiteral("addTaskField"))) {
            walk->type(QStringLiteral("A task"));
            walk->key(Qt::Key_Return);
            if (!waitFor([this] { return firstTaskTitle() != nullptr; }))
                std::fprintf(stderr, "the added task never showed\n");
            bench::idleFor(300);
        }
        double worstOpen = 0;
        for (int i = 0; i < kRepeats; ++i) {
            double open = -1, close = -1;
            if (!openEditor(&open) || !closeEditor(&close)) {
                worstOpen = -1;
                break;
            }
            worstOpen = std::max({worstOpen, open, close});
        }
        put(QStringLiteral("editor opened and closed"), worstOpen);

        // The attribution sheet: a tomato started on the timer tab, then the clock moves on as
        // the user waits, and the sheet opens when the tomato ends.
        tapTab(1);
        double sheet = -1;
        if (QQuickItem *start = walk->waitNamed(QStringLiteral("startButton"));
            start && walk->tap(start) && walk->waitNamed(QStringLiteral("pauseButton"))) {
            bench::idleFor(300);
            meter.start();
            clockOffset->fetch_add(3600);
            const bool ok = drawnAfter(window(), [this] {
                QObject *view = walk->object(QStringLiteral("attributionSheet"));
                return view && view->property("opened").toBool() &&
                       walk->named(QStringLiteral("attributionList"));
            });
            sheet = ok ? meter.stop() : (meter.stop(), -1.0);
        }
        put(QStringLiteral("attribution sheet opened"), sheet);
        // Away without harvesting: the tomato is discarded.
        if (walk->tapNamed(QStringLiteral("attributionAbandonButton")))
            walk->tapNamed(QStringLiteral("attributionDiscardConfirm"));
        bench::turnUntil([this] { return !popupOpen(*walk, QStringLiteral("attributionSheet")); }, 10000);
        bench::idleFor(500);
        tapTab(0);

        // 1 MB pasted into the editor's Notes, then 10 keys.
        double notes = -1;
        double open = -1;
        if (openEditor(&open)) {
            QQuickItem *field = walk->waitNamed(QStringLiteral("notesField"));
            if (field && walk->tap(field)) {
                QGuiApplication::clipboard()->setText(megabyteOfText(true));
                bench::idleFor(100);
                meter.start();
                walk->key(Qt::Key_V, Qt::ControlModifier);
                bool ok = drawnAfter(window(), [] { return true; });
                for (int i = 0; ok && i < 10; ++i) {
                    walk->key(Qt::Key(Qt::Key_A + i));
                    ok = drawnAfter(window(), [] { return true; });
                }
                notes = ok ? meter.stop() : (meter.stop(), -1.0);
            }
            double close = -1;
            closeEditor(&close);
            // A changed note may ask whether to keep it.
            bench::idleFor(500);
        }
        put(QStringLiteral("1 MB pasted into Notes then 10 keys"), notes);

        // 1 MB in the add bar, then Enter, until the new row has drawn.
        double add = -1;
        QObject *screen = walk->object(QStringLiteral("taskListScreen"));
        QObject *model = screen ? screen->property("viewModel").value<QObject *>() : nullptr;
        if (QQuickItem *field = walk->waitNamed(QStringLiteral("addTaskField"));
            model && field && walk->tap(field)) {
            const int before = model->property("currentCount").toInt();
            QGuiApplication::clipboard()->setText(megabyteOfText(false));
            bench::idleFor(100);
            meter.start();
            walk->key(Qt::Key_V, Qt::ControlModifier);
            bool ok = drawnAfter(window(), [] { return true; });
            walk->key(Qt::Key_Return);
            ok = ok && drawnAfter(window(), [model, before] {
                     return model->property("currentCount").toInt() == before + 1;
                 });
            add = ok ? meter.stop() : (meter.stop(), -1.0);
        }
        put(QStringLiteral("1 MB in the add bar then Enter"), add);
    }
};

void printFigures(const Figures &figures) {
    for (const auto &[name, value] : figures)
        std::printf("F %s\t%.1f\n", qPrintable(name), value);
    std::fflush(stdout);
}

// --- The child processes -----------------------------------------------------------------------

// `--first-frame`: the time to the app's first frame that shows the task tab with its tasks, and
// the peak memory then; `--early-key`: a key typed 0.1 s after that frame; `--walk`: the stalls
// and the memory of the walk.
int childMain(int argc, char *argv[], bool walkRun, bool historyOnly, bool earlyKeyRun = false) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);

    // The walk moves the app's clock on, as a user who waits for a tomato to end.
    auto offset = std::make_shared<std::atomic<qint64>>(0);
    ScopedClock clock([offset] { return QDateTime::currentDateTime().addSecs(offset->load()); });

    AppStartup::Options options;
    options.sinceStart = &sinceStart;
    options.exit = [](int code) { QCoreApplication::exit(code); };
    AppStartup run(options);
    // The first frame that shows the task tab with its tasks (the window may draw before the
    // shell is in it).
    bool firstFrame = false;
    std::function<void()> atFirstFrame;
    bool shown = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &run, [&] {
        QQuickWindow *window = run.window();
        if (!window)
            return;
        watch.stop();
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [&, window] {
                if (shown)
                    return;
                QObject *page = findNamed(window->contentItem(), QStringLiteral("taskPage"));
                QObject *list = page ? findNamed(page, QStringLiteral("taskListScreen")) : nullptr;
                QObject *vm = list ? list->property("viewModel").value<QObject *>() : nullptr;
                shown = page && page->property("ready").toBool() && vm &&
                        vm->property("status").toString() != QLatin1String("loading");
            },
            Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!shown || firstFrame)
                return;
            firstFrame = true;
            atFirstFrame();
        });
    });
    watch.start();
    if (earlyKeyRun) {
        // One letter typed into the task tab's add field 0.1 s after the first frame.
        std::unique_ptr<bench::KeyWaits> key;
        atFirstFrame = [&] {
            QQuickWindow *window = run.window();
            key = std::make_unique<bench::KeyWaits>(
                window, [window] { return bench::addFieldShows(window, u'q'); }, 1, 100, 0);
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &run, [&] {
            if (key && key->allShown())
                QCoreApplication::exit(0);
            else if (sinceStart.elapsed() > 30000)
                QCoreApplication::exit(1);
        });
        poll.start(5);
        run.start();
        const bool shown = app.exec() == 0;
        std::printf("early-key ms=%.1f\n", shown ? key->longest() : -1.0);
        std::fflush(stdout);
        return 0;
    }
    if (!walkRun) {
        atFirstFrame = [&] {
            std::printf("first-frame ms=%lld peak-rss-kib=%s\n", qint64(sinceStart.elapsed()),
                        statusField("VmHWM:").constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        };
        run.start();
        return app.exec();
    }

    Walk walk;
    walk.app = &run;
    walk.clockOffset = offset;
    // From the first frame: the 3 s after it.
    atFirstFrame = [&] { walk.meter.start(); };
    run.start();
    if (!bench::turnUntil([&] { return firstFrame; }))
        return 1;
    bench::idleFor(3000);
    walk.put(QStringLiteral("after first frame"), walk.meter.stop());
    if (!bench::turnUntil([&] { return run.isStarted() && run.shell() && run.shell()->started(); }))
        return 1;
    walk.walk = std::make_unique<Walker>(run.window());
    run.window()->requestActivate();
    bench::idleFor(500);
    walk.run(historyOnly);
    printFigures(walk.figures);
    return 0;
}

// --- The parent --------------------------------------------------------------------------------

struct Home {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // A fresh HOME, with a copy of `database` as the app's own file (none: no file).
    explicit Home(const QString &database, const QString &relativePath) {
        const QString runtime = dir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!database.isEmpty()) {
            const QString target = dir.filePath(relativePath);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(database, target);
        }
    }
};

struct FrameSample {
    double ms = 0;
    double rssMiB = 0;
};

// Starts the child kind `argument` in a fresh HOME and gives the first match of `pattern` in what
// it prints, with the time from its start to that line as seen from here.
struct ChildLine {
    QRegularExpressionMatch match;
    double ms = 0;
};

std::optional<ChildLine> childLine(const QString &program, const QString &database,
                                   const QString &relativePath, const QString &argument,
                                   const QRegularExpression &pattern) {
    Home home(database, relativePath);
    QProcess process;
    process.setProcessEnvironment(home.env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {argument});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray output;
    std::optional<ChildLine> line;
    while (!line && clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
        output += process.readAllStandardOutput();
        const auto match = pattern.match(QString::fromUtf8(output));
        if (match.hasMatch())
            line = ChildLine{match, double(clock.nsecsElapsed()) / 1e6};
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return line;
}

std::optional<FrameSample> firstFrameOnce(const QString &program, const QString &database,
                                          const QString &relativePath) {
    static const QRegularExpression pattern(QStringLiteral(R"(first-frame ms=(\d+) peak-rss-kib=(\d+))"));
    const std::optional<ChildLine> line =
        childLine(program, database, relativePath, QStringLiteral("--first-frame"), pattern);
    if (!line)
        return std::nullopt;
    return FrameSample{line->ms, line->match.captured(2).toDouble() / 1024.0};
}

// The time from the early key to the frame that shows it; negative when no frame showed it.
std::optional<double> earlyKeyOnce(const QString &program, const QString &database,
                                   const QString &relativePath) {
    static const QRegularExpression pattern(QStringLiteral(R"(early-key ms=(-?[\d.]+))"));
    const std::optional<ChildLine> line =
        childLine(program, database, relativePath, QStringLiteral("--early-key"), pattern);
    if (!line)
        return std::nullopt;
    return line->match.captured(1).toDouble();
}

QHash<QString, double> walkOnce(const QString &program, const QString &database, const QString &relativePath,
                                bool historyOnly = false) {
    Home home(database, relativePath);
    QProcess process;
    process.setProcessEnvironment(home.env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--walk")};
    if (historyOnly)
        arguments << QStringLiteral("history");
    process.start(program, arguments);
    QHash<QString, double> figures;
    if (!process.waitForFinished(15 * 60 * 1000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("F "))
            continue;
        const QList<QByteArray> parts = line.mid(2).split('\t');
        if (parts.size() == 2)
            figures.insert(QString::fromUtf8(parts.at(0)), parts.at(1).toDouble());
    }
    return figures;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? T{} : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString figureText(const QHash<QString, double> &figures, const QString &name) {
    if (!figures.contains(name))
        return QStringLiteral("(none)");
    const double v = figures.value(name);
    return v < 0 ? QStringLiteral("(did not finish)") : QString::number(v, 'f', 1);
}

// The time from a tap on each history mode to the first frame that shows it selected, worst of the
// repetitions.
void printFirstChanges(const QHash<QString, double> &figures, const QHash<QString, double> *empty) {
    for (const char *mode : {"day", "week", "month", "year", "all-time"}) {
        const QString name = QStringLiteral("history %1 first change").arg(QLatin1String(mode));
        std::printf("history %s first change %s ms", mode, qPrintable(figureText(figures, name)));
        if (empty)
            std::printf(", empty %s ms", qPrintable(figureText(*empty, name)));
        std::printf("\n");
    }
}

// The resident memory around the history switches of a walk.
void printSwitchMemory(const QHash<QString, double> &figures) {
    std::printf("rss after %d history switches %s MiB, before %s MiB\n", kHistorySwitches,
                qPrintable(figureText(figures, QStringLiteral("rss after"))),
                qPrintable(figureText(figures, QStringLiteral("rss before"))));
    std::printf("  settled: after %s MiB, before %s MiB\n",
                qPrintable(figureText(figures, QStringLiteral("rss after settled"))),
                qPrintable(figureText(figures, QStringLiteral("rss before settled"))));
}

} // namespace

int main(int argc, char *argv[]) {
    prepareProcessEnvironment();
    if (argc > 1 && (qstrcmp(argv[1], "--first-frame") == 0 || qstrcmp(argv[1], "--walk") == 0 ||
                     qstrcmp(argv[1], "--early-key") == 0))
        return childMain(argc, argv, qstrcmp(argv[1], "--walk") == 0,
                         argc > 2 && qstrcmp(argv[2], "history") == 0, qstrcmp(argv[1], "--early-key") == 0);

    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // `--seed <file>`: only writes the account's database there (for runs driven from outside).
    if (argc > 2 && qstrcmp(argv[1], "--seed") == 0) {
        seedAccount(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    const bool historyOnly = argc > 2 && qstrcmp(argv[1], "--only") == 0 && qstrcmp(argv[2], "history") == 0;
    const bool startOnly = argc > 2 && qstrcmp(argv[1], "--only") == 0 && qstrcmp(argv[2], "start") == 0;
    const int runs = startOnly && argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt())
                     : argc > 1 && !historyOnly && !startOnly
                         ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt())
                         : 7;
    const QString program = app.applicationFilePath();

    // Where the app keeps its database below a HOME.
    QString relativePath;
    {
        QTemporaryDir probe;
        const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", probe.path().toUtf8());
        qputenv("XDG_DATA_HOME", (probe.path() + QStringLiteral("/.local/share")).toUtf8());
        relativePath = QDir(probe.path()).relativeFilePath(AppDatabase::defaultFilePath());
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    }

    QTemporaryDir seedDir;
    const QString account = seedDir.filePath(QStringLiteral("account.sqlite"));
    const QString empty = seedDir.filePath(QStringLiteral("empty.sqlite"));
    QElapsedTimer seeding;
    seeding.start();
    seedAccount(account);
    seedEmpty(empty);
    const Seeded seeded = countSeeded(account);
    std::printf("seeded %d tasks (%d open after the migrations), %d sessions with attributions in %.0f ms; "
                "both databases in English\n",
                seeded.tasks, seeded.open, seeded.sessions, double(seeding.elapsed()));
    std::printf("QT_QPA_PLATFORM=%s, QT_QUICK_BACKEND=%s, %d starts of each kind, interleaved\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))),
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", QStringLiteral("(default)"))), runs);
    std::fflush(stdout);
    if (historyOnly) {
        const QHash<QString, double> walked = walkOnce(program, account, relativePath, true);
        for (const char *action :
             {"history day", "history week", "history month", "history year", "history all-time"})
            std::printf("longest stall %s %s ms\n", action,
                        qPrintable(figureText(walked, QString::fromLatin1(action))));
        printFirstChanges(walked, nullptr);
        printSwitchMemory(walked);
        return 0;
    }

    std::vector<double> ms[2], rss[2];
    for (int i = 0; i < runs; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const std::optional<FrameSample> s =
                firstFrameOnce(program, kind == 0 ? account : empty, relativePath);
            if (!s) {
                std::fprintf(stderr, "run %d: the app did not report its first frame\n", i + 1);
                return 1;
            }
            ms[kind].push_back(s->ms);
            rss[kind].push_back(s->rssMiB);
        }
    }
    const double msAccount = median(ms[0]), msEmpty = median(ms[1]);
    const double rssAccount = median(rss[0]), rssEmpty = median(rss[1]);
    std::printf("first frame account %.1f ms, empty %.1f ms, ratio %.2fx\n", msAccount, msEmpty,
                msAccount / msEmpty);
    std::printf("rss account %.1f MiB, empty %.1f MiB, ratio %.2fx\n", rssAccount, rssEmpty,
                rssAccount / rssEmpty);
    std::fflush(stdout);

    std::vector<double> keys[2];
    for (int i = 0; i < runs; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const std::optional<double> ms = earlyKeyOnce(program, kind == 0 ? account : empty, relativePath);
            if (!ms) {
                std::fprintf(stderr, "run %d: the app did not report the early key\n", i + 1);
                return 1;
            }
            // A key that no frame showed counts as the worst.
            keys[kind].push_back(*ms < 0 ? std::numeric_limits<double>::infinity() : *ms);
        }
    }
    std::printf("key 0.1 s after the first frame shown in account %.1f ms (median %.1f), empty %.1f ms "
                "(median %.1f)\n",
                *std::max_element(keys[0].begin(), keys[0].end()), median(keys[0]),
                *std::max_element(keys[1].begin(), keys[1].end()), median(keys[1]));
    std::fflush(stdout);
    if (startOnly)
        return 0;

    const QHash<QString, double> full = walkOnce(program, account, relativePath);
    const QHash<QString, double> emptyWalk = walkOnce(program, empty, relativePath);
    std::printf("longest stall after first frame %s ms, empty %s ms\n",
                qPrintable(figureText(full, QStringLiteral("after first frame"))),
                qPrintable(figureText(emptyWalk, QStringLiteral("after first frame"))));
    for (const char *action :
         {"tab timer", "tab history", "tab tasks", "history day", "history week", "history month",
          "history year", "history all-time", "editor opened and closed", "attribution sheet opened",
          "1 MB pasted into Notes then 10 keys", "1 MB in the add bar then Enter"}) {
        const QString name = QString::fromLatin1(action);
        std::printf("longest stall %s %s ms, empty %s ms\n", action, qPrintable(figureText(full, name)),
                    qPrintable(figureText(emptyWalk, name)));
    }
    printFirstChanges(full, &emptyWalk);
    printSwitchMemory(full);
    return 0;
}
