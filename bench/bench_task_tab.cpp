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
// Then the app itself over the same tasks, started as `main` starts it in a home of its own:
// from the release of a tap on a row to the first frame of the task editor's sheet, and from the
// release of a tap on a row's menu button to the first frame of the row menu, interleaved, 20
// times each, as one line `editor open <ms> ms, row menu <ms> ms` (medians). Each opened editor
// is checked to show the tapped task with fresh fields.
// Offscreen and with the software renderer unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say
// otherwise.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "bench_support.h"
#include "core/async_value.h"
#include "core/find_named.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"
#include "data/local/rows.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_list_view_model.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// How long a frame may take to come.
constexpr int kFrameMs = 1000;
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
    bench::nextFrame(&view, kFrameMs);
    if (!view.grabWindow().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

void prepare(QQuickView &view) {
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(420, 820);
}

// --- The editor and the row menu in the app's own window ---------------------------------------

constexpr int kOpenings = 20;
// How long a step of the editor or the menu may take to show.
constexpr int kStepMs = 10000;

void collectNamed(QObject *root, const QString &name, QList<QObject *> &out) {
    if (!root)
        return;
    if (root->objectName() == name)
        out << root;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            collectNamed(child, name, out);
    for (QObject *child : root->children())
        if (!qobject_cast<QQuickItem *>(child))
            collectNamed(child, name, out);
}

// Whether a popup called `name` made under `owner` (its QObject parent) is open; its enter
// transition may still run.
bool popupShown(QObject *owner, const QString &name) {
    if (!owner)
        return false;
    for (QObject *child : owner->children())
        if (child->objectName() == name && child->property("visible").toBool())
            return true;
    return false;
}

bool wholeInWindow(QQuickWindow *window, QQuickItem *item) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Clear of the add bar above and the tab bar below.
    return r.top() > 80 && r.bottom() < window->height() - 120;
}

// The task rows shown whole in the window: the tapped area (body or menu button) and the id.
struct ShownRow {
    QQuickItem *body = nullptr;
    QQuickItem *menuButton = nullptr;
    // The row itself, which makes its menu.
    QQuickItem *tile = nullptr;
    QString taskId;
};
QList<ShownRow> shownRows(QQuickWindow *window) {
    QList<QObject *> bodies;
    collectNamed(window->contentItem(), QStringLiteral("rowBody"), bodies);
    QList<ShownRow> rows;
    for (QObject *o : std::as_const(bodies)) {
        auto *body = qobject_cast<QQuickItem *>(o);
        if (!body || !wholeInWindow(window, body))
            continue;
        ShownRow row;
        row.body = body;
        for (QQuickItem *at = body->parentItem(); at; at = at->parentItem()) {
            if (at->property("taskId").isValid()) {
                row.tile = at;
                row.taskId = at->property("taskId").toString();
                row.menuButton = qobject_cast<QQuickItem *>(findNamed(at, QStringLiteral("menuButton")));
                break;
            }
        }
        if (!row.taskId.isEmpty() && row.menuButton && wholeInWindow(window, row.menuButton))
            rows << row;
    }
    return rows;
}

QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Presses on the item, then times from the release to the first frame drawn with the popup called
// `popup` (made under `owner`) open; none when no such frame came.
std::optional<double> tapToFrame(QQuickWindow *window, QQuickItem *item, QObject *owner, const QString &popup) {
    const QPoint at = centreOf(item);
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // A frame counts once the popup was open when the frame's scene was taken.
    bool openAtSync = false;
    std::optional<double> ms;
    QElapsedTimer t;
    const auto sync = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                                       [&] { openAtSync = popupShown(owner, popup); }, Qt::DirectConnection);
    const auto swap = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (openAtSync && !ms)
            ms = bench::elapsedMs(t);
    });
    t.start();
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    bench::turnUntil([&] { return ms.has_value(); }, 5000);
    QObject::disconnect(sync);
    QObject::disconnect(swap);
    return ms;
}

struct OpenFigures {
    bench::Sample editor, menu;
    int wrong = 0;
};

