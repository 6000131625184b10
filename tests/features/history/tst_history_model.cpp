// The history tab's state over a real store: loading, modes, locks, superseded loads, the detail
// openers and the edits of the detail sheet.

#include "core/clock.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/text_fit.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/history_detail_model.h"
#include "features/history/history_model.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_state.h"
#include "support/fake_auth.h"
#include "support/history_store.h"
#include "support/store_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

using namespace history;
using storetest::local;

namespace {

// Creates every row on 2 January 2025 at 08:00, which is where a status text such as "Added 1/2
// 08:00" gets its date. A parent is given by id alone, so a test can also name one that is not
// stored.
Task taskRow(const QString &id, const QString &title, const QString &tags = {},
             std::optional<QString> parent = std::nullopt,
             std::optional<QDateTime> completedAt = std::nullopt, bool deleted = false) {
    Task t = historytest::task(id, title, tags, completedAt, local(2025, 1, 2, 8));
    t.parentId = std::move(parent);
    // Deletion is a time stamp on a row that is still stored, so a test can check what the history
    // makes of a deleted task or parent.
    if (deleted)
        t.deletedAt = local(2025, 3, 1);
    return t;
}

struct Rig : historytest::Store<FakeAuth> {
    // The model works with a pointer to these strings and follows their locale, so they are
    // declared before it: members are destroyed in reverse order, and the strings outlive the
    // model.
    Strings strings{QStringLiteral("en")};
    HistoryModel model;

    // Handing over the services starts the first load, and the wait below lets it end. Rows put
    // before this call are therefore in the first figures; rows put later need another load.
    void start(bool demo = false) {
        HistoryModel::Services s = HistoryModel::servicesOf(container.get(), &strings);
        s.demoMode = demo;
        model.setServices(s);
        settle();
    }
    // Passes at once when nothing is loading, so it has to follow a call that has already set the
    // loading flag, as selectMode does. On a timeout the macro marks the test failed and returns
    // from this helper alone, and the calling test runs on.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 5000); }
    // Stores a link between a session and a task beside the session's own task id. The ids are
    // written as given, so a link may name a task that does not exist, which one test uses.
    void link(const QString &session, const QString &task) {
        SessionAttributionsCompanion a;
        a.sessionId = session;
        a.taskId = task;
        a.createdAt = local(2025, 3, 1);
        a.updatedAt = local(2025, 3, 1);
        await(container->sessionAttributionRepoProvider()->applyFromRemote(a));
    }
    // Reads the row from the store rather than from the model, deleted rows included. The result
    // is dereferenced without a check, so the id must be stored.
    Task stored(const QString &id) { return *await(container->taskRepoProvider()->getById(id)); }
    // Opens the detail sheet of the shown range, or of `day`, and waits for it; null when none came.
    HistoryDetailModel *openSheet(std::optional<QDate> day = std::nullopt) {
        // The spy is set up before the request, so that the signal is counted however early it
        // comes.
        QSignalSpy ready(&model, &HistoryModel::detailSheetReady);
        if (day)
            model.showDayDetail(*day);
        else
            model.showRangeDetail();
        if (!QTest::qWaitFor([&] { return ready.count() == 1; }, 5000))
            return nullptr;
        // The sheet is the first argument of the first signal recorded.
        return ready.first().first().value<HistoryDetailModel *>();
    }
};

} // namespace

class TstHistoryModel : public QObject {
    Q_OBJECT

private slots:
    // The rows are written in local time and the expected texts name local hours and dates, so the
    // zone is pinned to make the results the same on every machine.
    void initTestCase() { storetest::pinTimeZone("Europe/Berlin"); }
    // The fixed now is a Wednesday afternoon. Today is 3/19 and the week runs from Monday 3/17 to
    // Sunday 3/23; the buckets, titles and labels expected below follow from that.
    void init() { Clock::setFixed(local(2025, 3, 19, 14, 30)); }
    void cleanup() { Clock::reset(); }

    void loadFindsLinkedTasksAndParents();
    void initialModeAndModeChanges();
    void customModeWaitsForARange();
    void supersededLoadIsDropped();
    void newerLoadWinsOverOlderFinishingLater();
    void bucketTapLocksAndReloadKeepsTheLock();
    void viewValues();
    void loadAnnouncesWhatChanged();
    void detailOpenersChooseRecordsAndTitles();
    void detailLinksOfTheSheet();
    void deletingSessionsRecountsTheTimer();
    void bulkTaskActionsAreOneBatch();
    void sheetSelectionAndSegments();
    void notesAreTrimmed();
    void refusedEditsLeaveTheSheetAndAreTold();
    void megabyteTextsAreShownBounded();
};

