/*
 * Turns each column list into three types per table: a plain row, a change set whose entries may
 * be absent, and a table class that reads rows from variant maps, cell lists or a prepared
 * statement. On the way to the database a row becomes a change set through toCompanion(), and a
 * change set becomes a column map through toColumns(); validation and change set equality both
 * work on that map. The upgrade steps take their column definitions from the same table classes,
 * so changing a list also changes what an old file is upgraded to.
 */
#pragma once

// Row values and change sets of the five tables, and their table descriptors.

#include "core/value.h"
#include "data/local/schema_columns.h"
#include "data/local/table_info.h"

#include <QDateTime>
#include <QHashFunctions>

#include <optional>

namespace rowdetail {
// The result serves as the seed for the next field, so the order in which fields are hashed
// matters.
template <typename T> size_t hashField(size_t seed, const T &v) { return qHashMulti(seed, v); }
// Chosen over the general template for optionals because it is more specialised. The presence flag
// is mixed in as well: an optional holding 0 feeds (true, 0) into the hash while an empty one
// feeds only (false), so the two are told apart.
template <typename T> size_t hashField(size_t seed, const std::optional<T> &v) {
    return v ? qHashMulti(seed, true, *v) : qHashMulti(seed, false);
}
// value() is read only when the entry is present. An absent entry prints differently from one that
// is present but holds none, which goes through debugText.
template <typename T> QString valueText(const Value<T> &v) {
    return v.present() ? QStringLiteral("Value(%1)").arg(sqlconv::debugText(v.value()))
                       : QStringLiteral("Value.absent()");
}
}  // namespace rowdetail

// The braces value-initialise the field, so numbers and booleans in a default-built row start at 0
// and false instead of being indeterminate. All seven parameters must stay, even unused, because
// the lists pass seven arguments.
#define QLM_ROW_FIELD(field, column, kind, nullable, def, required, maxLen) FieldT<ColKind::kind, nullable> field{};
// A nullable column has two kinds of empty here: an absent Value leaves the column out of the map,
// while a present Value holding none writes NULL.
#define QLM_COMPANION_FIELD(field, column, kind, nullable, def, required, maxLen) \
    Value<FieldT<ColKind::kind, nullable>> field;

// The change set comes first because the row's toCompanion() names it. Change sets are equal when
// they would write the same columns with the same values. Validating a row goes through
// toCompanion(), so every column is checked, whereas a change set offers only its present entries.
// Comments inside the macro must be block comments, as a line comment would swallow the continued
// lines after it.
#define QLM_DECLARE_TABLE(RowT, CompanionT, TableT, COLUMNS)                                       \
    struct CompanionT {                                                                              \
        COLUMNS(QLM_COMPANION_FIELD)                                                                 \
        Value<qint64> rowid;                                                                         \
        /* The column map: present entries in entry order, each bound as an SQL value. */          \
        ColumnValues toColumns() const;                                                              \
        QString toString() const;                                                                    \
        bool operator==(const CompanionT &o) const { return toColumns() == o.toColumns(); }         \
        size_t hashCode() const;                                                                     \
    };                                                                                               \
    struct RowT {                                                                                    \
        COLUMNS(QLM_ROW_FIELD)                                                                       \
        bool operator==(const RowT &) const = default;                                              \
        QString toString() const;                                                                    \
        size_t hashCode() const;                                                                     \
        /* Every column present: for inserting or replacing the whole row. */                       \
        CompanionT toCompanion() const;                                                              \
    };                                                                                               \
    inline size_t qHash(const RowT &r, size_t seed = 0) { return r.hashCode() ^ seed; }             \
    inline size_t qHash(const CompanionT &c, size_t seed = 0) { return c.hashCode() ^ seed; }       \
    class TableT : public TableInfo {                                                                \
    public:                                                                                          \
        using Row = RowT;                                                                            \
        using Companion = CompanionT;                                                                \
        explicit TableT(const QString &alias = {});                                                  \
        TableT createAlias(const QString &alias) const { return TableT(alias); }                     \
        RowT map(const QVariantMap &row, const QString &tablePrefix = {}) const;                     \
        RowT mapCells(const QVariantList &cells, const QList<int> &indices) const;                   \
        /* The statement's current row; indices as from resolveIndices. */                          \
        RowT mapStatement(sqlite3_stmt *stmt, const QList<int> &indices) const;                      \
        QList<RowT> mapResult(const SqlResult &result, const QString &tablePrefix = {}) const;       \
        QList<ValidationFailure> validate(const CompanionT &c, bool isInserting) const {             \
            return validateColumns(c.toColumns(), isInserting);                                      \
        }                                                                                            \
        QList<ValidationFailure> validate(const RowT &r, bool isInserting) const {                   \
            return validate(r.toCompanion(), isInserting);                                           \
        }                                                                                            \
        static const QList<ColumnInfo> &columnInfos();                                               \
    };

