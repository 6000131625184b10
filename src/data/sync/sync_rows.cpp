/*
 * Converts between local records and the backend's JSON rows, in both directions. The row builders
 * write a record's columns in a fixed order through small value helpers, and the readers take a
 * JSON object column by column. The first column that breaks its rule throws RowFormatError, so a
 * caller gets a complete change set or none. Times go through formatTime on the way out and
 * parseTime on the way in, which tries a fixed-position reader before a slower pattern. Apart from
 * that compiled pattern nothing is kept between calls.
 */
#include "data/sync/sync_rows.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace syncrows {

namespace {

// An empty optional becomes a default QJsonValue, which is JSON null, so the row carries an
// explicit null for the column instead of leaving the key out. The two helpers below do the same.
QJsonValue timeValue(const std::optional<QDateTime> &t) { return t ? QJsonValue(formatTime(*t)) : QJsonValue(); }
QJsonValue textValue(const std::optional<QString> &t) { return t ? QJsonValue(*t) : QJsonValue(); }
QJsonValue intValue(const std::optional<qint64> &n) { return n ? QJsonValue(*n) : QJsonValue(); }

// Being noreturn, it lets the readers use a value straight after its check without an else branch.
// A message looks like "tasks row: title is missing".
[[noreturn]] void fail(const char *table, const QString &column, const char *what) {
    throw RowFormatError(QStringLiteral("%1 row: %2 %3").arg(QLatin1String(table), column, QLatin1String(what)));
}

// QJsonObject::value gives undefined for a key that is not there and null for an explicit null;
// the readers treat both alike.
bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// Only absence gives none. A value of another type throws, so the number 5 in a text column is an
// error and not an empty field.
std::optional<QString> optText(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        fail(table, column, "is not text");
    return v.toString();
}

qint64 toInteger(const QJsonValue &v, const QString &column, const char *table) {
    if (!v.isDouble())
        fail(table, column, "is not an integer");
    const double d = v.toDouble();
    // Accepts 3 and 3.0 and rejects 3.5. The bound is 2^53, beyond which a double no longer holds
    // each whole number exactly; it also keeps the cast below within the range of qint64.
    if (std::floor(d) != d || std::abs(d) > 9.007199254740992e15)
        fail(table, column, "is not an integer");
    return qint64(d);
}

std::optional<qint64> optInteger(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (absent(v))
        return std::nullopt;
    return toInteger(v, column, table);
}

qint64 reqInteger(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (absent(v))
        fail(table, column, "is missing");
    return toInteger(v, column, table);
}

// Unlike boolOrFalse, null and a missing key are errors here, so this is for flags that have no
// default.
bool reqBool(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (!v.isBool())
        fail(table, column, absent(v) ? "is missing" : "is not a boolean");
    return v.toBool();
}

// Missing or null reads as false.
bool boolOrFalse(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (absent(v))
        return false;
    if (!v.isBool())
        fail(table, column, "is not a boolean");
    return v.toBool();
}

std::optional<QDateTime> optTime(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    // Checked before parseTime so that the error names the table and column, which the error
    // thrown there cannot. Text in no readable form still passes and gives none.
    if (!absent(v) && !v.isString())
        fail(table, column, "is not time text");
    return parseTime(v);
}

// Missing, null and unreadable text all come back from optTime as none and share one message; a
// value that is not text has already thrown there.
QDateTime reqTime(const QJsonObject &row, const QString &column, const char *table) {
    const std::optional<QDateTime> t = optTime(row, column, table);
    if (!t)
        fail(table, column, "is missing or not a time");
    return *t;
}

// Strict: must be text that parses.
QDateTime strictTime(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    // Differs from reqTime in the messages alone: missing, wrong type and unreadable text are told
    // apart, while all three still throw.
    if (!v.isString())
        fail(table, column, absent(v) ? "is missing" : "is not time text");
    const std::optional<QDateTime> t = parseTime(v);
    if (!t)
        fail(table, column, "is not a readable time");
    return *t;
}

// The row stamps every synchronised table ends with, in the backend's column order.
template <typename Row> void insertStamps(OrderedJsonObject &o, const Row &row) {
    o.insert(QStringLiteral("created_at"), formatTime(row.createdAt))
        .insert(QStringLiteral("updated_at"), formatTime(row.updatedAt))
        .insert(QStringLiteral("deleted_at"), timeValue(row.deletedAt));
}

// The reading side of insertStamps. Creation and edit times must be present and readable, while
// the deletion time may be absent, which means the row is not deleted.
template <typename Companion>
void readStamps(Companion &c, const QJsonObject &r, const char *t, const QDateTime &syncedAt) {
    c.createdAt = strictTime(r, QStringLiteral("created_at"), t);
    c.updatedAt = reqTime(r, QStringLiteral("updated_at"), t);
    c.deletedAt = optTime(r, QStringLiteral("deleted_at"), t);
    // Comes from the caller and not from the row, so rows read together can share one stamp. The
    // row builders do not send it.
    c.syncedAt = std::optional<QDateTime>(syncedAt);
}

} // namespace

