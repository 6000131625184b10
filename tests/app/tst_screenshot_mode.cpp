/*
 * Checks screenshot mode at two levels: on a small inline window with short timings, and on whole
 * demo launches. Whole-app tests steer the run through environment variables, which have to be set
 * before shot() or the launch starts the app. shot() waits for exit code 0 and hands back the
 * launch still alive, so a test can compare the objects on screen with the size of the written
 * picture. cleanup() clears the variables, since they would otherwise carry over into the next
 * test of the same process.
 */
#include "app/quick_add_window_host.h"
#include "app/screenshot_mode.h"
#include "core/find_named.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// For tests that build ScreenshotMode themselves. The runs through shot() do not pass it, and
// there the picture must come at least 2.8 s after startup.
const ScreenshotMode::Timing kQuick{50, 500, 500, 10, 0};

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

// Builds the settings directly, so a test that uses it does not depend on the environment.
ScreenshotMode::Settings settings(const QString &path, qreal pixelRatio = 1.5) {
    ScreenshotMode::Settings s;
    s.path = path;
    s.pixelRatio = pixelRatio;
    return s;
}

// Stands in for ending the process. The count lets a test wait for the call itself, and a code
// still at -1 means that no exit was asked for.
struct ExitRecorder {
    int code = -1;
    int calls = 0;
    ScreenshotMode::Exit exit() {
        // The returned function keeps a pointer to this recorder, so the recorder has to outlive
        // the ScreenshotMode. The tests declare it first, which destroys it last.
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
    void emptyPathLeavesTheDemoRunning();
    void settingsPageOpensEverySectionAndScrolls();
    void historyOpensTheAskedModeAndSheet_data();
    void historyOpensTheAskedModeAndSheet();
    void sheetsShowBeforeThePicture_data();
    void sheetsShowBeforeThePicture();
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
    // Destroys the window loaded by the test along with its engine.
    m_engine.reset();
    // Done here rather than at the end of each test, because a failed QVERIFY returns early and
    // would skip it.
    for (const char *name : {"QLM_SCREENSHOT_PATH", "QLM_SCREENSHOT_DPR", "QLM_SCREENSHOT_PAGE",
                             "QLM_SCREENSHOT_SCROLL", "QLM_SCREENSHOT_SHEET", "QLM_SCREENSHOT_HISTORY_MODE",
                             "QLM_SCREENSHOT_HISTORY_SHEET", "QLM_INITIAL_TAB"})
        qunsetenv(name);
}

// Returns null when the QML does not load, its root is no window, or the window is not exposed in
// time. The engine owns the window, so callers must not delete it.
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
    // A value set outside the tests would otherwise replace the default that the sizes below rely
    // on.
    qunsetenv("QLM_SCREENSHOT_DPR"); // default 1.5

    ExitRecorder recorder;
    ScreenshotMode mode(ScreenshotMode::Settings::fromEnvironment(), recorder.exit(), kQuick);
    mode.picture(window, [window] { return window->contentItem(); });
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 0);

    QImage image(path, "PNG");
    QVERIFY(!image.isNull());
    // 200 x 100 at 1.5 gives 300 x 150, which puts the border between the colours at x = 150: 40
    // lies well inside the blue half and 260 well inside the red one.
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
    ScreenshotMode mode(settings(path, 2.0), recorder.exit(), kQuick);
    QSignalSpy finished(&mode, &ScreenshotMode::finished);
    mode.picture(window, [left] { return left; });
    QTRY_COMPARE(finished.count(), 1);
    // Compared as soon as finished() has been seen, so the exit function must have been called by
    // then; otherwise the code would still be -1.
    QCOMPARE(recorder.code, 0);
    QImage image(path, "PNG");
    // The item is 100 x 100, so a ratio of 2 gives 200 x 200. The whole window would have given
    // 400 x 200.
    QCOMPARE(image.size(), QSize(200, 200));
    QCOMPARE(QColor(image.pixel(100, 100)), QColor(Qt::blue));
}

void TestScreenshotMode::missingViewExitsWithOne() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    const QString path = m_dir.filePath(u"none.png"_s);
    ExitRecorder recorder;
    ScreenshotMode mode(settings(path), recorder.exit(), kQuick);
    // A view function that returns null stands for a view that cannot be found: the run must still
    // end, with code 1 and no file.
    mode.picture(window, [] { return nullptr; });
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 1);
    QVERIFY(!QFile::exists(path));
}

