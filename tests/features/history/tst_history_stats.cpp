// The history tab's counting: windows, buckets, tag bars, ranking, custom ranges, chart scale.

#include "features/history/history_stats.h"
#include "l10n/app_localizations.h"
#include "support/history_store.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace history;
using storetest::local;

// Checks the history statistics with hand-built records and fixed clock times, comparing windows,
// bars, rankings, texts and chart scales with literal results. Small builders turn sessions and
// tasks into the HistoryData a load would give, and the tests then count it directly through the
// compute functions or through countFigures followed by statsOf. One larger test sets these two
// routes against each other, so a change to one has to agree with the other. Expected values
// depend on the pinned time zone and on the order in which sessions are handed in. The metatype
// declarations let the enums, buckets and optional ranges pass through QTest data columns.
Q_DECLARE_METATYPE(history::RangeMode)
Q_DECLARE_METATYPE(history::CustomGrain)
Q_DECLARE_METATYPE(history::Bucket)
Q_DECLARE_METATYPE(std::optional<history::CustomRange>)

namespace {

// Wednesday 19 March 2025, early afternoon.
QDateTime wed19() {
    // A Wednesday is the third day of a Monday-first week, so in day mode bucket 2 is today,
    // buckets 0 and 1 are past and 3 to 6 lie ahead. Many literal indexes below rest on this.
    return local(2025, 3, 19, 14, 30);
}

// Without a task id the session carries no task of its own, so it counts for a tag or a ranking
// row just when dataOf is given an attribution for it.
PomodoroSession session(const QString &id, const QDateTime &start,
                        std::optional<QString> taskId = std::nullopt) {
    return historytest::workSession(id, start, std::move(taskId));
}

// The parent is set after the shared builder has run, because that call is not passed one. An id
// that no known task has makes an orphaned subtask.
Task task(const QString &id, const QString &title, const QString &tags = {},
          std::optional<QString> parentId = std::nullopt,
          std::optional<QDateTime> completedAt = std::nullopt) {
    Task t = historytest::task(id, title, tags, completedAt, local(2025, 1, 1, 9));
    t.parentId = std::move(parentId);
    return t;
}

// The values are positional, so their order must follow the fields of TaskSummary; swapping the
// two dates or the two strings would still compile.
TaskSummary summaryOf(const Task &t) {
    return TaskSummary{t.id, t.title, t.parentId, t.tags, t.createdAt, t.completedAt, t.isCompleted};
}

// What a load reads of these records: the sessions walked in the order given, each counting for
// its attributed tasks, else its own task.
HistoryData dataOf(const QList<PomodoroSession> &sessions, const QList<Task> &completed = {},
                   const QList<Task> &known = {}, const QHash<QString, QStringList> &attributed = {}) {
    // Builds the compact form the counting reads: start times in seconds, distinct task ids, and
    // links that pair a session's index with a task's index. Starts keep the order of the
    // argument, and that order settles ties in bars and rankings, so callers list sessions
    // deliberately.
    HistoryData d;
    for (const PomodoroSession &s : sessions) {
        d.work.starts.append(s.startedAt.toSecsSinceEpoch());
        // value() gives an empty list for a session without an entry, which is what lets the next
        // step fall back to the session's own task. With an entry, the own task is ignored.
        QStringList ids = attributed.value(s.id);
        if (ids.isEmpty() && s.taskId)
            ids = {*s.taskId};
        for (const QString &id : std::as_const(ids)) {
            // Task ids are stored once and links refer to them by position. Sessions s3 without a
            // task, s2 with C and s1 attributed to A and B give the ids C, A, B and the links
            // (1,0), (2,1), (2,2); s3 still has its start.
            if (!d.work.taskIds.contains(id))
                d.work.taskIds.append(id);
            d.work.links.append({int(d.work.starts.size() - 1), int(d.work.taskIds.indexOf(id))});
        }
    }
    for (const Task &t : completed) {
        // A task without a completion time adds nothing to the completions but is still entered in
        // the map, so its title and tags can be found.
        if (t.completedAt)
            d.taskCompletions.append(t.completedAt->toSecsSinceEpoch());
        d.tasksById.insert(t.id, summaryOf(t));
    }
    // Completions may be passed in any order and are put in ascending order here, unlike the
    // sessions, whose given order carries meaning.
    std::sort(d.taskCompletions.begin(), d.taskCompletions.end());
    // Known tasks go in last, so an id present in both lists ends up with the summary from this
    // one.
    for (const Task &t : known)
        d.tasksById.insert(t.id, summaryOf(t));
    // Runs on the finished lists and map; a new kind of record for this helper has to be filled in
    // above this line.
    d.index();
    return d;
}

// The statistics of a query as the tab shows them: counted once per load, the lock chosen after.
HistoryStats recompute(const HistoryQuery &query, const HistoryData &data, const QDateTime &now) {
    // Mode and custom range shape the first step, while the lock enters in the second, so choosing
    // another bucket needs no recount of the records.
    return statsOf(countFigures(query.mode, query.customRange, data, now), query.lockedBucketStart);
}

// Sets mode and range and leaves the locked start at its default, so the query begins unlocked.
HistoryQuery q(RangeMode mode, std::optional<CustomRange> range = std::nullopt) {
    HistoryQuery out;
    out.mode = mode;
    out.customRange = range;
    return out;
}

// Reduces buckets to their labels, so a whole row of bars can be compared in one step, order and
// count included.
QStringList labelsOf(const QList<Bucket> &buckets) {
    QStringList out;
    for (const Bucket &b : buckets)
        out << b.label;
    return out;
}

// From index futureFrom on, the points are flagged as future; a negative value flags none. Values
// 3, 2, 60 with futureFrom 2 flag just the 60.
QList<ChartBucket> points(const QList<double> &values, int futureFrom = -1) {
    QList<ChartBucket> out;
    for (int i = 0; i < values.size(); ++i)
        out.append(ChartBucket{QString::number(i), values[i], futureFrom >= 0 && i >= futureFrom, false});
    return out;
}

} // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test it is named after. Results are therefore compared per row, and a failing row is
// reported by its own name.
class TstHistoryStats : public QObject {
    Q_OBJECT

private slots:
    // Runs before the tests and their data functions, so local() and the code under test agree on
    // the zone. Berlin's clock changes are what the daylight saving rows rely on; a zone without
    // them would make the 23-hour and 25-hour checks fail.
    void initTestCase() { storetest::pinTimeZone("Europe/Berlin"); }

