#pragma once

// Steps that many walk routes take the same way a user does: by keys to a task row, a task added
// from the add field, a popup waited for until it has slid or faded fully in, and the history
// tab's detail sheet opened from its button, the timer started, and whether the window still answers.

#include "support/walk_launch.h"
#include "support/walker.h"

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

namespace walk {

// Whether the popup called `name` is there and fully in.
inline bool popupOpen(const Walker &walk, const QString &name) {
    QObject *popup = walk.object(name);
    return popup && popup->property("opened").toBool();
}

// Waits until the popup called `name` has slid or faded fully in, as a user waits for it.
inline bool waitOpened(const Walker &walk, const QString &name) {
    return Walker::waitFor([&] { return popupOpen(walk, name); });
}

// Whether the focus is on the task row that shows `title`.
inline bool focusOnRow(const Walker &walk, const QString &title) {
    QQuickItem *focus = walk.focus();
    if (!focus || focus->objectName() != QLatin1String("taskTile"))
        return false;
    const QQuickItem *shown = walk.named(QStringLiteral("taskTitle"), focus);
    return shown && shown->property("text").toString().contains(title);
}

// From the add field, Tab into the list and Down to the row that shows `title`.
inline bool keysToRow(Walker &walk, const QString &title) {
    if (!walk.tabTo(QStringLiteral("addTaskField")))
        return false;
    return Walker::waitFor([&] {
        if (focusOnRow(walk, title))
            return true;
        walk.key(walk.focus() && walk.focus()->objectName() == QLatin1String("taskTile") ? Qt::Key_Down
                                                                                         : Qt::Key_Tab);
        return false;
    });
}

// Types a task into the add field, which has the focus at start, and waits for its row.
inline bool keysAddTask(Launch &launch, const QString &title) {
    Walker &walk = *launch.walk;
    if (!Walker::waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }))
        return false;
    walk.type(title);
    walk.key(Qt::Key_Return);
    return launch.waitRowTitle(title) != nullptr;
}

// Types a task into the add field and opens its editor from its row with Enter.
inline bool keysAddAndEdit(Launch &launch, const QString &title) {
    Walker &walk = *launch.walk;
    if (!keysAddTask(launch, title) || !keysToRow(walk, title))
        return false;
    walk.key(Qt::Key_Return);
    return waitOpened(walk, QStringLiteral("taskEditSheet")) && walk.waitNamed(QStringLiteral("titleField"));
}

// Whether tab `index` (0 tasks, 1 timer, 2 history) is whole and in place: its screen built, the
// pages standing still on it, and for the history tab its load over and its mode marked.
inline bool tabReady(const Walker &walk, int index) {
    static const char *const pages[] = {"taskPage", "timerPage", "historyPage"};
    QObject *page = index >= 0 && index < 3 ? walk.object(QString::fromLatin1(pages[index])) : nullptr;
    QObject *bar = walk.object(QStringLiteral("bottomBar"));
    if (!page || !bar || !page->property("ready").toBool() || !page->property("enabled").toBool() ||
        bar->property("position").toReal() != index)
        return false;
    if (index != 2)
        return true;
    QObject *model = walk.object(QStringLiteral("historyModel"), page);
    QObject *modes = walk.object(QStringLiteral("modeSelector"), page);
    return model && modes && !model->property("loading").toBool() &&
           modes->property("currentIndex").toInt() == model->property("mode").toInt();
}

// Waits until tab `index` is whole and in place (see tabReady): a Tab loop over a screen still
// being built walks controls that come and go.
inline bool waitTabReady(const Walker &walk, int index) {
    return Walker::waitFor([&] { return tabReady(walk, index); });
}

// By keys: the history tab from the bar, then its "View detailed records" with Space; true once
// the detail sheet is fully in.
inline bool keysOpenHistoryDetail(Walker &walk) {
    if (!walk.tabTo(QStringLiteral("bottomBarItem2")))
        return false;
    walk.key(Qt::Key_Return);
    if (!waitTabReady(walk, 2) || !walk.tabTo(QStringLiteral("viewDetailButton")))
        return false;
    // The focused button is scrolled into view.
    if (!walk.waitNamed(QStringLiteral("viewDetailButton")))
        return false;
    walk.key(Qt::Key_Space);
    return waitOpened(walk, QStringLiteral("historyDetailSheet"));
}

// By keys: the timer tab from the bar, then Start; true once the timer shows Pause.
inline bool startTimerByKeys(Walker &walk) {
    if (!walk.tabTo(QStringLiteral("bottomBarItem1")))
        return false;
    walk.key(Qt::Key_Space);
    if (!waitTabReady(walk, 1) || !walk.tabTo(QStringLiteral("startButton")))
        return false;
    walk.key(Qt::Key_Space);
    return walk.waitNamed(QStringLiteral("pauseButton")) != nullptr;
}

// The window draws a new frame within the walker's wait.
inline bool drawsAFrame(QQuickWindow *window) {
    bool swapped = false;
    const auto c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    const bool ok = Walker::waitFor([&] { return swapped; });
    QObject::disconnect(c);
    return ok;
}

// The window answers: a queued timer comes round, and the window draws a new frame.
inline bool answers(QQuickWindow *window) {
    bool fired = false;
    QTimer::singleShot(0, window, [&fired] { fired = true; });
    return Walker::waitFor([&] { return fired; }) && drawsAFrame(window);
}

} // namespace walk
