#include "app/screenshot_mode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>
#include <QtMath>

#include <cmath>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
void writeStandardError(const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(stderr);
}
} // namespace

ScreenshotMode::ScreenshotMode(QString path, qreal pixelRatio, TargetFinder target, Timing timing, Exit exit,
                               QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_pixelRatio(pixelRatio), m_target(std::move(target)),
      m_timing(timing), m_exit(std::move(exit)) {
    if (!m_exit)
        m_exit = [](int code) { QCoreApplication::exit(code); };
}

std::optional<QString> ScreenshotMode::pathFromEnvironment() {
    const QString path = qEnvironmentVariable("QLM_SCREENSHOT_PATH");
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString ScreenshotMode::sheetFromEnvironment() {
    static const QStringList sheets{u"attribution"_s, u"editor"_s, u"new"_s, u"schedule"_s, u"quickadd"_s};
    const QString sheet = qEnvironmentVariable("QLM_SCREENSHOT_SHEET").trimmed().toLower();
    return sheets.contains(sheet) ? sheet : QString();
}

qreal ScreenshotMode::pixelRatioFromEnvironment() {
    return parsePixelRatio(qEnvironmentVariable("QLM_SCREENSHOT_DPR"));
}

std::optional<QString> ScreenshotMode::themeFromEnvironment() {
    const QString theme = qEnvironmentVariable("QLM_SCREENSHOT_THEME").trimmed();
    if (theme == QLatin1String("light") || theme == QLatin1String("dark"))
        return theme;
    return std::nullopt;
}

qreal ScreenshotMode::parsePixelRatio(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Zero, negative or huge ratios would give an empty or an unallocatable picture.
    if (!ok || !std::isfinite(value) || value <= 0 || value > 16)
        return kDefaultPixelRatio;
    return value;
}

ScreenshotMode *ScreenshotMode::maybeAutoScreenshot(QQuickWindow *window, TargetFinder target, Timing timing,
                                                    Exit exit) {
    const std::optional<QString> path = pathFromEnvironment();
    if (!path || !window)
        return nullptr;
    if (!target) {
        QPointer<QQuickWindow> w(window);
        target = [w]() -> QQuickItem * { return w ? w->contentItem() : nullptr; };
    }
    auto *mode = new ScreenshotMode(*path, pixelRatioFromEnvironment(), std::move(target), timing,
                                    std::move(exit), window);
    mode->start(window);
    return mode;
}

void ScreenshotMode::start(QQuickWindow *window) {
    m_window = window;
    QTimer::singleShot(m_timing.settleMs, this, &ScreenshotMode::waitForFrame);
}

void ScreenshotMode::waitForFrame() {
    if (!m_window) {
        capture();
        return;
    }
    m_frameSeen = false;
    auto afterFrame = [this] {
        if (m_frameSeen)
            return;
        m_frameSeen = true;
        QTimer::singleShot(m_timing.afterFrameMs, this, &ScreenshotMode::capture);
    };
    connect(m_window, &QQuickWindow::frameSwapped, this, afterFrame, Qt::SingleShotConnection);
    QTimer::singleShot(m_timing.frameTimeoutMs, this, afterFrame);
    m_window->update();
}

void ScreenshotMode::capture() {
    QQuickItem *item = m_target ? m_target() : nullptr;
    if (!item) {
        writeStandardError(u"screenshot: shellKey has no context"_s);
        finish(1);
        return;
    }
    const QSize size(qCeil(item->width() * m_pixelRatio), qCeil(item->height() * m_pixelRatio));
    QSharedPointer<QQuickItemGrabResult> result =
        item->window() && !size.isEmpty() ? item->grabToImage(size) : nullptr;
    if (!result) {
        writeStandardError(u"screenshot: the shell view has no render boundary to grab"_s);
        finish(1);
        return;
    }
    connect(result.data(), &QQuickItemGrabResult::ready, this, [this, result] {
        QImage image = result->image();
        image.setDevicePixelRatio(m_pixelRatio);
        save(image);
    });
}

void ScreenshotMode::save(const QImage &image) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&buffer, "PNG");
    }
    if (png.isEmpty()) {
        writeStandardError(u"screenshot: PNG encoding returned no bytes"_s);
        finish(1);
        return;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        writeStandardError(u"screenshot: cannot write "_s + m_path + u": "_s + file.errorString());
        finish(1);
        return;
    }
    QTimer::singleShot(m_timing.exitDelayMs, this, [this] { finish(0); });
}

void ScreenshotMode::finish(int code) {
    emit finished(code);
    m_exit(code);
}
