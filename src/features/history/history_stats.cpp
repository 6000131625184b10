/*
 * Turns loaded session starts, task completions and session-to-task links into the history tab's
 * figures: time buckets, tag bars, a ranking, chart values and their labels. HistoryData::index()
 * has to run first, because the counting is done by binary search over sorted times. countFigures
 * then does the expensive part once, working out the statistics of the current window and of each
 * bucket. statsOf only picks between those results, so locking or unlocking a bucket needs no new
 * count. The functions keep no state and take `now` as an argument; windows end on an included
 * second, while buckets end on an excluded midnight.
 */
#include "features/history/history_stats.h"

#include "data/repositories/task_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_date_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace history {

namespace {

// The first day the year and all-time windows reach back to; a record dated earlier falls outside
// them.
const QDate kHistoryBegin(2000, 1, 1);

// Times are compared in whole seconds, the unit of the loaded starts and completions. That is why
// 23:59:59 can serve as the included end of a day.
qint64 secs(const QDateTime &t) {
    return t.toSecsSinceEpoch();
}

QString monthDay(QDate d) {
    return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
}

QString monthWord(int month) {
    return QString::number(month) + QStringLiteral("月");
}

QString md(QDate d, const AppLocalizations &texts) {
    return formatDatePattern(DatePattern::Md, d, texts.localeName());
}

QString yMd(QDate d, const AppLocalizations &texts) {
    return formatDatePattern(DatePattern::yMd, d, texts.localeName());
}

QString todayWord(const AppLocalizations &texts) {
    return texts.isZh() ? QStringLiteral("今天") : QStringLiteral("Today");
}

QDate firstOfMonth(int year, int month) {
    // Months past December roll into the following years.
    const int zeroBased = year * 12 + (month - 1);
    // Counting months from zero makes the overflow plain arithmetic: month 13 of 2024 gives 24288
    // + 12 = 24300, which is year 2025, remainder 0, so 1 January 2025. Callers rely on this when
    // they pass month() + 1 in December.
    return QDate(zeroBased / 12, zeroBased % 12 + 1, 1);
}

// Counts the times in [start, end) with two binary searches, so `sorted` must be ascending. A time
// equal to `end` belongs to the next bucket, which keeps adjacent buckets from counting it twice.
// An end before the start yields 0.
int countSecsIn(const QVector<qint64> &sorted, qint64 start, qint64 end) {
    const auto lo = std::lower_bound(sorted.cbegin(), sorted.cend(), start);
    const auto hi = std::lower_bound(lo, sorted.cend(), end);
    return int(hi - lo);
}

// Builds `count` buckets: bucket i starts at the local midnight of startOf(i) and ends at the
// local midnight of endOf(that date).
template <typename StartOf, typename EndOf, typename Label>
QList<Bucket> buildBuckets(int count, const HistoryData &data, StartOf startOf, EndOf endOf, Label label) {
    QList<Bucket> out;
    // A reversed custom range can give a count below zero; reserve gets 0 then, and the loop makes
    // no bucket.
    out.reserve(std::max(0, count));
    for (int i = 0; i < count; ++i) {
        const QDate first = startOf(i);
        Bucket b;
        b.start = localMidnight(first);
        // The end comes from the calendar date, not from adding 24 hours, so a bucket that spans a
        // daylight-saving change still ends at a midnight and meets the next one without a gap.
        b.end = localMidnight(endOf(first));
        b.label = label(first);
        const qint64 s = secs(b.start), e = secs(b.end);
        b.tomatoes = countSecsIn(data.sessionStarts, s, e);
        b.potatoes = countSecsIn(data.taskCompletions, s, e);
        out.append(std::move(b));
    }
    return out;
}

// How often each task is linked by the tomatoes that start inside the window (both ends
// included), by its place in `work.taskIds`, in the order the tasks first come walking the
// tomatoes newest first.
using LinkCounts = QList<QPair<int, int>>;

// Each link adds one to its task. Links to tasks 5, 3, 5 inside the window give {5, 2}, {3, 1}.
// The order matters to the callers, whose stable sorts use it to settle equal counts.
LinkCounts linkCounts(const TimeWindow &window, const HistoryData &data) {
    const qint64 s = secs(window.start), e = secs(window.end);
    // The place of each task in `entries`, or -1 while it has not been seen; a plain array works
    // as the lookup because links name tasks by index. Every link.task must therefore be a valid
    // place in `taskIds`.
    QVector<int> entryOf(data.work.taskIds.size(), -1);
    LinkCounts entries;
    for (const CompletedWorkLinks::Link &link : data.work.links) {
        const qint64 t = data.work.starts.value(link.session);
        if (t < s || t > e)
            continue;
        // Held by reference, so that assigning to `entry` below also records the new place for
        // later links of the same task.
        int &entry = entryOf[link.task];
        if (entry < 0) {
            entry = int(entries.size());
            entries.append({link.task, 1});
        } else {
            ++entries[entry].second;
        }
    }
    return entries;
}

// Counts in first-seen order.
struct OrderedCounts {
    // Maps a key to its place in `entries`. The hash has no order of its own, so the list carries
    // the first-seen order that the sort later falls back on.
    QHash<QString, int> index;
    QList<QPair<QString, int>> entries;
    void add(const QString &key, int n = 1) {
        auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, int(entries.size()));
            entries.append({key, n});
        } else {
            entries[*it].second += n;
        }
    }
};

} // namespace