void TstHistoryModel::loadFindsLinkedTasksAndParents() {
    Rig rig;
    // A tomato of a task deleted later (its parent deleted too), one counted through its own task
    // id, one with neither; two subtasks completed today whose parent was completed earlier.
    rig.put(taskRow("parent-gone", "Old parent", "work", std::nullopt, local(2025, 1, 1), true));
    rig.put(taskRow("gone", "Gone child", {}, QStringLiteral("parent-gone"), std::nullopt, true));
    rig.put(taskRow("own", "Own task", "home"));
    rig.put(taskRow("p", "Parent", "study", std::nullopt, local(2024, 12, 1)));
    rig.put(taskRow("s1", "Sub 1", {}, QStringLiteral("p"), local(2025, 3, 19, 9)));
    rig.put(taskRow("s2", "Sub 2", {}, QStringLiteral("p"), local(2025, 3, 19, 10)));
    // This session has both a task id of its own and, on the next line, a link to another task.
    // The link decides, so it counts for "gone" and not for "own".
    rig.put(historytest::workSession("a", local(2025, 3, 19, 8), QStringLiteral("own")));
    rig.link("a", "gone");
    rig.put(historytest::workSession("b", local(2025, 3, 19, 9), QStringLiteral("own")));
    rig.put(historytest::workSession("c", local(2025, 3, 19, 10)));
    rig.start();

    // Newest first: c with no task, b through its own task, a through its link only.
    const HistoryData d =
        await(loadHistoryData(HistoryModel::servicesOf(rig.container.get(), &rig.strings).repos,
                              queryRange(RangeMode::Day, std::nullopt, Clock::now())));
    QCOMPARE(d.work.starts.size(), 3);
    QCOMPARE(d.work.starts.first(), local(2025, 3, 19, 10).toSecsSinceEpoch());
    QCOMPARE(d.work.taskIds, (QStringList{"own", "gone"}));
    // Each pair is an index into starts and an index into taskIds. The starts are c, b, a and the
    // ids are own, gone, so {1, 0} is b for "own" and {2, 1} is a for "gone"; c at index 0 has no
    // pair.
    QCOMPARE(d.work.links, (QVector<CompletedWorkLinks::Link>{{1, 0}, {2, 1}}));
    // The two subtasks completed today. Their parent was completed in December and is not among
    // them.
    QCOMPARE(d.taskCompletions.size(), 2);
    // The linked tasks and their parents; the completed subtasks link nothing and are not read.
    QCOMPARE(QSet<QString>(d.tasksById.keyBegin(), d.tasksById.keyEnd()),
             (QSet<QString>{"gone", "parent-gone", "own"}));
    // The deleted task still counts under its deleted parent's tags; c counts nowhere.
    QCOMPARE(rig.model.stats().tagBars, (QList<TagBar>{{"home", 1}, {"work", 1}}));
}

// The demo opens on the week and a normal start on the day, unless a mode was chosen before the
// services came. Afterwards a change of mode starts one load, while choosing the mode already
// shown starts none.
void TstHistoryModel::initialModeAndModeChanges() {
    {
        Rig demo;
        demo.start(true);
        QCOMPARE(demo.model.rangeMode(), RangeMode::Week);
        QCOMPARE(demo.model.mode(), 1);
    }
    {
        // Any mode can be chosen once the tab has its stores, custom (5) included.
        Rig demo;
        demo.start(true);
        demo.model.selectMode(5);
        QCOMPARE(demo.model.rangeMode(), RangeMode::Custom);
        QVERIFY(!demo.model.hasCustomRange());
    }
    {
        // A mode the user picked before the services arrived (the tab is still being made) is kept.
        Rig early;
        early.model.selectMode(2);
        early.start(true);
        QCOMPARE(early.model.rangeMode(), RangeMode::Month);
        // Also the mode the tab happened to show already: the demo's week does not replace it.
        Rig day;
        day.model.selectMode(0);
        day.start(true);
        QCOMPARE(day.model.rangeMode(), RangeMode::Day);
    }
    Rig rig;
    rig.start();
    QCOMPARE(rig.model.rangeMode(), RangeMode::Day);
    // Watched from here on, so the load done by start() is not counted.
    QSignalSpy loads(&rig.model, &HistoryModel::loaded);
    rig.model.selectMode(0);
    QVERIFY(!rig.model.loading());
    QCOMPARE(loads.count(), 0);

    rig.model.tapBucket(1);
    QVERIFY(rig.model.lockedBucketStart());
    rig.model.selectMode(2);
    // The flag is set and the lock dropped inside selectMode itself, before any event is handled.
    // A bucket index of the old mode would mean another period in the new one.
    QVERIFY(rig.model.loading());
    QCOMPARE(rig.model.lockedBucketStart(), std::nullopt);
    rig.settle();
    QCOMPARE(loads.count(), 1);
    QCOMPARE(rig.model.stats().buckets.size(), 12);
}

