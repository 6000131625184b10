#pragma once

#include "data/local/sql_types.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <type_traits>

struct sqlite3_stmt;

// Kinds of stored values and how each travels between C++ and SQLite.
enum class ColKind { Text, Integer, Boolean, Time };

template <ColKind K> struct KindType;
template <> struct KindType<ColKind::Text> { using type = QString; };
template <> struct KindType<ColKind::Integer> { using type = qint64; };
template <> struct KindType<ColKind::Boolean> { using type = bool; };
template <> struct KindType<ColKind::Time> { using type = QDateTime; };

template <ColKind K, bool Nullable>
using FieldT = std::conditional_t<Nullable, std::optional<typename KindType<K>::type>, typename KindType<K>::type>;

struct ColumnInfo {
    QString field;        // name of the row value's field, used in validation messages
    QString name;         // SQL column name
    ColKind kind;
    bool nullable;        // NULL allowed
    QString defaultSql;   // empty: no default
    bool requiredOnInsert;
    int maxLength;        // >0: text length in UTF-16 units must be 1..maxLength
    QString checkSql() const;  // the boolean CHECK constraint, empty for other kinds
    QString definitionSql() const;
};

// The schema facts of one table; shared by its descriptor, creation and validation.
class TableInfo {
public:
    TableInfo(QString name, QList<ColumnInfo> columns, QStringList primaryKey, QString alias = {});

    const QString &actualTableName() const { return m_name; }
    // The name by which SQL refers to this descriptor: its alias if it has one.
    QString aliasedName() const { return m_alias.isEmpty() ? m_name : m_alias; }
    const QString &alias() const { return m_alias; }
    const QList<ColumnInfo> &columns() const { return m_columns; }
    const QStringList &primaryKey() const { return m_primaryKey; }
    const ColumnInfo *column(const QString &field) const;
    QString createTableSql() const;

    // Validates the present columns of a change set (in any order) against the schema.
    QList<ValidationFailure> validateColumns(const ColumnValues &present, bool isInserting) const;

    // Maps one result row's cells into table column order (missing columns become null).
    // `indices` holds, per table column, the result column index or -1.
    QList<int> resolveIndices(const QStringList &resultColumns, const QString &prefix) const;

    bool operator==(const TableInfo &o) const { return aliasedName() == o.aliasedName() && m_name == o.m_name; }

protected:
    QString m_name;
    QList<ColumnInfo> m_columns;
    QStringList m_primaryKey;
    QString m_alias;
};

inline size_t qHash(const TableInfo &t, size_t seed = 0) {
    return qHashMulti(seed, t.aliasedName(), t.actualTableName());
}

// Conversions between stored values and field values.
namespace sqlconv {

// Stored time: whole seconds since the epoch, the fraction dropped (truncated toward zero).
inline qint64 toStoredSeconds(const QDateTime &t) { return t.toMSecsSinceEpoch() / 1000; }
// Read back as a local time.
QDateTime fromStoredSeconds(qint64 secs);

QVariant bind(const QString &v);
QVariant bind(qint64 v);
QVariant bind(int v);
QVariant bind(bool v);
QVariant bind(const QDateTime &v);
template <typename T> QVariant bind(const std::optional<T> &v) { return v ? bind(*v) : QVariant(); }

std::optional<QString> readText(const QVariant &v);
std::optional<qint64> readInteger(const QVariant &v);
std::optional<bool> readBoolean(const QVariant &v);
std::optional<QDateTime> readTime(const QVariant &v);

[[noreturn]] void throwNull(const QString &table, const ColumnInfo &col);

template <typename T> struct Reader;
template <> struct Reader<QString> { static std::optional<QString> read(const QVariant &v) { return readText(v); } };
template <> struct Reader<qint64> { static std::optional<qint64> read(const QVariant &v) { return readInteger(v); } };
template <> struct Reader<bool> { static std::optional<bool> read(const QVariant &v) { return readBoolean(v); } };
template <> struct Reader<QDateTime> {
    static std::optional<QDateTime> read(const QVariant &v) { return readTime(v); }
};

template <typename T> struct FieldReader {
    static T read(const QVariant &v, const QString &table, const ColumnInfo &col) {
        auto r = Reader<T>::read(v);
        if (!r)
            throwNull(table, col);
        return *r;
    }
};
template <typename T> struct FieldReader<std::optional<T>> {
    static std::optional<T> read(const QVariant &v, const QString &, const ColumnInfo &) {
        return Reader<T>::read(v);
    }
};

// --- Reading cells straight from a statement (the row mapping of selects) ---

// The local time of stored seconds, memoised per thread: converting to local time costs a
// time-zone lookup (and with TZ unset a stat of /etc/localtime) per value.
QDateTime cachedLocalTime(qint64 secs);
// Drops the memo of this thread when the time zone changed since the last call (TZ, or with TZ
// unset the /etc/localtime file). Called once per select, before its rows are mapped.
void revalidateLocalTimes();

// Column `i` of the current row as the stored value (as SqlResult holds it).
QVariant readCell(sqlite3_stmt *stmt, int i);
// Column `i` converted by kind, as the QVariant readers do; `i` < 0 (no such column) is none.
std::optional<QString> cellText(sqlite3_stmt *stmt, int i);
std::optional<qint64> cellInteger(sqlite3_stmt *stmt, int i);
std::optional<bool> cellBoolean(sqlite3_stmt *stmt, int i);
std::optional<QDateTime> cellTime(sqlite3_stmt *stmt, int i);

template <typename T> struct CellReader;
template <> struct CellReader<QString> {
    static std::optional<QString> read(sqlite3_stmt *s, int i) { return cellText(s, i); }
};
template <> struct CellReader<qint64> {
    static std::optional<qint64> read(sqlite3_stmt *s, int i) { return cellInteger(s, i); }
};
template <> struct CellReader<bool> {
    static std::optional<bool> read(sqlite3_stmt *s, int i) { return cellBoolean(s, i); }
};
template <> struct CellReader<QDateTime> {
    static std::optional<QDateTime> read(sqlite3_stmt *s, int i) { return cellTime(s, i); }
};

template <typename T> struct FieldCellReader {
    static T read(sqlite3_stmt *s, int i, const QString &table, const ColumnInfo &col) {
        auto r = CellReader<T>::read(s, i);
        if (!r)
            throwNull(table, col);
        return std::move(*r);
    }
};
template <typename T> struct FieldCellReader<std::optional<T>> {
    static std::optional<T> read(sqlite3_stmt *s, int i, const QString &, const ColumnInfo &) {
        return CellReader<T>::read(s, i);
    }
};

QString debugText(const QString &v);
QString debugText(qint64 v);
QString debugText(bool v);
QString debugText(const QDateTime &v);
template <typename T> QString debugText(const std::optional<T> &v) {
    return v ? debugText(*v) : QStringLiteral("null");
}

}  // namespace sqlconv