    void windows_data();
    void windows();
    void weekBucketsStartOnMondays();
    void bucketLabels_data();
    void bucketLabels();
    void yearBucketsFollowTheEarliestRecord();
    void bucketsAreHalfOpen();
    void daylightSavingDays();
    void customRanges_data();
    void customRanges();
    void tomatoesCountThroughAttributionsOrOwnTask();
    void subtasksCountUnderTheirParentsTags();
    void tagBarsOrderUntaggedLast();
    void tagBarTiesKeepTheOrderTheyFirstCome();
    void rankingTiesAndTopTen();
    void statisticsCountTheWindowOnly();
    void lockingBuckets();
    void eachBucketCountsItsOwnWindow_data();
    void eachBucketCountsItsOwnWindow();
    void rangeTexts_data();
    void rangeTexts();
    void yScale_data();
    void yScale();
    void labelStride();
    void chartFlags();
    void dailyAverages_data();
    void dailyAverages();
    void monthGrouping();
};

// The query window is what has to be loaded for the chart, the stats window what tags and ranking
// count. Day mode loads from the week's Monday but counts today, month mode loads from 1 January
// but counts from the 1st of the month.
void TstHistoryStats::windows_data() {
    QTest::addColumn<RangeMode>("mode");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("queryStart");
    QTest::addColumn<QDateTime>("queryEnd");
    QTest::addColumn<QDateTime>("statsStart");
    QTest::addColumn<QDateTime>("statsEnd");

    // Windows end on their last second, inclusive, whereas buckets end on an exclusive midnight.
    // Comparing the two kinds of end needs a shift of one second.
    const QDateTime end19 = local(2025, 3, 19, 23, 59, 59);
    QTest::newRow("day") << RangeMode::Day << wed19() << local(2025, 3, 17) << end19 << local(2025, 3, 19)
                         << end19;
    // On a Monday the week so far is a single day, so both windows coincide.
    QTest::newRow("day on a Monday reads today only")
        << RangeMode::Day << local(2025, 3, 17, 8) << local(2025, 3, 17) << local(2025, 3, 17, 23, 59, 59)
        << local(2025, 3, 17) << local(2025, 3, 17, 23, 59, 59);
    // Sunday closes the week: the load goes back six days to 17 March instead of starting a new
    // week on the 23rd.
    QTest::newRow("day on a Sunday reads the week")
        << RangeMode::Day << local(2025, 3, 23, 20) << local(2025, 3, 17) << local(2025, 3, 23, 23, 59, 59)
        << local(2025, 3, 23) << local(2025, 3, 23, 23, 59, 59);
    // The current week starts on 17 March, and three weeks of 7 days before it give 24 February,
    // which makes four weeks in the chart.
    QTest::newRow("week") << RangeMode::Week << wed19() << local(2025, 2, 24) << end19 << local(2025, 3, 17)
                          << end19;
    QTest::newRow("month") << RangeMode::Month << wed19() << local(2025, 1, 1) << end19 << local(2025, 3, 1)
                           << end19;
    // The load reaches back to 2000 because the number of year bars depends on the earliest
    // record, which is unknown until the records are read.
    QTest::newRow("year") << RangeMode::Year << wed19() << local(2000, 1, 1) << end19 << local(2025, 1, 1)
                          << end19;
    QTest::newRow("all") << RangeMode::All << wed19() << local(2000, 1, 1) << end19 << local(2000, 1, 1)
                         << end19;
    // Spring forward on Sunday 30 March: three weeks back from Monday 31 March is still a Monday.
    QTest::newRow("week across daylight saving")
        << RangeMode::Week << local(2025, 4, 2, 10) << local(2025, 3, 10) << local(2025, 4, 2, 23, 59, 59)
        << local(2025, 3, 31) << local(2025, 4, 2, 23, 59, 59);
}

// Both ranges are taken from the same moment, so a row tells apart loading too little from
// counting the wrong period.
void TstHistoryStats::windows() {
    QFETCH(RangeMode, mode);
    QFETCH(QDateTime, now);
    const TimeWindow q = queryRange(mode, std::nullopt, now);
    QTEST(q.start, "queryStart");
    QTEST(q.end, "queryEnd");
    const TimeWindow s = currentPeriodRange(mode, std::nullopt, std::nullopt, now);
    QTEST(s.start, "statsStart");
    QTEST(s.end, "statsEnd");
}

void TstHistoryStats::weekBucketsStartOnMondays() {
    // Week buckets come from the clock alone: with no records there are still four. Their labels
    // name the last included day, 3/2 for the first, although that bucket ends at 3 March 00:00.
    const QList<Bucket> b = computePeriodBuckets(q(RangeMode::Week), dataOf({}), wed19());
    QCOMPARE(labelsOf(b), (QStringList{u"2/24\n\u2212\n3/2"_qs, u"3/3\n\u2212\n3/9"_qs,
                                       u"3/10\n\u2212\n3/16"_qs, u"3/17\n\u2212\n3/23"_qs}));
    for (const Bucket &x : b) {
        QCOMPARE(x.start.date().dayOfWeek(), 1);
        QCOMPARE(x.start.time(), QTime(0, 0));
        // Stepping by calendar days keeps local midnight even in a week with a clock change, where
        // adding 7 times 86400 seconds would miss it by an hour.
        QCOMPARE(x.end, x.start.addDays(7));
    }
}

void TstHistoryStats::bucketLabels_data() {
    QTest::addColumn<RangeMode>("mode");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("day: the week Monday first")
        << RangeMode::Day << QStringList{"3/17", "3/18", "3/19", "3/20", "3/21", "3/22", "3/23"};
    QStringList months;
    // computePeriodBuckets is given no language, so month labels come out the same whichever
    // language the interface uses.
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m) + u"月"_qs;
    QTest::newRow("month: in both languages") << RangeMode::Month << months;
    // With no records the chart still has two bars, the same result as if the earliest record were
    // from the current year.
    QTest::newRow("year: nothing loaded gives last year and this year")
        << RangeMode::Year << QStringList{"2024", "2025"};
    // All-time mode has no bars, so code that indexes buckets must cope with an empty list.
    QTest::newRow("all: none") << RangeMode::All << QStringList{};
    // A custom mode whose range has not been chosen gives an empty list instead of failing.
    QTest::newRow("custom without a range: none") << RangeMode::Custom << QStringList{};
}

void TstHistoryStats::bucketLabels() {
    QFETCH(RangeMode, mode);
    QTEST(labelsOf(computePeriodBuckets(q(mode), dataOf({}), wed19())), "labels");
}