// Custom mode has nothing to read until a range is picked, so entering it starts no load; picking
// the range does.
void TstHistoryModel::customModeWaitsForARange() {
    Rig rig;
    rig.put(historytest::workSession("jan", local(2025, 1, 10, 9)));
    rig.start();
    QSignalSpy loads(&rig.model, &HistoryModel::loaded);
    rig.model.selectMode(5);
    QCOMPARE(rig.model.rangeMode(), RangeMode::Custom);
    QVERIFY(!rig.model.hasCustomRange());
    QCOMPARE(loads.count(), 0);

    // The first argument is the grain: 0 gives one bucket per day, here 31 for January, and 1
    // further down gives one per month.
    rig.model.pickCustomRange(0, QDate(2025, 1, 1), QDate(2025, 1, 31));
    rig.settle();
    QCOMPARE(loads.count(), 1);
    QCOMPARE(rig.model.stats().buckets.size(), 31);
    // Buckets count from the first day of the range, so index 9 is 10 January, the day of the
    // stored session.
    QCOMPARE(rig.model.stats().buckets[9].tomatoes, 1);
    QCOMPARE(rig.model.labelStride(), 7);
    QCOMPARE(rig.model.customRangeText(), u"1/1/2025 \u2192 1/31/2025"_qs);

    // "Pick" brings the grain picker back without reading; entering custom again clears it too.
    rig.model.repickCustomRange();
    QVERIFY(!rig.model.hasCustomRange());
    QCOMPARE(loads.count(), 1);
    rig.model.pickCustomRange(1, QDate(2024, 11, 1), QDate(2025, 2, 1));
    rig.settle();
    rig.model.selectMode(3);
    rig.settle();
    rig.model.selectMode(5);
    QVERIFY(!rig.model.hasCustomRange());
}

// Three modes are chosen without returning to the event loop, so the first two loads are out of
// date before they can deliver. Their results must not reach the view.
void TstHistoryModel::supersededLoadIsDropped() {
    Rig rig;
    rig.start();
    QSignalSpy loads(&rig.model, &HistoryModel::loaded);
    rig.model.selectMode(1);
    rig.model.selectMode(2);
    rig.model.selectMode(3);
    rig.settle();
    // Gives a dropped load time to report late, which would raise the count checked next.
    QTest::qWait(100);
    // Only the last mode's result is shown.
    QCOMPARE(loads.count(), 1);
    QCOMPARE(rig.model.rangeMode(), RangeMode::Year);
    // The month's view would have twelve buckets here, so the size also tells whose result was
    // kept.
    QCOMPARE(rig.model.stats().buckets.size(), 2);
}

// The older load is made the slower one, so that it ends after the newer. What counts is which
// load was asked for last, not which finishes last.
void TstHistoryModel::newerLoadWinsOverOlderFinishingLater() {
    Rig rig;
    // Last year's linked tomatoes of subtasks give the year view's load three more reads (links,
    // linked tasks, parents) and their grouping; the day view's has nothing after its first two.
    rig.put(taskRow("p", "Parent", "work", std::nullopt, local(2024, 5, 1)));
    for (int i = 0; i < 100; ++i) {
        const QString task = QStringLiteral("t%1").arg(i);
        const QString session = QStringLiteral("s%1").arg(i);
        rig.put(taskRow(task, task, {}, QStringLiteral("p")));
        // One session an hour from 1 June 2024, 09:00, so the hundred of them end on 5 June and
        // none falls in the week shown by the day mode.
        rig.put(historytest::workSession(session, local(2024, 6, 1, 9).addSecs(i * 3600)));
        rig.link(session, task);
    }
    rig.start();
    QSignalSpy loads(&rig.model, &HistoryModel::loaded);
    rig.model.selectMode(3);
    rig.model.selectMode(0);
    rig.settle();
    // The day's load has ended by now; the extra wait lets the year's slower one finish too, so
    // that a late overwrite would show in the checks below.
    QTest::qWait(300);
    QCOMPARE(loads.count(), 1);
    QCOMPARE(rig.model.rangeMode(), RangeMode::Day);
    QCOMPARE(rig.model.figures().tomatoes, 0);
    // Seven default values, one for each day of the week, none carrying anything over from last
    // year's sessions.
    QCOMPARE(rig.model.figures().byBucket, QList<PeriodStats>(7));
    QCOMPARE(rig.model.stats().buckets.size(), 7);
}

// A tap on a bucket narrows the figures to it, and a second tap on the same one releases it.
// Unlike a change of mode, a reload of the same mode keeps the lock.
void TstHistoryModel::bucketTapLocksAndReloadKeepsTheLock() {
    Rig rig;
    rig.put(taskRow("A", "A", "deep"));
    rig.put(historytest::workSession("mon", local(2025, 3, 17, 9), QStringLiteral("A")));
    rig.start();
    // Unlocked, the day mode counts today for the tags, so Monday's session does not appear until
    // bucket 0 is locked.
    QVERIFY(rig.model.stats().tagBars.isEmpty());
    rig.model.tapBucket(0);
    QCOMPARE(rig.model.lockedBucketIndex(), 0);
    QCOMPARE(rig.model.stats().tagBars, (QList<TagBar>{{"deep", 1}}));
    QCOMPARE(rig.model.rangeSuffix(), QStringLiteral("3/17"));
    await(rig.model.load());
    QCOMPARE(rig.model.lockedBucketIndex(), 0);
    rig.model.tapBucket(0);
    QCOMPARE(rig.model.lockedBucketIndex(), -1);
    // An index past the seven buckets is ignored and locks nothing.
    rig.model.tapBucket(99);
    QCOMPARE(rig.model.lockedBucketIndex(), -1);
}

