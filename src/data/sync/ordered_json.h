#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A JSON object that keeps its keys in insertion order (QJsonObject sorts them), for bodies and
// frames whose key order is part of the wire shape.
class OrderedJsonObject {
public:
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    // Nests another ordered object (written as it is).
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);
    const QList<QPair<QString, QByteArray>> &entries() const { return m_entries; }
    QByteArray toJson() const;

    // The compact JSON text of one value.
    static QByteArray valueText(const QJsonValue &value);

private:
    QList<QPair<QString, QByteArray>> m_entries;
};