void TstHistoryStats::yearBucketsFollowTheEarliestRecord() {
    // The earliest record is a completed task of 2021; sessions start later.
    const HistoryData d = dataOf({session("s", local(2023, 5, 1, 10))},
                                 {task("t", "old", {}, std::nullopt, local(2021, 7, 1, 9))});
    // The row starts one year before the earliest record: 2021 gives 2020 as the first bar. Hence
    // index 1 is 2021 with the finished task and index 3 is 2023 with the session.
    const QList<Bucket> b = computePeriodBuckets(q(RangeMode::Year), d, wed19());
    QCOMPARE(labelsOf(b), (QStringList{"2020", "2021", "2022", "2023", "2024", "2025"}));
    QCOMPARE(b[1].potatoes, 1);
    QCOMPARE(b[3].tomatoes, 1);
}

void TstHistoryStats::bucketsAreHalfOpen() {
    // Month mode: 1 March 00:00 is March; 28 February 23:59:59 is February.
    const HistoryData d =
        dataOf({session("march", local(2025, 3, 1)), session("feb", local(2025, 2, 28, 23, 59, 59))},
               {task("done", "x", {}, std::nullopt, local(2025, 3, 1))});
    const QList<Bucket> months = computePeriodBuckets(q(RangeMode::Month), d, wed19());
    // Month buckets start at January, so the index is the month number less one: 1 is February, 2
    // is March. The two sessions are one second apart and must land on different sides.
    QCOMPARE(months[1].tomatoes, 1);
    QCOMPARE(months[2].tomatoes, 1);
    QCOMPARE(months[2].potatoes, 1);
    QCOMPARE(months[1].potatoes, 0);

    // Day mode: the end of a day belongs to the next.
    const HistoryData e =
        dataOf({session("mon", local(2025, 3, 18)), session("sun", local(2025, 3, 17, 23, 59, 59))});
    // Index 0 is Monday 17 March and ends at 00:00 on the 18th. The session at exactly that moment
    // belongs to index 1; an inclusive end would count it twice.
    const QList<Bucket> days = computePeriodBuckets(q(RangeMode::Day), e, wed19());
    QCOMPARE(days[0].tomatoes, 1);
    QCOMPARE(days[1].tomatoes, 1);

    // A tomato counts in its bucket whether or not it was attributed.
    const HistoryData f = dataOf({session("free", local(2025, 3, 19, 9))});
    QCOMPARE(computePeriodBuckets(q(RangeMode::Day), f, wed19())[2].tomatoes, 1);
}

void TstHistoryStats::daylightSavingDays() {
    // The week of 24 March 2025 ends with the 23-hour Sunday 30 March; 27 October the 25-hour one.
    const HistoryData d = dataOf(
        {session("late-sun", local(2025, 3, 30, 23, 30)), session("early-mon", local(2025, 3, 31, 0, 30))});
    const QList<Bucket> spring = computePeriodBuckets(q(RangeMode::Day), d, local(2025, 3, 30, 12));
    QCOMPARE(labelsOf(spring).last(), QStringLiteral("3/30"));
    QCOMPARE(spring.last().start, local(2025, 3, 30));
    QCOMPARE(spring.last().end, local(2025, 3, 31));
    // The clock skips an hour, so midnight to midnight is 82800 seconds. A bucket of a fixed 24
    // hours would end at 01:00 on Monday and take in the session of 00:30, giving 2 instead of 1.
    QCOMPARE(spring.last().start.secsTo(spring.last().end), 23 * 3600);
    QCOMPARE(spring.last().tomatoes, 1);

    // The next week's buckets start at midnight again.
    const QList<Bucket> next = computePeriodBuckets(q(RangeMode::Day), d, local(2025, 4, 1, 12));
    // The session at 00:30 on Monday falls into this first bucket, which shows that the lost hour
    // neither drops it nor shifts the following week.
    QCOMPARE(next.first().start, local(2025, 3, 31));
    QCOMPARE(next.first().tomatoes, 1);

    const QList<Bucket> autumn = computePeriodBuckets(q(RangeMode::Day), dataOf({}), local(2025, 10, 27, 12));
    QCOMPARE(autumn.first().start, local(2025, 10, 27));
    // 26 October 2025 is the Sunday on which the clock goes back and the last bucket of its week,
    // so it lasts 90000 seconds and still ends at midnight on the 27th.
    const QList<Bucket> before = computePeriodBuckets(q(RangeMode::Day), dataOf({}), local(2025, 10, 26, 12));
    QCOMPARE(before.last().start.secsTo(before.last().end), 25 * 3600);
    QCOMPARE(before.last().end, local(2025, 10, 27));

    // A week with the short day averages over its seven days.
    Bucket week{"w", local(2025, 3, 24), local(2025, 3, 31), 14, 0};
    // The week has 167 hours. Whole 24-hour units would give 6 days and an average of 14 / 6;
    // counting by date gives 14 / 7 = 2.
    QCOMPARE(dailyAvgBucket(week, QDate(2025, 4, 2)), 2.0);
}

// Start and end name the first day of their unit, and the end unit is included. For month grain an
// end of 1 February therefore means the whole of February, with the window closing on the 28th at
// 23:59:59.
void TstHistoryStats::customRanges_data() {
    QTest::addColumn<CustomGrain>("grain");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QDateTime>("windowStart");
    QTest::addColumn<QDateTime>("windowEnd");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("firstLabels");
    QTest::addColumn<QString>("barText");

    QTest::newRow("day: January") << CustomGrain::Day << QDate(2025, 1, 1) << QDate(2025, 1, 31)
                                  << local(2025, 1, 1) << local(2025, 1, 31, 23, 59, 59) << 31
                                  << QStringList{"1/1", "1/2"} << u"1/1/2025 \u2192 1/31/2025"_qs;
    QTest::newRow("day: one day") << CustomGrain::Day << QDate(2025, 3, 5) << QDate(2025, 3, 5)
                                  << local(2025, 3, 5) << local(2025, 3, 5, 23, 59, 59) << 1
                                  << QStringList{"3/5"} << u"3/5/2025 \u2192 3/5/2025"_qs;
    // From midnight on the 29th to midnight on the 31st is 47 hours, which holds one full 24-hour
    // day. Counting by elapsed time would lose a bucket; counting dates gives 3.
    QTest::newRow("day: over daylight saving keeps its last day")
        << CustomGrain::Day << QDate(2025, 3, 29) << QDate(2025, 3, 31) << local(2025, 3, 29)
        << local(2025, 3, 31, 23, 59, 59) << 3 << QStringList{"3/29", "3/30", "3/31"}
        << u"3/29/2025 \u2192 3/31/2025"_qs;
    // A range that crosses a year puts the two-digit year before the month, as 24/11 and 25/1, so
    // that equal months of different years stay distinct. November to February gives 4 buckets.
    QTest::newRow("month: across a year")
        << CustomGrain::Month << QDate(2024, 11, 1) << QDate(2025, 2, 1) << local(2024, 11, 1)
        << local(2025, 2, 28, 23, 59, 59) << 4 << QStringList{"24/11", "24/12", "25/1", "25/2"}
        << u"2024/11 \u2192 2025/2"_qs;
    // Inside one year the label is the month alone. The window is not cut at the current time: it
    // runs to 30 June although the clock stands at 19 March.
    QTest::newRow("month: within a year")
        << CustomGrain::Month << QDate(2025, 3, 1) << QDate(2025, 6, 1) << local(2025, 3, 1)
        << local(2025, 6, 30, 23, 59, 59) << 4 << QStringList{u"3月"_qs, u"4月"_qs, u"5月"_qs, u"6月"_qs}
        << u"2025/3 \u2192 2025/6"_qs;
    QTest::newRow("month: one month")
        << CustomGrain::Month << QDate(2025, 1, 1) << QDate(2025, 1, 1) << local(2025, 1, 1)
        << local(2025, 1, 31, 23, 59, 59) << 1 << QStringList{u"1月"_qs} << u"2025/1 \u2192 2025/1"_qs;
    QTest::newRow("year: three years") << CustomGrain::Year << QDate(2023, 1, 1) << QDate(2025, 1, 1)
                                       << local(2023, 1, 1) << local(2025, 12, 31, 23, 59, 59) << 3
                                       << QStringList{"2023", "2024", "2025"} << u"2023 \u2192 2025"_qs;
}