// Compares the texts and lists made for the view with the statistics behind them, in two
// languages, and then checks where the chart begins to scroll.
void TstHistoryModel::viewValues() {
    Rig rig;
    rig.put(taskRow("done", "Report", "work", std::nullopt, local(2025, 3, 19, 11)));
    rig.put(historytest::workSession("t", local(2025, 3, 19, 9), QStringLiteral("done")));
    rig.start();
    QCOMPARE(rig.model.todayTitle(), QStringLiteral("Today  Wed"));
    QCOMPARE(rig.model.todaySummary(), QStringLiteral("Today: 1 tomato, 1 todo"));
    QCOMPARE(rig.model.weekTitle(), u"Week (3/17 – 3/23)"_qs);
    QVERIFY(rig.model.showWeekChart());
    QCOMPARE(rig.model.topPotatoes().size(), 1);
    const QVariantMap row = rig.model.topPotatoes().first().toMap();
    QCOMPARE(row.value("statusText").toString(), u"✓ Done  ·  Added 1/2 08:00  ·  Completed 3/19 11:00"_qs);
    const RankRow &counted = rig.model.stats().topPotatoes.first();
    QCOMPARE(row.value("title").toString(), counted.title);
    QCOMPARE(row.value("tags").toStringList(), counted.tags);
    QCOMPARE(rig.model.chartBuckets().first().toMap().value("label").toString(),
             rig.model.stats().buckets.first().label);

    // No load follows the change of language: the texts are made anew from the figures already
    // held.
    rig.strings.setLocaleName(QStringLiteral("zh"));
    QCOMPARE(rig.model.todaySummary(), u"今日收获 1 个番茄，1 个土豆"_qs);
    QCOMPARE(rig.model.topPotatoes().first().toMap().value("statusText").toString(),
             u"✓ 已完成  ·  添加 1/2 08:00  ·  完成 3/19 11:00"_qs);

    // All time: the totals, no buckets.
    rig.model.selectMode(4);
    rig.settle();
    QCOMPARE(rig.model.allTimeTomatoes(), 1);
    QCOMPARE(rig.model.allTimeTodos(), 1);
    QVERIFY(rig.model.chartBuckets().isEmpty());
    QVERIFY(rig.model.hasRecords());

    // Thirteen or more positions scroll; the month mode's twelve do not.
    rig.model.selectMode(2);
    rig.settle();
    QVERIFY(!rig.model.chartScrollable());
    rig.model.selectMode(5);
    // January 2024 to January 2025, both included, is thirteen months, the smallest count that
    // scrolls.
    rig.model.pickCustomRange(1, QDate(2024, 1, 1), QDate(2025, 1, 1));
    rig.settle();
    QVERIFY(rig.model.chartScrollable());
}

// A load hands its figures over at its end, in one turn; a part that did not change is not
// announced.
void TstHistoryModel::loadAnnouncesWhatChanged() {
    Rig rig;
    rig.put(taskRow("A", "Report", "work"));
    rig.put(historytest::workSession("today", local(2025, 3, 19, 9), QStringLiteral("A")));
    // In this month but before this week, so the ranking count goes from one in the day mode to
    // two in the month mode.
    rig.put(historytest::workSession("march", local(2025, 3, 3, 9), QStringLiteral("A")));
    rig.start();

    struct Seen {
        QString part;
        bool loading;
        int turn;
    };
    QList<Seen> seen;
    int turns = 0;
    QTimer ticker;
    // A timer with interval zero fires once per pass of the event loop, so its count serves as a
    // turn number. Signals that carry the same number were sent without control going back to the
    // loop in between.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    // Records each signal with the loading flag and the turn at the moment it arrives. The name is
    // captured by value because it is a parameter that is gone once watch returns; the rest is
    // captured by reference and lives as long as the test.
    auto watch = [&](auto signal, const char *name) {
        QObject::connect(&rig.model, signal, &rig.model, [&, name] {
            seen << Seen{QString::fromLatin1(name), rig.model.loading(), turns};
        });
    };
    watch(&HistoryModel::chartChanged, "chart");
    watch(&HistoryModel::tagBarsChanged, "tags");
    watch(&HistoryModel::rankingChanged, "ranking");
    watch(&HistoryModel::viewChanged, "view");
    watch(&HistoryModel::loaded, "loaded");
    const auto parts = [&] {
        QStringList out;
        for (const Seen &s : std::as_const(seen))
            out << s.part;
        return out;
    };

    // The day (one session) to the month (two): every part changes.
    const QString dayLabel = rig.model.periodLabel();
    rig.model.selectMode(2);
    rig.settle();
    // The order is fixed as well: the parts first, then the view's texts, then loaded, by which
    // time the loading flag is already off.
    QCOMPARE(parts(), (QStringList{"chart", "tags", "ranking", "view", "loaded"}));
    for (const Seen &s : std::as_const(seen))
        QCOMPARE(s.turn, seen.first().turn);
    QVERIFY(!seen.last().loading);
    QCOMPARE(rig.model.topPotatoes().first().toMap().value("count").toInt(), 2);
    QVERIFY(rig.model.periodLabel() != dayLabel);

    // The same figures again: only the texts are announced.
    seen.clear();
    await(rig.model.load());
    QCOMPARE(parts(), (QStringList{"view", "loaded"}));
}