// --- Custom ranges -------------------------------------------------------------------------------

QDateTime CustomRange::startInclusive() const {
    // The picked date is widened to the whole unit of the grain. A month range picked as 15 March
    // to 2 May starts on 1 March, and endExclusive() puts its end at 1 June.
    switch (grain) {
    case CustomGrain::Day:
        return localMidnight(start);
    case CustomGrain::Month:
        return localMidnight(QDate(start.year(), start.month(), 1));
    case CustomGrain::Year:
        return localMidnight(QDate(start.year(), 1, 1));
    }
    return {};
}

// The first midnight after the range. Callers that need an included end subtract one second.
QDateTime CustomRange::endExclusive() const {
    switch (grain) {
    case CustomGrain::Day:
        return localMidnight(end.addDays(1));
    case CustomGrain::Month:
        return localMidnight(firstOfMonth(end.year(), end.month() + 1));
    case CustomGrain::Year:
        return localMidnight(QDate(end.year() + 1, 1, 1));
    }
    return {};
}

int CustomRange::bucketCount() const {
    switch (grain) {
    case CustomGrain::Day:
        // Calendar days, so that a range over a daylight-saving change keeps its last day.
        return int(std::max<qint64>(0, start.daysTo(end) + 1));
    case CustomGrain::Month:
        // Both end months count: November 2023 to February 2024 is 12 + 2 - 11 + 1 = 4. A reversed
        // range gives zero or less, which buildBuckets treats as no buckets.
        return (end.year() - start.year()) * 12 + end.month() - start.month() + 1;
    case CustomGrain::Year:
        return end.year() - start.year() + 1;
    }
    return 0;
}

// --- Windows -------------------------------------------------------------------------------------

QDateTime localMidnight(QDate date) {
    // startOfDay yields the first moment that exists on the date, which matters in zones where a
    // clock change skips 00:00.
    return date.startOfDay(Qt::LocalTime);
}

QDateTime endOfDay(QDate date) {
    // The last whole second of the day, for windows whose end is included.
    return QDateTime(date, QTime(23, 59, 59), Qt::LocalTime);
}

QDateTime weekStart(const QDateTime &t) {
    const QDate d = t.toLocalTime().date();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and a
    // Monday stays where it is.
    return localMidnight(d.addDays(-(d.dayOfWeek() - 1)));
}

// The span of records a mode needs, wide enough for its chart and not just for the current period:
// day mode covers the week so far, week mode four weeks, month mode the year so far. Both ends are
// included. currentPeriodRange gives the narrower span for tags and ranking.
TimeWindow queryRange(RangeMode mode, const std::optional<CustomRange> &custom, const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    const QDateTime todayEnd = endOfDay(today);
    const QDate monday = weekStart(now).date();
    switch (mode) {
    case RangeMode::Day:
        return {localMidnight(monday), std::min(endOfDay(monday.addDays(6)), todayEnd)};
    case RangeMode::Week:
        // Three weeks before this Monday, which together with the current week fills the four week
        // buckets.
        return {localMidnight(monday.addDays(-21)), todayEnd};
    case RangeMode::Month:
        return {localMidnight(QDate(today.year(), 1, 1)), todayEnd};
    case RangeMode::Year:
    case RangeMode::All:
        return {localMidnight(kHistoryBegin), todayEnd};
    case RangeMode::Custom:
        if (custom)
            return {custom->startInclusive(), custom->endExclusive().addSecs(-1)};
        // Custom mode without a range collapses to the last second of today, since there is no
        // span to cover yet.
        return {todayEnd, todayEnd};
    }
    return {todayEnd, todayEnd};
}