void TestScreenshotMode::unwritableFileExitsWithOne() {
    QQuickWindow *window = loadWindow();
    QVERIFY(window);
    ExitRecorder recorder;
    // The folder is never created, so the picture cannot be saved there.
    ScreenshotMode mode(settings(m_dir.filePath(u"missing-folder/shot.png"_s)), recorder.exit(), kQuick);
    mode.picture(window, [window] { return window->contentItem(); });
    QTRY_COMPARE(recorder.calls, 1);
    QCOMPARE(recorder.code, 1);
}

// The demo run opens what was asked for all the same, and goes on.
void TestScreenshotMode::emptyPathLeavesTheDemoRunning() {
    // Set but empty, which must count as no picture being asked for.
    qputenv("QLM_SCREENSHOT_PATH", "");
    qputenv("QLM_SCREENSHOT_SHEET", "new");
    walk::Launch launch(true);
    QVERIFY(launch.start());
    QVERIFY(launch.walk->waitNamed(u"taskEditSheet"_s));
    // Leaves time for an unwanted exit to show up before the check that there was none.
    QTest::qWait(500);
    QVERIFY(!launch.exitCode);
}

// A demo run that writes `file`, once it has ended with code 0; the app stays for a look at what
// it pictured.
std::unique_ptr<walk::Launch> shot(const QString &file) {
    // Rows of a data-driven test write to the same name, so a picture left by the row before could
    // pass for this run's.
    QFile::remove(file);
    qputenv("QLM_SCREENSHOT_PATH", file.toLocal8Bit());
    auto launch = std::make_unique<walk::Launch>(true);
    QDateTime started;
    // Connected before start(), so that the signal is not missed if it comes during that call.
    QObject::connect(launch->app.get(), &AppStartup::startedUp, launch->app.get(),
                     [&started] { started = QDateTime::currentDateTimeUtc(); });
    launch->app->start();
    // Null covers each way to fail: no exit within 60 s, a code other than 0, no file, or no
    // window left to look at.
    if (!waitFor([&] { return launch->exitCode.has_value(); }, 60000) || launch->exitCode != 0 ||
        !QFile::exists(file) || !launch->app->window())
        return nullptr;
    // The root view's entrance has settled: the picture comes no sooner than 2.8 s after it started.
    if (!started.isValid() || QFileInfo(file).lastModified().toUTC() < started.addMSecs(2800)) {
        qWarning("the picture was written before the root view had run for 2.8 s");
        return nullptr;
    }
    // The app was started directly here, so the walker is made by hand once the window is known to
    // exist.
    launch->walk = std::make_unique<Walker>(launch->app->window());
    return launch;
}

void TestScreenshotMode::settingsPageOpensEverySectionAndScrolls() {
    qputenv("QLM_SCREENSHOT_PAGE", "settings");
    qputenv("QLM_SCREENSHOT_SCROLL", "1");
    const QString file = m_dir.filePath(u"settings.png"_s);
    std::unique_ptr<walk::Launch> launch = shot(file);
    QVERIFY(launch);
    QQuickItem *page = launch->walk->named(u"settingsScreen"_s);
    QVERIFY(page);
    for (const QString &name : {u"accountSection"_s, u"displaySection"_s}) {
        QObject *section = launch->walk->object(name, page);
        QVERIFY2(section, qPrintable(name));
        QVERIFY2(section->property("expanded").toBool(), qPrintable(name));
        // The exact angle also shows that the turn has ended: a chevron still on its way would
        // read less than 90.
        QCOMPARE(section->property("chevronRotation").toReal(), 90.0);
    }
    auto *list = page->property("list").value<QObject *>();
    QVERIFY(list);
    QVERIFY(list->property("contentY").toReal() > 0);
    // A scroll value of 1 means the very end of the list, while the check above makes sure that
    // the list had to move to get there.
    QVERIFY(list->property("atYEnd").toBool());
    // The whole window at the default ratio of 1.5.
    QCOMPARE(QImage(file).size(), QSize(630, 1230));
}

