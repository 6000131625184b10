#pragma once

#include "data/local/pomodoro_dao.h"
#include "data/local/rows.h"
#include "data/local/task_dao.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class AppLocalizations;

// The history tab's counting over its loaded records: time windows, period buckets, tag bars,
// the top-ten ranking, custom ranges, labels and the chart's scale. Plain values in, plain
// values out, so that it runs on any thread and is tested without a view.
//
// Days and weeks step by calendar days (each bucket starts at a local midnight), so a week that
// crosses a daylight-saving change still starts on its Monday and a day is still its whole date.
namespace history {

// In selector order: a mode's position is its tab index.
enum class RangeMode { Day, Week, Month, Year, All, Custom };
enum class CustomGrain { Day, Month, Year };

// A range the user chose, sliced by a grain: for the day grain the first and the last day (both
// included); for the month grain the first days of the first and the last month; for the year
// grain 1 January of the first and the last year.
struct CustomRange {
    CustomGrain grain = CustomGrain::Day;
    QDate start;
    QDate end;

    QDateTime startInclusive() const;
    QDateTime endExclusive() const;
    int bucketCount() const;
    bool operator==(const CustomRange &) const = default;
};

// Local date-times, both ends included (a day ends at 23:59:59).
struct TimeWindow {
    QDateTime start;
    QDateTime end;
    bool operator==(const TimeWindow &) const = default;
};

// One point of the period chart: records in [start, end).
struct Bucket {
    QString label;
    QDateTime start;
    QDateTime end;
    int tomatoes = 0;
    int potatoes = 0;
    bool operator==(const Bucket &) const = default;
};

// Tomatoes per tag; no tag for the one bar of untagged tomatoes.
struct TagBar {
    std::optional<QString> tag;
    int count = 0;
    bool operator==(const TagBar &) const = default;
};

// One line of the top-ten ranking.
struct RankRow {
    int rank = 0;
    QString title;
    int count = 0;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    bool isCompleted = false;
    std::optional<QString> parentTitle;
    QStringList parentTags;
    QStringList tags;
    bool operator==(const RankRow &) const = default;
};

// One position of the line chart.
struct ChartBucket {
    QString label;
    double value = 0;
    bool isFuture = false;
    bool isCurrent = false;
    bool operator==(const ChartBucket &) const = default;
};

// What a load brings in, no more than the counting reads: each completed tomato's start and the
// tasks it counts for, each completed task's completion time, and the summaries of the linked
// tasks and their parents. The records themselves are read where they are listed (the detail
// sheet). index() prepares the sorted starts the bucket counts use; call it once before counting.
struct HistoryData {
    CompletedWorkLinks work;
    // Unix seconds, ascending.
    QVector<qint64> taskCompletions;
    QHash<QString, TaskSummary> tasksById;

    // Unix seconds of `work.starts`, ascending.
    QVector<qint64> sessionStarts;

