/*
 * Brings a running app into a state chosen by environment variables, saves a PNG of it and ends
 * with code 0, or 1 when the picture fails. start() launches run(), which waits for the shell,
 * opens the wanted page, sheet or history view, and passes a target to picture(); that waits for
 * the drawing to settle and leads through capture() to finish(). Without a path the state is
 * opened and the app runs on. Waiting is paced by the window's frames in until() and untilStill().
 * This object may be destroyed during a co_await, hence the QPointer named self that is tested
 * afterwards.
 */
#include "app/screenshot_mode.h"

#include "app/app_startup.h"
#include "app/attribution_sheet_driver.h"
#include "app/main_shell_controller.h"
#include "app/quick_add_window_host.h"
#include "core/clock.h"
#include "core/error_text.h"
#include "core/find_named.h"
#include "core/providers.h"
#include "core/signal_wait.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/repeat_rules.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/timer/timer_engine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>
#include <QtDebug>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// How often a wait looks again when the window draws nothing meanwhile.
constexpr std::chrono::milliseconds kLookAgain(50);

void writeStandardError(const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(stderr);
}

QObject *named(QQuickWindow *window, const QString &name) {
    return window ? findNamed(window->contentItem(), name) : nullptr;
}

// The popup is there and has finished opening.
bool opened(QObject *popup) {
    // A missing property reads as an invalid QVariant and so as false, which makes the caller keep
    // waiting.
    return popup && popup->property("opened").toBool();
}

bool opened(QQuickWindow *window, const QString &name) {
    return opened(named(window, name));
}

// The shell has drawn its first frame and the selected tab is whole, with what it reads.
bool shellShows(AppStartup *app) {
    QQuickWindow *window = app->window();
    if (!app->shell() || !app->shell()->started())
        return false;
    QObject *pages = named(window, u"tabPages"_s);
    static const QStringList kPages{u"taskPage"_s, u"timerPage"_s, u"historyPage"_s};
    // Without the pages item the index is -1, which fails the range check below, so the answer is
    // "not yet" instead of a lookup outside the list.
    const int tab = pages ? pages->property("currentIndex").toInt() : -1;
    QObject *page = tab >= 0 && tab < kPages.size() ? findNamed(pages, kPages.at(tab)) : nullptr;
    if (!page || !page->property("ready").toBool())
        return false;
    // The search stays inside the selected page, so a model still loading in another tab does not
    // hold up the picture. The timer page, if it has neither of these two items, counts as whole
    // once it is ready.
    if (QObject *history = findNamed(page, u"historyModel"_s))
        return !history->property("loading").toBool();
    if (QObject *list = findNamed(page, u"taskListScreen"_s)) {
        auto *model = list->property("viewModel").value<QObject *>();
        // Any status but "loading" will do, so a list that failed to load ends the wait as well.
        return model && model->property("status").toString() != u"loading";
    }
    return true;
}

// Every section of the settings page: the items whose names end in "Section" and open.
void openSections(QQuickItem *item) {
    // An item is expanded before its children are listed, so those created at once by the
    // expansion are visited too. The property check passes over items that merely have a fitting
    // name.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName().endsWith(u"Section") && child->property("expanded").isValid())
            child->setProperty("expanded", true);
        openSections(child);
    }
}

} // namespace

