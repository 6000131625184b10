#pragma once

// Steps that many walk routes take the same way a user does: by keys to a task row, a task added
// from the add field, a popup waited for until it has slid or faded fully in, and the history
// tab's detail sheet opened from its button, the timer started, and whether the window still answers.
// And what the routes look at on the way: where the focus is and whether its ring shows, a
// screen's box and colours, cut texts, and the app's clock moved on as a user waits.

#include "core/clock.h"
#include "support/walk_launch.h"
#include "support/walker.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace walk {

// Whether the popup called `name` is there and fully in.
inline bool popupOpen(const Walker &walk, const QString &name) {
    QObject *popup = walk.object(name);
    return popup && popup->property("opened").toBool();
}

// Waits until the popup called `name` has slid or faded fully in, as a user waits for it.
inline bool waitOpened(const Walker &walk, const QString &name) {
    return waitFor([&] { return popupOpen(walk, name); });
}

// Waits until the popup called `name` is no longer fully in: it has begun to close, or is gone.
inline bool waitClosed(const Walker &walk, const QString &name) {
    return waitFor([&] { return !popupOpen(walk, name); });
}

// An item's name and class, for messages.
inline QString describe(const QQuickItem *item) {
    return item ? item->objectName() + QLatin1Char('/') + QString::fromLatin1(item->metaObject()->className())
                : QStringLiteral("no focus");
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
    return waitFor([&] {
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
    if (!waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }))
        return false;
    walk.type(title);
    walk.key(Qt::Key_Return);
    return launch.waitRowTitle(title) != nullptr;
}

// Types a task into the add field, then Tab and Down to its row.
inline bool keysAddAndGoTo(Launch &launch, const QString &title) {
    return keysAddTask(launch, title) && keysToRow(*launch.walk, title);
}

// Types a task into the add field and opens its editor from its row with Enter.
inline bool keysAddAndEdit(Launch &launch, const QString &title) {
    Walker &walk = *launch.walk;
    if (!keysAddAndGoTo(launch, title))
        return false;
    walk.key(Qt::Key_Return);
    return waitOpened(walk, QStringLiteral("taskEditSheet")) && walk.waitNamed(QStringLiteral("titleField"));
}

// Whether tab `index` (0 tasks, 1 timer, 2 history) is whole and in place: its screen built, the
// pages standing still on it, and for the history tab its load over, its body shown and its
// mode marked.
inline bool tabReady(const Walker &walk, int index) {
    static const char *const pages[] = {"taskPage", "timerPage", "historyPage"};
    QObject *page = index >= 0 && index < 3 ? walk.object(QString::fromLatin1(pages[index])) : nullptr;
    QObject *bar = walk.object(QStringLiteral("bottomBar"));
    if (!page || !bar || !page->property("ready").toBool() || !page->property("enabled").toBool() ||
        bar->property("position").toReal() != index)
        return false;
    if (index != 2)
        return true;
    // The body of the mode is built, and takes a load's figures, behind the spinner: its
    // controls are there once it shows.
    QObject *screen = walk.object(QStringLiteral("historyScreen"), page);
    QObject *model = walk.object(QStringLiteral("historyModel"), page);
    QObject *modes = walk.object(QStringLiteral("modeSelector"), page);
    return screen && model && modes && !model->property("loading").toBool() &&
           !screen->property("bodyLoading").toBool() &&
           modes->property("currentIndex").toInt() == model->property("mode").toInt();
}

// Waits until tab `index` is whole and in place (see tabReady): a Tab loop over a screen still
// being built walks controls that come and go.
inline bool waitTabReady(const Walker &walk, int index) {
    return waitFor([&] { return tabReady(walk, index); });
}

// By keys: tab `index` of the bar (0 tasks, 1 timer, 2 history) chosen with `key`; empty once it
// is whole and in place (see tabReady), else where the way stopped.
inline QByteArray keysOpenTab(Walker &walk, int index, Qt::Key key = Qt::Key_Space) {
    if (!walk.tabTo(QStringLiteral("bottomBarItem%1").arg(index)))
        return "Tab never reached tab " + QByteArray::number(index) + ", the focus is on " +
               describe(walk.focus()).toUtf8();
    walk.key(key);
    return waitTabReady(walk, index) ? QByteArray()
                                     : "tab " + QByteArray::number(index) + " never stood in place";
}

// By keys: the history tab from the bar, then its "View detailed records" with Space; true once
// the detail sheet is fully in.
inline bool keysOpenHistoryDetail(Walker &walk) {
    if (!keysOpenTab(walk, 2, Qt::Key_Return).isEmpty() || !walk.tabTo(QStringLiteral("viewDetailButton")))
        return false;
    // The focused button is scrolled into view.
    if (!walk.waitNamed(QStringLiteral("viewDetailButton")))
        return false;
    walk.key(Qt::Key_Space);
    return waitOpened(walk, QStringLiteral("historyDetailSheet"));
}