void TstHistoryStats::customRanges() {
    QFETCH(CustomGrain, grain);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(int, count);
    QFETCH(QStringList, firstLabels);
    const CustomRange r{grain, start, end};
    QCOMPARE(r.bucketCount(), count);
    const TimeWindow w = queryRange(RangeMode::Custom, r, wed19());
    QTEST(w.start, "windowStart");
    QTEST(w.end, "windowEnd");
    // A custom range has no smaller current period, so what is loaded and what is counted must be
    // the same window.
    QCOMPARE(currentPeriodRange(RangeMode::Custom, r, std::nullopt, wed19()), w);
    const QList<Bucket> b = computePeriodBuckets(q(RangeMode::Custom, r), dataOf({}), wed19());
    QCOMPARE(b.size(), count);
    // The row lists the leading labels and the rest are covered by the count: January gives two
    // labels to compare and 31 buckets.
    QCOMPARE(labelsOf(b).mid(0, firstLabels.size()), firstLabels);
    // The last bucket closes at the range's exclusive end, while the window checked above closes
    // on the last second inside it.
    QCOMPARE(b.last().end, r.endExclusive());
    const auto en = lookupAppLocalizations("en");
    QTEST(customRangeLabel(r, *en), "barText");
}

void TstHistoryStats::tomatoesCountThroughAttributionsOrOwnTask() {
    const QList<Task> known{task("A", "a", "x"), task("B", "b", "y"), task("C", "c", "z")};
    // s1 has C as its own task but is attributed to A and B, and the attribution wins: A and B get
    // one each from this single session. Were its own task counted as well, C would have 2.
    const HistoryData d =
        dataOf({session("s3", local(2025, 3, 19, 11)), session("s2", local(2025, 3, 19, 10), "C"),
                session("s1", local(2025, 3, 19, 9), "C")},
               {}, known, {{"s1", {"A", "B"}}});
    // All three sessions lie on 19 March before the current time, so the day's window takes them
    // all and differences come from the links alone.
    const TimeWindow w = currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19());
    const QList<RankRow> rank = computeTopPotatoes(w, d);
    QCOMPARE(rank.size(), 3);
    // s2 counts for C through its own task id (newest first: s3 none, s2 C, s1 A and B).
    QCOMPARE(rank[0].title, QStringLiteral("c"));
    QCOMPARE(rank[0].count, 1);
    QCOMPARE(rank[1].title, QStringLiteral("a"));
    QCOMPARE(rank[2].title, QStringLiteral("b"));
    QCOMPARE(rank[0].rank, 1);
    QCOMPARE(rank[2].rank, 3);
    // s3 has neither links nor a task: it counts nowhere, not even as untagged.
    const QList<TagBar> bars = computeTagBars(w, d);
    QCOMPARE(bars, (QList<TagBar>{{"z", 1}, {"x", 1}, {"y", 1}}));
}

void TstHistoryStats::subtasksCountUnderTheirParentsTags() {
    const QList<Task> known{task("P", "parent", "work,deep"), task("sub", "child", {}, QStringLiteral("P")),
                            task("orphan", "lost child", {}, QStringLiteral("gone"))};
    // The orphan's session is given first, so with one tomato each it stands ahead of the child in
    // the ranking.
    const HistoryData d =
        dataOf({session("s2", local(2025, 3, 19, 10), "orphan"), session("s1", local(2025, 3, 19, 9), "sub")},
               {}, known);
    const TimeWindow w = currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19());
    // The child's tomato counts once for each of the parent's two tags. The orphan appears in no
    // bar, not even the untagged one, though it does keep its ranking row.
    QCOMPARE(computeTagBars(w, d), (QList<TagBar>{{"work", 1}, {"deep", 1}}));
    const QList<RankRow> rank = computeTopPotatoes(w, d);
    QCOMPARE(rank.size(), 2);
    // The subtask ranks itself, with its parent's title and tags, no tags of its own.
    QCOMPARE(rank[0].title, QStringLiteral("lost child"));
    // The parent id is set but nothing is loaded under it, so the title stays absent and the row
    // falls back to the task alone.
    QCOMPARE(rank[0].parentTitle, std::nullopt);
    QVERIFY(rank[0].parentTags.isEmpty());
    QCOMPARE(rank[1].title, QStringLiteral("child"));
    QCOMPARE(rank[1].parentTitle, QStringLiteral("parent"));
    QCOMPARE(rank[1].parentTags, (QStringList{"work", "deep"}));
    QVERIFY(rank[1].tags.isEmpty());
}