    void index();
};

// The tag bars and the ranking of one statistics window.
struct PeriodStats {
    QList<TagBar> tagBars;
    QList<RankRow> topPotatoes;
    bool operator==(const PeriodStats &) const = default;
};

// Everything the tab shows of one load, counted where the load ran so that the tab keeps figures
// only: the buckets, the statistics of the mode's current period and of each bucket as the
// locked one (so a tap counts nothing), the loaded tomatoes and completed tasks, and today's.
struct HistoryFigures {
    QList<Bucket> buckets;
    PeriodStats current;
    // By bucket index.
    QList<PeriodStats> byBucket;
    int tomatoes = 0;
    int potatoes = 0;
    int todayTomatoes = 0;
    int todayPotatoes = 0;
};

// The statistics of one state: the buckets, and the tag bars and ranking of the locked bucket
// when there is one, else of the current period.
struct HistoryStats {
    QList<Bucket> buckets;
    QList<TagBar> tagBars;
    QList<RankRow> topPotatoes;
    bool operator==(const HistoryStats &) const = default;
};

// The tab's inputs of the counting.
struct HistoryQuery {
    RangeMode mode = RangeMode::Day;
    std::optional<CustomRange> customRange;
    std::optional<QDateTime> lockedBucketStart;
};

QDateTime localMidnight(QDate date);
// The date at 23:59:59, local time.
QDateTime endOfDay(QDate date);
// The local midnight of the Monday of t's week.
QDateTime weekStart(const QDateTime &t);

// What a load reads.
TimeWindow queryRange(RangeMode mode, const std::optional<CustomRange> &custom, const QDateTime &now);
// What the tag bars, the ranking and the range detail count: the locked bucket (to its end less
// one second) when there is one, else the mode's current period.
TimeWindow currentPeriodRange(RangeMode mode, const std::optional<CustomRange> &custom,
                              const std::optional<Bucket> &locked, const QDateTime &now);

QList<Bucket> computePeriodBuckets(const HistoryQuery &query, const HistoryData &data, const QDateTime &now);
QList<TagBar> computeTagBars(const TimeWindow &window, const HistoryData &data);
QList<RankRow> computeTopPotatoes(const TimeWindow &window, const HistoryData &data);

std::optional<int> lockedBucketIndex(const QList<Bucket> &buckets,
                                     const std::optional<QDateTime> &lockedStart);
// Counts an indexed load of `mode` (and its custom range) at `now`.
HistoryFigures countFigures(RangeMode mode, const std::optional<CustomRange> &custom, const HistoryData &data,
                            const QDateTime &now);
// The statistics under a lock (none, or one no bucket starts at: the current period).
HistoryStats statsOf(const HistoryFigures &figures, const std::optional<QDateTime> &lockedStart);

// The lock after a tap on bucket `index`: the same bucket unlocks, another moves the lock; an
// index outside the buckets keeps the lock as it is.
std::optional<QDateTime> lockAfterTap(const QList<Bucket> &buckets,
                                      const std::optional<QDateTime> &lockedStart, int index);

// Custom day ranges of more than 5 buckets label every n-th position; none otherwise.
std::optional<int> xLabelStrideForCustom(RangeMode mode, const std::optional<CustomRange> &custom);

// Texts. `texts` gives the language and its date patterns.
QString periodLabel(RangeMode mode, const AppLocalizations &texts);
std::optional<QString> periodRangeSuffix(RangeMode mode, const std::optional<Bucket> &locked,
                                         const QDateTime &now, const AppLocalizations &texts);
// The name of the statistics window and of one bucket, as the detail sheet's titles use them.
QString periodDisplayLabel(RangeMode mode, const std::optional<CustomRange> &custom, const QDateTime &now,
                           const AppLocalizations &texts);
QString bucketDisplayLabel(RangeMode mode, const Bucket &bucket, const AppLocalizations &texts);
// The custom range bar's text.
QString customRangeLabel(const CustomRange &range, const AppLocalizations &texts);
// "MMMM y" in English, "y年M月" in Chinese.
QString formatYearMonth(QDate month, const AppLocalizations &texts);
// A bucket label on one line (line breaks removed, or replaced by one blank).
QString joinLabelLines(const QString &label, const QString &joiner);

// Chart points of the period statistics (future: starts after now; current: now before its end)
// and of the today view's week (future: starts after today's midnight).
QList<ChartBucket> periodChartBuckets(const QList<Bucket> &buckets, const QDateTime &now);
QList<ChartBucket> weekChartBuckets(const QList<Bucket> &buckets, const QDateTime &now);
// The tomatoes per day of each bucket: a finished bucket over its full length in days, the
// current one over its days up to today, a future one 0.
double dailyAvgBucket(const Bucket &bucket, QDate today);
QList<double> dailyAverages(const QList<Bucket> &buckets, const QDateTime &now);

// The line chart's y scale over its plotted values.
struct YScale {
    int maxY = 4;
    int interval = 1;
    bool operator==(const YScale &) const = default;
};
// The leading run of positions before the first future one.
int plottedCount(const QList<ChartBucket> &buckets);
YScale chartYScale(const QList<ChartBucket> &buckets);
// Whether position i of n gets its x label under a stride (none or 1: every position).
bool showsXLabel(int i, int n, std::optional<int> stride);
// The readout row's number: no decimals for whole values, else one.
QString readoutNumber(double value);

// The detail sheet's lists grouped by calendar month, newest month first, items in input order.
template <typename T> struct MonthSection {
    QDate month;
    QList<T> items;
};
QList<MonthSection<PomodoroSession>> groupSessionsByMonth(const QList<PomodoroSession> &sessions);
// A task without a completion time is placed by its last update.
QList<MonthSection<Task>> groupTasksByMonth(const QList<Task> &tasks);

} // namespace history