// By keys: the timer tab from the bar, then Start; true once the timer shows Pause.
inline bool startTimerByKeys(Walker &walk) {
    if (!keysOpenTab(walk, 1).isEmpty() || !walk.tabTo(QStringLiteral("startButton")))
        return false;
    walk.key(Qt::Key_Space);
    return walk.waitNamed(QStringLiteral("pauseButton")) != nullptr;
}

// By taps: the timer tab from the bar, then Start; true once the timer shows Pause.
inline bool tapStartTimer(Walker &walk) {
    return walk.tapNamed(QStringLiteral("bottomBarItem1")) && walk.tapNamed(QStringLiteral("startButton")) &&
           walk.waitNamed(QStringLiteral("pauseButton"));
}

// By taps: the timer tab from the bar, then Start; true once the tab stands in place and the
// running tomato's Pause and Cancel, given in `pause` and `cancel`, stand still.
inline bool tapStartTimer(Walker &walk, QQuickItem *&pause, QQuickItem *&cancel) {
    if (!tapStartTimer(walk))
        return false;
    pause = walk.waitNamed(QStringLiteral("pauseButton"));
    cancel = walk.waitNamed(QStringLiteral("cancelButton"));
    return pause && cancel && waitTabReady(walk, 1) && walk.waitStill(pause) && walk.waitStill(cancel);
}

// The window draws a new frame within the walker's wait.
inline bool drawsAFrame(QQuickWindow *window) {
    bool swapped = false;
    const auto c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    const bool ok = waitFor([&] { return swapped; });
    QObject::disconnect(c);
    return ok;
}

// The window answers: a queued timer comes round, and the window draws a new frame.
inline bool answers(QQuickWindow *window) {
    bool fired = false;
    QTimer::singleShot(0, window, [&fired] { fired = true; });
    return waitFor([&] { return fired; }) && drawsAFrame(window);
}

// A store that starts in `locale`, and in the theme `theme` unless that is empty.
inline StoreSetup inLanguage(const QString &locale, const QString &theme = QString()) {
    StoreSetup setup;
    setup.settings = {{QStringLiteral("locale"), locale}};
    if (!theme.isEmpty())
        setup.settings << qMakePair(QStringLiteral("themeMode"), theme);
    return setup;
}

// A store that starts in English.
inline StoreSetup english() {
    return inLanguage(QStringLiteral("en"));
}

// A data table of one column, "locale": a row for English and one for Chinese.
inline void localeRows() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("zh") << QStringLiteral("zh");
}

// The app's clock, which a route moves on as a user who waits for a tomato to end.
class Waiting {
public:
    Waiting()
        : m_clock([offset = m_offset] { return QDateTime::currentDateTime().addSecs(offset->load()); }) {}
    void pass(qint64 seconds) { m_offset->fetch_add(seconds); }

private:
    std::shared_ptr<std::atomic<qint64>> m_offset = std::make_shared<std::atomic<qint64>>(0);
    ScopedClock m_clock;
};

// The item's box in the window; an empty box for no item.
inline QRectF sceneBox(const QQuickItem *item) {
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// The visible texts under `root` that are cut (elided, or beyond their line limit).
inline void collectCut(QQuickItem *root, QStringList &out) {
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickText") && root->property("truncated").toBool())
        out << root->property("text").toString();
    for (QQuickItem *child : root->childItems())
        collectCut(child, out);
}

// The colour of the image at a point in window coordinates.
inline QColor pixel(const QImage &image, QPointF at) {
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(at.x() * dpr)), int(std::floor(at.y() * dpr)));
}

