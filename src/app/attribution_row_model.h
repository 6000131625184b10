#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The items of the attribution sheet's list for its view. A new list is applied as the removals,
// moves, inserts and data changes that lead from the shown items to it, matched by key (the tile
// for no task, a task's id, a group header), so a tap changes the rows it touches and the view
// keeps its delegates, its scroll position and its current row.
class AttributionRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The attribution sheet's rows are made by its controller.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, RowRole };

    explicit AttributionRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // Items as attributionListItems makes them.
    void setItems(const QVariantList &items);
    // The row of the item with this key, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &key) const;
    // The last row of what the row at `row` opens: a header's group, a parent's subtask rows;
    // the row itself for any other.
    Q_INVOKABLE int groupEnd(int row) const;
    // The key of an item: "unlinked", "task:" and its id, or "header:" and its group.
    static QString keyOf(const QVariantMap &item);

signals:
    void countChanged();

private:
    struct Item {
        QString key;
        QVariantMap row;
    };
    QList<Item> m_rows;
};
