// A list model brought to a count in slices: entries that take their time are added over several
// turns of the event loop, with a timer of the same loop answered between them; a smaller count
// drops the extra entries at once; a count changed while the list grows is the one reached.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>
#include <QtTest>

class TstSlicedListGrowth : public QObject {
    Q_OBJECT

private slots:
    void growsAcrossTurnsAndShrinksAtOnce();
};

namespace {

int countOf(QObject *root) {
    return root->property("count").toInt();
}

QList<int> entriesOf(QObject *root) {
    QList<int> out;
    const QVariantList list = root->property("entries").toList();
    for (const QVariant &v : list)
        out.append(v.toInt());
    return out;
}

} // namespace

void TstSlicedListGrowth::growsAcrossTurnsAndShrinksAtOnce() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quillmere
        Item {
            readonly property int count: list.count
            readonly property bool growing: growth.running
            property var entries: []
            function keep(n) { growth.keep(n) }
            function read() {
                const out = [];
                for (let i = 0; i < list.count; ++i)
                    out.push(list.get(i).n);
                entries = out;
            }
            ListModel { id: list }
            SlicedListGrowth {
                id: growth
                target: list
                // Each entry takes longer to make than a slice lasts.
                entryAt: index => {
                    const start = Date.now();
                    while (Date.now() - start < 5) {}
                    return { n: index };
                }
            }
        })",
                      QUrl(QStringLiteral("inline.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY(root);

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    QMetaObject::invokeMethod(root.get(), "keep", Q_ARG(QVariant, 6));
    // One entry in this turn, the others later.
    QCOMPARE(countOf(root.get()), 1);
    QVERIFY(root->property("growing").toBool());
    QTRY_COMPARE(countOf(root.get()), 6);
    QVERIFY2(ticks > 1, qPrintable(QString::number(ticks)));
    QMetaObject::invokeMethod(root.get(), "read");
    QCOMPARE(entriesOf(root.get()), (QList<int>{0, 1, 2, 3, 4, 5}));

    QMetaObject::invokeMethod(root.get(), "keep", Q_ARG(QVariant, 2));
    QCOMPARE(countOf(root.get()), 2);

    // A smaller count asked for while the list grows is where it stops.
    QMetaObject::invokeMethod(root.get(), "keep", Q_ARG(QVariant, 5));
    QVERIFY(countOf(root.get()) < 5);
    QMetaObject::invokeMethod(root.get(), "keep", Q_ARG(QVariant, 4));
    QTRY_VERIFY(!root->property("growing").toBool());
    QCOMPARE(countOf(root.get()), 4);
    QMetaObject::invokeMethod(root.get(), "read");
    QCOMPARE(entriesOf(root.get()), (QList<int>{0, 1, 2, 3}));
}

QTEST_MAIN(TstSlicedListGrowth)
#include "tst_sliced_list_growth.moc"
