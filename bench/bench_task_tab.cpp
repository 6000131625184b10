// Speed of the task tab with a large list, each figure beside the floor of a plain list of the
// same number of rows in the same run (a ListView of one Text per row over a QStringListModel):
//
//   build-release/bench/bench_task_tab [repetitions]
//
// 5,000 tasks: 4,000 top-level ones, 500 of them with two subtasks each, deadlines spread over
// overdue, today, future and none, some pinned, most tagged. Prints the median and best of
//   - first frame: from loading the tab with its list to its first frame;
//   - completion: from one task's completion reaching the tab (the task list emitting) to the
//     rows being updated, and to the frame after it;
// each beside the plain list's same work (loading it; removing one row), and their ratios.
// Offscreen and with the software renderer unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say
// otherwise.

#include "bench_support.h"
#include "core/async_value.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/rows.h"
#include "features/tasks/task_list_view_model.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

constexpr int kTopLevel = 4000;
constexpr int kParents = 500;
constexpr int kSubtasksEach = 2;

QList<Task> makeTasks() {
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList tags{"work", "home", "study", "health", "errand"};
    QList<Task> tasks;
    for (int i = 0; i < kTopLevel; ++i) {
        Task t;
        t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
        t.tags = i % 4 == 3 ? std::optional<QString>() : std::optional<QString>(tags.at(i % tags.size()));
        t.isPinned = i < 20;
        t.sortOrder = i * 1000;
        t.createdAt = now.addSecs(-i * 60);
        t.updatedAt = t.createdAt;
        t.completedPomodoros = i % 3;
        if (i % 5 == 0)
            t.estimatedPomodoros = 4;
        switch (i % 10) {
        case 0:
            t.deadline = now.addDays(-2);
            break;
        case 1:
            t.deadline = now.addSecs(3600);
            t.reminderAt = now.addSecs(1800);
            break;
        case 2:
        case 3:
            t.deadline = now.addDays(3 + i % 7);
            break;
        default:
            break;
        }
        tasks << t;
    }
    for (int p = 0; p < kParents; ++p) {
        for (int k = 0; k < kSubtasksEach; ++k) {
            Task s;
            s.id = QStringLiteral("sub-%1-%2").arg(p).arg(k);
            s.title = QStringLiteral("Subtask %1 of %2").arg(k).arg(p);
            s.parentId = tasks.at(p * (kTopLevel / kParents)).id;
            s.isCompleted = k == 1;
            s.sortOrder = k * 1000;
            s.createdAt = now;
            s.updatedAt = now;
            tasks << s;
        }
    }
    return tasks;
}

