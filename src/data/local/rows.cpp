/*
 * Generates the row, companion and table code of the local database from one column list per
 * table. Each list is expanded several times with a different per-column macro, giving the
 * metadata, the readers, the bindings, the texts and the hashes, so these stay in the same column
 * order. Reading goes from column names through resolveIndices to mapCells or mapStatement;
 * writing goes from a companion through toColumns, which passes on only present fields. The plain
 * functions at the end build companions for new rows and make changed copies.
 */
#include "data/local/rows.h"

// The per-column macros take the same seven parameters, so that one list can drive them all; a
// parameter added to one must be added to the others and to the lists. `column` and `def` have to
// be string literals, and `kind` a bare ColKind enumerator.
#define QLM_COLUMN_INFO(field, column, kind, nullable, def, required, maxLen) \
    ColumnInfo{QStringLiteral(#field), QStringLiteral(column), ColKind::kind, nullable, QStringLiteral(def), required, maxLen},
// Absent and null are different here: an absent field is left out of the statement, while a
// present field holding null is still bound and writes NULL.
#define QLM_TO_COLUMNS(field, column, kind, nullable, def, required, maxLen) \
    if (field.present())                                                      \
        out.append({QStringLiteral(column), sqlconv::bind(field.value())});
// The stringified field name and ": " are adjacent literals that join at compile time, so a field
// `title` gives "title: ". The text uses the C++ name, not the SQL column.
#define QLM_COMPANION_TEXT(field, column, kind, nullable, def, required, maxLen) \
    parts << QStringLiteral(#field ": ") + rowdetail::valueText(field);
#define QLM_ROW_TEXT(field, column, kind, nullable, def, required, maxLen) \
    parts << QStringLiteral(#field ": ") + sqlconv::debugText(field);
// Each step feeds the previous hash into the next, so the result depends on the order of the
// columns.
#define QLM_ROW_HASH(field, column, kind, nullable, def, required, maxLen) h = rowdetail::hashField(h, field);
// Assigns every column, so the companion has no absent field apart from rowid, and an empty
// optional becomes a present null. Writing it back therefore overwrites the whole row, not just
// what changed.
#define QLM_ROW_TO_COMPANION(field, column, kind, nullable, def, required, maxLen) c.field = field;
// `i` counts columns, not cells: it indexes both `indices` and `cols`, so it must advance once per
// column. A negative index means the result lacks the column, and the reader then gets an invalid
// QVariant along with the table name and column info. With indices {2, -1}, the first field reads
// cell 2 and the second gets the invalid value.
#define QLM_ROW_FROM_CELLS(field, column, kind, nullable, def, required, maxLen)                         \
    r.field = sqlconv::FieldReader<FieldT<ColKind::kind, nullable>>::read(                               \
        indices.at(i) >= 0 ? cells.at(indices.at(i)) : QVariant(), name, cols.at(i));                    \
    ++i;

// Reads straight from the SQLite statement, without a QVariant per cell in between. The index goes
// to FieldCellReader as it is, a negative one included. The statement must be standing on a row.
#define QLM_ROW_FROM_STMT(field, column, kind, nullable, def, required, maxLen)                         \
    r.field = sqlconv::FieldCellReader<FieldT<ColKind::kind, nullable>>::read(stmt, indices.at(i), name,  \
                                                                              cols.at(i));               \
    ++i;

// The trailing arguments are the key columns, variadic so that a key can have more than one.
// columnInfos is static because the base constructor needs it before the object exists; its list
// is built once. map takes names and cells from the same keys() list, which keeps their positions
// matched, and mapResult resolves the indices once for all rows. The companion's hash mixes in
// isNull because a null and an empty string both turn into an empty text; it covers present
// columns only, so an absent field and a null one also feed it differently.
#define QLM_IMPLEMENT_TABLE(RowT, CompanionT, TableT, SqlName, COLUMNS, ...)                            \
    const QList<ColumnInfo> &TableT::columnInfos() {                                                      \
        static const QList<ColumnInfo> cols{COLUMNS(QLM_COLUMN_INFO)};                                    \
        return cols;                                                                                      \
    }                                                                                                     \
    TableT::TableT(const QString &alias)                                                                  \
        : TableInfo(QStringLiteral(SqlName), columnInfos(), QStringList{__VA_ARGS__}, alias) {}           \
    RowT TableT::mapCells(const QVariantList &cells, const QList<int> &indices) const {                  \
        const auto &cols = m_columns;                                                                     \
        const QString &name = m_name;                                                                     \
        RowT r;                                                                                           \
        int i = 0;                                                                                        \
        COLUMNS(QLM_ROW_FROM_CELLS)                                                                       \
        return r;                                                                                         \
    }                                                                                                     \
    RowT TableT::mapStatement(sqlite3_stmt *stmt, const QList<int> &indices) const {                     \
        const auto &cols = m_columns;                                                                     \
        const QString &name = m_name;                                                                     \
        RowT r;                                                                                           \
        int i = 0;                                                                                        \
        COLUMNS(QLM_ROW_FROM_STMT)                                                                        \
        return r;                                                                                         \
    }                                                                                                     \
    RowT TableT::map(const QVariantMap &row, const QString &tablePrefix) const {                         \
        QStringList names = row.keys();                                                                   \
        QVariantList cells;                                                                               \
        cells.reserve(names.size());                                                                      \
        for (const auto &n : names)                                                                       \
            cells.append(row.value(n));                                                                   \
        return mapCells(cells, resolveIndices(names, tablePrefix));                                       \
    }                                                                                                     \
    QList<RowT> TableT::mapResult(const SqlResult &result, const QString &tablePrefix) const {           \
        const QList<int> indices = resolveIndices(result.columns, tablePrefix);                           \
        QList<RowT> out;                                                                                  \
        out.reserve(result.rows.size());                                                                  \
        for (const auto &cells : result.rows)                                                             \
            out.append(mapCells(cells, indices));                                                         \
        return out;                                                                                       \
    }                                                                                                     \
    ColumnValues CompanionT::toColumns() const {                                                          \
        ColumnValues out;                                                                                 \
        out.reserve(TableT::columnInfos().size());                                                        \
        COLUMNS(QLM_TO_COLUMNS)                                                                           \
        return out;                                                                                       \
    }                                                                                                     \
    QString CompanionT::toString() const {                                                                \
        QStringList parts;                                                                                \
        COLUMNS(QLM_COMPANION_TEXT)                                                                       \
        parts << QStringLiteral("rowid: ") + rowdetail::valueText(rowid);                                \
        return QStringLiteral(#CompanionT "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');    \
    }                                                                                                     \
    size_t CompanionT::hashCode() const {                                                                 \
        size_t h = qHash(QStringLiteral(SqlName));                                                        \
        for (const auto &p : toColumns())                                                                 \
            h = qHashMulti(h, p.first, p.second.toString(), p.second.isNull());                           \
        return h;                                                                                         \
    }                                                                                                     \
    QString RowT::toString() const {                                                                      \
        QStringList parts;                                                                                \
        COLUMNS(QLM_ROW_TEXT)                                                                             \
        return QStringLiteral(#RowT "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');          \
    }                                                                                                     \
    size_t RowT::hashCode() const {                                                                       \
        size_t h = 0;                                                                                     \
        COLUMNS(QLM_ROW_HASH)                                                                             \
        return h;                                                                                         \
    }                                                                                                     \
    CompanionT RowT::toCompanion() const {                                                                \
        CompanionT c;                                                                                     \
        COLUMNS(QLM_ROW_TO_COMPANION)                                                                     \
        return c;                                                                                         \
    }

// The SQL names and key columns must match the real schema, since statements and index lookups are
// built from them. session_attributions is keyed by the pair, so one session can be linked to
// several tasks.
QLM_IMPLEMENT_TABLE(Task, TasksCompanion, TasksTable, "tasks", QLM_TASKS_COLUMNS, QStringLiteral("id"))
QLM_IMPLEMENT_TABLE(PomodoroSession, PomodoroSessionsCompanion, PomodoroSessionsTable, "pomodoro_sessions",
                    QLM_POMODORO_SESSIONS_COLUMNS, QStringLiteral("id"))
QLM_IMPLEMENT_TABLE(SessionAttribution, SessionAttributionsCompanion, SessionAttributionsTable,
                    "session_attributions", QLM_SESSION_ATTRIBUTIONS_COLUMNS, QStringLiteral("session_id"),
                    QStringLiteral("task_id"))
QLM_IMPLEMENT_TABLE(Setting, SettingsCompanion, SettingsTable, "settings", QLM_SETTINGS_COLUMNS,
                    QStringLiteral("key"))
QLM_IMPLEMENT_TABLE(Profile, ProfilesCompanion, ProfilesTable, "profiles", QLM_PROFILES_COLUMNS,
                    QStringLiteral("user_id"))

TasksCompanion tasksCompanionInsert(const QString &id, const QString &title, const QDateTime &createdAt,
                                    const QDateTime &updatedAt) {
    // Sets just the columns a new task has to supply. The others stay absent, so toColumns leaves
    // them out and an insert takes the schema's defaults.
    TasksCompanion c;
    c.id = id;
    c.title = title;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

// `type` and `status` are both strings and the three times share a type, so swapped arguments
// still compile; check the order at each call. The task id stays absent, and a session without one
// needs it set afterwards only if it belongs to a task.
PomodoroSessionsCompanion pomodoroSessionsCompanionInsert(const QString &id, const QString &type,
                                                          const QDateTime &startedAt, qint64 durationMinutes,
                                                          const QString &status, const QDateTime &createdAt,
                                                          const QDateTime &updatedAt) {
    PomodoroSessionsCompanion c;
    c.id = id;
    c.type = type;
    c.startedAt = startedAt;
    c.durationMinutes = durationMinutes;
    c.status = status;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

ProfilesCompanion profilesCompanionInsert(const QString &userId, const QString &nickname,
                                          const QDateTime &createdAt, const QDateTime &updatedAt) {
    // The sync stamp is left absent, so upserting this over an existing profile does not clear
    // synced_at.
    ProfilesCompanion c;
    c.userId = userId;
    c.nickname = nickname;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

// Starts from a full copy, so a column not named in `a` keeps its state from `c`, absent included.
// Columns without a line here, such as the id and the title, cannot be changed this way; a new
// member of TasksCompanionCopy needs its own line or it is ignored.
TasksCompanion copyWith(const TasksCompanion &c, const TasksCompanionCopy &a) {
    TasksCompanion r = c;
    // Each test asks only whether the member is set, not what it holds, so setting one replaces
    // the column whatever its content.
    if (a.updatedAt) r.updatedAt = *a.updatedAt;
    if (a.syncedAt) r.syncedAt = *a.syncedAt;
    if (a.deadline) r.deadline = *a.deadline;
    if (a.deadlineIsDateOnly) r.deadlineIsDateOnly = *a.deadlineIsDateOnly;
    if (a.reminderAt) r.reminderAt = *a.reminderAt;
    if (a.repeatType) r.repeatType = *a.repeatType;
    if (a.repeatConfig) r.repeatConfig = *a.repeatConfig;
    if (a.repeatEndDate) r.repeatEndDate = *a.repeatEndDate;
    if (a.repeatTemplateId) r.repeatTemplateId = *a.repeatTemplateId;
    if (a.repeatInstanceDate) r.repeatInstanceDate = *a.repeatInstanceDate;
    if (a.repeatCount) r.repeatCount = *a.repeatCount;
    // The copy drops the rowid even when `c` had one, so it does not carry the identity of the
    // source row.
    r.rowid = Value<qint64>();
    return r;
}

// Takes a Value around the optional because a plain optional could not tell "leave the note" from
// "clear it". For a session with note "a", an absent Value keeps "a", and a present one holding
// nullopt removes it.
PomodoroSession copyWith(const PomodoroSession &s, const Value<std::optional<QString>> &note) {
    PomodoroSession r = s;
    if (note.present())
        r.note = note.value();
    return r;
}