// Asks for the request a detail button would use and reads its records directly, without opening a
// sheet. The title and the time window are checked for each mode, with and without a locked
// bucket.
void TstHistoryModel::detailOpenersChooseRecordsAndTitles() {
    Rig rig;
    // Later than the fixed clock's 14:30 and in the last second of the day, so it is listed only
    // if the window covers the whole day to its end.
    rig.put(historytest::workSession("last-second", local(2025, 3, 19, 23, 59, 59)));
    rig.put(historytest::workSession("tue", local(2025, 3, 18, 9)));
    // Exactly at midnight, the first moment of the week, so the week's window has to include its
    // start.
    rig.put(historytest::workSession("mon", local(2025, 3, 17, 0)));
    rig.put(taskRow("done", "Done", {}, std::nullopt, local(2025, 3, 18, 10)));
    rig.start();
    const auto records = [&](const HistoryModel::DetailRequest &request) {
        return await(rig.model.detailRecords(request));
    };

    // Day mode, unlocked: today's window widened by one second.
    HistoryModel::DetailRequest r = rig.model.rangeDetailRequest();
    QCOMPARE(r.title, QStringLiteral("Details · 3/19/2025"));
    HistoryRecords listed = records(r);
    QCOMPARE(listed.sessions.size(), 1);
    QCOMPARE(listed.sessions.first().id, QStringLiteral("last-second"));

    // A locked day bucket: its records, titled by its date.
    rig.model.tapBucket(1);
    r = rig.model.rangeDetailRequest();
    QCOMPARE(r.title, QStringLiteral("Details · 3/18/2025"));
    listed = records(r);
    QCOMPARE(listed.sessions.size(), 1);
    QCOMPARE(listed.tasks.size(), 1);

    // Week mode: the week's name from Monday to Sunday, the records up to today.
    rig.model.selectMode(1);
    rig.settle();
    r = rig.model.rangeDetailRequest();
    QCOMPARE(r.title, u"Details · Week (3/17 – 3/23)"_qs);
    // Monday's, Tuesday's and today's session, the last of them still ahead of the clock's time.
    QCOMPARE(records(r).sessions.size(), 3);
    // In the week mode the buckets are weeks, oldest first, and index 2 is the one before the
    // current week. It holds no records, so the list comes back empty.
    rig.model.tapBucket(2);
    QCOMPARE(rig.model.rangeDetailRequest().title, u"Details · 3/10\u22123/16"_qs);
    QVERIFY(records(rig.model.rangeDetailRequest()).sessions.isEmpty());

    // A day: its records, titled with the date alone.
    r = rig.model.dayDetailRequest(QDate(2025, 3, 18));
    // The week of 3/10 is still locked here; a request for a day takes its date from the argument
    // and not from the lock.
    QCOMPARE(r.title, QStringLiteral("3/18/2025"));
    listed = records(r);
    QCOMPARE(listed.sessions.size(), 1);
    QCOMPARE(listed.tasks.size(), 1);

    rig.strings.setLocaleName(QStringLiteral("zh"));
    rig.model.selectMode(2);
    rig.settle();
    QCOMPARE(rig.model.rangeDetailRequest().title, u"详情 · 2025年3月"_qs);
    // The month mode's buckets start at January, so index 2 is March. The title of a locked month
    // leaves out the year that the unlocked title shows.
    rig.model.tapBucket(2);
    QCOMPARE(rig.model.rangeDetailRequest().title, u"详情 · 3月"_qs);
    rig.model.selectMode(5);
    rig.model.pickCustomRange(1, QDate(2024, 11, 1), QDate(2025, 2, 1));
    rig.settle();
    QCOMPARE(rig.model.rangeDetailRequest().title, u"详情 · 2024/11 → 2025/2"_qs);
    rig.model.selectMode(3);
    rig.settle();
    QCOMPARE(rig.model.rangeDetailRequest().title, u"详情 · 2025年"_qs);
}

