#pragma once

// The date arithmetic, name-based ids and row derivations of repeating tasks. Everything here is
// pure: the task repository reads and writes the rows and calls these for every decision.
//
// Time conventions: occurrence dates and all-day deadlines are UTC midnights; deadlines,
// reminders and end dates read from the database are local times. Day steps are fixed 86,400 s.

#include "data/local/rows.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace repeatrules {

// UTC midnight of (year, month, day), rolling over like calendar arithmetic: month 13 is January
// of the next year, day 0 the last day of the month before, 31 February early March.
QDateTime utcMidnight(int year, int month, int day);
QDateTime utcMidnight(const QDate &date);

// UTC midnight of the calendar date the value holds (a local value gives its local date, a UTC
// value its UTC date).
QDateTime utcCalendarDate(const QDateTime &t);

// The day a date value names. A UTC midnight (the stored form of occurrence and all-day dates)
// names its UTC date; any other value, such as a date picker's local midnight, its local date.
QDate calendarDay(const QDateTime &t);

// The occurrence date of a deadline: an all-day deadline's UTC date, a timed deadline's local date,
// as a UTC midnight. Unlike utcCalendarDate this is right for values read back from the database.
QDateTime occurrenceDateOf(const QDateTime &deadline, bool deadlineIsDateOnly);

// A repeat type other than none and "none".
bool isRepeating(const std::optional<QString> &repeatType);

// The first deadline of a new series without a deadline: a UTC midnight on or after today's local
// date. An unreadable config counts as none.
QDateTime resolveInitialDeadline(const QString &repeatType, const std::optional<QString> &configText,
                                 const QDateTime &now);

// The occurrence after `base`, or none for an unknown repeat type (or an invalid base). Daily and
// weekly steps keep the time of day of the base in UTC; monthly and yearly results are UTC midnights.
std::optional<QDateTime> calculateNextRepeatDate(const QString &repeatType, const QDateTime &base,
                                                 const std::optional<QString> &configText);

// Name-based (v5, URL namespace) ids, so generating the same occurrence again gives the same row.
// The occurrence date enters as UTC ISO-8601 with milliseconds: "2026-12-14T00:00:00.000Z".
QString occurrenceDateText(const QDateTime &occurrenceDate);
QString instanceId(const QString &templateId, const QDateTime &occurrenceDate);
QString copiedSubtaskId(const QString &newParentId, const QString &sourceSubtaskId);

// The template of the series a row belongs to; a repeating row from before templates existed is its
// own template.
QString templateIdOf(const Task &row);

// The series stops before `now` once the end date's day lies before today's local date; on the end
// day itself it still produces the occurrence dated that day.
bool seriesEnded(const std::optional<QDateTime> &repeatEndDate, const QDateTime &now);
// A next date on a day after the end date's day is not generated; one on the end day is.
bool beyondEndDate(const std::optional<QDateTime> &repeatEndDate, const QDateTime &nextDate);
// `liveRows`: the live rows carrying the template id.
bool countReached(const std::optional<qint64> &repeatCount, qint64 liveRows);

// The date the next occurrence steps from: the occurrence date, else the deadline.
std::optional<QDateTime> baseDateOf(const Task &row);

// `newDeadline` minus the reminder's lead before `deadline`; none unless both were set.
std::optional<QDateTime> keepReminderLead(const std::optional<QDateTime> &deadline,
                                          const std::optional<QDateTime> &reminderAt,
                                          const QDateTime &newDeadline);

struct Schedule {
    QDateTime deadline;
    std::optional<QDateTime> reminderAt;
    bool operator==(const Schedule &) const = default;
};

// Deadline and reminder of `source` moved to the occurrence date: a timed deadline keeps its
// distance from its own occurrence date (so its local time of day), as a local time; an all-day or
// missing deadline becomes the occurrence date. The reminder keeps its lead before the deadline.
Schedule shiftSchedule(const Task &source, const QDateTime &occurrenceDate);

struct NextOccurrence {
    QString templateId;
    QDateTime date; // the occurrence date (a UTC midnight in a normal series)
    QString id;     // instanceId(templateId, date)
    Schedule schedule;
    bool operator==(const NextOccurrence &) const = default;
};

// The next occurrence to generate after completing `row` (as read before completion), or none when
// the series stops here: not repeating, ended before today, no base date, unknown type, or the next
// date beyond the end date. The caller still checks countReached(row.repeatCount, <live rows with
// next.templateId>) and that no live top-level instance of that template has that date.
std::optional<NextOccurrence> planNextOccurrence(const Task &row, const QDateTime &now);

// Rows to insert (each replacing a row with the same id). `sortOrder` comes from the group, `now`
// is the write time (createdAt and updatedAt); not completed, nothing synced.
// The next instance of `row`'s series.
Task nextInstanceRow(const Task &row, const NextOccurrence &next, qint64 sortOrder, const QDateTime &now);
// The first instance of a freshly stored template, dated by `deadline`.
Task firstInstanceRow(const Task &templateRow, const QDateTime &deadline, qint64 sortOrder,
                      const QDateTime &now);
// A copy of subtask `source` under the new parent for occurrence date `occurrenceDate`.
Task copiedSubtaskRow(const Task &source, const QString &newParentId, const QString &templateId,
                      const QDateTime &occurrenceDate, qint64 sortOrder, const QDateTime &now);

} // namespace repeatrules
