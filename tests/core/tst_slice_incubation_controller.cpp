// What the engine builds asynchronously under the slicing controller: built whole, over many turns
// of the event loop, each of which answers a timer before the next slice.

#include "core/slice_incubation_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QTimer>
#include <QtTest>

class TstSliceIncubationController : public QObject {
    Q_OBJECT

private slots:
    void buildsAcrossTurnsOfTheLoop();
};

void TstSliceIncubationController::buildsAcrossTurnsOfTheLoop() {
    QQmlEngine engine;
    SliceIncubationController controller;
    engine.setIncubationController(&controller);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Column {
            Repeater {
                model: 400
                delegate: Rectangle {
                    required property int index
                    width: 100; height: 4
                    Text { text: "row " + parent.index; font.pixelSize: 3 }
                }
            }
        })",
                      QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));

    QQmlIncubator incubator(QQmlIncubator::Asynchronous);
    component.create(incubator);
    QVERIFY(incubator.isLoading());
    // A timer of the same loop, counted while the build runs.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(incubator.isReady(), 30000);
    ticker.stop();
    QVERIFY2(ticks > 1, qPrintable(QString::number(ticks)));

    std::unique_ptr<QObject> root(incubator.object());
    auto *column = qobject_cast<QQuickItem *>(root.get());
    QVERIFY(column);
    // The repeater and its 400 rows.
    QCOMPARE(column->childItems().size(), 401);
    QCOMPARE(controller.incubatingObjectCount(), 0);
}

QTEST_MAIN(TstSliceIncubationController)
#include "tst_slice_incubation_controller.moc"