ScreenshotSettings ScreenshotSettings::fromEnvironment() {
    ScreenshotSettings s;
    s.path = qEnvironmentVariable("QLM_SCREENSHOT_PATH");
    s.pixelRatio = ScreenshotMode::parsePixelRatio(qEnvironmentVariable("QLM_SCREENSHOT_DPR"));
    const QString theme = qEnvironmentVariable("QLM_SCREENSHOT_THEME").trimmed();
    // The comparison is exact: "Dark" leaves the theme unset and the stored setting in force,
    // whereas the sheet's name below is lower-cased first.
    if (theme == u"light" || theme == u"dark")
        s.theme = theme;
    s.page = qEnvironmentVariable("QLM_SCREENSHOT_PAGE").trimmed();
    bool ok = false;
    const double scroll = qEnvironmentVariable("QLM_SCREENSHOT_SCROLL").trimmed().toDouble(&ok);
    // "1.5" becomes 1 and "-2" becomes 0. The test for finite values must come before the clamp,
    // which would let a NaN through.
    s.scroll = ok && std::isfinite(scroll) ? std::clamp(scroll, 0.0, 1.0) : 0;
    static const QStringList sheets{u"attribution"_s, u"editor"_s, u"new"_s, u"schedule"_s, u"quickadd"_s};
    const QString sheet = qEnvironmentVariable("QLM_SCREENSHOT_SHEET").trimmed().toLower();
    s.sheet = sheets.contains(sheet) ? sheet : QString();
    // The history options are read only when there is a path, so without one no history view is
    // opened.
    if (s.path.isEmpty())
        return s;
    const int mode = qEnvironmentVariable("QLM_SCREENSHOT_HISTORY_MODE").toInt(&ok);
    if (ok && mode >= 0 && mode <= 5)
        s.historyMode = mode;
    const QString historySheet = qEnvironmentVariable("QLM_SCREENSHOT_HISTORY_SHEET");
    if (historySheet == u"range" || historySheet == u"day" || historySheet == u"session")
        s.historySheet = historySheet;
    return s;
}

// " 2 " gives 2 and "16" is still accepted, while "17", "0", "nan" and "2x" give the default.
qreal ScreenshotMode::parsePixelRatio(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Zero, negative or huge ratios would give an empty or an unallocatable picture.
    if (!ok || !std::isfinite(value) || value <= 0 || value > 16)
        return kDefaultPixelRatio;
    return value;
}

