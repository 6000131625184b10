#include "core/next_frame.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "support/qml_warnings.h"

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

bool expose(QQuickWindow &window) {
    window.resize(100, 100);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Until the window has drawn one more frame, and the events it queued are handled.
bool oneMoreFrame(QQuickWindow &window) {
    int frames = 0;
    const auto counting = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    window.update();
    const bool drawn = QTest::qWaitFor([&frames] { return frames > 0; }, 10000);
    QObject::disconnect(counting);
    QCoreApplication::processEvents();
    return drawn;
}

} // namespace

class TestNextFrame : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnQmlWarnings(); }
    void runsAfterTheNextFrame();
    void runsWithoutAFrameComing();
    void nothingRunsOnceTheContextIsGone();
    void answersOnceForManyAsks();
};

// A shown window draws a frame for the wait, and the work runs only after it is out.
void TestNextFrame::runsAfterTheNextFrame() {
    QQuickWindow window;
    QVERIFY(expose(window));
    int frames = 0;
    connect(
        &window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; }, Qt::DirectConnection);
    int seenAt = -1;
    afterNextFrame(&window, this, [&] { seenAt = frames; });
    QCOMPARE(seenAt, -1);
    QTRY_VERIFY_WITH_TIMEOUT(seenAt >= 0, 10000);
    QVERIFY(seenAt > 0);
}

// No window, one that is not shown, or one hidden while the work waits draws no frame: the work
// runs all the same.
void TestNextFrame::runsWithoutAFrameComing() {
    QQuickWindow notShown;
    for (QQuickWindow *window : {static_cast<QQuickWindow *>(nullptr), &notShown}) {
        bool ran = false;
        afterNextFrame(window, this, [&ran] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
    }
    QQuickWindow window;
    QVERIFY(expose(window));
    int ran = 0;
    afterNextFrame(&window, this, [&ran] { ++ran; });
    window.hide();
    QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 10000);
    QVERIFY(expose(window));
    QVERIFY(oneMoreFrame(window));
    QCOMPARE(ran, 1);
}

void TestNextFrame::nothingRunsOnceTheContextIsGone() {
    QQuickWindow window;
    QVERIFY(expose(window));
    bool ran = false;
    for (QQuickWindow *w : {&window, static_cast<QQuickWindow *>(nullptr)}) {
        auto context = std::make_unique<QObject>();
        afterNextFrame(w, context.get(), [&ran] { ran = true; });
        context.reset();
    }
    bool later = false;
    afterNextFrame(&window, this, [&later] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 10000);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

// Asked again while it waits, the QML type answers once, and again for a later ask.
void TestNextFrame::answersOnceForManyAsks() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quillmere
        Item {
            id: root
            property int shown: 0
            NextFrame { objectName: "wait"; onFrameShown: root.shown++ }
        })",
                      QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(item, qPrintable(component.errorString()));
    QQuickWindow window;
    item->setParentItem(window.contentItem());
    QVERIFY(expose(window));
    QObject *wait = item->findChild<QObject *>(QStringLiteral("wait"));
    QVERIFY(wait);
    QMetaObject::invokeMethod(wait, "start");
    QMetaObject::invokeMethod(wait, "start");
    QTRY_COMPARE_WITH_TIMEOUT(item->property("shown").toInt(), 1, 10000);
    // A later frame brings no second answer.
    QVERIFY(oneMoreFrame(window));
    QCOMPARE(item->property("shown").toInt(), 1);
    QMetaObject::invokeMethod(wait, "start");
    QTRY_COMPARE_WITH_TIMEOUT(item->property("shown").toInt(), 2, 10000);
}

QTEST_MAIN(TestNextFrame)
#include "tst_next_frame.moc"
