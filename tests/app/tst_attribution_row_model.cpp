// The attribution sheet's list model: a new list is applied in place, so the rows that stay keep
// their place in the view (its delegates, its scroll position, its current row).

#include "app/attribution_row_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Items from a short spec: "u" the tile for no task, "h:future" a header, anything else a task
// id, optionally followed by "*" for a selected row.
QVariantList items(const QStringList &spec) {
    QVariantList out;
    for (QString s : spec) {
        const bool selected = s.endsWith(QLatin1Char('*'));
        if (selected)
            s.chop(1);
        if (s == QLatin1String("u"))
            out << QVariantMap{{"kind", "unlinked"}, {"selected", selected}};
        else if (s.startsWith(QLatin1String("h:")))
            out << QVariantMap{{"kind", "header"}, {"group", s.mid(2)}, {"open", selected}};
        else
            out << QVariantMap{{"kind", "task"}, {"id", s}, {"selected", selected}};
    }
    return out;
}

QStringList keys(const AttributionRowModel &m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.data(m.index(i), AttributionRowModel::KeyRole).toString();
    return out;
}

QStringList keysOf(const QVariantList &list) {
    QStringList out;
    for (const QVariant &v : list)
        out << AttributionRowModel::keyOf(v.toMap());
    return out;
}

} // namespace

class TstAttributionRowModel : public QObject {
    Q_OBJECT
private slots:
    void updatesInPlace_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("a row selected") << QStringList{"u", "a", "b", "h:future"}
                                        << QStringList{"u", "a", "b*", "h:future"} << QStringList{"task:b"};
        QTest::newRow("a group opened")
            << QStringList{"u", "a", "h:future"} << QStringList{"u", "a", "h:future*", "f1", "f2"}
            << QStringList{"header:future"};
        QTest::newRow("a group closed") << QStringList{"u", "a", "h:future*", "f1", "f2"}
                                        << QStringList{"u", "a", "h:future"} << QStringList{"header:future"};
        QTest::newRow("subtasks opened in the middle")
            << QStringList{"u", "p", "q", "r"} << QStringList{"u", "p*", "k1", "k2", "q", "r"}
            << QStringList{"task:p"};
        QTest::newRow("rows reordered")
            << QStringList{"u", "a", "b", "c", "d"} << QStringList{"u", "d", "b", "a", "c"} << QStringList{};
        QTest::newRow("from nothing") << QStringList{} << QStringList{"u", "a"} << QStringList{};
        QTest::newRow("to nothing") << QStringList{"u", "a"} << QStringList{} << QStringList{};
        QTest::newRow("everything new")
            << QStringList{"u", "a", "b"} << QStringList{"c", "h:completed", "d"} << QStringList{};
    }
    void updatesInPlace() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, changed);
        AttributionRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(items(before));
        QCOMPARE(keys(model), keysOf(items(before)));

        // Every row that stays is followed by a persistent index (the view's delegate of it).
        QHash<QString, QPersistentModelIndex> kept;
        for (int i = 0; i < model.rowCount(); ++i)
            kept.insert(keys(model).at(i), QPersistentModelIndex(model.index(i)));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);

        const QVariantList next = items(after);
        model.setItems(next);
        QCOMPARE(keys(model), keysOf(next));
        QCOMPARE(resets.count(), 0);
        for (int i = 0; i < next.size(); ++i)
            QCOMPARE(model.data(model.index(i), AttributionRowModel::RowRole).toMap(), next.at(i).toMap());
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            const int at = keysOf(next).indexOf(it.key());
            QCOMPARE(it.value().isValid() ? it.value().row() : -1, at);
        }
        QStringList refreshed;
        for (const QList<QVariant> &args : dataChanged)
            refreshed << model.data(args.at(0).toModelIndex(), AttributionRowModel::KeyRole).toString();
        QCOMPARE(refreshed, changed);
        QCOMPARE(model.count(), next.size());
    }

    // What the sheet's reveal asks: the last row that a header or a parent opens.
    void groupEnd() {
        AttributionRowModel model;
        QVariantList list = items({"u", "p", "k1", "k2", "q", "h:completed", "c1", "h:future", "f1", "f2"});
        for (int i : {2, 3}) {
            QVariantMap kid = list[i].toMap();
            kid.insert("isSubtaskRow", true);
            list[i] = kid;
        }
        // A completed subtask in the completed group is drawn flat: no subtask row of a parent.
        QVariantMap flatKid = list[6].toMap();
        flatKid.insert("isSubtaskRow", true);
        flatKid.insert("flat", true);
        list[6] = flatKid;
        model.setItems(list);
        QCOMPARE(model.groupEnd(0), 0);
        QCOMPARE(model.groupEnd(1), 3);
        QCOMPARE(model.groupEnd(2), 2);
        QCOMPARE(model.groupEnd(4), 4);
        QCOMPARE(model.groupEnd(5), 6);
        QCOMPARE(model.groupEnd(7), 9);
        QCOMPARE(model.rowOf("header:future"), 7);
        QCOMPARE(model.rowOf("task:gone"), -1);
    }
};

QTEST_MAIN(TstAttributionRowModel)
#include "tst_attribution_row_model.moc"