// Starts the app over the tasks and opens the editor and the row menu by taps, alternately.
OpenFigures measureOpenings(const QList<Task> &tasks) {
    OpenFigures figures;
    {
        AppDatabase db(AppDatabase::defaultFilePath());
        QList<TasksCompanion> rows;
        for (const Task &t : tasks)
            rows << t.toCompanion();
        bench::insertSeed(db, rows, {}, {});
        await(db.close());
    }
    AppStartup::Options options;
    options.exit = [](int) {};
    AppStartup app(options);
    app.start();
    if (!bench::turnUntil([&] { return app.isStarted() || app.hasFailed(); }, 60000) || !app.isStarted() ||
        !bench::turnUntil([&] { return app.shell()->started(); }, 60000)) {
        std::fprintf(stderr, "the app did not start\n");
        return figures;
    }
    QQuickWindow *window = app.window();
    window->requestActivate();
    // Past the work that follows the first frame.
    bench::spinFor(1500);
    if (!bench::turnUntil([&] { return shownRows(window).size() >= 4; }, kStepMs)) {
        std::fprintf(stderr, "no task rows shown\n");
        return figures;
    }
    TaskEditSheetOpener *editor = app.editor();
    // The editor's sheets are made under its host.
    QObject *host = findNamed(window->contentItem(), QStringLiteral("taskEditSheetHost"));
    for (int i = 0; i < kOpenings; ++i) {
        const QList<ShownRow> rows = shownRows(window);
        const ShownRow row = rows.at(i % 4);

        const std::optional<double> open = tapToFrame(window, row.body, host, QStringLiteral("taskEditSheet"));
        if (open)
            figures.editor.add(*open);
        else
            std::fprintf(stderr, "no frame with the editor\n");
        // The tapped task, with its own title in the field and no notes of another task.
        TaskEditSheetState *current = editor->current();
        const bool right = current && current->existing() && current->existing()->id == row.taskId;
        QObject *title = nullptr;
        QList<QObject *> titles;
        collectNamed(window->contentItem(), QStringLiteral("titleField"), titles);
        for (QObject *o : std::as_const(titles))
            if (auto *item = qobject_cast<QQuickItem *>(o); item && item->isVisible())
                title = o;
        const bool fresh = right && title && title->property("text").toString() == current->initialTitle();
        if (!fresh)
            ++figures.wrong;
        // An edit that is dropped when the sheet goes.
        bench::turnUntil([&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() ==
                                                                  QStringLiteral("tagFieldEdit"); },
                  2000);
        for (const char c : {' ', 't', 'y', 'p', 'e', 'd'})
            QTest::keyClick(window, c);
        bench::spinFor(250);
        QTest::keyClick(window, Qt::Key_Escape);
        if (!bench::turnUntil([&] { return !popupShown(host, QStringLiteral("taskEditSheet")); }, kStepMs))
            std::fprintf(stderr, "the editor did not close\n");
        bench::spinFor(300);

        const std::optional<double> menu = tapToFrame(window, row.menuButton, row.tile, QStringLiteral("taskMenu"));
        if (menu)
            figures.menu.add(*menu);
        else
            std::fprintf(stderr, "no frame with the row menu\n");
        bench::spinFor(250);
        QTest::keyClick(window, Qt::Key_Escape);
        if (!bench::turnUntil([&] { return !popupShown(row.tile, QStringLiteral("taskMenu")); }, kStepMs))
            std::fprintf(stderr, "the row menu did not close\n");
        bench::spinFor(300);
    }
    return figures;
}

} // namespace


int main(int argc, char **argv) {
    bench::drawOffscreen();
    // The app's run below keeps its files in a home of its own.
    bench::BenchHome home;
    QApplication app(argc, argv);
    Theme::installApplicationFont();
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    const QList<Task> tasks = makeTasks();
    QStringList lines;
    for (const Task &t : tasks)
        lines << t.title;

    // The app's run first: its start-up registers the types its views use before any view of
    // this process is compiled.
    const OpenFigures opened = measureOpenings(tasks);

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
            RunInstance<Strings>::set(&tab.strings);
            prepare(tab.view);
            QElapsedTimer t;
            t.start();
            tab.view.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/TaskListScreen.qml")));
            tab.vm = tab.view.rootObject()->property("viewModel").value<TaskListViewModel *>();
            const double loaded = bench::elapsedMs(t);
            tab.vm->applyTaskList(AsyncValue<QList<Task>>::data(tasks));
            const double filled = bench::elapsedMs(t);
            tab.view.show();
            if (!bench::nextFrame(&tab.view, kFrameMs))
                std::fprintf(stderr, "no first frame\n");
            tabFirst.add(bench::elapsedMs(t));
            tabLoad.add(loaded);
            tabFill.add(filled - loaded);
            tabDraw.add(bench::elapsedMs(t) - filled);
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
                tabModel.add(bench::elapsedMs(u));
                bench::nextFrame(&tab.view, kFrameMs);
                tabUpdate.add(bench::elapsedMs(u));
                list[i].isCompleted = false;
                tab.vm->applyTaskList(AsyncValue<QList<Task>>::data(list));
                bench::nextFrame(&tab.view, kFrameMs);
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
            if (!bench::nextFrame(&plain.view, kFrameMs))
                std::fprintf(stderr, "no first frame (plain)\n");
            plainFirst.add(bench::elapsedMs(t));
            for (int k = 0; k < 5; ++k) {
                const int i = 21 + k;
                QElapsedTimer u;
                u.start();
                plain.model.removeRows(i, 1);
                plainModel.add(bench::elapsedMs(u));
                bench::nextFrame(&plain.view, kFrameMs);
                plainUpdate.add(bench::elapsedMs(u));
                plain.model.insertRows(i, 1);
                plain.model.setData(plain.model.index(i), lines.at(i));
                bench::nextFrame(&plain.view, kFrameMs);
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
    std::printf("editor open %.1f ms, row menu %.1f ms\n", opened.editor.median(), opened.menu.median());
    std::printf("%-28s editor best %.1f ms, row menu best %.1f ms, %d of %d openings\n", "openings, medians of 20",
                opened.editor.best(), opened.menu.best(), int(opened.editor.ms.size()), kOpenings);
    if (opened.wrong > 0) {
        std::printf("the editor showed another task or stale fields %d times\n", opened.wrong);
        return 1;
    }
    return 0;
}
