/*
 * Writes JSON objects as text in insertion order: values become compact JSON when inserted, and
 * toJson() only joins the stored pieces.
 */
#include "data/sync/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    // Appends without looking for the key, so a key inserted twice is written twice.
    m_entries.append({key, valueText(value)});
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value) {
    m_entries.append({key, value.toJson()});
    return *this;
}

QByteArray OrderedJsonObject::valueText(const QJsonValue &value) {
    // A one-element array is the only way to have Qt write a bare value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the two brackets: [3.5] becomes 3.5.
    return array.mid(1, array.size() - 2);
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out("{");
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (i > 0)
            out += ',';
        out += valueText(QJsonValue(m_entries.at(i).first));
        out += ':';
        out += m_entries.at(i).second;
    }
    out += '}';
    return out;
}