// How far apart two colours are: the sum of their channels' differences.
inline int distance(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// With QLM_WALK_SHOTS set to a folder, writes the window there as <name>.png, to look at.
inline void saveShot(const Walker &walk, const QString &name) {
    const QString folder = qEnvironmentVariable("QLM_WALK_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    walk.window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The schedule sheet's mode: 0 one-off, 1 repeating; -1 without the sheet.
inline int scheduleMode(const Walker &walk) {
    QObject *modes = walk.object(QStringLiteral("scheduleMode"));
    return modes ? modes->property("currentIndex").toInt() : -1;
}

// Whether the item with the keyboard focus shows its focus ring (the calendar's grid shows its
// cursor on the day instead).
inline bool ringShows(const Walker &walk) {
    QQuickItem *focus = walk.focus();
    if (focus && focus->objectName() == QLatin1String("calendarGrid"))
        return walk.named(QStringLiteral("calendarCursor"), focus);
    return focus && walk.named(QStringLiteral("focusRing"), focus);
}

// Waits until the focus is in an item called `name` and shows its ring; empty then, else a
// message that says where the focus is instead.
inline QByteArray focusWithRing(const Walker &walk, const QString &name) {
    if (waitFor([&] { return walk.focusIn(name) && ringShows(walk); }))
        return {};
    return (QStringLiteral("wanted the focus with its ring on ") + name + QStringLiteral(", found ") +
            describe(walk.focus()) + (ringShows(walk) ? QString() : QStringLiteral(" without a ring")))
        .toUtf8();
}

// Presses Tab (Shift+Tab with `backwards`) until the focus is in an item called `name`; empty
// then, else a message that names the items the focus passed instead.
inline QByteArray tabTo(Walker &walk, const QString &name, bool backwards = false) {
    QStringList passed;
    for (int i = 0; i < 40; ++i) {
        if (walk.focusIn(name))
            return {};
        passed << describe(walk.focus());
        walk.key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    if (walk.focusIn(name))
        return {};
    return (QStringLiteral("never reached ") + name + QStringLiteral(": ") + passed.join(QStringLiteral(", ")))
        .toUtf8();
}

// By keys, in a task's editor: backwards from the title to the Schedule row and Enter; true once
// the schedule sheet is fully in.
inline bool keysOpenSchedule(Walker &walk) {
    if (!walk.tabTo(QStringLiteral("scheduleRow"), true))
        return false;
    walk.key(Qt::Key_Return);
    return waitOpened(walk, QStringLiteral("scheduleSheet"));
}

// A task typed into the add field, its editor opened from its row and its schedule sheet from the
// editor, all by keys.
inline bool keysAddAndSchedule(Launch &launch, const QString &title) {
    return keysAddAndEdit(launch, title) && keysOpenSchedule(*launch.walk);
}

// The schedule sheet, told to close, has gone and handed the focus with its ring back to the
// editor's Schedule row; empty then, else what went otherwise.
inline QByteArray scheduleClosedToTheRow(const Walker &walk) {
    if (!waitClosed(walk, QStringLiteral("scheduleSheet")))
        return "the schedule sheet stayed open";
    return focusWithRing(walk, QStringLiteral("scheduleRow"));
}

// The schedule sheet, told to close, has handed the focus back to the Schedule row, and Enter
// opens it again; empty once it is fully in.
inline QByteArray keysReopenSchedule(Walker &walk) {
    const QByteArray why = scheduleClosedToTheRow(walk);
    if (!why.isEmpty())
        return why;
    walk.key(Qt::Key_Return);
    return waitOpened(walk, QStringLiteral("scheduleSheet")) ? QByteArray()
                                                             : "the schedule sheet never opened again";
}

// By keys, in a task's editor: backwards to Save and Enter; true once the editor has gone.
inline bool keysSaveEditor(Walker &walk) {
    if (!walk.tabTo(QStringLiteral("editorSave"), true))
        return false;
    walk.key(Qt::Key_Return);
    return walk.waitGone(QStringLiteral("taskEditSheet"));
}

// By taps: the row that shows `title`, then its editor's title field; the field once it shows,
// else null.
inline QQuickItem *tapRowToTitleField(Launch &launch, const QString &title) {
    Walker &walk = *launch.walk;
    return walk.tap(launch.waitRowTitle(title)) ? walk.waitNamed(QStringLiteral("titleField")) : nullptr;
}

// By taps: the settings page from the tab's top bar; the page once it shows, else null.
inline QQuickItem *tapOpenSettings(Walker &walk) {
    return walk.tapNamed(QStringLiteral("settingsButton")) ? walk.waitNamed(QStringLiteral("settingsScreen"))
                                                           : nullptr;
}

} // namespace walk

// Fails the case with the step's message unless the step, which gives a message of what went
// otherwise, gave none.
#define QVERIFY_STEP(step)                                                                                   \
    do {                                                                                                     \
        const QByteArray why = (step);                                                                       \
        QVERIFY2(why.isEmpty(), why.constData());                                                            \
    } while (false)

// Fails the case unless the focus comes to the item called `name` with its ring.
#define QVERIFY_FOCUS_RING(walker, name) QVERIFY_STEP(walk::focusWithRing(walker, QStringLiteral(name)))

// Fails the case unless Tab (Shift+Tab with a third argument of true) reaches the item called `name`.
#define QVERIFY_TAB_TO(walker, name, ...)                                                                    \
    QVERIFY_STEP(walk::tabTo(walker, QStringLiteral(name), ##__VA_ARGS__))
