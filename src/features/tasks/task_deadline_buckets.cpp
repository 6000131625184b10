#include "features/tasks/task_deadline_buckets.h"

#include <QJSValue>
#include <QTimeZone>

namespace {

enum class Part { overdue, today, none, future };

QDateTime localMidnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

Part partOf(const std::optional<QDateTime> &deadline, bool dateOnly, const QDateTime &startOfToday,
            const QDateTime &startOfTomorrow) {
    if (!deadline || !deadline->isValid())
        return Part::none;
    const QDateTime at = dateOnly ? localMidnight(deadline->toUTC().date()) : *deadline;
    if (at < startOfToday)
        return Part::overdue;
    if (at < startOfTomorrow)
        return Part::today;
    return Part::future;
}

// The local midnight of now's date, and 86,400 seconds after it.
std::pair<QDateTime, QDateTime> todayBounds(const QDateTime &now) {
    const QDateTime start = localMidnight(now.toLocalTime().date());
    return {start, start.addSecs(86400)};
}

} // namespace

DeadlineBuckets splitByDeadline(const QList<Task> &tasks, const QDateTime &now) {
    const auto [startOfToday, startOfTomorrow] = todayBounds(now);
    DeadlineBuckets out;
    QList<Task> today;
    QList<Task> none;
    for (const Task &task : tasks) {
        switch (partOf(task.deadline, task.deadlineIsDateOnly, startOfToday, startOfTomorrow)) {
        case Part::overdue:
            out.current << task;
            out.overdueIds.insert(task.id);
            break;
        case Part::today:
            today << task;
            break;
        case Part::none:
            none << task;
            break;
        case Part::future:
            out.future << task;
            break;
        }
    }
    out.current << today << none;
    return out;
}

namespace {

QVariant field(const QVariant &item, const char *name) {
    if (item.canConvert<QJSValue>()) {
        const QJSValue js = item.value<QJSValue>();
        return js.property(QString::fromLatin1(name)).toVariant();
    }
    if (QObject *object = item.value<QObject *>())
        return object->property(name);
    return item.toMap().value(QString::fromLatin1(name));
}

} // namespace

QVariantMap TaskDeadlineBuckets::splitByDeadline(const QVariantList &tasks, const QDateTime &now) const {
    const auto [startOfToday, startOfTomorrow] = todayBounds(now);
    QVariantList overdue, today, none, future;
    QStringList overdueIds;
    for (const QVariant &item : tasks) {
        const QVariant deadline = field(item, "deadline");
        std::optional<QDateTime> at;
        if (deadline.isValid() && !deadline.isNull() && deadline.toDateTime().isValid())
            at = deadline.toDateTime();
        switch (partOf(at, field(item, "deadlineIsDateOnly").toBool(), startOfToday, startOfTomorrow)) {
        case Part::overdue:
            overdue << item;
            overdueIds << field(item, "id").toString();
            break;
        case Part::today:
            today << item;
            break;
        case Part::none:
            none << item;
            break;
        case Part::future:
            future << item;
            break;
        }
    }
    return {{QStringLiteral("current"), overdue + today + none},
            {QStringLiteral("future"), future},
            {QStringLiteral("overdueIds"), overdueIds}};
}