double elapsedMs(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Waits for the window's next frame; returns false when none comes within a second.
bool nextFrame(QQuickWindow *window) {
    bool swapped = false;
    const auto c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return swapped;
}

struct TaskTab {
    Strings strings{qEnvironmentVariable("QLM_LOCALE", QStringLiteral("en"))};
    QQuickView view;
    TaskListViewModel *vm = nullptr;
};

struct PlainList {
    QStringListModel model;
    QQuickView view;
};

// QLM_SCREENSHOT_PATH: a picture of the filled tab (in QLM_LOCALE and QLM_SCREENSHOT_THEME), to
// look at the long list; not timed.
void maybeScreenshot(QQuickView &view) {
    const QString path = qEnvironmentVariable("QLM_SCREENSHOT_PATH");
    if (path.isEmpty())
        return;
    const int themeType = qmlTypeId("Quillmere", 1, 0, "Theme");
    if (auto *theme = view.engine()->singletonInstance<Theme *>(themeType)) {
        theme->setTransitionDuration(0);
        theme->setThemeMode(qEnvironmentVariable("QLM_SCREENSHOT_THEME", QStringLiteral("light")));
        // The app's window paints the background behind the tab.
        view.setColor(theme->property("background").value<QColor>());
    }
    nextFrame(&view);
    if (!view.grabWindow().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

void prepare(QQuickView &view) {
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(420, 820);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Theme::installApplicationFont();
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    const QList<Task> tasks = makeTasks();
    QStringList lines;
    for (const Task &t : tasks)
        lines << t.title;

    QTemporaryDir dir;
    const QString plainQml = dir.filePath(QStringLiteral("PlainList.qml"));
    {
        QFile f(plainQml);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("import QtQuick\n"
                "ListView {\n"
                "    model: rows\n"
                "    delegate: Text { width: ListView.view.width; height: 44; text: display;\n"
                "                     verticalAlignment: Text.AlignVCenter }\n"
                "}\n");
    }

    bench::Sample tabFirst, plainFirst, tabModel, tabUpdate, plainModel, plainUpdate;
    // The parts of the tab's first frame: loading its view, filling its rows, drawing.
    bench::Sample tabLoad, tabFill, tabDraw;
    for (int rep = 0; rep < reps; ++rep) {
        // First frame of the task tab with the list.
        {
            TaskTab tab;
            tab.view.engine()->addImportPath(QStringLiteral("qrc:/"));
            Strings::install(tab.view.engine(), &tab.strings);
            prepare(tab.view);
            QElapsedTimer t;
            t.start();
            tab.view.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/TaskListScreen.qml")));
            tab.vm = tab.view.rootObject()->property("viewModel").value<TaskListViewModel *>();
            const double loaded = elapsedMs(t);
            tab.vm->applyTaskList(AsyncValue<QList<Task>>::data(tasks));
            const double filled = elapsedMs(t);
            tab.view.show();
            if (!nextFrame(&tab.view))
                std::fprintf(stderr, "no first frame\n");
            tabFirst.add(elapsedMs(t));
            tabLoad.add(loaded);
            tabFill.add(filled - loaded);
            tabDraw.add(elapsedMs(t) - filled);
            if (rep == 0)
                maybeScreenshot(tab.view);

            // One completion after another, each reopened afterwards (not timed).
            QList<Task> list = tasks;
            const int current = 1; // a row near the top, on screen
            for (int k = 0; k < 5; ++k) {
                const int i = current + 20 + k;
                list[i].isCompleted = true;
                QElapsedTimer u;
                u.start();
                tab.vm->applyTaskList(AsyncValue<QList<Task>>::data(list));
                tabModel.add(elapsedMs(u));
                nextFrame(&tab.view);
                tabUpdate.add(elapsedMs(u));
                list[i].isCompleted = false;
                tab.vm->applyTaskList(AsyncValue<QList<Task>>::data(list));
                nextFrame(&tab.view);
            }
        }
        // The same for the plain list.
        {
            PlainList plain;
            prepare(plain.view);
            plain.view.rootContext()->setContextProperty(QStringLiteral("rows"), &plain.model);
            QElapsedTimer t;
            t.start();
            plain.model.setStringList(lines);
            plain.view.setSource(QUrl::fromLocalFile(plainQml));
            plain.view.show();
            if (!nextFrame(&plain.view))
                std::fprintf(stderr, "no first frame (plain)\n");
            plainFirst.add(elapsedMs(t));
            for (int k = 0; k < 5; ++k) {
                const int i = 21 + k;
                QElapsedTimer u;
                u.start();
                plain.model.removeRows(i, 1);
                plainModel.add(elapsedMs(u));
                nextFrame(&plain.view);
                plainUpdate.add(elapsedMs(u));
                plain.model.insertRows(i, 1);
                plain.model.setData(plain.model.index(i), lines.at(i));
                nextFrame(&plain.view);
            }
        }
    }

    const auto row = [](const char *name, const bench::Sample &ours, const bench::Sample &floor) {
        std::printf("%-28s median %8.2f ms  best %8.2f ms | plain list median %8.2f ms  best %8.2f ms | "
                    "ratio %.2f\n",
                    name, ours.median(), ours.best(), floor.median(), floor.best(),
                    floor.median() > 0 ? ours.median() / floor.median() : 0.0);
    };
    std::printf("task tab, %lld tasks (%d top-level, %d with %d subtasks), %d repetitions\n",
                qint64(tasks.size()), kTopLevel, kParents, kSubtasksEach, reps);
    row("first frame", tabFirst, plainFirst);
    std::printf("%-28s load %.2f ms, fill %.2f ms, draw %.2f ms (medians)\n", "first frame, its parts",
                tabLoad.median(), tabFill.median(), tabDraw.median());
    row("completion: rows updated", tabModel, plainModel);
    row("completion: next frame", tabUpdate, plainUpdate);
    return 0;
}