void TstHistoryStats::tagBarsOrderUntaggedLast() {
    const QList<Task> known{task("plain", "no tags"), task("w", "w", "work"), task("s", "s", "study,work")};
    QList<PomodoroSession> sessions;
    for (int i = 0; i < 5; ++i)
        sessions << session(QString("u%1").arg(i), local(2025, 3, 19, 8, i), "plain");
    // The session of s adds one to study and one to work, and the session of w raises work to 2.
    // The five earlier ones belong to a task without tags.
    sessions << session("a", local(2025, 3, 19, 7), "s") << session("b", local(2025, 3, 19, 6), "w");
    const HistoryData d = dataOf(sessions, {}, known);
    const TimeWindow w = currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19());
    // The task with two tags counts once per tag; the untagged bar is last although highest.
    QCOMPARE(computeTagBars(w, d), (QList<TagBar>{{"work", 2}, {"study", 1}, {std::nullopt, 5}}));
}

void TstHistoryStats::tagBarTiesKeepTheOrderTheyFirstCome() {
    // Tasks come back over several sessions, one through its parent, one session links two
    // tasks; a task that is not loaded and a subtask whose parent is not loaded count nowhere.
    const QList<Task> known{task("a", "a", "home"),
                            task("b", "b", "work,deep"),
                            task("p", "p", "deep,study"),
                            task("c", "c", {}, QStringLiteral("p")),
                            task("e", "e", {}, QStringLiteral("gone")),
                            task("f", "f")};
    QList<PomodoroSession> sessions;
    // Step by step: a gives home 1; c, through p, gives deep 1 and study 1; b gives work 1 and
    // deep 2; a again gives home 2. The last two add nothing.
    const QList<const char *> order{"a", "c", "b", "a", "missing", "e"};
    for (int i = 0; i < order.size(); ++i)
        sessions << session(QString("s%1").arg(i), local(2025, 3, 19, 8, i), QString::fromLatin1(order[i]));
    sessions << session("both", local(2025, 3, 19, 9)) << session("plain", local(2025, 3, 19, 10), "f");
    // One session linked to b and c counts deep twice, once through b and once through c's parent,
    // which brings it from 2 to 4. Work and study go to 2.
    const HistoryData d = dataOf(sessions, {}, known, {{"both", {"b", "c"}}});
    const TimeWindow w = currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19());
    // deep 4 first; home, study and work have 2 each and keep the order in which they first came.
    QCOMPARE(computeTagBars(w, d),
             (QList<TagBar>{{"deep", 4}, {"home", 2}, {"study", 2}, {"work", 2}, {std::nullopt, 1}}));
}

void TstHistoryStats::rankingTiesAndTopTen() {
    QList<Task> known;
    QList<PomodoroSession> sessions;
    // Twelve tasks, one tomato each, newest first t0..t11, then a second tomato for t11.
    for (int i = 0; i < 12; ++i) {
        known << task(QString("t%1").arg(i), QString("task %1").arg(i));
        // Start times step back one minute per task from 12:00, so the list runs from newest to
        // oldest and t0 is met first.
        sessions << session(QString("s%1").arg(i), local(2025, 3, 19, 12).addSecs(-60 * i),
                            QString("t%1").arg(i));
    }
    sessions << session("extra", local(2025, 3, 19, 1), "t11");
    const HistoryData d = dataOf(sessions, {}, known);
    const QList<RankRow> rank =
        computeTopPotatoes(currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19()), d);
    // Thirteen tomatoes over twelve tasks are cut to ten rows: t11 with 2, then t0 to t8 with 1
    // each. t9 and t10 fall off.
    QCOMPARE(rank.size(), 10);
    QCOMPARE(rank[0].title, QStringLiteral("task 11"));
    QCOMPARE(rank[0].count, 2);
    // Ties keep the order met walking from the newest tomato.
    QCOMPARE(rank[1].title, QStringLiteral("task 0"));
    QCOMPARE(rank[9].title, QStringLiteral("task 8"));
    // The rank is the position in the list; tasks with equal counts do not share a number.
    QCOMPARE(rank[9].rank, 10);
    // A tomato of a task that does not load is dropped from the ranking.
    const HistoryData e = dataOf({session("x", local(2025, 3, 19, 9), "missing")});
    QVERIFY(computeTopPotatoes(currentPeriodRange(RangeMode::Day, std::nullopt, std::nullopt, wed19()), e)
                .isEmpty());
}

void TstHistoryStats::statisticsCountTheWindowOnly() {
    // The week mode loads four weeks but counts tags and ranking for the current one.
    const QList<Task> known{task("A", "a", "x")};
    // The three sessions probe the edges: one at the first second of the current week, one a
    // second before it, one on the last second of the window. Both window ends are inclusive, so
    // two count.
    const HistoryData d =
        dataOf({session("now", local(2025, 3, 17), "A"), session("old", local(2025, 3, 16, 23, 59, 59), "A"),
                session("end", local(2025, 3, 19, 23, 59, 59), "A")},
               {}, known);
    const HistoryStats s = recompute(q(RangeMode::Week), d, wed19());
    // Index 2 is the week of 10 March and index 3 the current one. The chart shows all three
    // tomatoes, tags and ranking just the two of the current week.
    QCOMPARE(s.buckets[2].tomatoes, 1);
    QCOMPARE(s.buckets[3].tomatoes, 2);
    QCOMPARE(s.tagBars, (QList<TagBar>{{"x", 2}}));
    QCOMPARE(s.topPotatoes.size(), 1);
    QCOMPARE(s.topPotatoes[0].count, 2);
}

