/*
 * Keeps the items as keyed rows in m_rows and edits them in place towards each list given to
 * setItems. Identity rests on the key that keyOf derives; the rest of a row's map may change while
 * the row stays the same. Each structural edit is bracketed by the matching begin and end calls,
 * so attached views follow every step. Lookups by key and by group read the same rows and give
 * positions that hold until the next setItems.
 */
#include "app/attribution_row_model.h"

#include <QSet>

AttributionRowModel::AttributionRowModel(QObject *parent) : QAbstractListModel(parent) {}

int AttributionRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AttributionRowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Item &item = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return item.row.value(QStringLiteral("kind"));
    case KeyRole:
        return item.key;
    case RowRole:
        return item.row;
    default:
        return {};
    }
}

QHash<int, QByteArray> AttributionRowModel::roleNames() const {
    return {{KindRole, "kind"}, {KeyRole, "key"}, {RowRole, "row"}};
}

QString AttributionRowModel::keyOf(const QVariantMap &item) {
    const QString kind = item.value(QStringLiteral("kind")).toString();
    // The prefix keeps a task id from matching a header group or a bare kind.
    if (kind == QLatin1String("task"))
        return QStringLiteral("task:") + item.value(QStringLiteral("id")).toString();
    if (kind == QLatin1String("header"))
        return QStringLiteral("header:") + item.value(QStringLiteral("group")).toString();
    return kind;
}

int AttributionRowModel::rowOf(const QString &key) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).key == key)
            return i;
    return -1;
}

int AttributionRowModel::groupEnd(int row) const {
    if (row < 0 || row >= m_rows.size())
        return row;
    const auto kind = [this](int i) { return m_rows.at(i).row.value(QStringLiteral("kind")).toString(); };
    // A flat row does not count as belonging to the row above it, even when it is a subtask.
    const auto subtaskRow = [this](int i) {
        const QVariantMap &r = m_rows.at(i).row;
        return r.value(QStringLiteral("isSubtaskRow")).toBool() && !r.value(QStringLiteral("flat")).toBool();
    };
    int end = row;
    // A header's group runs up to the next header or the end of the list: with headers at rows 4
    // and 7, groupEnd(4) is 6.
    if (kind(row) == QLatin1String("header")) {
        while (end + 1 < m_rows.size() && kind(end + 1) != QLatin1String("header"))
            ++end;
    } else if (kind(row) == QLatin1String("task") && !subtaskRow(row)) {
        while (end + 1 < m_rows.size() && kind(end + 1) == QLatin1String("task") && subtaskRow(end + 1))
            ++end;
    }
    return end;
}

void AttributionRowModel::setItems(const QVariantList &items) {
    const int before = int(m_rows.size());
    QList<Item> next;
    next.reserve(items.size());
    QSet<QString> nextKeys;
    for (const QVariant &v : items) {
        const QVariantMap row = v.toMap();
        Item item{keyOf(row), row};
        // A key shown twice would make the matching ambiguous; the list never has one.
        if (nextKeys.contains(item.key))
            continue;
        nextKeys.insert(item.key);
        next << item;
    }

    // 1. The items that are gone, from the end, in runs.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        // Going backwards keeps the lower indexes valid. From A B C D E to A E, E stays, then rows
        // 1 to 3 go as one run and the scan resumes at row 0.
        if (nextKeys.contains(m_rows.at(i).key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextKeys.contains(m_rows.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. The new order: keep (and refresh), move up, or insert.
    for (int i = 0; i < next.size(); ++i) {
        // Rows before i already match the new list, so the wanted item is at i, further down, or
        // new.
        const Item &want = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == want.key) {
            if (m_rows.at(i).row != want.row) {
                m_rows[i].row = want.row;
                // The key includes the kind, so a row that keeps its key only needs RowRole
                // announced.
                emit dataChanged(index(i), index(i), {RowRole});
            }
            continue;
        }
        int j = i + 1;
        while (j < m_rows.size() && m_rows.at(j).key != want.key)
            ++j;
        if (j < m_rows.size()) {
            // The row moves up (j is greater than i), so the destination i is also its final
            // index.
            beginMoveRows({}, j, j, {}, i);
            m_rows.move(j, i);
            endMoveRows();
            if (m_rows.at(i).row != want.row) {
                m_rows[i].row = want.row;
                emit dataChanged(index(i), index(i), {RowRole});
            }
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, want);
            endInsertRows();
        }
    }
    // Compares only the totals: one removal plus one insert emits nothing.
    if (int(m_rows.size()) != before)
        emit countChanged();
}
