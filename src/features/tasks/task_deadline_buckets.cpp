/*
 * Groups tasks into current and future by comparing their deadlines with the bounds of today.
 * todayBounds works out those bounds once per call and partOf places each task against them, for
 * the C++ lists and the QML items alike, so both follow the same rule. The C++ version places all
 * tasks first and copies them afterwards, while the QML version collects the items in one pass and
 * joins the lists at the end.
 */
#include "features/tasks/task_deadline_buckets.h"

#include <QJSValue>
#include <QTimeZone>

#include <vector>

namespace {

// The values index the counts array in splitByDeadline, so another enumerator would need a larger
// array there.
enum class Part { overdue, today, none, future };

QDateTime localMidnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// An invalid deadline counts as none. A moment exactly at the start of today belongs to today and
// one exactly at startOfTomorrow to future. A deadline at 08:00 today is still today at 15:00, not
// overdue.
Part partOf(const std::optional<QDateTime> &deadline, bool dateOnly, const QDateTime &startOfToday,
            const QDateTime &startOfTomorrow) {
    if (!deadline || !deadline->isValid())
        return Part::none;
    // Compared as it stands, an all-day deadline for today would look overdue west of Greenwich,
    // where UTC midnight falls on the previous local evening.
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
    return splitByDeadline(tasks, now, [](const Task &) { return true; });
}

// Calls include once per task, in list order. A task it rejects keeps an empty entry in parts,
// which equals no Part, so the copying passes below skip it.
DeadlineBuckets splitByDeadline(const QList<Task> &tasks, const QDateTime &now,
                                const std::function<bool(const Task &)> &include) {
    const auto [startOfToday, startOfTomorrow] = todayBounds(now);
    // Each task is placed first and copied once, straight into its list.
    std::vector<std::optional<Part>> parts(size_t(tasks.size()));
    qsizetype counts[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task &task = tasks.at(i);
        if (!include(task))
            continue;
        const Part part = partOf(task.deadline, task.deadlineIsDateOnly, startOfToday, startOfTomorrow);
        parts[size_t(i)] = part;
        ++counts[int(part)];
    }
    DeadlineBuckets out;
    out.current.reserve(counts[int(Part::overdue)] + counts[int(Part::today)] + counts[int(Part::none)]);
    out.future.reserve(counts[int(Part::future)]);
    // One pass per part puts overdue before today before none while keeping the input order within
    // each, without a sort.
    for (const Part wanted : {Part::overdue, Part::today, Part::none}) {
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (parts[size_t(i)] != wanted)
                continue;
            out.current << tasks.at(i);
            if (wanted == Part::overdue)
                out.overdueIds.insert(tasks.at(i).id);
        }
    }
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (parts[size_t(i)] == Part::future)
            out.future << tasks.at(i);
    return out;
}

namespace {

// Reads one named value from an item that may be a script object, a QObject or a map. The script
// value is tried first, then the object, with the map as the fallback; a name missing from a map
// gives an invalid QVariant.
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
        // Undefined, null and values that do not convert to a valid date leave the optional empty,
        // so the item joins the part without a deadline.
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
    // Joining in this order gives the same sequence as the C++ version. Here the overdue ids are a
    // list in input order rather than a set.
    return {{QStringLiteral("current"), overdue + today + none},
            {QStringLiteral("future"), future},
            {QStringLiteral("overdueIds"), overdueIds}};
}
