/*
 * Works out the dates of repeating tasks and builds the rows for their occurrences, without
 * touching the database or the clock: callers pass in `now`. `planNextOccurrence` goes from the
 * row's base date to the next date, checks the end date, then derives the id and the schedule;
 * `nextInstanceRow` turns that plan into a task. Occurrence dates are mostly carried as midnight
 * UTC, which keeps a calendar day independent of the time zone. Ids are computed from the template
 * and the date, so planning the same occurrence again gives the same id. The repeat count is not
 * part of the plan; callers test it with `countReached`.
 */
#include "data/repositories/repeat_rules.h"

#include "data/models/repeat_config.h"

#include <QUuid>

#include <algorithm>

namespace repeatrules {

namespace {

// Part of every id derived below. Changing it would give known occurrences new ids, which no
// longer match the rows already stored.
const QUuid kUrlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
constexpr qint64 kDaySecs = 86'400;
constexpr qint64 kWeekSecs = 604'800;

// Rounds down where C++ division rounds towards zero: -1 / 12 is 0 with remainder -1, the signs
// differ, so the result is -1. `utcMidnight` needs this for months below 1.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Tells whether `utcMidnight` had to carry a day over: 31 April becomes 1 May and is no longer in
// month 4.
bool inMonth(const QDateTime &t, int year, int month) {
    const QDate d = t.date();
    return d.year() == year && d.month() == month;
}

// A missing, unreadable or empty list all give none, so callers may use `first()` on a returned
// list.
std::optional<QList<int>> listedDays(const std::optional<QString> &configText) {
    const std::optional<RepeatConfig> config = RepeatConfig::fromJsonString(configText);
    if (!config || !config->hasDays())
        return std::nullopt;
    return config->days;
}

// The first listed day that is acceptable, else the first listed day in the month after
// (year, month), else that month's last day when it is too short. `days` is walked as given.
QDateTime monthlyFromDays(const QList<int> &days, int year, int month, const auto &accept) {
    for (int d : days) {
        if (!accept(d))
            continue;
        // A day the month lacks is skipped, not clamped. With days [31] and a base of 15 April, 31
        // April turns into 1 May, the loop ends, and the code below finds 31 May.
        const QDateTime candidate = utcMidnight(year, month, d);
        if (inMonth(candidate, year, month))
            return candidate;
    }
    // Normalised through a date because `month + 1` may be 13; comparing with the raw number would
    // fail every December.
    const QDate nextMonth = utcMidnight(year, month + 1, 1).date();
    const QDateTime candidate = utcMidnight(year, month + 1, days.first());
    if (inMonth(candidate, nextMonth.year(), nextMonth.month()))
        return candidate;
    // Day 0 of the month after next is the last day of next month. From 31 January 2025 with days
    // [31], February yields 3 March, is rejected, and the result is 28 February.
    return utcMidnight(year, month + 2, 0);
}

} // namespace

// Accepts months and days out of range and carries them over. Month 13 gives `months` 12, so
// January of the next year; month 0 gives -1, so December of the year before. Day 0 is the last
// day of the preceding month.
QDateTime utcMidnight(int year, int month, int day) {
    const qint64 months = qint64(month) - 1;
    const qint64 y = qint64(year) + floorDiv(months, 12);
    const int m = int(months - floorDiv(months, 12) * 12) + 1;
    const QDate first(int(y), m, 1);
    return QDateTime(first.addDays(qint64(day) - 1), QTime(0, 0), Qt::UTC);
}

QDateTime utcMidnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// Takes the date in the time zone `t` itself carries, without converting: 23:30 local on 3 May
// becomes midnight UTC of 3 May.
QDateTime utcCalendarDate(const QDateTime &t) {
    return utcMidnight(t.date());
}

// Exactly midnight UTC is read as a pure date, anything else as a moment in local time. At UTC-5,
// midnight UTC of 3 May is still the evening of 2 May locally, yet must count as 3 May.
QDate calendarDay(const QDateTime &t) {
    const QDateTime utc = t.toUTC();
    if (utc.time() == QTime(0, 0))
        return utc.date();
    return t.toLocalTime().date();
}

// At UTC+8 a timed deadline of 2 May 20:00 UTC is 04:00 on 3 May locally, so its occurrence date
// is 3 May; marked date-only, the same value gives 2 May.
QDateTime occurrenceDateOf(const QDateTime &deadline, bool deadlineIsDateOnly) {
    return utcMidnight(deadlineIsDateOnly ? deadline.toUTC().date() : deadline.toLocalTime().date());
}

bool isRepeating(const std::optional<QString> &repeatType) {
    return repeatType && *repeatType != QLatin1String("none");
}

QDateTime resolveInitialDeadline(const QString &repeatType, const std::optional<QString> &configText,
                                 const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    const QDateTime t0 = utcMidnight(today);
    std::optional<QList<int>> days = listedDays(configText);
    if (!days)
        return t0;
    // Sorts a local copy, so the first match is the nearest day even if the stored list is out of
    // order.
    std::sort(days->begin(), days->end());
    if (repeatType == QLatin1String("weekly")) {
        // Today itself qualifies, unlike in `calculateNextRepeatDate`. On a Wednesday (3), days
        // [1, 5] give Friday, two days on; days [1] give 1 - 3 + 7 = 5 days, next Monday.
        const int w = today.dayOfWeek();
        for (int d : *days)
            if (d >= w)
                return t0.addDays(d - w);
        return t0.addDays(qint64(days->first()) - w + 7);
    }
    if (repeatType == QLatin1String("monthly"))
        return monthlyFromDays(*days, today.year(), today.month(), [&](int d) { return d >= today.day(); });
    return t0;
}

// The result lies after `base`, so a listed day equal to the base day is not taken again. Daily
// and weekly steps keep the UTC time of day; monthly and yearly ones return midnight UTC.
std::optional<QDateTime> calculateNextRepeatDate(const QString &repeatType, const QDateTime &base,
                                                 const std::optional<QString> &configText) {
    if (!base.isValid())
        return std::nullopt;
    const QDateTime t = base.toUTC();
    const QDate date = t.date();
    if (repeatType == QLatin1String("daily"))
        return t.addSecs(kDaySecs);
    if (repeatType == QLatin1String("weekly")) {
        const std::optional<QList<int>> days = listedDays(configText);
        if (!days)
            return t.addSecs(kWeekSecs);
        const int w = date.dayOfWeek();
        for (int d : *days)
            if (d > w)
                return t.addDays(d - w);
        // Wraps into the next week: from Friday (5) with days [1, 3] it adds 1 - 5 + 7 = 3 days
        // and reaches Monday. With only [5] it adds a full 7.
        return t.addDays(qint64(days->first()) - w + 7);
    }
    if (repeatType == QLatin1String("monthly")) {
        const std::optional<QList<int>> days = listedDays(configText);
        if (days)
            return monthlyFromDays(*days, date.year(), date.month(), [&](int d) { return d > date.day(); });
        const QDateTime candidate = utcMidnight(date.year(), date.month() + 1, date.day());
        // A changed day number means the month was too short: 31 January 2025 lands on 3 March, so
        // the last day of February is returned instead.
        if (candidate.date().day() == date.day())
            return candidate;
        return utcMidnight(date.year(), date.month() + 2, 0);
    }
    // The lunar fields are kept but not used: a lunar rule recurs on the same Gregorian date.
    if (repeatType == QLatin1String("yearly") || repeatType == QLatin1String("yearly_lunar"))
        return utcMidnight(date.year() + 1, date.month(), date.day());
    return std::nullopt;
}

// This text is hashed into `instanceId`, so its exact form, such as 2025-05-03T00:00:00.000Z, must
// not change.
QString occurrenceDateText(const QDateTime &occurrenceDate) {
    return occurrenceDate.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString instanceId(const QString &templateId, const QDateTime &occurrenceDate) {
    return QUuid::createUuidV5(kUrlNamespace,
                               templateId + QLatin1Char('|') + occurrenceDateText(occurrenceDate))
        .toString(QUuid::WithoutBraces);
}

// The new parent's id is part of the name, so one subtask copied into two occurrences gets two
// ids, while repeating a copy gives the same one.
QString copiedSubtaskId(const QString &newParentId, const QString &sourceSubtaskId) {
    return QUuid::createUuidV5(kUrlNamespace, newParentId + QLatin1Char('|') + sourceSubtaskId)
        .toString(QUuid::WithoutBraces);
}

// An instance names its template; a row without that field stands for itself as the template.
QString templateIdOf(const Task &row) {
    return row.repeatTemplateId.value_or(row.id);
}

// The end date is inclusive: a series ending today has not ended yet, and an occurrence on that
// very day passes `beyondEndDate`.
bool seriesEnded(const std::optional<QDateTime> &repeatEndDate, const QDateTime &now) {
    return repeatEndDate && calendarDay(*repeatEndDate) < now.toLocalTime().date();
}

bool beyondEndDate(const std::optional<QDateTime> &repeatEndDate, const QDateTime &nextDate) {
    return repeatEndDate && calendarDay(nextDate) > calendarDay(*repeatEndDate);
}

bool countReached(const std::optional<qint64> &repeatCount, qint64 liveRows) {
    return repeatCount && liveRows >= *repeatCount;
}

// The occurrence date wins over the deadline, so moving one instance's deadline does not shift the
// rest of the series.
std::optional<QDateTime> baseDateOf(const Task &row) {
    return row.repeatInstanceDate ? row.repeatInstanceDate : row.deadline;
}

std::optional<QDateTime> keepReminderLead(const std::optional<QDateTime> &deadline,
                                          const std::optional<QDateTime> &reminderAt,
                                          const QDateTime &newDeadline) {
    if (!deadline || !reminderAt)
        return std::nullopt;
    // Deadline 18:00 and reminder 17:30 give a lead of 1,800,000 ms, so a new 18:00 deadline is
    // again announced at 17:30. A reminder after its deadline gives a negative lead and stays
    // after it.
    const qint64 lead = reminderAt->msecsTo(*deadline);
    return newDeadline.addMSecs(-lead).toLocalTime();
}

Schedule shiftSchedule(const Task &source, const QDateTime &occurrenceDate) {
    Schedule s;
    if (source.deadline && !source.deadlineIsDateOnly) {
        // The distance from the occurrence date to the deadline is kept. At UTC+8, 18:00 local is
        // 10:00 UTC, an offset of ten hours; 02:00 local falls on the previous UTC day and gives
        // minus six. Without an instance date it is 0, and the given date is used as it is.
        const qint64 offset =
            source.repeatInstanceDate ? source.repeatInstanceDate->msecsTo(*source.deadline) : 0;
        s.deadline = occurrenceDate.addMSecs(offset).toLocalTime();
    } else {
        s.deadline = occurrenceDate;
    }
    s.reminderAt = keepReminderLead(source.deadline, source.reminderAt, s.deadline);
    return s;
}

std::optional<NextOccurrence> planNextOccurrence(const Task &row, const QDateTime &now) {
    // Must come first: `repeatType` is dereferenced below, and `isRepeating` guarantees it is set.
    if (!isRepeating(row.repeatType) || seriesEnded(row.repeatEndDate, now))
        return std::nullopt;
    const std::optional<QDateTime> base = baseDateOf(row);
    if (!base)
        return std::nullopt;
    const std::optional<QDateTime> date = calculateNextRepeatDate(*row.repeatType, *base, row.repeatConfig);
    if (!date || beyondEndDate(row.repeatEndDate, *date))
        return std::nullopt;
    NextOccurrence next;
    next.templateId = templateIdOf(row);
    next.date = *date;
    next.id = instanceId(next.templateId, *date);
    next.schedule = shiftSchedule(row, *date);
    return next;
}

namespace {

// An instance of `series` (its template or one of its instances) at `date`: the series' texts,
// marks, owner and rule, with `schedule` as its deadline and reminder.
Task instanceRow(const Task &series, const QString &id, const QString &templateId, const QDateTime &date,
                 const Schedule &schedule, qint64 sortOrder, const QDateTime &now) {
    // Fields not assigned here keep the defaults of `Task`, including `parentId`, which
    // `nextInstanceRow` adds itself.
    Task t;
    t.id = id;
    t.title = series.title;
    t.notes = series.notes;
    t.estimatedPomodoros = series.estimatedPomodoros;
    t.tags = series.tags;
    t.isPinned = series.isPinned;
    t.userId = series.userId;
    t.deadline = schedule.deadline;
    t.deadlineIsDateOnly = series.deadlineIsDateOnly;
    t.reminderAt = schedule.reminderAt;
    t.repeatType = series.repeatType;
    t.repeatConfig = series.repeatConfig;
    t.repeatEndDate = series.repeatEndDate;
    t.repeatCount = series.repeatCount;
    t.repeatTemplateId = templateId;
    t.repeatInstanceDate = date;
    t.sortOrder = sortOrder;
    t.createdAt = now;
    t.updatedAt = now;
    return t;
}

} // namespace

Task nextInstanceRow(const Task &row, const NextOccurrence &next, qint64 sortOrder, const QDateTime &now) {
    Task t = instanceRow(row, next.id, next.templateId, next.date, next.schedule, sortOrder, now);
    t.parentId = row.parentId;
    return t;
}

// Expects the template itself, since `templateRow.id` goes into the id and the template link. The
// given deadline is kept unchanged, and only its calendar day becomes the occurrence date.
Task firstInstanceRow(const Task &templateRow, const QDateTime &deadline, qint64 sortOrder,
                      const QDateTime &now) {
    const QDateTime date = occurrenceDateOf(deadline, templateRow.deadlineIsDateOnly);
    const Schedule schedule{deadline,
                            keepReminderLead(templateRow.deadline, templateRow.reminderAt, deadline)};
    return instanceRow(templateRow, instanceId(templateRow.id, date), templateRow.id, date, schedule,
                       sortOrder, now);
}

Task copiedSubtaskRow(const Task &source, const QString &newParentId, const QString &templateId,
                      const QDateTime &occurrenceDate, qint64 sortOrder, const QDateTime &now) {
    const Schedule s = shiftSchedule(source, occurrenceDate);
    Task t;
    t.id = copiedSubtaskId(newParentId, source.id);
    t.title = source.title;
    t.notes = source.notes;
    t.estimatedPomodoros = source.estimatedPomodoros;
    t.isPinned = source.isPinned;
    t.userId = source.userId;
    t.parentId = newParentId;
    t.deadline = s.deadline;
    t.deadlineIsDateOnly = source.deadlineIsDateOnly;
    t.reminderAt = s.reminderAt;
    // Keeps the copy from planning occurrences of its own; it is created along with its parent's.
    t.repeatType = QStringLiteral("none");
    t.repeatTemplateId = templateId;
    // Gives `shiftSchedule` the reference for its offset when this copy later serves as the source
    // of another.
    t.repeatInstanceDate = occurrenceDate;
    t.sortOrder = sortOrder;
    t.createdAt = now;
    t.updatedAt = now;
    return t;
}

} // namespace repeatrules