void TstHistoryStats::lockingBuckets() {
    const QList<Task> known{task("A", "a", "x"), task("B", "b", "y")};
    const HistoryData d = dataOf(
        {session("mon", local(2025, 3, 17, 9), "A"), session("tue", local(2025, 3, 18, 9), "B")}, {}, known);
    HistoryQuery qq = q(RangeMode::Day);
    // This list can be reused for later taps, since the bucket starts follow from mode and clock
    // and not from the lock.
    QList<Bucket> b = recompute(qq, d, wed19()).buckets;

    // The lock is kept as a start time instead of an index, so it can be looked up again in a
    // freshly counted list.
    qq.lockedBucketStart = lockAfterTap(b, qq.lockedBucketStart, 0);
    QCOMPARE(qq.lockedBucketStart, local(2025, 3, 17));
    HistoryStats s = recompute(qq, d, wed19());
    QCOMPARE(lockedBucketIndex(s.buckets, qq.lockedBucketStart), 0);
    // Unlocked, Wednesday would have no tomatoes. Locked on Monday, the session of task A counts
    // and Tuesday's does not.
    QCOMPARE(s.tagBars, (QList<TagBar>{{"x", 1}}));
    QCOMPARE(s.topPotatoes[0].title, QStringLiteral("a"));

    // Another bucket moves the lock; the same bucket unlocks; an index outside is ignored.
    qq.lockedBucketStart = lockAfterTap(b, qq.lockedBucketStart, 1);
    QCOMPARE(recompute(qq, d, wed19()).tagBars, (QList<TagBar>{{"y", 1}}));
    // Seven days have the indexes 0 to 6, so 7 is the first one past the end. Such a tap leaves
    // the lock as it was and does not clear it.
    QCOMPARE(lockAfterTap(b, qq.lockedBucketStart, 7), qq.lockedBucketStart);
    QCOMPARE(lockAfterTap(b, qq.lockedBucketStart, -1), qq.lockedBucketStart);
    qq.lockedBucketStart = lockAfterTap(b, qq.lockedBucketStart, 1);
    QCOMPARE(qq.lockedBucketStart, std::nullopt);
    // Unlocked, the day mode counts today only: nothing.
    QVERIFY(recompute(qq, d, wed19()).tagBars.isEmpty());

    // A lock whose bucket is gone does not apply, and holds again once it exists.
    qq.lockedBucketStart = local(2025, 3, 3);
    QCOMPARE(lockedBucketIndex(recompute(qq, d, wed19()).buckets, qq.lockedBucketStart), std::nullopt);
    // 3 March 2025 is a Monday outside the current week's days, but it starts the second of the
    // four week buckets. The query kept it all along, so changing the mode is enough to make it
    // match.
    qq.mode = RangeMode::Week;
    QCOMPARE(lockedBucketIndex(recompute(qq, d, wed19()).buckets, qq.lockedBucketStart), 1);
}

void TstHistoryStats::eachBucketCountsItsOwnWindow_data() {
    QTest::addColumn<RangeMode>("mode");
    QTest::addColumn<std::optional<CustomRange>>("range");
    QTest::newRow("day") << RangeMode::Day << std::optional<CustomRange>();
    QTest::newRow("week") << RangeMode::Week << std::optional<CustomRange>();
    QTest::newRow("month") << RangeMode::Month << std::optional<CustomRange>();
    QTest::newRow("year") << RangeMode::Year << std::optional<CustomRange>();
    // This row has no buckets, so the per-bucket loop is skipped and the unlocked comparison does
    // the work.
    QTest::newRow("all") << RangeMode::All << std::optional<CustomRange>();
    // These days include 27 October 2024, the 25-hour Sunday, so one bucket is longer than its
    // neighbours.
    QTest::newRow("custom days over a clock change")
        << RangeMode::Custom
        << std::optional<CustomRange>(CustomRange{CustomGrain::Day, QDate(2024, 10, 20), QDate(2024, 11, 5)});
    QTest::newRow("custom months") << RangeMode::Custom
                                   << std::optional<CustomRange>(CustomRange{
                                          CustomGrain::Month, QDate(2024, 11, 1), QDate(2025, 2, 1)});
    QTest::newRow("custom years") << RangeMode::Custom
                                  << std::optional<CustomRange>(CustomRange{
                                         CustomGrain::Year, QDate(2023, 1, 1), QDate(2025, 1, 1)});
}

void TstHistoryStats::eachBucketCountsItsOwnWindow() {
    QFETCH(RangeMode, mode);
    QFETCH(std::optional<CustomRange>, range);
    // Tagged tasks, subtasks (one of a missing parent) and an unknown id; a tomato every seven
    // hours and one at each bucket's first second (the midnights of the last months' days, of
    // the earlier months' first days), newest first, counting for one, two or no tasks.
    const QList<Task> known{task("a", "a", "home"),
                            task("b", "b", "work,deep"),
                            task("p", "p", "study"),
                            task("c", "c", {}, QStringLiteral("p")),
                            task("e", "e", {}, QStringLiteral("gone")),
                            task("f", "f")};
    const QStringList ids{"a", "b", "c", "e", "f", "missing", "a", "c"};
    QList<PomodoroSession> sessions;
    QHash<QString, QStringList> attributed;
    int i = 0;
    QList<QDateTime> starts;
    // Seven hours do not divide a day, so the time of day drifts and neighbouring days get
    // different counts. The first four land on 19 March, the fifth at 19:59:59 on the 18th.
    for (QDateTime t = local(2025, 3, 19, 23, 59, 59); t >= local(2023, 6, 1); t = t.addSecs(-7 * 3600))
        starts << t;
    // Midnights are where a start-inclusive, end-exclusive rule can go wrong: a tomato there must
    // leave the earlier bucket and enter the later one.
    for (QDate d(2025, 3, 19); d >= QDate(2023, 6, 1); d = d.addDays(-1))
        if (d >= QDate(2024, 10, 14) || d.day() == 1)
            starts << localMidnight(d);
    // The two loops append one after the other, so the times must be merged, newest first, before
    // ids are handed out.
    std::stable_sort(starts.begin(), starts.end(), std::greater<>());
    for (const QDateTime &t : std::as_const(starts)) {
        const QString id = QStringLiteral("s%1").arg(i++);
        // i has already advanced, so s0 uses 1 and takes task b. Remainders 0 to 7 index the eight
        // ids, and 8, which would run past them, stands for a session without a task.
        sessions << session(id, t, i % 9 == 8 ? std::nullopt : std::optional<QString>(ids[i % 9]));
        // One session in five gets two attributions, three places apart in the list: s4, with i at
        // 5, gets b and f. At i = 35 both picks are c, so a single session links the same task
        // twice.
        if (i % 5 == 0)
            attributed.insert(id, {ids[(i / 5) % ids.size()], ids[(i / 5 + 3) % ids.size()]});
    }
    const HistoryData d =
        dataOf(sessions, {task("done", "done", {}, {}, local(2025, 3, 19, 9))}, known, attributed);

    const HistoryFigures f = countFigures(mode, range, d, wed19());
    QCOMPARE(f.buckets, computePeriodBuckets(q(mode, range), d, wed19()));
    QCOMPARE(f.byBucket.size(), f.buckets.size());
    for (qsizetype b = 0; b < f.buckets.size(); ++b) {
        // Turns a bucket's exclusive end into a window's inclusive one: 20 March 00:00 becomes 19
        // March 23:59:59. Without the second taken off, the next bucket's midnight tomato would be
        // counted here as well.
        const TimeWindow w{f.buckets[b].start, f.buckets[b].end.addSecs(-1)};
        const HistoryStats locked = statsOf(f, f.buckets[b].start);
        // statsOf reads figures counted in one pass, computeTagBars counts the same window from
        // the records. Order is compared too, so ties have to fall alike in both.
        QCOMPARE(locked.tagBars, computeTagBars(w, d));
        QCOMPARE(locked.topPotatoes, computeTopPotatoes(w, d));
    }
    // Unlocked, or locked on a start no bucket has: the current period.
    const TimeWindow current = currentPeriodRange(mode, range, std::nullopt, wed19());
    // 1999 lies before every bucket of these rows, so this lock matches nothing and must act like
    // no lock.
    for (const std::optional<QDateTime> &lock :
         {std::optional<QDateTime>(), std::optional(local(1999, 1, 1))}) {
        const HistoryStats s = statsOf(f, lock);
        QCOMPARE(s.tagBars, computeTagBars(current, d));
        QCOMPARE(s.topPotatoes, computeTopPotatoes(current, d));
    }
    // The totals cover all loaded records whatever the mode: even a custom range that ends in
    // February reports each session.
    QCOMPARE(f.tomatoes, int(sessions.size()));
    QCOMPARE(f.potatoes, 1);
    // Today: the tomatoes at 23:59:59, 16:59:59, 09:59:59, 02:59:59 and 00:00, and the task done
    // at 9.
    QCOMPARE(f.todayTomatoes, 5);
    QCOMPARE(f.todayPotatoes, 1);
}

