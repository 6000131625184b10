#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QImage;
class QQuickItem;
class QQuickWindow;

// The waits of the screenshot mode (tests shorten them).
struct ScreenshotTiming {
    int settleMs = 2500;       // let the first frames and start-up animations finish
    int afterFrameMs = 300;    // after the next frame has been drawn
    int exitDelayMs = 200;     // after the file was written
    int frameTimeoutMs = 1000; // a window that draws no frame (not exposed) is grabbed anyway
};

// Writes a picture of the main view to a file and ends the process: the demo run's way to take
// screenshots without a person at the screen. Driven by QLM_SCREENSHOT_PATH (the PNG to write;
// absent or empty means off) and QLM_SCREENSHOT_DPR (pixel ratio, default 1.5).
class ScreenshotMode : public QObject {
    Q_OBJECT
public:
    using Timing = ScreenshotTiming;
    // Ends the process with the code (by default QCoreApplication::exit).
    using Exit = std::function<void(int code)>;
    // The view to picture, or none when it is not there.
    using TargetFinder = std::function<QQuickItem *()>;

    static constexpr qreal kDefaultPixelRatio = 1.5;

    ScreenshotMode(QString path, qreal pixelRatio, TargetFinder target, Timing timing = {}, Exit exit = {},
                   QObject *parent = nullptr);

    // When QLM_SCREENSHOT_PATH is set, starts a screenshot of `target` (the window's content when
    // no finder is given) and returns it (owned by the window); otherwise returns null and the
    // app runs on.
    static ScreenshotMode *maybeAutoScreenshot(QQuickWindow *window, TargetFinder target = {},
                                               Timing timing = {}, Exit exit = {});

    static std::optional<QString> pathFromEnvironment();
    // QLM_SCREENSHOT_SHEET: a sheet to open over the demo data before the picture is taken
    // ("attribution"; "editor" the task editor on a demo task with a deadline, "new" the editor of
    // a new task, "schedule" that task's schedule sheet, "quickadd" the quick-add card); empty when
    // not set or another value.
    static QString sheetFromEnvironment();
    static qreal pixelRatioFromEnvironment();
    // QLM_SCREENSHOT_THEME: "light" or "dark" pictures a demo run in that theme; none otherwise.
    static std::optional<QString> themeFromEnvironment();
    // A positive real number up to 16; anything else gives the default.
    static qreal parsePixelRatio(const QString &text);

    void start(QQuickWindow *window);

signals:
    void finished(int code);

private:
    void waitForFrame();
    void capture();
    void save(const QImage &image);
    void finish(int code);

    QString m_path;
    qreal m_pixelRatio;
    TargetFinder m_target;
    Timing m_timing;
    Exit m_exit;
    QPointer<QQuickWindow> m_window;
    bool m_frameSeen = false;
};