void TstHistoryModel::detailLinksOfTheSheet() {
    Rig rig;
    rig.put(taskRow("A", "A", "x"));
    rig.put(taskRow("deleted", "Deleted", {}, std::nullopt, std::nullopt, true));
    rig.put(taskRow("sub", "Sub", {}, QStringLiteral("P"), local(2025, 3, 19, 9)));
    rig.put(taskRow("orphan", "Orphan", {}, QStringLiteral("missing"), local(2025, 3, 19, 9)));
    rig.put(taskRow("P", "Parent", "work"));
    rig.put(historytest::workSession("linked", local(2025, 3, 19, 8), QStringLiteral("deleted")));
    rig.link("linked", "A");
    // A link to a task that is not stored is skipped. The session still goes by its other link and
    // does not fall back to its own task id.
    rig.link("linked", "nowhere");
    rig.put(historytest::workSession("own", local(2025, 3, 19, 9), QStringLiteral("deleted")));
    rig.put(historytest::workSession("lost", local(2025, 3, 19, 10), QStringLiteral("nowhere")));
    rig.put(historytest::workSession("none", local(2025, 3, 19, 11)));
    rig.start();

    HistoryDetailModel *sheet = rig.openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->sessionCount(), 4);
    // The two subtasks completed today; the other three tasks were never completed.
    QCOMPARE(sheet->taskCount(), 2);
    // Found links only, in link order; the own task id when there is no link, deleted or not.
    const QVariantMap linked = sheet->sessionDetail("linked");
    QVERIFY(linked.value("hasTasks").toBool());
    QVERIFY(linked.value("tasks").toString().contains("A"));
    QVERIFY(sheet->sessionDetail("own").value("tasks").toString().contains("Deleted"));
    QVERIFY(!sheet->sessionDetail("lost").value("hasTasks").toBool());
    QCOMPARE(sheet->sessionDetail("none").value("tasks").toString(), QStringLiteral("No attributed todo"));
    // The subtask's parent is known, the orphan's not.
    sheet->setShowSessions(false);
    QString subtitles;
    // The separator marks where each subtitle ends, so the check for an arrow followed by "|"
    // matches a row with nothing after the arrow, which is the orphan's.
    for (const QVariant &row : sheet->rows())
        subtitles += row.toMap().value("subtitle").toString() + "|";
    QVERIFY(subtitles.contains("Parent"));
    QVERIFY(subtitles.contains(u"09:00  \u21b3|"_qs));
}

