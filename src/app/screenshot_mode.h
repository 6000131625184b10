#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class AppStartup;
class QQuickItem;
class QQuickWindow;

// Every screenshot setting, read from the environment once.
struct ScreenshotSettings {
    // QLM_SCREENSHOT_PATH: the PNG to write; empty: no picture, the demo runs on.
    QString path;
    // QLM_SCREENSHOT_DPR: a positive real number up to 16; anything else gives 1.5.
    qreal pixelRatio = 1.5;
    // QLM_SCREENSHOT_THEME: "light" or "dark" pictures the run in that theme.
    std::optional<QString> theme;
    // QLM_SCREENSHOT_PAGE: "settings" opens the settings page with every section open.
    QString page;
    // QLM_SCREENSHOT_SCROLL: how far that page is scrolled, 0 (top) to 1 (bottom).
    qreal scroll = 0;
    // QLM_SCREENSHOT_SHEET: "attribution" the attribution sheet of the latest finished demo
    // tomato; "editor" the task editor on a demo task with a deadline, "new" the editor of a
    // new task, "schedule" that task's schedule sheet, "quickadd" the quick-add card; empty
    // when not set or another value.
    QString sheet;
    // With a path only: QLM_SCREENSHOT_HISTORY_MODE, the history tab's range mode (0 day to 5
    // custom) instead of the demo's week; QLM_SCREENSHOT_HISTORY_SHEET, its detail sheet
    // ("range" or "day") or a session's dialog in it ("session"), once it has loaded.
    std::optional<int> historyMode;
    QString historySheet;

    static ScreenshotSettings fromEnvironment();
};

// How long the picture waits (tests shorten it).
struct ScreenshotTiming {
    int quietMs = 300;          // the window has drawn no frame for this long: nothing moves
    int quietCapMs = 5000;      // a view that never stops moving is pictured after this
    int stateTimeoutMs = 30000; // what the settings ask for does not show: picture what is there
    int exitDelayMs = 200;      // after the file was written
    int notBeforeMs = 2800;     // never sooner after the root view started: its entrance settles
};

// The demo run's screenshots: opens what the QLM_SCREENSHOT_* settings ask for over the demo data
// (a page, a sheet, a history mode or detail sheet, a theme), waits until the window shows it
// and has stopped drawing, writes a picture of it to a file and ends the process, so that
// screenshots need no person at the screen. It reaches the screens by their objectNames, as a
// user's taps would; no screen knows about it.
class ScreenshotMode : public QObject {
    Q_OBJECT
public:
    using Settings = ScreenshotSettings;
    using Timing = ScreenshotTiming;

    // Ends the process with the code (by default QCoreApplication::exit).
    using Exit = std::function<void(int code)>;
    // The view to picture, once what it shows is there; null until then.
    using Target = std::function<QQuickItem *()>;

    static constexpr qreal kDefaultPixelRatio = 1.5;

    explicit ScreenshotMode(Settings settings, Exit exit = {}, Timing timing = {}, QObject *parent = nullptr);

    const Settings &settings() const { return m_settings; }

    // Before the stored settings are read: the theme to picture.
    QCoro::Task<void> prepareStore(AppContainer *container);
    // Once the root view shows: opens what the settings ask for and, given a path, pictures it.
    void start(AppStartup *app);
    // Pictures the view `target` gives once it is there (looked for at the frames of `window`)
    // and its window has stopped drawing, writes the file and ends the process: 0 when
    // written, 1 (with a line on standard error) when there is no view, no picture or no file.
    QCoro::Task<void> picture(QQuickWindow *window, Target target);

    static qreal parsePixelRatio(const QString &text);

signals:
    void finished(int code);

private:
    QCoro::Task<void> run(AppStartup *app);
    QCoro::Task<void> openSettingsPage(QQuickWindow *window);
    QCoro::Task<void> openSheet(AppStartup *app);
    QCoro::Task<void> openHistory(QQuickWindow *window);
    // True once `holds` does, looked at after every frame of the window and at least every 50
    // ms; false when it does not within the state timeout, or the window or this mode went.
    QCoro::Task<bool> until(QQuickWindow *window, std::function<bool()> holds);
    // Until the window has drawn no frame for the quiet time.
    QCoro::Task<void> untilStill(QQuickWindow *window);
    QCoro::Task<void> capture(QQuickItem *item);
    void finish(int code);

    Settings m_settings;
    Exit m_exit;
    Timing m_timing;
    // Since the root view started (start()).
    QElapsedTimer m_sinceStart;
};
