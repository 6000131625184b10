#pragma once

// What the benchmarks share: turns of the event loop and a window's next frame, a screen in a
// window of its own, the figures of repeated runs, and the seeded records. Coroutines are awaited
// with the tests' await().

#include "app/process_setup.h"
#include "core/providers.h"
#include "core/slice_incubation_controller.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// How long the timer has run, in ms.
inline double elapsedMs(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Turns the event loop without rest for `ms`, as a busy UI thread does.
inline void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop for `ms`, idle between events. Not QTest::qWait: it sleeps between its turns
// of the loop, which would hold up answers that come meanwhile and show as stalls.
inline void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until the condition holds (false after `timeoutMs`).
inline bool turnUntil(const std::function<bool()> &condition, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Waits for the window's next frame; false when none comes within `timeoutMs`.
inline bool nextFrame(QQuickWindow *window, int timeoutMs = 120000) {
    bool swapped = false;
    const auto c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return swapped;
}

// Before the application starts: no screen and Qt Quick's software renderer, unless the
// environment chooses others.
inline void drawOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

// The app's home while it lives: HOME and the XDG folders in a temporary folder.
struct BenchHome {
    QTemporaryDir dir;
    BenchHome() {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/.cache")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }
};

// The app's screen of QML type `screen` in a window of its own, 420 by 820, in English, over the
// container's store. `root` is null, and the reason printed, when the screen could not be built.
struct ScreenWindow {
    Strings strings{QStringLiteral("en")};
    QQmlEngine engine;
    SliceIncubationController incubation;
    QQuickWindow window;
    QQuickItem *root = nullptr;

    ScreenWindow(AppContainer *container, const char *screen) {
        prepareQmlEngine(engine);
        // As in the app: what a screen builds asynchronously is built in short slices.
        engine.setIncubationController(&incubation);
        RunInstance<Strings>::set(&strings);
        RunInstance<AppContainer>::set(container);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quillmere\n") + screen +
                              " { width: 420; height: 820 }",
                          QUrl());
        root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        window.resize(420, 820);
        root->setParentItem(window.contentItem());
        window.show();
    }
    ~ScreenWindow() { delete root; }
    ScreenWindow(const ScreenWindow &) = delete;
    ScreenWindow &operator=(const ScreenWindow &) = delete;
};

// The times of repeated runs of one operation, in ms.
struct Sample {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double median() const {
        auto s = ms;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

inline QString taskId(int i) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// `count` completed 25-minute work sessions spread evenly over the `span` seconds before `now`,
// newest last, each on a random one of the first `taskCount` tasks and linked to it and, every
// other one or so, to a second task. With an owner the rows are the owner's and synced.
inline void seedSessions(QRandomGenerator &rng, const QDateTime &now, qint64 span, int count, int taskCount,
                         const std::optional<QString> &owner, QList<PomodoroSessionsCompanion> &sessions,
                         QList<SessionAttributionsCompanion> &links) {
    for (int i = 0; i < count; ++i) {
        const QDateTime started = now.addSecs(-span + qint64(i) * span / count);
        const QString id = QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        PomodoroSessionsCompanion s = pomodoroSessionsCompanionInsert(id, "work", started, 25, "completed",
                                                                      started, started.addSecs(1500));
        s.endedAt = std::optional<QDateTime>(started.addSecs(1500));
        if (owner) {
            s.userId = owner;
            s.syncedAt = std::optional<QDateTime>(started.addSecs(1600));
        }
        const int first = int(rng.bounded(taskCount));
        s.taskId = std::optional<QString>(taskId(first));
        sessions << s;
        const int linked = 1 + int(rng.bounded(2));
        for (int k = 0; k < linked; ++k) {
            SessionAttributionsCompanion a;
            a.sessionId = id;
            a.taskId = taskId(k == 0 ? first : int(rng.bounded(taskCount)));
            a.createdAt = started.addSecs(1500);
            a.updatedAt = started.addSecs(1500);
            if (owner) {
                a.userId = owner;
                a.syncedAt = std::optional<QDateTime>(started.addSecs(1600));
            }
            links << a;
        }
    }
}

// Writes the seeded rows in one transaction: hundreds of thousands can take minutes on a loaded
// machine.
inline void insertSeed(AppDatabase &db, const QList<TasksCompanion> &tasks,
                       const QList<PomodoroSessionsCompanion> &sessions,
                       const QList<SessionAttributionsCompanion> &links) {
    await(db.transaction([tasks, sessions, links](SqlExecutor &ex) {
        for (const auto &t : tasks)
            ex.insert(TasksTable(), t, SqlExecutor::InsertMode::InsertOrReplace);
        for (const auto &s : sessions)
            ex.insert(PomodoroSessionsTable(), s);
        for (const auto &a : links)
            ex.insert(SessionAttributionsTable(), a, SqlExecutor::InsertMode::InsertOrReplace);
    }),
          10 * 60 * 1000);
}

} // namespace bench
