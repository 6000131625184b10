/*
 * Turns a table's column descriptions into its CREATE TABLE text, checks change sets against them,
 * and converts values between Qt types and SQLite cells. For a select, resolveIndices maps the
 * table's columns to result positions once, and the cell readers then use those positions on every
 * row. Times are stored as whole seconds and read back as local times through a per-thread memo.
 * That memo depends on the time zone, so revalidateLocalTimes has to run before a batch of rows is
 * read, as SqlExecutor::forEachRow does.
 */
#include "data/local/table_info.h"

#include "core/local_zone.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <memory>

QString ColumnInfo::checkSql() const {
    if (kind != ColKind::Boolean)
        return {};
    return QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name);
}

// Every kind but Text is declared INTEGER. A required Boolean named done with default 0 gives:
// "done" INTEGER NOT NULL DEFAULT 0 CHECK ("done" IN (0, 1)). The default is pasted in as it
// stands, so it must already be valid SQL.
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

// Searches by the row value's field name, not the SQL column name. The pointer refers into
// m_columns, so it must not outlive this object.
const ColumnInfo *TableInfo::column(const QString &field) const {
    for (const auto &c : m_columns)
        if (c.field == field)
            return &c;
    return nullptr;
}

// The PRIMARY KEY clause is written unconditionally, so the table needs at least one key column.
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
    // Change sets list their columns in table order: look at the next entry first.
    qsizetype next = 0;
    // With table columns a, b, c and a change set of a, c: a matches entry 0, b matches nothing
    // and leaves next at 1, then c matches entry 1. An entry out of table order is still found by
    // the full scan.
    for (const auto &col : m_columns) {
        const QVariant *value = nullptr;
        if (next < present.size() && present.at(next).first == col.name) {
            value = &present.at(next).second;
            ++next;
        } else {
            for (const auto &p : present) {
                if (p.first == col.name) {
                    value = &p.second;
                    break;
                }
            }
        }
        if (value) {
            // An explicit null counts as present, so a required column refuses it on updates too,
            // while an update may simply leave the column out.
            if (!value->isValid() || value->isNull()) {
                if (!col.nullable)
                    failures.append({col.field, QStringLiteral("This value is required, but it was null")});
                continue;
            }
            // A limit also forbids empty text: with maxLength 50, lengths 1 and 50 pass, 0 and 51
            // fail. Without a limit, empty text is accepted.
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

// The result has one entry per table column, in table order, with -1 for a column the select did
// not return. With prefix "s", column "key" is looked up as "s.key" first and then as plain "key".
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

// A null QString is bound as empty text, so it does not turn into an SQL NULL.
QVariant bind(const QString &v) { return QVariant(v.isNull() ? QString(QLatin1String("")) : v); }
QVariant bind(qint64 v) { return QVariant(v); }
QVariant bind(int v) { return QVariant(qint64(v)); }
QVariant bind(bool v) { return QVariant(qint64(v ? 1 : 0)); }
// An invalid time becomes an invalid QVariant, which SqlExecutor binds as NULL.
QVariant bind(const QDateTime &v) {
    if (!v.isValid())
        return QVariant();
    return QVariant(toStoredSeconds(v));
}

// SQLite can hand back a storage class other than the declared one, so the conversion follows the
// type actually found.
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
        // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(std::trunc(v.toDouble()));
    case QMetaType::QString:
        // Surrounding spaces are ignored, so " 42 " gives 42; text that is not a whole number
        // gives 0, not an empty result.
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

namespace {

// A memo of stored seconds to local times: 4-way sets of slots, the oldest entry of a full
// set giving way. 64k slots (1 MiB per thread) hold the times of a few thousand rows of every
// table, so re-reading a list converts almost nothing.
class LocalTimeMemo {
public:
    static constexpr int kWays = 4;
    static constexpr int kSetBits = 14;
    static constexpr size_t kSlots = (size_t(1) << kSetBits) * kWays;
    static constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();

    QDateTime get(qint64 secs) {
        // This value marks a free slot, so looking it up would match an empty slot and return its
        // unset time. It is converted directly instead.
        if (secs == kEmpty)
            return fromStoredSeconds(secs);
        // The slots are allocated on the first lookup, so a thread that reads no times does not
        // pay for them.
        if (!m_slots)
            m_slots = std::make_unique<Slot[]>(kSlots);
        // The top 14 bits of the product choose a set from 0 to 16383, and the multiplication by
        // kWays gives its first slot: set 3 starts at slot 12.
        Slot *set = &m_slots[((quint64(secs) * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits)) * kWays];
        for (int w = 0; w < kWays; ++w)
            if (set[w].key == secs)
                return set[w].value;
        // Newest first: shift the others down, dropping the oldest.
        for (int w = kWays - 1; w > 0; --w)
            set[w] = std::move(set[w - 1]);
        // Slots holding a, b, c, d now become new, a, b, c. A hit does not reorder the set, so
        // entries leave by age, not by last use.
        set[0].key = secs;
        set[0].value = fromStoredSeconds(secs);
        return set[0].value;
    }

    // A remembered local time is wrong once the zone changes, so a changed count from
    // LocalZone::refresh empties the memo. m_stampValid makes the first call record the count even
    // if it equals the initial 0. Resetting the keys is enough, since a value is returned only
    // when its key matches.
    void revalidate() {
        const quint64 changes = LocalZone::refresh();
        if (m_stampValid && changes == m_zoneChanges)
            return;
        m_zoneChanges = changes;
        m_stampValid = true;
        if (m_slots)
            for (size_t i = 0; i < kSlots; ++i)
                m_slots[i].key = kEmpty;
    }

private:
    struct Slot {
        qint64 key = kEmpty;
        QDateTime value;
    };

    std::unique_ptr<Slot[]> m_slots;
    quint64 m_zoneChanges = 0;
    bool m_stampValid = false;
};

// One memo per thread needs no lock, but revalidating clears only the calling thread's memo.
LocalTimeMemo &localTimeMemo() {
    thread_local LocalTimeMemo memo;
    return memo;
}

} // namespace

QDateTime cachedLocalTime(qint64 secs) {
    return localTimeMemo().get(secs);
}

void revalidateLocalTimes() {
    localTimeMemo().revalidate();
}

// Text and blobs are copied with their byte length, because SQLite's pointers do not stay valid
// past the next step or reset. NULL becomes an invalid QVariant, which the readers above report as
// no value.
QVariant readCell(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

// Each reader takes the common stored kind directly and hands any other to the QVariant
// readers, so both paths convert alike.

std::optional<QString> cellText(sqlite3_stmt *stmt, int i) {
    // A negative index is resolveIndices' mark for a missing column, which therefore reads the
    // same as NULL.
    if (i < 0)
        return std::nullopt;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    default:
        return readText(readCell(stmt, i));
    }
}

std::optional<qint64> cellInteger(sqlite3_stmt *stmt, int i) {
    if (i < 0)
        return std::nullopt;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, i));
    default:
        return readInteger(readCell(stmt, i));
    }
}

std::optional<bool> cellBoolean(sqlite3_stmt *stmt, int i) {
    const auto v = cellInteger(stmt, i);
    if (!v)
        return std::nullopt;
    return *v != 0;
}

std::optional<QDateTime> cellTime(sqlite3_stmt *stmt, int i) {
    const auto v = cellInteger(stmt, i);
    if (!v)
        return std::nullopt;
    // Unlike readTime, this goes through the memo, as it runs for each time cell of each row.
    return cachedLocalTime(*v);
}

void throwNull(const QString &table, const ColumnInfo &col) {
    throw NullValueException(
        QStringLiteral("Null check operator used on a null value: column %1.%2 (%3) is required")
            .arg(table, col.name, col.field));
}

QString debugText(const QString &v) { return v; }
QString debugText(qint64 v) { return QString::number(v); }
QString debugText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// An invalid time gives empty text.
QString debugText(const QDateTime &v) { return v.toString(Qt::ISODateWithMs); }

}  // namespace sqlconv