// The span that the tag bars and the ranking count over. A locked bucket takes precedence over the
// mode; without one, the window runs from the start of the current day, week, month or year to the
// end of today.
TimeWindow currentPeriodRange(RangeMode mode, const std::optional<CustomRange> &custom,
                              const std::optional<Bucket> &locked, const QDateTime &now) {
    // A bucket's end is excluded and a window's end is included, hence the second less: a bucket
    // ending at midnight on 7 May becomes a window ending on 6 May at 23:59:59.
    if (locked)
        return {locked->start, locked->end.addSecs(-1)};
    const QDate today = now.toLocalTime().date();
    const QDateTime todayEnd = endOfDay(today);
    switch (mode) {
    case RangeMode::Day:
        return {localMidnight(today), todayEnd};
    case RangeMode::Week:
        return {weekStart(now), todayEnd};
    case RangeMode::Month:
        return {localMidnight(QDate(today.year(), today.month(), 1)), todayEnd};
    case RangeMode::Year:
        return {localMidnight(QDate(today.year(), 1, 1)), todayEnd};
    case RangeMode::All:
        return {localMidnight(kHistoryBegin), todayEnd};
    case RangeMode::Custom:
        if (custom)
            return {custom->startInclusive(), custom->endExclusive().addSecs(-1)};
        return {todayEnd, todayEnd};
    }
    return {todayEnd, todayEnd};
}

// --- Loaded data ---------------------------------------------------------------------------------

void HistoryData::index() {
    // Sorts a copy, because links refer to `work.starts` by position and reordering it would
    // attach them to other sessions. `taskCompletions` is not sorted here although countSecsIn
    // searches it too, so it has to be filled in ascending order.
    sessionStarts = work.starts;
    std::sort(sessionStarts.begin(), sessionStarts.end());
}

// --- Buckets -------------------------------------------------------------------------------------

QList<Bucket> computePeriodBuckets(const HistoryQuery &query, const HistoryData &data, const QDateTime &now) {
    // Builds the chart's buckets in ascending time order, which linkCountsByBucket and
    // plottedCount depend on. The lock in `query` plays no part, so the buckets are the same
    // whether or not one is locked.
    const QDate today = now.toLocalTime().date();
    const QDate monday = weekStart(now).date();
    auto nextDay = [](QDate d) { return d.addDays(1); };
    auto nextMonth = [](QDate d) { return firstOfMonth(d.year(), d.month() + 1); };
    auto nextYear = [](QDate d) { return QDate(d.year() + 1, 1, 1); };

    switch (query.mode) {
    case RangeMode::Day:
        return buildBuckets(
            7, data, [&](int i) { return monday.addDays(i); }, nextDay, monthDay);
    case RangeMode::Week:
        // Offsets -21, -14, -7 and 0 days from this Monday, so the last bucket is the current
        // week. The label is spread over three lines for the axis; joinLabelLines flattens it for
        // running text.
        return buildBuckets(
            4, data, [&](int i) { return monday.addDays(-21 + 7 * i); }, [](QDate d) { return d.addDays(7); },
            [](QDate d) { return monthDay(d) + QStringLiteral("\n\u2212\n") + monthDay(d.addDays(6)); });
    case RangeMode::Month:
        // All twelve months of this year, including those still to come, which the chart marks as
        // future.
        return buildBuckets(
            12, data, [&](int i) { return QDate(today.year(), i + 1, 1); }, nextMonth,
            [](QDate d) { return monthWord(d.month()); });
    case RangeMode::Year: {
        std::optional<qint64> earliest;
        // The lists are ascending, so their first elements are the oldest records and no scan is
        // needed.
        if (!data.sessionStarts.isEmpty())
            earliest = data.sessionStarts.constFirst();
        if (!data.taskCompletions.isEmpty())
            earliest = std::min(earliest.value_or(data.taskCompletions.constFirst()),
                                data.taskCompletions.constFirst());
        const int y0 =
            earliest ? QDateTime::fromSecsSinceEpoch(*earliest, Qt::LocalTime).date().year() : today.year();
        // One year is added ahead of the first with data. With the oldest record in 2022 and today
        // in 2024, the count is 2024 - 2022 + 2 = 4, for 2021 to 2024. With no data at all, the
        // result is last year and this year.
        return buildBuckets(
            today.year() - y0 + 2, data, [&](int i) { return QDate(y0 - 1 + i, 1, 1); }, nextYear,
            [](QDate d) { return QString::number(d.year()); });
    }
    case RangeMode::All:
        // All time has no chart, so no buckets; its tags and ranking come from the current window.
        return {};
    case RangeMode::Custom: {
        if (!query.customRange)
            return {};
        const CustomRange &r = *query.customRange;
        switch (r.grain) {
        case CustomGrain::Day: {
            const QDate first = r.startInclusive().date();
            return buildBuckets(
                r.bucketCount(), data, [&](int i) { return first.addDays(i); }, nextDay, monthDay);
        }
        case CustomGrain::Month: {
            // The month alone is ambiguous once the range crosses a year, so the label then
            // carries the two-digit year: March 2024 becomes 24/3.
            const bool sameYear = r.start.year() == r.end.year();
            return buildBuckets(
                r.bucketCount(), data,
                [&](int i) { return firstOfMonth(r.start.year(), r.start.month() + i); }, nextMonth,
                [sameYear](QDate d) {
                    return sameYear ? monthWord(d.month())
                                    : QStringLiteral("%1/%2").arg(d.year() % 100).arg(d.month());
                });
        }
        case CustomGrain::Year:
            return buildBuckets(
                r.bucketCount(), data, [&](int i) { return QDate(r.start.year() + i, 1, 1); }, nextYear,
                [](QDate d) { return QString::number(d.year()); });
        }
        return {};
    }
    }
    return {};
}