ScreenshotMode::ScreenshotMode(Settings settings, Exit exit, Timing timing, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_exit(std::move(exit)), m_timing(timing) {
    if (!m_exit)
        m_exit = [](int code) { QCoreApplication::exit(code); };
}

QCoro::Task<void> ScreenshotMode::prepareStore(AppContainer *container) {
    // Without a theme in the settings the store is left untouched.
    if (m_settings.theme)
        co_await container->settingsRepoProvider()->setString(u"themeMode"_s, *m_settings.theme);
}

void ScreenshotMode::start(AppStartup *app) {
    // Started before the run, since picture() measures its earliest moment from here.
    m_sinceStart.start();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    run(app);
}

QCoro::Task<void> ScreenshotMode::run(AppStartup *app) {
    QPointer<ScreenshotMode> self(this);
    QPointer<QQuickWindow> window = app->window();
    // historyMode is an optional and is tested for presence, so mode 0 counts as a request too.
    const bool opens = m_settings.page == u"settings" || !m_settings.sheet.isEmpty() ||
                       m_settings.historyMode || !m_settings.historySheet.isEmpty();
    if (!opens && m_settings.path.isEmpty())
        co_return;
    // This route has no shell to wait for, so the other page and sheet options are not looked at
    // and the picture is of the card alone.
    if (app->options().quickAddRoute) {
        if (!m_settings.path.isEmpty())
            co_await picture(window, [window]() -> QQuickItem * {
                return named(window, u"quickAddScreen"_s) ? window->contentItem() : nullptr;
            });
        co_return;
    }
    // The result is not used: after a timeout the run goes on with what is there, and a target
    // that never appears is reported by picture(). The app pointer is raw and has to outlive these
    // waits.
    co_await until(window, [app] { return shellShows(app); });
    if (!self)
        co_return;
    if (m_settings.page == u"settings")
        co_await openSettingsPage(window);
    if (self && !m_settings.sheet.isEmpty())
        co_await openSheet(app);
    if (self && (m_settings.historyMode || !m_settings.historySheet.isEmpty()))
        co_await openHistory(window);
    if (!self || m_settings.path.isEmpty())
        co_return;
    const bool overlay = !m_settings.sheet.isEmpty() || !m_settings.historySheet.isEmpty();
    QPointer<QuickAddWindowHost> quickAdd = app->quickAddWindow();
    const bool card = m_settings.sheet == u"quickadd";
    // The target is a function because the item may not exist yet; picture() asks again until it
    // gets one. The quick-add card lies in a window of its own, so it is looked up there.
    co_await picture(window, [window, quickAdd, card, overlay]() -> QQuickItem * {
        if (card) {
            QQuickWindow *cardWindow = quickAdd ? quickAdd->window() : nullptr;
            return named(cardWindow, u"quickAddScreen"_s) ? cardWindow->contentItem() : nullptr;
        }
        // Sheets and dialogs live in the window's overlay, outside the shell's view.
        if (overlay)
            return window ? window->contentItem() : nullptr;
        return qobject_cast<QQuickItem *>(named(window, u"shellBoundary"_s));
    });
}

QCoro::Task<void> ScreenshotMode::openSettingsPage(QQuickWindow *window) {
    QPointer<ScreenshotMode> self(this);
    QMetaObject::invokeMethod(window, "openSettings");
    auto page = [window] { return qobject_cast<QQuickItem *>(named(window, u"settingsScreen"_s)); };
    // Waits for both the page transition and the settings themselves. The page is looked up anew
    // each time, as it appears only after the call above.
    const bool shown = co_await until(window, [window, page] {
        QObject *navigator = named(window, u"appNavigator"_s);
        auto *settings = page() ? page()->property("settings").value<QObject *>() : nullptr;
        return navigator && !navigator->property("busy").toBool() && settings &&
               !settings->property("loading").toBool();
    });
    if (!self || !shown)
        co_return;
    openSections(page());
    // Opening the sections changes the height of the content, so the scroll position can be worked
    // out only once the layout has come to rest.
    co_await untilStill(window);
    if (!self || m_settings.scroll <= 0 || !page())
        co_return;
    if (auto *list = page()->property("list").value<QObject *>()) {
        // With content 2000 high in a view of 800, a scroll of 0.5 gives a contentY of 600.
        // Content shorter than the view gives a negative room, which the next line raises to 0.
        const qreal room = list->property("contentHeight").toReal() - list->property("height").toReal();
        list->setProperty("contentY", std::max<qreal>(0, room * m_settings.scroll));
    }
}

QCoro::Task<void> ScreenshotMode::openSheet(AppStartup *app) {
    QPointer<ScreenshotMode> self(this);
    QPointer<QQuickWindow> window = app->window();
    // A copy in the coroutine's frame, readable after the waits without touching this object.
    const QString sheet = m_settings.sheet;
    if (sheet == u"quickadd") {
        // No wait is needed here: the picture's target in run() stays null until the card is
        // there.
        app->showQuickAddWindow();
        co_return;
    }
    AppContainer *container = app->container();
    if (sheet == u"attribution") {
        try {
            // The sheet picks the timer's task up when it opens, so the restore goes first.
            co_await container->timerProvider()->settled();
            // The range runs from the epoch to now, so it takes in all sessions completed since
            // 1970. If there are none, no sheet is opened and the wait below runs until its
            // timeout.
            const QList<PomodoroSession> done =
                co_await container->pomodoroRepoProvider()->getCompletedWorkByDateRange(
                    QDateTime::fromSecsSinceEpoch(0), Clock::now());
            if (self && !done.isEmpty() && app->attribution())
                app->attribution()->showAttributionSheet(done.constFirst().id);
        } catch (...) {
            // A failure is logged and does not end the run; the picture is still attempted.
            qWarning().noquote() << u"Demo attribution sheet skipped: "_s +
                                        exceptionText(std::current_exception());
        }
        if (self)
            co_await until(window, [window] {
                // The shell builds the sheet on first use and keeps it.
                QObject *shell = named(window, u"mainShell"_s);
                return opened(shell ? shell->property("attributionSheet").value<QObject *>() : nullptr);
            });
        co_return;
    }
    TaskEditSheetOpener *editor = app->editor();
    if (sheet == u"new") {
        editor->showTaskEditSheet();
    } else {
        // Looks for the first active task that has a deadline, no parent and no repetition. If
        // none fits, the empty optional is passed on. The task is copied, since the list ends with
        // the loop.
        std::optional<Task> pick;
        for (const Task &t : co_await container->taskRepoProvider()->getAllActive()) {
            if (!t.parentId && t.deadline && !repeatrules::isRepeating(t.repeatType)) {
                pick = t;
                break;
            }
        }
        if (!self)
            co_return;
        editor->showTaskEditSheet(pick);
    }
    // The wait stands first in the condition, so self is tested after it. The schedule sheet alone
    // needs the further step, as it opens on top of the edit sheet.
    if (!co_await until(window, [window] { return opened(window, u"taskEditSheet"_s); }) || !self ||
        sheet != u"schedule")
        co_return;
    if (QObject *row = named(window, u"scheduleRow"_s))
        QMetaObject::invokeMethod(row, "clicked");
    co_await until(window, [window] { return opened(window, u"scheduleSheet"_s); });
}

QCoro::Task<void> ScreenshotMode::openHistory(QQuickWindow *window) {
    QPointer<ScreenshotMode> self(this);
    auto model = [window] { return named(window, u"historyModel"_s); };
    // The tab is whole, and its model has its stores.
    if (!co_await until(window,
                        [window, model] {
                            QObject *page = named(window, u"historyPage"_s);
                            return page && page->property("ready").toBool() && model();
                        }) ||
        !self)
        co_return;
    if (m_settings.historyMode)
        QMetaObject::invokeMethod(model(), "selectMode", Q_ARG(int, *m_settings.historyMode));
    if (m_settings.historySheet.isEmpty())
        co_return;
    // Waits after the mode has been selected, so that the detail is opened on loaded data.
    if (!co_await until(window, [model] { return model() && !model()->property("loading").toBool(); }) ||
        !self)
        co_return;
    // "day" opens today's detail. "range" and "session" share the other branch, because the
    // session's dialog is reached from a row of the range detail.
    if (m_settings.historySheet == u"day")
        QMetaObject::invokeMethod(model(), "showDayDetail", Q_ARG(QDate, Clock::now().date()));
    else
        QMetaObject::invokeMethod(model(), "showRangeDetail");
    if (!co_await until(window, [window] { return opened(window, u"historyDetailSheet"_s); }) || !self ||
        m_settings.historySheet != u"session")
        co_return;
    // The newest tomato's dialog, opened as a tap on its row opens it.
    QString session;
    // The test also collects the id of the first session row. Capturing it by reference works
    // because this coroutine's frame stays alive while it waits. After a timeout the id is still
    // empty and the dialog is skipped.
    co_await until(window, [window, &session] {
        QObject *popup = named(window, u"historyDetailSheet"_s);
        auto *sheet = popup ? popup->property("sheet").value<QObject *>() : nullptr;
        for (const QVariant &row : sheet ? sheet->property("rows").toList() : QVariantList()) {
            const QVariantMap map = row.toMap();
            if (map.value(u"kind"_s) == u"session"_s) {
                session = map.value(u"id"_s).toString();
                return true;
            }
        }
        return false;
    });
    if (!self || session.isEmpty())
        co_return;
    QMetaObject::invokeMethod(named(window, u"historyDetailSheet"_s), "activate",
                              Q_ARG(QVariant, u"session"_s), Q_ARG(QVariant, session));
    co_await until(window, [window] { return opened(window, u"sessionDetailDialog"_s); });
}

// Tests before it waits, so a state already reached returns true at once. False can mean a
// timeout, a window that is gone or this object's own end, so callers test self separately.
QCoro::Task<bool> ScreenshotMode::until(QQuickWindow *window, std::function<bool()> holds) {
    QPointer<ScreenshotMode> self(this);
    QPointer<QQuickWindow> w(window);
    QElapsedTimer waited;
    waited.start();
    while (!holds()) {
        if (!w || waited.elapsed() > m_timing.stateTimeoutMs)
            co_return false;
        co_await SignalWait(w.data(), &QQuickWindow::frameSwapped, kLookAgain);
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> ScreenshotMode::untilStill(QQuickWindow *window) {
    QPointer<ScreenshotMode> self(this);
    QPointer<QQuickWindow> w(window);
    if (!w)
        co_return;
    QElapsedTimer waited;
    waited.start();
    // A frame that draws what is there now (a window that is not exposed draws none).
    w->update();
    co_await SignalWait(w.data(), &QQuickWindow::frameSwapped,
                        std::chrono::milliseconds(m_timing.quietCapMs));
    // Every frame starts a new quiet period, and a period without a frame ends the wait. An
    // endless animation is cut off by the cap, which is checked before each period, so the total
    // can exceed it by up to one quietMs.
    while (self && w && waited.elapsed() < m_timing.quietCapMs) {
        if (!co_await SignalWait(w.data(), &QQuickWindow::frameSwapped,
                                 std::chrono::milliseconds(m_timing.quietMs)))
            co_return;
    }
}

QCoro::Task<void> ScreenshotMode::picture(QQuickWindow *window, Target target) {
    QPointer<ScreenshotMode> self(this);
    co_await until(window, [&target] { return target() != nullptr; });
    if (!self)
        co_return;
    // Held weakly, because the item can be destroyed during the waits that follow; it then ends up
    // in the error branch below.
    QPointer<QQuickItem> item = target();
    if (item)
        co_await untilStill(item->window());
    // The root view's entrance runs for its first seconds: a picture never comes sooner.
    const qint64 early = m_sinceStart.isValid() ? m_timing.notBeforeMs - m_sinceStart.elapsed() : 0;
    // With notBeforeMs at 4000 and 1500 ms elapsed, this sleeps for 2500 ms. The window may have
    // drawn again in that time, so it is left to settle once more.
    if (self && item && early > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(early));
        if (self && item)
            co_await untilStill(item->window());
    }
    if (!self)
        co_return;
    if (!item) {
        writeStandardError(u"screenshot: shellKey has no context"_s);
        finish(1);
        co_return;
    }
    co_await capture(item);
}

QCoro::Task<void> ScreenshotMode::capture(QQuickItem *item) {
    QPointer<ScreenshotMode> self(this);
    const qreal ratio = m_settings.pixelRatio;
    // 400 by 260 at ratio 2 gives 800 by 520 pixels. Fractions are rounded up, so 600.75 becomes
    // 601 and no edge is lost.
    const QSize size(qCeil(item->width() * ratio), qCeil(item->height() * ratio));
    // An item without a window, an empty size and a refused grab all end as a null result, handled
    // in one place.
    QSharedPointer<QQuickItemGrabResult> result =
        item->window() && !size.isEmpty() ? item->grabToImage(size) : nullptr;
    if (!result) {
        writeStandardError(u"screenshot: the shell view has no render boundary to grab"_s);
        finish(1);
        co_return;
    }
    // The grab finishes later, on a rendered frame. After a timeout the image stays null, nothing
    // is encoded, and the run ends with code 1 below.
    const bool ready = co_await SignalWait(result.data(), &QQuickItemGrabResult::ready,
                                           std::chrono::milliseconds(m_timing.stateTimeoutMs));
    if (!self)
        co_return;
    QImage image = ready ? result->image() : QImage();
    image.setDevicePixelRatio(ratio);
    QByteArray png;
    {
        // Encoding goes to memory first, so a failure there never touches the file. The inner
        // block closes the buffer before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&buffer, "PNG");
    }
    if (png.isEmpty()) {
        writeStandardError(u"screenshot: PNG encoding returned no bytes"_s);
        finish(1);
        co_return;
    }
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an earlier
    // picture as it was.
    QSaveFile file(m_settings.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        writeStandardError(u"screenshot: cannot write "_s + m_settings.path + u": "_s + file.errorString());
        finish(1);
        co_return;
    }
    // With this object as the timer's context, the call is dropped if the object is destroyed
    // during the delay.
    QTimer::singleShot(m_timing.exitDelayMs, this, [this] { finish(0); });
}

// The signal goes out before the exit function runs, and m_exit is read after it, so a directly
// connected handler must not delete this object.
void ScreenshotMode::finish(int code) {
    emit finished(code);
    m_exit(code);
}