// A lock index of -1 means no lock, otherwise it picks a bucket of that mode. An empty suffix
// stands for none.
void TstHistoryStats::rangeTexts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<RangeMode>("mode");
    QTest::addColumn<int>("lockIndex");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("display");

    QTest::newRow("en day") << "en" << RangeMode::Day << -1 << "Day"
                            << "3/19"
                            << "3/19/2025";
    QTest::newRow("zh day") << "zh" << RangeMode::Day << -1 << u"日"_qs << "3/19"
                            << "2025/3/19";
    // Texts are compared character by character: English joins the display dates with an en dash,
    // Chinese with a spaced hyphen inside full-width brackets. The suffix stops at today while the
    // display names the whole week.
    QTest::newRow("en week") << "en" << RangeMode::Week << -1 << "Week"
                             << "3/17-Today" << u"Week (3/17 – 3/23)"_qs;
    QTest::newRow("zh week") << "zh" << RangeMode::Week << -1 << u"周"_qs << u"3/17-今天"_qs
                             << u"周（3/17 - 3/23）"_qs;
    QTest::newRow("en month") << "en" << RangeMode::Month << -1 << "Month"
                              << "3/1-Today"
                              << "March 2025";
    QTest::newRow("zh month") << "zh" << RangeMode::Month << -1 << u"月"_qs << u"3/1-今天"_qs
                              << u"2025年3月"_qs;
    QTest::newRow("en year") << "en" << RangeMode::Year << -1 << "Year"
                             << "1/1-Today"
                             << "2025";
    QTest::newRow("zh year") << "zh" << RangeMode::Year << -1 << u"年"_qs << u"1/1-今天"_qs << u"2025年"_qs;
    QTest::newRow("all") << "en" << RangeMode::All << -1 << "All time" << QString() << QString();
    QTest::newRow("locked day") << "en" << RangeMode::Day << 1 << "Day"
                                << "3/18"
                                << "3/18/2025";
    // Index 2 is the week of 10 March. Once locked, the suffix names its last day in place of
    // today, and the display joins the label's lines without spaces.
    QTest::newRow("locked week") << "en" << RangeMode::Week << 2 << "Week"
                                 << "3/10-3/16" << u"3/10\u22123/16"_qs;
    QTest::newRow("locked month") << "zh" << RangeMode::Month << 0 << u"月"_qs << u"1月"_qs << u"1月"_qs;
    // With nothing loaded the years are 2024 and 2025, so index 1 is 2025.
    QTest::newRow("locked year") << "en" << RangeMode::Year << 1 << "Year"
                                 << "2025"
                                 << "2025";
}

void TstHistoryStats::rangeTexts() {
    QFETCH(QString, lang);
    QFETCH(RangeMode, mode);
    QFETCH(int, lockIndex);
    QFETCH(QString, suffix);
    QFETCH(QString, display);
    const auto texts = lookupAppLocalizations(lang);
    QTEST(periodLabel(mode, *texts), "period");
    std::optional<Bucket> locked;
    if (lockIndex >= 0)
        locked = computePeriodBuckets(q(mode), dataOf({}), wed19()).at(lockIndex);
    // An absent suffix becomes an empty string here, which is how the all-time row can be written
    // as plain text.
    QCOMPARE(periodRangeSuffix(mode, locked, wed19(), *texts).value_or(QString()), suffix);
    // All-time mode is left out, so the display text in its row is not compared.
    if (mode != RangeMode::All)
        QCOMPARE(locked ? bucketDisplayLabel(mode, *locked, *texts)
                        : periodDisplayLabel(mode, std::nullopt, wed19(), *texts),
                 display);
}

void TstHistoryStats::yScale_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("futureFrom");
    QTest::addColumn<int>("maxY");
    QTest::addColumn<int>("interval");
    // The axis reaches at least 4, and its top is a multiple of the interval. The rows fit an
    // interval of a fifth of the highest value, rounded up, with the top rounded up to the next
    // multiple: 23 gives 5 and 25, 51 gives 11 and 55.
    QTest::newRow("nothing plotted") << QList<double>{} << -1 << 4 << 1;
    // When the first point is already in the future nothing is plotted, so the 9s do not raise the
    // axis and the result equals the empty chart.
    QTest::newRow("first bucket in the future") << QList<double>{9, 9} << 0 << 4 << 1;
    QTest::newRow("0") << QList<double>{0, 0} << -1 << 4 << 1;
    QTest::newRow("4") << QList<double>{4, 1} << -1 << 4 << 1;
    QTest::newRow("5") << QList<double>{5} << -1 << 5 << 1;
    QTest::newRow("6") << QList<double>{2, 6} << -1 << 6 << 2;
    QTest::newRow("7") << QList<double>{7} << -1 << 8 << 2;
    QTest::newRow("23") << QList<double>{23, 3} << -1 << 25 << 5;
    QTest::newRow("51") << QList<double>{51} << -1 << 55 << 11;
    // The 60 is flagged as future and ignored; the highest plotted value is 3, which stays under
    // the minimum of 4.
    QTest::newRow("future values are not plotted") << QList<double>{3, 2, 60} << 2 << 4 << 1;
}

void TstHistoryStats::yScale() {
    QFETCH(QList<double>, values);
    QFETCH(int, futureFrom);
    const YScale s = chartYScale(points(values, futureFrom));
    QTEST(s.maxY, "maxY");
    QTEST(s.interval, "interval");
}