// --- Tag bars and ranking ------------------------------------------------------------------------

namespace {

// Taken in the order the tasks first come, the tags keep the order in which they first come.
QList<TagBar> tagBarsOf(const LinkCounts &links, const HistoryData &data) {
    OrderedCounts counts;
    int untagged = 0;
    for (const auto &[task, n] : links) {
        auto it = data.tasksById.constFind(data.work.taskIds.at(task));
        // A task that was not loaded is left out entirely, as is a subtask whose parent is absent;
        // neither goes into the untagged bar.
        if (it == data.tasksById.cend())
            continue;
        const TaskSummary *used = &*it;
        // A subtask counts under its parent's tags, and its own tags are ignored.
        if (used->parentId) {
            auto parent = data.tasksById.constFind(*used->parentId);
            if (parent == data.tasksById.cend())
                continue;
            used = &*parent;
        }
        const QStringList tags = TaskRepository::decodeTags(used->tags);
        if (tags.isEmpty()) {
            untagged += n;
            continue;
        }
        for (const QString &tag : tags)
            counts.add(tag, n);
    }
    // The sort must be stable: tags with equal counts keep their first-seen order, which would
    // otherwise be arbitrary.
    std::stable_sort(counts.entries.begin(), counts.entries.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<TagBar> bars;
    bars.reserve(counts.entries.size() + 1);
    for (const auto &[tag, count] : counts.entries)
        bars.append(TagBar{tag, count});
    // The untagged bar has no tag value and goes last whatever its count, since it is added after
    // the sort.
    if (untagged > 0)
        bars.append(TagBar{std::nullopt, untagged});
    return bars;
}

// Ranks tasks by link count. Unlike in the tag bars, a subtask keeps a row of its own here and its
// parent only supplies the title and tags shown with it.
QList<RankRow> topPotatoesOf(const LinkCounts &links, const HistoryData &data) {
    // Pointers into `data.tasksById`, which spare copying tasks that may not make the list; they
    // hold because the hash is not modified while the rows are built.
    QList<QPair<const TaskSummary *, int>> pairs;
    for (const auto &[task, count] : links) {
        auto it = data.tasksById.constFind(data.work.taskIds.at(task));
        if (it != data.tasksById.cend())
            pairs.append({&*it, count});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<RankRow> rows;
    // At most ten rows. Ranks are positions, so tasks with equal counts still get different
    // numbers.
    for (qsizetype i = 0; i < pairs.size() && i < 10; ++i) {
        const TaskSummary &task = *pairs[i].first;
        RankRow row;
        row.rank = int(i) + 1;
        row.title = task.title;
        row.count = pairs[i].second;
        row.createdAt = task.createdAt;
        row.completedAt = task.completedAt;
        row.isCompleted = task.isCompleted;
        if (task.parentId) {
            auto parent = data.tasksById.constFind(*task.parentId);
            // If the parent is not loaded, the row stays in the ranking with its parent fields
            // left at their defaults.
            if (parent != data.tasksById.cend()) {
                row.parentTitle = parent->title;
                row.parentTags = TaskRepository::decodeTags(parent->tags);
            }
        } else {
            row.tags = TaskRepository::decodeTags(task.tags);
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

// Walks the links for the bars alone. countFigures shares one walk between the bars and the
// ranking instead.
QList<TagBar> computeTagBars(const TimeWindow &window, const HistoryData &data) {
    return tagBarsOf(linkCounts(window, data), data);
}

QList<RankRow> computeTopPotatoes(const TimeWindow &window, const HistoryData &data) {
    return topPotatoesOf(linkCounts(window, data), data);
}

// --- Lock ----------------------------------------------------------------------------------------

std::optional<int> lockedBucketIndex(const QList<Bucket> &buckets,
                                     const std::optional<QDateTime> &lockedStart) {
    // The lock is kept as a start time, not an index, so it still finds its bucket after the list
    // is rebuilt. If no bucket starts at that time, the result is the same as with no lock.
    if (!lockedStart)
        return std::nullopt;
    for (qsizetype i = 0; i < buckets.size(); ++i)
        if (buckets[i].start == *lockedStart)
            return int(i);
    return std::nullopt;
}

namespace {

// The link counts of each bucket as the statistics window, in one walk over the links: a link
// counts in the bucket its tomato starts in. The links come newest first, so those of one bucket
// come together and a task needs one place, in the bucket it was last counted in.
QList<LinkCounts> linkCountsByBucket(const QList<Bucket> &buckets, const HistoryData &data) {
    QList<LinkCounts> out(buckets.size());
    QVector<qint64> starts, ends;
    starts.reserve(buckets.size());
    ends.reserve(buckets.size());
    for (const Bucket &b : buckets) {
        starts.append(secs(b.start));
        ends.append(secs(b.end));
    }
    // For each task, the place of its newest entry and the bucket that entry is in. This pair
    // replaces a full task table per bucket, and works only while links of one bucket are
    // adjacent: if a task came back to an earlier bucket, it would get a second entry there.
    QVector<int> entryOf(data.work.taskIds.size(), -1);
    QVector<qsizetype> bucketOf(data.work.taskIds.size(), -1);
    for (const CompletedWorkLinks::Link &link : data.work.links) {
        const qint64 t = data.work.starts.value(link.session);
        // The bucket before the first one that starts after `t` is the only candidate. With starts
        // 100, 200 and 300, a time of 200 finds the third and so lands in the second; a time of 50
        // finds the first and is skipped.
        const auto after = std::upper_bound(starts.cbegin(), starts.cend(), t);
        if (after == starts.cbegin())
            continue;
        const qsizetype b = after - starts.cbegin() - 1;
        // Catches times at or past the candidate's end, such as those after the last bucket.
        if (t >= ends[b])
            continue;
        LinkCounts &entries = out[b];
        if (bucketOf[link.task] == b) {
            ++entries[entryOf[link.task]].second;
        } else {
            bucketOf[link.task] = b;
            entryOf[link.task] = int(entries.size());
            entries.append({link.task, 1});
        }
    }
    return out;
}

PeriodStats periodStatsOf(const LinkCounts &links, const HistoryData &data) {
    return PeriodStats{tagBarsOf(links, data), topPotatoesOf(links, data)};
}

} // namespace

// Counts everything a view can switch to without reading again. `byBucket` runs parallel to
// `buckets`, and statsOf relies on the shared index.
HistoryFigures countFigures(RangeMode mode, const std::optional<CustomRange> &custom, const HistoryData &data,
                            const QDateTime &now) {
    HistoryFigures f;
    f.buckets = computePeriodBuckets(HistoryQuery{mode, custom, std::nullopt}, data, now);
    // Passing no lock makes this the statistics for the unlocked state; locked ones are taken from
    // `byBucket`.
    f.current = periodStatsOf(linkCounts(currentPeriodRange(mode, custom, std::nullopt, now), data), data);
    const QList<LinkCounts> byBucket = linkCountsByBucket(f.buckets, data);
    f.byBucket.reserve(byBucket.size());
    for (const LinkCounts &links : byBucket)
        f.byBucket.append(periodStatsOf(links, data));
    // Totals over everything in `data`, not just what the buckets cover.
    f.tomatoes = int(data.sessionStarts.size());
    f.potatoes = int(data.taskCompletions.size());
    const QDate today = now.toLocalTime().date();
    const qint64 dayStart = secs(localMidnight(today)), dayEnd = secs(localMidnight(today.addDays(1)));
    f.todayTomatoes = countSecsIn(data.sessionStarts, dayStart, dayEnd);
    f.todayPotatoes = countSecsIn(data.taskCompletions, dayStart, dayEnd);
    return f;
}

// Chooses between results already counted: the locked bucket's if the lock matches one, otherwise
// the current window's. A stale lock thus falls back to the current period.
HistoryStats statsOf(const HistoryFigures &figures, const std::optional<QDateTime> &lockedStart) {
    const std::optional<int> locked = lockedBucketIndex(figures.buckets, lockedStart);
    const PeriodStats &period = locked ? figures.byBucket.at(*locked) : figures.current;
    return HistoryStats{figures.buckets, period.tagBars, period.topPotatoes};
}

std::optional<QDateTime> lockAfterTap(const QList<Bucket> &buckets,
                                      const std::optional<QDateTime> &lockedStart, int index) {
    // A tap outside the buckets leaves the lock as it was.
    if (index < 0 || index >= buckets.size())
        return lockedStart;
    const QDateTime &start = buckets[index].start;
    // Tapping the locked bucket again releases it; tapping another moves the lock there.
    if (lockedStart && *lockedStart == start)
        return std::nullopt;
    return start;
}

// Thins the axis labels for long day ranges; no value means that every label is shown.
std::optional<int> xLabelStrideForCustom(RangeMode mode, const std::optional<CustomRange> &custom) {
    if (mode != RangeMode::Custom || !custom || custom->grain != CustomGrain::Day)
        return std::nullopt;
    const int n = custom->bucketCount();
    if (n <= 5)
        return std::nullopt;
    // Division by five rounded up: 6 days give 2, and 31 days give 35 / 5 = 7.
    return (n + 4) / 5;
}

// --- Texts ---------------------------------------------------------------------------------------

QString periodLabel(RangeMode mode, const AppLocalizations &texts) {
    const bool zh = texts.isZh();
    switch (mode) {
    case RangeMode::Day:
        return zh ? QStringLiteral("日") : QStringLiteral("Day");
    case RangeMode::Week:
        return zh ? QStringLiteral("周") : QStringLiteral("Week");
    case RangeMode::Month:
        return zh ? QStringLiteral("月") : QStringLiteral("Month");
    case RangeMode::Year:
        return zh ? QStringLiteral("年") : QStringLiteral("Year");
    case RangeMode::All:
        return zh ? QStringLiteral("全部") : QStringLiteral("All time");
    case RangeMode::Custom:
        return zh ? QStringLiteral("这段时间") : QStringLiteral("This period");
    }
    return {};
}

QString joinLabelLines(const QString &label, const QString &joiner) {
    QString out = label;
    out.replace(QLatin1Char('\n'), joiner);
    return out;
}

// The date text that goes with the period's name. A locked bucket is described by its own dates or
// label; otherwise the text runs from the period's start to today.
std::optional<QString> periodRangeSuffix(RangeMode mode, const std::optional<Bucket> &locked,
                                         const QDateTime &now, const AppLocalizations &texts) {
    const QDate today = now.toLocalTime().date();
    const QString dash = QStringLiteral("-");
    if (locked) {
        switch (mode) {
        case RangeMode::Day:
            return md(locked->start.date(), texts);
        case RangeMode::Week:
            // The bucket ends on the following Monday, which is excluded, so one day back gives
            // the Sunday to show.
            return md(locked->start.date(), texts) + dash + md(locked->end.date().addDays(-1), texts);
        // Other modes already have a readable label on the bucket, so only its line breaks are
        // removed.
        default:
            return joinLabelLines(locked->label, QString());
        }
    }
    switch (mode) {
    case RangeMode::Day:
        return md(today, texts);
    case RangeMode::Week:
        return md(weekStart(now).date(), texts) + dash + todayWord(texts);
    case RangeMode::Month:
        return md(QDate(today.year(), today.month(), 1), texts) + dash + todayWord(texts);
    case RangeMode::Year:
        return md(QDate(today.year(), 1, 1), texts) + dash + todayWord(texts);
    case RangeMode::All:
    case RangeMode::Custom:
        return std::nullopt;
    }
    return std::nullopt;
}

QString formatYearMonth(QDate month, const AppLocalizations &texts) {
    if (texts.isZh())
        return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
    // The month name is taken from a fixed English locale, so the system's language does not leak
    // into the text.
    return QLocale(QLocale::English).monthName(month.month(), QLocale::LongFormat) + QLatin1Char(' ') +
           QString::number(month.year());
}

// Shows the dates as picked, cut to the grain, so the end shown is the last unit included and not
// the excluded end.
QString customRangeLabel(const CustomRange &range, const AppLocalizations &texts) {
    const QString arrow = QStringLiteral(" \u2192 ");
    switch (range.grain) {
    case CustomGrain::Year:
        return QString::number(range.start.year()) + arrow + QString::number(range.end.year());
    case CustomGrain::Month:
        return QStringLiteral("%1/%2").arg(range.start.year()).arg(range.start.month()) + arrow +
               QStringLiteral("%1/%2").arg(range.end.year()).arg(range.end.month());
    case CustomGrain::Day:
        return yMd(range.start, texts) + arrow + yMd(range.end, texts);
    }
    return {};
}

QString periodDisplayLabel(RangeMode mode, const std::optional<CustomRange> &custom, const QDateTime &now,
                           const AppLocalizations &texts) {
    const QDate today = now.toLocalTime().date();
    switch (mode) {
    case RangeMode::Day:
        return yMd(today, texts);
    case RangeMode::Week: {
        const QDate monday = weekStart(now).date();
        // Names the full week through Sunday, although the window counted for it stops today.
        return texts.thisWeekRange(monday, monday.addDays(6));
    }
    case RangeMode::Month:
        return formatYearMonth(QDate(today.year(), today.month(), 1), texts);
    case RangeMode::Year:
        return QString::number(today.year()) + (texts.isZh() ? QStringLiteral("年") : QString());
    case RangeMode::Custom:
        return custom ? customRangeLabel(*custom, texts) : QString();
    case RangeMode::All:
        return periodLabel(mode, texts);
    }
    return {};
}

QString bucketDisplayLabel(RangeMode mode, const Bucket &bucket, const AppLocalizations &texts) {
    if (mode == RangeMode::Day)
        return yMd(bucket.start.date(), texts);
    return joinLabelLines(bucket.label, QString());
}

// --- Chart ---------------------------------------------------------------------------------------

QList<ChartBucket> periodChartBuckets(const QList<Bucket> &buckets, const QDateTime &now) {
    QList<ChartBucket> out;
    out.reserve(buckets.size());
    for (const Bucket &b : buckets) {
        ChartBucket c;
        c.label = b.label;
        c.value = b.tomatoes;
        // The bucket containing `now` is current, and one that starts exactly at `now` already
        // counts as such. At most one bucket is current, since they do not overlap.
        c.isFuture = b.start > now;
        c.isCurrent = !c.isFuture && now < b.end;
        out.append(c);
    }
    return out;
}

QList<ChartBucket> weekChartBuckets(const QList<Bucket> &buckets, const QDateTime &now) {
    // Compares with today's midnight instead of the present time. Today's bucket starts exactly
    // there, so it is not future, and its end lies beyond it, so it is current.
    const QDateTime today = localMidnight(now.toLocalTime().date());
    QList<ChartBucket> out;
    out.reserve(buckets.size());
    for (const Bucket &b : buckets) {
        ChartBucket c;
        c.label = b.label;
        c.value = b.tomatoes;
        c.isFuture = b.start > today;
        c.isCurrent = !c.isFuture && b.end > today;
        out.append(c);
    }
    return out;
}

// The bucket's tomatoes per calendar day, with days still to come left out so that a period in
// progress is not diluted.
double dailyAvgBucket(const Bucket &bucket, QDate today) {
    const QDateTime todayStart = localMidnight(today);
    if (bucket.start > todayStart)
        return 0;
    QDate endDate = bucket.end.date();
    // A bucket still running is cut after today. A week that began on Monday, seen on Wednesday
    // with 6 tomatoes, counts 3 days and gives 2.0; a finished week is divided by all 7.
    if (localMidnight(endDate) > todayStart)
        endDate = today.addDays(1);
    // Whole calendar days, so that a daylight-saving change does not shorten a week or a month.
    const qint64 days = std::max<qint64>(1, bucket.start.date().daysTo(endDate));
    return double(bucket.tomatoes) / double(days);
}

QList<double> dailyAverages(const QList<Bucket> &buckets, const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    QList<double> out;
    out.reserve(buckets.size());
    for (const Bucket &b : buckets)
        out.append(dailyAvgBucket(b, today));
    return out;
}

// Counts up to the first future bucket, which is enough because buckets are in time order and the
// future ones come last.
int plottedCount(const QList<ChartBucket> &buckets) {
    int n = 0;
    while (n < buckets.size() && !buckets[n].isFuture)
        ++n;
    return n;
}

// Picks a whole-number step so that the axis has at most five of them. A peak of 13 gives a step
// of 3 and a top of 15; a peak of 4 or less gives a step of 1 and a top of 4, so an empty chart
// still has a scale.
YScale chartYScale(const QList<ChartBucket> &buckets) {
    double m = 0;
    const int plotted = plottedCount(buckets);
    for (int i = 0; i < plotted; ++i)
        m = std::max(m, buckets[i].value);
    if (m < 4)
        m = 4;
    const int interval = int(std::ceil(m / 5.0));
    const int maxY = int(std::ceil(m / interval)) * interval;
    return {maxY, interval};
}

bool showsXLabel(int i, int n, std::optional<int> stride) {
    if (i < 0 || i >= n)
        return false;
    // A stride of 0 or 1 means every label, and returning here also keeps the modulo below from
    // dividing by zero.
    if (!stride || *stride <= 1)
        return true;
    // The first and last are labelled whatever the stride: 31 buckets with a stride of 7 show 0,
    // 7, 14, 21, 28 and 30.
    return i == 0 || i == n - 1 || i % *stride == 0;
}

// Whole values appear without decimals and others with one: 3 stays "3", while 7 / 3 becomes
// "2.3".
QString readoutNumber(double value) {
    if (value == std::floor(value))
        return QString::number(qint64(value));
    return QString::number(value, 'f', 1);
}

// --- Month groups --------------------------------------------------------------------------------

namespace {
// Gathers items by local calendar month in one pass. Items keep their incoming order within a
// section, and the sections are sorted newest month first, so the input need not be sorted by
// date.
template <typename T, typename DateOf>
QList<MonthSection<T>> groupByMonth(const QList<T> &items, DateOf dateOf) {
    QHash<int, int> indexOfKey;
    QList<MonthSection<T>> sections;
    for (const T &item : items) {
        const QDate d = dateOf(item).toLocalTime().date();
        // Year and month packed into one number, so that May 2024, as 202405, stays apart from May
        // 2023.
        const int key = d.year() * 100 + d.month();
        auto it = indexOfKey.constFind(key);
        if (it == indexOfKey.cend()) {
            indexOfKey.insert(key, int(sections.size()));
            sections.append(MonthSection<T>{QDate(d.year(), d.month(), 1), {item}});
        } else {
            sections[*it].items.append(item);
        }
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const MonthSection<T> &a, const MonthSection<T> &b) { return a.month > b.month; });
    return sections;
}
} // namespace

QList<MonthSection<PomodoroSession>> groupSessionsByMonth(const QList<PomodoroSession> &sessions) {
    return groupByMonth(sessions, [](const PomodoroSession &s) { return s.startedAt; });
}

QList<MonthSection<Task>> groupTasksByMonth(const QList<Task> &tasks) {
    // A task without a completion time is filed under its last update, so it still appears in some
    // month.
    return groupByMonth(tasks, [](const Task &t) { return t.completedAt.value_or(t.updatedAt); });
}

} // namespace history