QString formatTime(const QDateTime &time) {
    // The conversion must come first, because the appended Z claims UTC whatever zone the argument
    // had: 10:30 at +02:00 is written as 08:30:00.000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

namespace {

// The form that the backend's rows and this client's own carry (2024-05-01T08:30:00.000Z, any
// number of fraction digits), read without the pattern: a pulled page holds tens of thousands
// of times. False for any other form, which the pattern then reads.
bool readUtcTime(QStringView s, QDateTime &out) {
    // The shortest accepted text has 20 characters: 19 for date and time, then the Z. Testing the
    // size first keeps the fixed indexes here and in the number calls below inside the string.
    if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return false;
    const auto digit = [&](qsizetype i) {
        const char16_t c = s[i].unicode();
        return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
    };
    // Reads exactly `width` ASCII digits starting at `at`. A real result is never negative, so -1
    // is free to mark a character that is not a digit.
    const auto number = [&](qsizetype at, int width) {
        int v = 0;
        for (int i = 0; i < width; ++i) {
            const int d = digit(at + i);
            if (d < 0)
                return -1;
            v = v * 10 + d;
        }
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    // Position 19 follows the seconds and holds either the point of a fraction or the zone letter.
    qsizetype i = 19;
    int ms = 0;
    if (s[i] == u'.') {
        int digits = 0;
        // Steps over the whole fraction but keeps three digits, so .123999 gives 123 ms: the rest
        // is cut off, not rounded.
        for (++i; i < s.size() && digit(i) >= 0; ++i, ++digits)
            if (digits < 3)
                ms = ms * 10 + digit(i);
        if (digits == 0)
            return false;
        // Scales a short fraction to milliseconds: .5 arrives as 5 with one digit and becomes 50,
        // then 500.
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    // The zone letter must be the last character. If the fraction runs to the end of the text, i
    // equals the size and the first test fails before s[i] is read.
    if (i != s.size() - 1 || (s[i] != u'Z' && s[i] != u'z'))
        return false;
    // QDate rejects days that do not exist, such as 30 February. The output is written only after
    // all checks, so a false return leaves it untouched.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    out = QDateTime(date, QTime(hour, minute, second, ms), Qt::UTC);
    return true;
}

} // namespace

std::optional<QDateTime> parseTime(const QJsonValue &value) {
    if (absent(value))
        return std::nullopt;
    // Reached only by direct callers, since optTime and strictTime test the type themselves.
    if (!value.isString())
        throw RowFormatError(QStringLiteral("a time value is not text"));
    const QString text = value.toString();
    if (QDateTime utc; readUtcTime(text, utc))
        return utc;
    // Static, so it is compiled once and not for each value. Groups 1 to 3 are the date, 4 to 7
    // the time down to the fraction, and 8 the zone. It takes forms such as 2024-05-01, 2024-05-01
    // 10:30+02 and 2024-05-01T10:30:00,5.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // A group that took no part in the match is captured as empty and counts as zero, so a date
    // alone means midnight.
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Same rule as the fast reader, so both paths agree: "5" is padded to 500 and "123456" is cut
    // to 123.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, ms);
    const QString zone = m.captured(8);
    // Without a zone the text is taken as this device's local time. On a device at +02:00,
    // 2024-05-01 becomes 2024-04-30 22:00 UTC.
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toUTC();
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    // The sign covers hours and minutes together: -05:30 leaves "0530" and gives -(5 * 3600 + 30 *
    // 60) = -19800 seconds. With "+02" there are no minute digits and the result is 7200.
    const int offset = sign * (digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2, 2).toInt() * 60 : 0));
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

// An empty string passes; only a missing, null or non-text value throws.
QString requireText(const QJsonObject &row, const QString &column, const char *table) {
    const QJsonValue v = row.value(column);
    if (!v.isString())
        fail(table, column, absent(v) ? "is missing" : "is not text");
    return v.toString();
}

// The owner is taken from the argument, not from the task, so a task without an owner goes out
// under the given user.
OrderedJsonObject taskRow(const Task &t, const QString &userId) {
    OrderedJsonObject o;
    o.insert(QStringLiteral("id"), t.id)
        .insert(QStringLiteral("user_id"), userId)
        .insert(QStringLiteral("title"), t.title)
        .insert(QStringLiteral("notes"), textValue(t.notes))
        .insert(QStringLiteral("estimated_pomodoros"), intValue(t.estimatedPomodoros))
        .insert(QStringLiteral("completed_pomodoros"), QJsonValue(t.completedPomodoros))
        .insert(QStringLiteral("is_completed"), t.isCompleted)
        .insert(QStringLiteral("completed_at"), timeValue(t.completedAt))
        .insert(QStringLiteral("is_pinned"), t.isPinned)
        .insert(QStringLiteral("sort_order"), QJsonValue(t.sortOrder))
        .insert(QStringLiteral("parent_id"), textValue(t.parentId))
        .insert(QStringLiteral("deadline"), timeValue(t.deadline))
        .insert(QStringLiteral("deadline_is_date_only"), t.deadlineIsDateOnly)
        .insert(QStringLiteral("reminder_at"), timeValue(t.reminderAt))
        .insert(QStringLiteral("tags"), textValue(t.tags))
        .insert(QStringLiteral("repeat_type"), textValue(t.repeatType))
        .insert(QStringLiteral("repeat_config"), textValue(t.repeatConfig))
        .insert(QStringLiteral("repeat_end_date"), timeValue(t.repeatEndDate))
        .insert(QStringLiteral("repeat_count"), intValue(t.repeatCount))
        .insert(QStringLiteral("repeat_template_id"), textValue(t.repeatTemplateId))
        .insert(QStringLiteral("repeat_instance_date"), timeValue(t.repeatInstanceDate))
        .insert(QStringLiteral("is_template"), t.isTemplate);
    insertStamps(o, t);
    return o;
}

// A session without an end time is sent with a null ended_at; started_at has no such case.
OrderedJsonObject sessionRow(const PomodoroSession &s, const QString &userId) {
    OrderedJsonObject o;
    o.insert(QStringLiteral("id"), s.id)
        .insert(QStringLiteral("user_id"), userId)
        .insert(QStringLiteral("task_id"), textValue(s.taskId))
        .insert(QStringLiteral("note"), textValue(s.note))
        .insert(QStringLiteral("type"), s.type)
        .insert(QStringLiteral("started_at"), formatTime(s.startedAt))
        .insert(QStringLiteral("ended_at"), timeValue(s.endedAt))
        .insert(QStringLiteral("duration_minutes"), QJsonValue(s.durationMinutes))
        .insert(QStringLiteral("status"), s.status);
    insertStamps(o, s);
    return o;
}

// The link has no id column of its own; session and task id together name it.
OrderedJsonObject attributionRow(const SessionAttribution &a, const QString &userId) {
    OrderedJsonObject o;
    o.insert(QStringLiteral("session_id"), a.sessionId)
        .insert(QStringLiteral("task_id"), a.taskId)
        .insert(QStringLiteral("user_id"), userId);
    insertStamps(o, a);
    return o;
}

// Does not use insertStamps, because this row carries an edit time but no creation or deletion
// time.
OrderedJsonObject profileRow(const Profile &p, const QString &userId) {
    OrderedJsonObject o;
    o.insert(QStringLiteral("user_id"), userId)
        .insert(QStringLiteral("nickname"), p.nickname)
        .insert(QStringLiteral("country"), textValue(p.country))
        .insert(QStringLiteral("anonymous_in_leaderboard"), p.anonymousInLeaderboard)
        .insert(QStringLiteral("nickname_updated_at"), timeValue(p.nicknameUpdatedAt))
        .insert(QStringLiteral("updated_at"), formatTime(p.updatedAt));
    return o;
}

// Title, completed count, sort order and the completed and pinned flags must be present. The
// date-only and template flags fall back to false, so a row without them can still be read. A
// throw partway discards the change set built so far.
TasksCompanion readTask(const QJsonObject &r, const QDateTime &syncedAt) {
    constexpr const char *t = "tasks";
    TasksCompanion c;
    c.id = requireText(r, QStringLiteral("id"), t);
    c.userId = optText(r, QStringLiteral("user_id"), t);
    c.title = requireText(r, QStringLiteral("title"), t);
    c.notes = optText(r, QStringLiteral("notes"), t);
    c.estimatedPomodoros = optInteger(r, QStringLiteral("estimated_pomodoros"), t);
    c.completedPomodoros = reqInteger(r, QStringLiteral("completed_pomodoros"), t);
    c.isCompleted = reqBool(r, QStringLiteral("is_completed"), t);
    c.completedAt = optTime(r, QStringLiteral("completed_at"), t);
    c.isPinned = reqBool(r, QStringLiteral("is_pinned"), t);
    c.sortOrder = reqInteger(r, QStringLiteral("sort_order"), t);
    c.parentId = optText(r, QStringLiteral("parent_id"), t);
    c.deadline = optTime(r, QStringLiteral("deadline"), t);
    c.deadlineIsDateOnly = boolOrFalse(r, QStringLiteral("deadline_is_date_only"), t);
    c.reminderAt = optTime(r, QStringLiteral("reminder_at"), t);
    c.tags = optText(r, QStringLiteral("tags"), t);
    c.repeatType = optText(r, QStringLiteral("repeat_type"), t);
    c.repeatConfig = optText(r, QStringLiteral("repeat_config"), t);
    c.repeatEndDate = optTime(r, QStringLiteral("repeat_end_date"), t);
    c.repeatCount = optInteger(r, QStringLiteral("repeat_count"), t);
    c.repeatTemplateId = optText(r, QStringLiteral("repeat_template_id"), t);
    c.repeatInstanceDate = optTime(r, QStringLiteral("repeat_instance_date"), t);
    c.isTemplate = boolOrFalse(r, QStringLiteral("is_template"), t);
    readStamps(c, r, t, syncedAt);
    return c;
}

// Type and status are taken as any text; values unknown to this client are stored as they come and
// not rejected here.
PomodoroSessionsCompanion readSession(const QJsonObject &r, const QDateTime &syncedAt) {
    constexpr const char *t = "pomodoro_sessions";
    PomodoroSessionsCompanion c;
    c.id = requireText(r, QStringLiteral("id"), t);
    c.userId = optText(r, QStringLiteral("user_id"), t);
    c.taskId = optText(r, QStringLiteral("task_id"), t);
    c.note = optText(r, QStringLiteral("note"), t);
    c.type = requireText(r, QStringLiteral("type"), t);
    c.startedAt = strictTime(r, QStringLiteral("started_at"), t);
    c.endedAt = optTime(r, QStringLiteral("ended_at"), t);
    c.durationMinutes = reqInteger(r, QStringLiteral("duration_minutes"), t);
    c.status = requireText(r, QStringLiteral("status"), t);
    readStamps(c, r, t, syncedAt);
    return c;
}

// Both ids are required because they are the link's key, while the owner may be null.
SessionAttributionsCompanion readAttribution(const QJsonObject &r, const QDateTime &syncedAt) {
    constexpr const char *t = "session_attributions";
    SessionAttributionsCompanion c;
    c.sessionId = requireText(r, QStringLiteral("session_id"), t);
    c.taskId = requireText(r, QStringLiteral("task_id"), t);
    c.userId = optText(r, QStringLiteral("user_id"), t);
    readStamps(c, r, t, syncedAt);
    return c;
}

} // namespace syncrows