QLM_DECLARE_TABLE(Task, TasksCompanion, TasksTable, QLM_TASKS_COLUMNS)
QLM_DECLARE_TABLE(PomodoroSession, PomodoroSessionsCompanion, PomodoroSessionsTable, QLM_POMODORO_SESSIONS_COLUMNS)
QLM_DECLARE_TABLE(SessionAttribution, SessionAttributionsCompanion, SessionAttributionsTable,
                  QLM_SESSION_ATTRIBUTIONS_COLUMNS)
QLM_DECLARE_TABLE(Setting, SettingsCompanion, SettingsTable, QLM_SETTINGS_COLUMNS)
QLM_DECLARE_TABLE(Profile, ProfilesCompanion, ProfilesTable, QLM_PROFILES_COLUMNS)

// Constructors for inserts: the required entries as plain values, everything else absent.
TasksCompanion tasksCompanionInsert(const QString &id, const QString &title, const QDateTime &createdAt,
                                    const QDateTime &updatedAt);
// The arguments are the columns marked requiredOnInsert, in list order. Neighbours share types (id
// and type, createdAt and updatedAt), so a swapped pair still compiles. Nullable entries such as
// taskId are set on the result.
PomodoroSessionsCompanion pomodoroSessionsCompanionInsert(const QString &id, const QString &type,
                                                          const QDateTime &startedAt, qint64 durationMinutes,
                                                          const QString &status, const QDateTime &createdAt,
                                                          const QDateTime &updatedAt);
// anonymousInLeaderboard is not nullable but is no argument, since its column has a default.
ProfilesCompanion profilesCompanionInsert(const QString &userId, const QString &nickname,
                                          const QDateTime &createdAt, const QDateTime &updatedAt);

// The arguments of TasksCompanion's copy: an argument left unset keeps its entry; one that is
// set replaces the entry (an absent Value makes the entry absent).
struct TasksCompanionCopy {
    std::optional<Value<QDateTime>> updatedAt;
    // For a nullable column the layers give four cases: unset keeps the entry, an absent Value
    // drops it, a Value holding none writes NULL, and a Value holding a time writes that time.
    // Assigning std::nullopt directly only unsets the argument, so it does not clear the column.
    std::optional<Value<std::optional<QDateTime>>> syncedAt;
    std::optional<Value<std::optional<QDateTime>>> deadline;
    // Goes together with deadline: from schema version 13 a flagged deadline is held as the UTC
    // midnight of its date.
    std::optional<Value<bool>> deadlineIsDateOnly;
    std::optional<Value<std::optional<QDateTime>>> reminderAt;
    std::optional<Value<std::optional<QString>>> repeatType;
    std::optional<Value<std::optional<QString>>> repeatConfig;
    std::optional<Value<std::optional<QDateTime>>> repeatEndDate;
    std::optional<Value<std::optional<QString>>> repeatTemplateId;
    // Also a whole day held as UTC midnight. At UTC+2, 1 May was once stored as 30 April 22:00
    // UTC; step 13 turns that into 1 May 00:00 UTC.
    std::optional<Value<std::optional<QDateTime>>> repeatInstanceDate;
    std::optional<Value<std::optional<qint64>>> repeatCount;
};
TasksCompanion copyWith(const TasksCompanion &c, const TasksCompanionCopy &args = {});

// A copy of the session with `note` replaced when the argument is present (also by none).
PomodoroSession copyWith(const PomodoroSession &s, const Value<std::optional<QString>> &note);

Q_DECLARE_METATYPE(Task)
Q_DECLARE_METATYPE(PomodoroSession)
Q_DECLARE_METATYPE(SessionAttribution)
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Profile)
