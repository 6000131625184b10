/*
 * Builds the short texts and the deadline tone of a task row from the task's fields, with "now"
 * passed in so that the results depend on the arguments and the local time zone. The rule shared
 * by the date functions is that an all-day deadline is read by its UTC date and a timed one in
 * local time; mixing the two would shift all-day deadlines by a day in some zones. Absent values
 * give an empty text or the neutral tone.
 */
#include "features/tasks/task_row_format.h"

namespace taskrow {

namespace {

// In Qt's date formats MM is the month and mm the minutes, so the case of the letters matters.
const QString kDateOnlyFmt = QStringLiteral("MM/dd");
const QString kDateTimeFmt = QStringLiteral("MM/dd HH:mm");
const QString kTimeOnlyFmt = QStringLiteral("HH:mm");

QDateTime localMidnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// The calendar date a deadline stands for: the UTC date of an all-day one, the local date of a
// timed one.
QDate deadlineDate(const Task &task) {
    // The deadline must be set; it is dereferenced unchecked. An all-day deadline at 10 May 00:00
    // UTC stays 10 May here, where local time west of UTC would give 9 May.
    return task.deadlineIsDateOnly ? task.deadline->toUTC().date() : task.deadline->toLocalTime().date();
}

} // namespace

// Estimates of subtasks are not added, so done can exceed the estimate: a task with 2 done of 4
// and subtasks with 1 and 3 done gives 6 and 4, shown as "6/4".
std::pair<qint64, std::optional<qint64>> aggregatePomodorosForTile(const Task &task,
                                                                   const QList<Task> &children) {
    qint64 done = task.completedPomodoros;
    for (const Task &child : children)
        done += child.completedPomodoros;
    return {done, task.estimatedPomodoros};
}

QString pomodoroBadgeText(qint64 done, const std::optional<qint64> &estimate) {
    // The badge is hidden only without an estimate: an estimate of 4 with nothing done shows
    // "0/4".
    if (!estimate && done == 0)
        return {};
    if (!estimate)
        return QString::number(done);
    return QString::number(done) + u'/' + QString::number(*estimate);
}

DeadlineTone deadlineTone(const Task &task, const QDateTime &now) {
    if (!task.deadline || task.isCompleted)
        return DeadlineTone::hint;
    // An all-day deadline lasts through its day: one for 10 May ends 86400 seconds after local
    // midnight of 10 May, so it is not red during that day.
    const QDateTime end = task.deadlineIsDateOnly
                              ? localMidnight(task.deadline->toUTC().date()).addSecs(86400)
                              : *task.deadline;
    if (end <= now)
        return DeadlineTone::error;
    // The division drops the part hour: 23 h 59 min 59 s is 86399 / 3600 = 23 and warns, exactly
    // 24 h gives 24 and does not.
    if (now.secsTo(end) / 3600 <= 23)
        return DeadlineTone::warning;
    return DeadlineTone::hint;
}

QString deadlineLabel(const Task &task) {
    if (!task.deadline)
        return {};
    if (task.deadlineIsDateOnly)
        return task.deadline->toUTC().date().toString(kDateOnlyFmt);
    return task.deadline->toLocalTime().toString(kDateTimeFmt);
}

QString reminderLabel(const Task &task, const QDateTime &now, bool zh) {
    if (!task.reminderAt)
        return {};
    const QDateTime reminder = task.reminderAt->toLocalTime();
    const QString base = reminder.toString(kTimeOnlyFmt);
    if (task.deadline) {
        // Calendar days rather than 24-hour periods between the two midnights, so that a day with
        // a daylight-saving change still counts as one day.
        const qint64 days = reminder.date().daysTo(deadlineDate(task));
        if (days == 0)
            return (zh ? QStringLiteral("当天 ") : QStringLiteral("Same day ")) + base;
        if (days == 1)
            return (zh ? QStringLiteral("前一天 ") : QStringLiteral("1 day before ")) + base;
        if (days == 7)
            return (zh ? QStringLiteral("提前一周 ") : QStringLiteral("1 week before ")) + base;
    }
    return reminderShortLabel(task, now);
}

QString reminderShortLabel(const Task &task, const QDateTime &now) {
    if (!task.reminderAt)
        return {};
    const QDateTime reminder = task.reminderAt->toLocalTime();
    // Both sides are compared as local dates, so "today" is the user's day.
    return reminder.toString(reminder.date() == now.toLocalTime().date() ? kTimeOnlyFmt : kDateTimeFmt);
}

QString subtaskCountText(int done, int total, bool zh) {
    return subtaskCountShort(done, total) + (zh ? QStringLiteral(" 小土豆") : QStringLiteral(" sub-todos"));
}

QString subtaskCountShort(int done, int total) {
    return QString::number(done) + u'/' + QString::number(total);
}

// Matches the stored text exactly, case included. A new repeat type needs a branch here, or its
// tooltip stays empty.
QString formatRepeatType(const std::optional<QString> &repeatType) {
    if (!repeatType)
        return {};
    if (*repeatType == QLatin1String("daily"))
        return QStringLiteral("每天");
    if (*repeatType == QLatin1String("weekly"))
        return QStringLiteral("每周");
    if (*repeatType == QLatin1String("monthly"))
        return QStringLiteral("每月");
    if (*repeatType == QLatin1String("yearly"))
        return QStringLiteral("每年");
    if (*repeatType == QLatin1String("yearly_lunar"))
        return QStringLiteral("每年（农历）");
    return {};
}

} // namespace taskrow
