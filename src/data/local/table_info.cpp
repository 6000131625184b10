#include "data/local/table_info.h"

#include <cmath>

QString ColumnInfo::checkSql() const {
    if (kind != ColKind::Boolean)
        return {};
    return QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name);
}

QString ColumnInfo::definitionSql() const {
    QString sql = QStringLiteral("\"%1\" %2 %3")
                      .arg(name, kind == ColKind::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER"),
                           nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
    if (!defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    const QString check = checkSql();
    if (!check.isEmpty())
        sql += QLatin1Char(' ') + check;
    return sql;
}

TableInfo::TableInfo(QString name, QList<ColumnInfo> columns, QStringList primaryKey, QString alias)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_primaryKey(std::move(primaryKey)),
      m_alias(std::move(alias)) {}

const ColumnInfo *TableInfo::column(const QString &field) const {
    for (const auto &c : m_columns)
        if (c.field == field)
            return &c;
    return nullptr;
}

QString TableInfo::createTableSql() const {
    QStringList defs;
    for (const auto &c : m_columns)
        defs << c.definitionSql();
    QStringList keys;
    for (const auto &k : m_primaryKey)
        keys << QStringLiteral("\"%1\"").arg(k);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2, PRIMARY KEY (%3));")
        .arg(m_name, defs.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")));
}

QList<ValidationFailure> TableInfo::validateColumns(const ColumnValues &present, bool isInserting) const {
    QList<ValidationFailure> failures;
    for (const auto &col : m_columns) {
        const QVariant *value = nullptr;
        for (const auto &p : present) {
            if (p.first == col.name) {
                value = &p.second;
                break;
            }
        }
        if (value) {
            if (!value->isValid() || value->isNull()) {
                if (!col.nullable)
                    failures.append({col.field, QStringLiteral("This value is required, but it was null")});
                continue;
            }
            if (col.maxLength > 0) {
                const qsizetype len = value->toString().size();  // UTF-16 code units
                if (len < 1 || len > col.maxLength)
                    failures.append({col.field, QStringLiteral("Must at least be 1 and at most %1 characters "
                                                               "long, got %2")
                                                    .arg(col.maxLength)
                                                    .arg(len)});
            }
        } else if (isInserting && col.requiredOnInsert) {
            failures.append({col.field, QStringLiteral("This value was required, but isn't present")});
        }
    }
    return failures;
}

QList<int> TableInfo::resolveIndices(const QStringList &resultColumns, const QString &prefix) const {
    QList<int> indices;
    indices.reserve(m_columns.size());
    for (const auto &col : m_columns) {
        int idx = -1;
        if (!prefix.isEmpty())
            idx = resultColumns.indexOf(prefix + QLatin1Char('.') + col.name);
        if (idx < 0)
            idx = resultColumns.indexOf(col.name);
        indices.append(idx);
    }
    return indices;
}

namespace sqlconv {

QDateTime fromStoredSeconds(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime); }

QVariant bind(const QString &v) { return QVariant(v.isNull() ? QString(QLatin1String("")) : v); }
QVariant bind(qint64 v) { return QVariant(v); }
QVariant bind(int v) { return QVariant(qint64(v)); }
QVariant bind(bool v) { return QVariant(qint64(v ? 1 : 0)); }
QVariant bind(const QDateTime &v) {
    if (!v.isValid())
        return QVariant();
    return QVariant(toStoredSeconds(v));
}

std::optional<QString> readText(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return QString::number(v.toDouble());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

std::optional<qint64> readInteger(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return static_cast<qint64>(std::trunc(v.toDouble()));
    case QMetaType::QString:
        return v.toString().trimmed().toLongLong();
    default:
        return v.toLongLong();
    }
}

std::optional<bool> readBoolean(const QVariant &v) {
    auto i = readInteger(v);
    if (!i)
        return std::nullopt;
    return *i != 0;
}

std::optional<QDateTime> readTime(const QVariant &v) {
    auto i = readInteger(v);
    if (!i)
        return std::nullopt;
    return fromStoredSeconds(*i);
}

void throwNull(const QString &table, const ColumnInfo &col) {
    throw NullValueException(
        QStringLiteral("Null check operator used on a null value: column %1.%2 (%3) is required")
            .arg(table, col.name, col.field));
}

QString debugText(const QString &v) { return v; }
QString debugText(qint64 v) { return QString::number(v); }
QString debugText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString debugText(const QDateTime &v) { return v.toString(Qt::ISODateWithMs); }

}  // namespace sqlconv
