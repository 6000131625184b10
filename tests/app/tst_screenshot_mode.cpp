#include "app/screenshot_mode.h"
#include "support/qml_warnings.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const ScreenshotMode::Timing kQuick{50, 20, 10, 500};

// A 200 x 100 window: blue left half, red right half.
const QByteArray kWindowQml = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 200; height: 100; visible: true
    Rectangle { anchors.fill: parent; color: "red" }
    Rectangle { objectName: "left"; width: 100; height: 100; color: "blue" }
}
)";

struct ExitRecorder {
    int code = -1;
    int calls = 0;
    ScreenshotMode::Exit exit() {
        return [this](int c) {
            code = c;
            ++calls;
        };
    }
};

} // namespace

class TestScreenshotMode : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesThePictureAtThePixelRatioAndExits();
    void picturesTheGivenView();
    void missingViewExitsWithOne();
    void unwritableFileExitsWithOne();
    void emptyPathLeavesTheAppRunning();
    void pixelRatio_data();
    void pixelRatio();

private:
    QQuickWindow *loadWindow();
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QTemporaryDir m_dir;
};

void TestScreenshotMode::init() {
    failOnQmlWarnings();
    m_engine = std::make_unique<QQmlApplicationEngine>();
}

void TestScreenshotMode::cleanup() {
    m_engine.reset();
    qunsetenv("QLM_SCREENSHOT_PATH");
    qunsetenv("QLM_SCREENSHOT_DPR");
}

QQuickWindow *TestScreenshotMode::loadWindow() {
    m_engine->loadData(kWindowQml);
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestScreenshotMode::writesThePictureAtThePixelRatioAndExits() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    const QString path = m_dir.filePath(u"shot.png"_s);
    qputenv("QLM_SCREENSHOT_PATH", path.toLocal8Bit());
    qunsetenv("QLM_SCREENSHOT_DPR"); // default 1.5

    ExitRecorder recorder;
    ScreenshotMode *mode = ScreenshotMode::maybeAutoScreenshot(window, {}, kQuick, recorder.exit());
    QVERIFY(mode);
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 0);

    QImage image(path, "PNG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(300, 150));
    QCOMPARE(QColor(image.pixel(40, 75)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(260, 75)), QColor(Qt::red));
}

void TestScreenshotMode::picturesTheGivenView() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    auto *left = window->findChild<QQuickItem *>(u"left"_s);
    QVERIFY(left);
    const QString path = m_dir.filePath(u"left.png"_s);
    ExitRecorder recorder;
    ScreenshotMode mode(
        path, 2.0, [left] { return left; }, kQuick, recorder.exit());
    QSignalSpy finished(&mode, &ScreenshotMode::finished);
    mode.start(window);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(recorder.code, 0);
    QImage image(path, "PNG");
    QCOMPARE(image.size(), QSize(200, 200));
    QCOMPARE(QColor(image.pixel(100, 100)), QColor(Qt::blue));
}

void TestScreenshotMode::missingViewExitsWithOne() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    const QString path = m_dir.filePath(u"none.png"_s);
    ExitRecorder recorder;
    ScreenshotMode mode(
        path, 1.5, [] { return nullptr; }, kQuick, recorder.exit());
    mode.start(window);
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 1);
    QVERIFY(!QFile::exists(path));
}

void TestScreenshotMode::unwritableFileExitsWithOne() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    ExitRecorder recorder;
    ScreenshotMode mode(
        m_dir.filePath(u"missing-folder/shot.png"_s), 1.5, [window] { return window->contentItem(); }, kQuick,
        recorder.exit());
    mode.start(window);
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 1);
}

void TestScreenshotMode::emptyPathLeavesTheAppRunning() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    ExitRecorder recorder;
    qputenv("QLM_SCREENSHOT_PATH", "");
    QVERIFY(!ScreenshotMode::maybeAutoScreenshot(window, {}, kQuick, recorder.exit()));
    qunsetenv("QLM_SCREENSHOT_PATH");
    QVERIFY(!ScreenshotMode::maybeAutoScreenshot(window, {}, kQuick, recorder.exit()));
    QTest::qWait(100);
    QCOMPARE(recorder.calls, 0);
}

void TestScreenshotMode::pixelRatio_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("absent") << QString() << 1.5;
    QTest::newRow("two") << u"2"_s << 2.0;
    QTest::newRow("real") << u" 1.25 "_s << 1.25;
    QTest::newRow("not a number") << u"abc"_s << 1.5;
    QTest::newRow("zero") << u"0"_s << 1.5;
    QTest::newRow("negative") << u"-2"_s << 1.5;
    QTest::newRow("infinite") << u"inf"_s << 1.5;
    QTest::newRow("huge") << u"1e9"_s << 1.5;
}

void TestScreenshotMode::pixelRatio() {
    QFETCH(QString, text);
    QFETCH(qreal, ratio);
    QCOMPARE(ScreenshotMode::parsePixelRatio(text), ratio);
    qputenv("QLM_SCREENSHOT_DPR", text.toLocal8Bit());
    QCOMPARE(ScreenshotMode::pixelRatioFromEnvironment(), ratio);
}

QTEST_MAIN(TestScreenshotMode)
#include "tst_screenshot_mode.moc"