// A mode of -1 and an empty sheet leave their variables unset, so those rows check what the app
// does by itself. `shown` is the object name that must be on screen at the end.
void TestScreenshotMode::historyOpensTheAskedModeAndSheet_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("shown");
    QTest::newRow("month") << 2 << QString() << u"periodStats"_s;
    QTest::newRow("custom, waiting for its range") << 5 << QString() << u"customPickerBody"_s;
    QTest::newRow("day sheet") << -1 << u"day"_s << u"historyDetailSheet"_s;
    QTest::newRow("year range sheet") << 3 << u"range"_s << u"historyDetailSheet"_s;
    QTest::newRow("session dialog") << -1 << u"session"_s << u"sessionDetailDialog"_s;
}

void TestScreenshotMode::historyOpensTheAskedModeAndSheet() {
    QFETCH(int, mode);
    QFETCH(QString, sheet);
    QFETCH(QString, shown);
    qputenv("QLM_INITIAL_TAB", "2");
    if (mode >= 0)
        qputenv("QLM_SCREENSHOT_HISTORY_MODE", QByteArray::number(mode));
    if (!sheet.isEmpty())
        qputenv("QLM_SCREENSHOT_HISTORY_SHEET", sheet.toLocal8Bit());
    std::unique_ptr<walk::Launch> launch = shot(m_dir.filePath(u"history.png"_s));
    QVERIFY(launch);
    QObject *model = launch->walk->object(u"historyModel"_s);
    QVERIFY(model);
    // The demo's week unless another mode was asked for.
    QCOMPARE(model->property("mode").toInt(), mode >= 0 ? mode : 1);
    // The picture has been written by now, so a model still loading would mean it was taken too
    // early.
    QVERIFY(!model->property("loading").toBool());
    if (mode == 5)
        QVERIFY(!model->property("hasCustomRange").toBool());
    // A sheet or dialog has finished opening; a mode's body shows.
    QObject *view = launch->walk->object(shown);
    // Qt Quick Controls popups are not QQuickItems, so the cast below tells the two kinds apart: a
    // mode's body has to be visible, a sheet or dialog has to report `opened`, which stays false
    // during its enter transition.
    QVERIFY(view);
    if (auto *item = qobject_cast<QQuickItem *>(view))
        QVERIFY(item->isVisible());
    else
        QVERIFY(view->property("opened").toBool());
}

void TestScreenshotMode::sheetsShowBeforeThePicture_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("shown");
    QTest::newRow("attribution") << u"attribution"_s << u"attributionSheet"_s;
    QTest::newRow("editor") << u"editor"_s << u"taskEditSheet"_s;
    QTest::newRow("schedule") << u"schedule"_s << u"scheduleSheet"_s;
    QTest::newRow("quick add") << u"quickadd"_s << u"quickAddScreen"_s;
}

void TestScreenshotMode::sheetsShowBeforeThePicture() {
    QFETCH(QString, sheet);
    QFETCH(QString, shown);
    qputenv("QLM_SCREENSHOT_SHEET", sheet.toLocal8Bit());
    const QString file = m_dir.filePath(u"sheet.png"_s);
    std::unique_ptr<walk::Launch> launch = shot(file);
    QVERIFY(launch);
    // The card is not part of the main window, so the shell lookup and the fixed size further down
    // do not apply to it.
    if (sheet == u"quickadd") {
        // The card's own window is pictured.
        QQuickWindow *card = launch->app->quickAddWindow()->window();
        QVERIFY(card);
        QVERIFY(findNamed(card->contentItem(), shown));
        QCOMPARE(QImage(file).size(), card->size() * 1.5);
        return;
    }
    // The shell keeps the attribution sheet it built.
    QObject *shell = launch->walk->object(u"mainShell"_s);
    QVERIFY(shell);
    QObject *popup = sheet == u"attribution" ? shell->property("attributionSheet").value<QObject *>()
                                             : launch->walk->object(shown);
    QVERIFY(popup);
    // The attribution sheet was reached through a property rather than by its name, so the name is
    // still to be proved.
    QCOMPARE(popup->objectName(), shown);
    QVERIFY(popup->property("opened").toBool());
    // 420 x 820 at the default ratio of 1.5.
    QCOMPARE(QImage(file).size(), QSize(630, 1230));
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
    // The same text must give the same ratio through the environment. The "absent" row sets an
    // empty value here rather than removing the variable.
    qputenv("QLM_SCREENSHOT_DPR", text.toLocal8Bit());
    QCOMPARE(ScreenshotMode::Settings::fromEnvironment().pixelRatio, ratio);
}

QTEST_MAIN(TestScreenshotMode)
#include "tst_screenshot_mode.moc"