void TstHistoryStats::labelStride() {
    QList<int> shown;
    for (int i = 0; i < 31; ++i)
        if (showsXLabel(i, 31, 7))
            shown << i;
    // Multiples of 7 give 0 to 28, and the last index, 30, is added although it is no multiple, so
    // the end of the range keeps its label.
    QCOMPARE(shown, (QList<int>{0, 7, 14, 21, 28, 30}));
    // Without a stride, indexes inside the count are shown; those outside it are refused, with or
    // without a stride.
    QVERIFY(showsXLabel(3, 4, std::nullopt));
    QVERIFY(!showsXLabel(4, 4, std::nullopt));
    QVERIFY(!showsXLabel(-1, 4, 1));

    // Both ends of the range count, so the end is days - 1 after the start: 5 days run from 1 to 5
    // January.
    auto stride = [](int days) {
        const QDate s(2025, 1, 1);
        return xLabelStrideForCustom(RangeMode::Custom,
                                     CustomRange{CustomGrain::Day, s, s.addDays(days - 1)});
    };
    // Up to five days fit without skipping; the sixth brings a stride of 2, and a month of 31 days
    // one of 7.
    QCOMPARE(stride(5), std::nullopt);
    QCOMPARE(stride(6), 2);
    QCOMPARE(stride(10), 2);
    QCOMPARE(stride(31), 7);
    // The stride belongs to day grain: even these 61 month buckets get none.
    QCOMPARE(xLabelStrideForCustom(RangeMode::Custom,
                                   CustomRange{CustomGrain::Month, QDate(2020, 1, 1), QDate(2025, 1, 1)}),
             std::nullopt);
    QCOMPARE(xLabelStrideForCustom(RangeMode::Month, std::nullopt), std::nullopt);
}

void TstHistoryStats::chartFlags() {
    const QList<Bucket> days = computePeriodBuckets(q(RangeMode::Day), dataOf({}), wed19());
    const QList<ChartBucket> week = weekChartBuckets(days, wed19());
    // Monday to Wednesday are plotted and the four days after today are not. Today counts as
    // current, not as future.
    QCOMPARE(plottedCount(week), 3);
    QVERIFY(week[2].isCurrent);
    QVERIFY(!week[1].isCurrent);
    QVERIFY(week[3].isFuture);

    const QList<Bucket> months = computePeriodBuckets(q(RangeMode::Month), dataOf({}), wed19());
    const QList<ChartBucket> p = periodChartBuckets(months, wed19());
    // January to March are plotted; the current month is included although it is not over.
    QCOMPARE(plottedCount(p), 3);
    QVERIFY(p[2].isCurrent);
    QVERIFY(!p[0].isCurrent);

    QCOMPARE(readoutNumber(2.0), QStringLiteral("2"));
    // Readouts keep one decimal, so 7 / 3 becomes 2.3, and drop it when the value is whole.
    QCOMPARE(readoutNumber(7.0 / 3.0), QStringLiteral("2.3"));
    QCOMPARE(readoutNumber(5), QStringLiteral("5"));
    QCOMPARE(joinLabelLines(u"3/10\n\u2212\n3/16"_qs, " "), u"3/10 \u2212 3/16"_qs);
}

void TstHistoryStats::dailyAverages_data() {
    QTest::addColumn<Bucket>("bucket");
    QTest::addColumn<double>("average");
    const QDate today(2025, 3, 19);
    QTest::newRow("finished week") << Bucket{"", local(2025, 3, 10), local(2025, 3, 17), 14, 0} << 2.0;
    // A running period is divided by its days up to and including today: 17, 18 and 19 March make
    // 3, so the result is 7 / 3 and not 7 / 7.
    QTest::newRow("current week, third day")
        << Bucket{"", local(2025, 3, 17), local(2025, 3, 24), 7, 0} << 7.0 / 3;
    // A period that has not begun has no elapsed days; the average is 0 instead of a division by
    // zero, whatever count the bucket holds.
    QTest::newRow("future") << Bucket{"", local(2025, 3, 20), local(2025, 3, 21), 3, 0} << 0.0;
    QTest::newRow("today alone") << Bucket{"", local(2025, 3, 19), local(2025, 3, 20), 3, 0} << 3.0;
    QTest::newRow("finished February") << Bucket{"", local(2025, 2, 1), local(2025, 3, 1), 56, 0} << 2.0;
    // The divisor does not go below one day: six hours with 4 tomatoes give 4, not 16.
    QTest::newRow("shorter than a day")
        << Bucket{"", local(2025, 3, 18, 12), local(2025, 3, 18, 18), 4, 0} << 4.0;
    Q_UNUSED(today);
}

void TstHistoryStats::dailyAverages() {
    QFETCH(Bucket, bucket);
    QFETCH(double, average);
    // qFuzzyCompare is relative and unsuitable when a value is 0, as in the future row, so 1 is
    // added to both sides.
    QVERIFY(qFuzzyCompare(dailyAvgBucket(bucket, QDate(2025, 3, 19)) + 1, average + 1));
}

void TstHistoryStats::monthGrouping() {
    const QList<PomodoroSession> sessions{
        session("feb-late", local(2025, 2, 28, 23, 59)), session("mar", local(2025, 3, 1)),
        session("jan", local(2025, 1, 5)), session("feb-early", local(2025, 2, 2))};
    // The input is out of order on purpose: February comes first and again last. The groups must
    // still run from the newest month to the oldest, with February's two sessions joined in one.
    const auto groups = groupSessionsByMonth(sessions);
    QCOMPARE(groups.size(), 3);
    // A group is keyed by the first day of its month, so equal months of different years stay
    // apart.
    QCOMPARE(groups[0].month, QDate(2025, 3, 1));
    QCOMPARE(groups[1].month, QDate(2025, 2, 1));
    QCOMPARE(groups[1].items.size(), 2);
    QCOMPARE(groups[1].items[0].id, QStringLiteral("feb-late"));
    QCOMPARE(groups[2].month, QDate(2025, 1, 1));
    QVERIFY(groupSessionsByMonth({}).isEmpty());

    Task noTime = task("t", "x");
    // This task has no completion time, so it is grouped by its update time, the last evening of
    // 2024, and goes to December.
    noTime.updatedAt = local(2024, 12, 31, 23);
    const auto tasks = groupTasksByMonth({task("c", "y", {}, std::nullopt, local(2025, 1, 1)), noTime});
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks[0].month, QDate(2025, 1, 1));
    QCOMPARE(tasks[1].month, QDate(2024, 12, 1));
}

// Provides a main without a GUI application, so the tests run without a display. The moc include
// after it is needed because a Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstHistoryStats)
#include "tst_history_stats.moc"