// The timer keeps a count of its own of completed tomatoes, so deleting sessions in the history
// has to bring it up to date as well as the tab's figures.
void TstHistoryModel::deletingSessionsRecountsTheTimer() {
    Rig rig;
    Task counted = taskRow("A", "A");
    counted.completedPomodoros = 2;
    rig.put(counted);
    rig.put(historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A")));
    rig.put(historytest::workSession("two", local(2025, 3, 19, 9), QStringLiteral("A")));
    rig.start();
    TimerEngine *timer = rig.container->timerProvider();
    await(timer->settled());
    // Sets the starting point: the timer holds 2, counted from the stored sessions, so the 1 seen
    // after the deletion must come from a new count.
    await(timer->syncCompletedCountFromDb());
    QCOMPARE(timer->state().completedWorkCount, 2);

    // The checks follow without another wait, so the awaited call has to cover both the timer's
    // recount and the tab's reload.
    await(rig.model.deleteSessionIds({"one"}));
    QCOMPARE(timer->state().completedWorkCount, 1);
    QCOMPARE(rig.model.figures().tomatoes, 1);
    // The task keeps its completed-tomato number.
    QCOMPARE(rig.stored("A").completedPomodoros, 2);
}

void TstHistoryModel::bulkTaskActionsAreOneBatch() {
    Rig rig;
    rig.put(taskRow("P", "Parent", "work", std::nullopt, local(2025, 3, 19, 9)));
    rig.put(taskRow("child", "Child", {}, QStringLiteral("P")));
    rig.put(taskRow("x", "X", {}, std::nullopt, local(2025, 3, 19, 10)));
    rig.put(taskRow("y", "Y", {}, std::nullopt, local(2025, 3, 19, 11)));
    rig.start();
    QSignalSpy writes(rig.container->taskRepoProvider(), &TaskRepository::writes);

    // Deleting a parent deletes its subtasks, selected or not; one write event.
    await(rig.model.deleteTaskIds({"P"}));
    // Pending events are handled before counting, so that a second write event sent late would be
    // seen.
    settleEvents();
    QCOMPARE(writes.count(), 1);
    QVERIFY(rig.stored("P").deletedAt);
    QVERIFY(rig.stored("child").deletedAt);
    // P is gone, and its child was never completed, which leaves x and y.
    QCOMPARE(rig.model.figures().potatoes, 2);

    writes.clear();
    await(rig.model.uncompleteTaskIds({"x", "y"}));
    settleEvents();
    QCOMPARE(writes.count(), 1);
    QVERIFY(!rig.stored("x").isCompleted);
    QCOMPARE(rig.stored("y").completedAt, std::nullopt);
    QCOMPARE(rig.model.figures().potatoes, 0);

    // A failure midway changes nothing: the second update hits a closed store.
    rig.put(taskRow("z", "Z", {}, std::nullopt, local(2025, 3, 19, 12)));
    // The trigger refuses an update of the one row with the id "refused". Listed after "z", that
    // row makes the batch fail when the update of "z" has already been made.
    await(rig.container->dbProvider()->customSelect(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON tasks WHEN NEW.id = 'refused' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Stored as a new row, which a trigger on updates does not stop.
    rig.put(taskRow("refused", "R", {}, std::nullopt, local(2025, 3, 19, 12)));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             await(rig.container->taskRepoProvider()->uncompleteMany({"z", "refused"})));
    // Still completed although its own update went through, because the whole batch was undone.
    QVERIFY(rig.stored("z").isCompleted);
    QVERIFY_THROWS_EXCEPTION(
        std::exception, await(rig.container->taskRepoProvider()->deleteManyInOneBatch({"z", "refused"})));
    QCOMPARE(rig.stored("z").deletedAt, std::nullopt);
}

void TstHistoryModel::sheetSelectionAndSegments() {
    Rig rig;
    for (int i = 0; i < 3; ++i)
        rig.put(taskRow(QString("t%1").arg(i), QString("T%1").arg(i), {}, std::nullopt,
                        local(2025, 3, 19, 9 + i)));
    rig.put(historytest::workSession("s", local(2025, 3, 19, 8)));
    rig.start();
    HistoryDetailModel *sheet = rig.openSheet(QDate(2025, 3, 19));
    QVERIFY(sheet);
    QCOMPARE(sheet->title(), QStringLiteral("3/19/2025"));

    // A tomato selected, todos segment and back: still selected; "Done" clears both.
    sheet->enterSelection();
    sheet->toggle("s");
    sheet->setShowSessions(false);
    QCOMPARE(sheet->selectedCount(), 0);
    sheet->toggleSelectAll();
    QCOMPARE(sheet->selectedCount(), 3);
    QVERIFY(sheet->allSelected());
    QCOMPARE(sheet->deleteConfirmMessage(), QStringLiteral("Delete 3 selected todos?"));
    // Takes t0 out of the three selected, so t1 and t2 are the two marked as not done below.
    sheet->toggle("t0");
    QCOMPARE(sheet->uncompleteConfirmMessage(), QStringLiteral("Mark 2 todos as not done?"));
    sheet->setShowSessions(true);
    QVERIFY(sheet->isSelected("s"));
    QCOMPARE(sheet->deleteConfirmMessage(), QStringLiteral("Delete 1 selected pomodoro record(s)?"));
    sheet->setShowSessions(false);

    // Marking two of three not done: the segment shows 1, the selection is gone, selection mode
    // ends only when the shown selection is empty.
    await(sheet->uncompleteSelectedTask());
    QCOMPARE(sheet->taskCount(), 1);
    QCOMPARE(sheet->selectedTaskCount(), 0);
    // Selection mode ends here although the tomato is still selected in the other segment.
    QVERIFY(!sheet->selecting());
    QCOMPARE(sheet->sessionCount(), 1);

    // One todo's check circle reopens it.
    await(sheet->uncompleteOneTask("t0"));
    QCOMPARE(sheet->taskCount(), 0);
    sheet->enterSelection();
    QCOMPARE(sheet->visibleCount(), 0);
    // An empty segment does not count as fully selected, even though 0 of 0 would match.
    QVERIFY(!sheet->allSelected());
    sheet->exitSelection();
    QVERIFY(sheet->selectedSessionIds().isEmpty());

    // Deleting the selected tomato asks the sheet to close.
    QSignalSpy close(sheet, &HistoryDetailModel::closeRequested);
    sheet->setShowSessions(true);
    sheet->enterSelection();
    sheet->toggle("s");
    await(sheet->deleteSelectedTask());
    QCOMPARE(close.count(), 1);
    QCOMPARE(rig.model.figures().tomatoes, 0);
}

void TstHistoryModel::notesAreTrimmed() {
    Rig rig;
    rig.put(historytest::workSession("s", local(2025, 3, 19, 8)));
    rig.start();
    HistoryDetailModel *sheet = rig.openSheet();
    QVERIFY(sheet);
    // Row 0 is the month's header, so the session is row 1. Without a note its title falls back to
    // the length of the pomodoro.
    QCOMPARE(sheet->rows().at(1).toMap().value("title").toString(), QStringLiteral("25-min pomodoro"));
    QCOMPARE(sheet->noteOf("s"), QString());

    // Blanks are cut at both ends of the whole note; the line break inside stays.
    QVERIFY(await(sheet->saveNoteTask("s", "  line one\nline two  \n")));
    QCOMPARE(sheet->noteOf("s"), QStringLiteral("line one\nline two"));
    QCOMPARE(sheet->sessionDetail("s").value("note").toString(), QStringLiteral("line one\nline two"));
    // Only blanks: stored as an empty note, not none; the row's title is empty, the dialog says so.
    QVERIFY(await(sheet->saveNoteTask("s", "   ")));
    QCOMPARE(sheet->noteOf("s"), QString());
    const std::optional<PomodoroSession> stored = await(rig.container->pomodoroRepoProvider()->getById("s"));
    // An empty string and a null one compare equal in Qt, so noteOf cannot tell an empty note from
    // none. The optional can: it holds a value here, where a session without a note would hold
    // nothing.
    QCOMPARE(stored->note, std::optional<QString>(QString()));
    QCOMPARE(sheet->rows().at(1).toMap().value("title").toString(), QString());
    QCOMPARE(sheet->sessionDetail("s").value("note").toString(), QStringLiteral("No note"));
    QCOMPARE(sheet->rows().at(0).toMap().value("label").toString(), QStringLiteral("March 2025"));
}

// Every edit of the sheet that the store refuses (another program holds the file) leaves the
// sheet as it was, is logged under its name and tells the user why; the sheet stays open.
void TstHistoryModel::refusedEditsLeaveTheSheetAndAreTold() {
    Rig rig;
    rig.put(taskRow("t0", "T0", {}, std::nullopt, local(2025, 3, 19, 9)));
    rig.put(historytest::workSession("s", local(2025, 3, 19, 8)));
    rig.start();
    HistoryDetailModel *sheet = rig.openSheet();
    QVERIFY(sheet);
    QSignalSpy close(sheet, &HistoryDetailModel::closeRequested);
    // Stands in for the app's message area and counts the messages shown to the user.
    struct Area : MessageArea {
        int shown = 0;
        void showMessage(const QString &, int) override { ++shown; }
        QColor primaryColor() const override { return {}; }
    } area;
    notificationService().messengerKey.install(&area);
    // Fails every statement that begins with UPDATE as if the file were locked and lets the others
    // through, so the sheet can still read. Deleting a session is an update too, since it sets
    // deletedAt.
    rig.container->dbProvider()->setFaultHook([](const QString &sql) {
        return sql.startsWith(QLatin1String("UPDATE")) ? int(SQLITE_BUSY) : int(SQLITE_OK);
    });

    // Announced before the call, and the test fails if no such warning comes, so each of these
    // lines also proves that the edit was logged under its name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^History note save failed: "));
    QVERIFY(!await(sheet->saveNoteTask("s", "Deep work")));
    QCOMPARE(sheet->noteOf("s"), QString());
    sheet->enterSelection();
    sheet->toggle("s");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^History delete failed: "));
    await(sheet->deleteSelectedTask());
    QCOMPARE(sheet->sessionCount(), 1);
    sheet->setShowSessions(false);
    sheet->toggle("t0");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^History mark not done failed: "));
    await(sheet->uncompleteSelectedTask());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^History reopen failed: "));
    await(sheet->uncompleteOneTask("t0"));
    // The hook is removed before the store is read again below.
    rig.container->dbProvider()->setFaultHook({});
    // The area is a local object, so it must be uninstalled before it goes out of scope.
    notificationService().messengerKey.uninstall(&area);

    QCOMPARE(area.shown, 4);
    QCOMPARE(close.count(), 0);
    QCOMPARE(sheet->taskCount(), 1);
    QVERIFY(sheet->selecting());
    QCOMPARE(sheet->selectedTaskIds(), QStringList{"t0"});
    // The selections of both segments survive, so the user can try again without choosing anew.
    QCOMPARE(sheet->selectedSessionIds(), QStringList{"s"});
    QVERIFY(rig.stored("t0").isCompleted);
    QCOMPARE(await(rig.container->pomodoroRepoProvider()->getById("s"))->deletedAt, std::nullopt);
}

// A megabyte note and a megabyte title: the rows, the session's detail and the top-task ranking
// lay out a bounded start of each, elided, while the note kept for its editor is whole.
void TstHistoryModel::megabyteTextsAreShownBounded() {
    const QString title = QStringLiteral("Write ") + QString(1024 * 1024, u't');
    const QString note = QStringLiteral("Said ") + QString(1024 * 1024, u'n');
    Rig rig;
    rig.put(taskRow("A", title, "x", std::nullopt, local(2025, 3, 19, 9)));
    PomodoroSession s = historytest::workSession("s", local(2025, 3, 19, 8), QStringLiteral("A"));
    s.note = note;
    rig.put(s);
    rig.start();
    HistoryDetailModel *sheet = rig.openSheet();
    QVERIFY(sheet);
    // An upper limit and not the exact length, since a row's text can hold more than the shortened
    // title. It is still far below the million characters stored.
    const qsizetype bound = 4 * kDisplayUnits;
    const QVariantMap session = sheet->rows().at(1).toMap();
    QVERIFY(session.value("title").toString().startsWith(QStringLiteral("Said n")));
    QVERIFY(session.value("title").toString().endsWith(u'\u2026'));
    QVERIFY(session.value("title").toString().size() < bound);
    QVERIFY(session.value("subtitle").toString().contains(QStringLiteral("Write t")));
    QVERIFY(session.value("subtitle").toString().size() < bound);
    const QVariantMap detail = sheet->sessionDetail("s");
    QVERIFY(detail.value("note").toString().size() < bound);
    QVERIFY(detail.value("tasks").toString().size() < bound);
    // Had the shortened text been kept here, saving from the editor would cut the stored note.
    QCOMPARE(sheet->noteOf("s"), note);
    sheet->setShowSessions(false);
    const QVariantMap task = sheet->rows().at(1).toMap();
    QVERIFY(task.value("title").toString().contains(QStringLiteral("Write t")));
    QVERIFY(task.value("title").toString().size() < bound);
}

// Makes the program's main function, which runs the private slots as tests, with init and cleanup
// around each. The class is declared in this source file, so its generated meta-object code has to
// be included after it.
QTEST_MAIN(TstHistoryModel)
#include "tst_history_model.moc"
