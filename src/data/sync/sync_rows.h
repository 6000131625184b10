#pragma once

#include "data/local/rows.h"
#include "data/sync/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// A backend row that cannot be read: a required column missing or of the wrong type.
class RowFormatError : public std::runtime_error {
public:
    explicit RowFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The backend's row formats of the synchronised tables, and the time text of the wire: UTC
// ISO-8601 with milliseconds and a final "Z".
namespace syncrows {

QString formatTime(const QDateTime &time);
// Lenient: a date, an optional time with fraction, an optional "Z" or offset. Missing or null
// gives none, text that does not parse gives none; a value that is not text is an error.
std::optional<QDateTime> parseTime(const QJsonValue &value);

// The rows as pushed, keys in the backend's column order; `user_id` is always `userId`.
OrderedJsonObject taskRow(const Task &task, const QString &userId);
OrderedJsonObject sessionRow(const PomodoroSession &session, const QString &userId);
OrderedJsonObject attributionRow(const SessionAttribution &link, const QString &userId);
OrderedJsonObject profileRow(const Profile &profile, const QString &userId);

// A backend row as a change set of every listed column, `synced_at` = `syncedAt`. Throws
// RowFormatError.
TasksCompanion readTask(const QJsonObject &row, const QDateTime &syncedAt);
PomodoroSessionsCompanion readSession(const QJsonObject &row, const QDateTime &syncedAt);
SessionAttributionsCompanion readAttribution(const QJsonObject &row, const QDateTime &syncedAt);

// A required text column (the keys of the apply rule).
QString requireText(const QJsonObject &row, const QString &column, const char *table);

} // namespace syncrows
