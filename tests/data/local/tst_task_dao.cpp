/*
 * Drives the task DAO against a database opened afresh in each test: rows are written as
 * companions, read back through the DAO, and compared by id or by column. Time comes from Clock,
 * which is set to kNow before each test, so stamps and due times can be compared exactly; tests
 * that need time to pass move the clock themselves. Changes are observed in two ways, through the
 * database's tablesUpdated signal and through watchers that re-run their query. Several tests
 * build on the rows left by their earlier steps, so the order of statements within a test matters.
 */
#include "data/local/task_dao.h"
#include "data/local/task_list_dao.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

const QDateTime kNow = local(2026, 3, 10, 12, 0, 0);

// Sets only the id, title, both stamps and owner; other columns stay absent, which matters because
// upsert and upsertMany treat absent columns differently. The default creation time is a day
// before kNow, so a row stamped by the DAO during a test can be told from an untouched one.
TasksCompanion task(const QString &id, const std::optional<QString> &userId = std::nullopt,
                    const QDateTime &created = kNow.addDays(-1)) {
    TasksCompanion c = tasksCompanionInsert(id, QStringLiteral("Task ") + id, created, created);
    c.userId = userId;
    return c;
}

// For reads whose row order is not what the test is about.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

} // namespace

class TestTaskDao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Qt Test calls init before each test function and each data row, and cleanup afterwards even
    // when the test failed, so a clock moved by one test does not reach the next.
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void ownerFilterSeparatesSignedOutRows();
    void listsFilterAndOrder();
    void upsertKeepsAbsentColumnsUpsertManyResetsThem();
    void failedWritesChangeNothing();
    void changeNotification();
    void watchAllReRunsAfterChanges();
    void watchAllKeepsUpWithABurst_data();
    void watchAllKeepsUpWithABurst();
    void tagTextsAreFinishedOffTheCallingThread();
    void markRemindedKeepsSyncStamps();
    void missedReminderBoundaries();
    void completedRangeIncludesBothEnds();
    void countingReadsMatchTheRows();
    void sortOrderBounds();
    void repeatInstances();
    void softDeleteAndClaim();
    void clearFlagsAndSubtaskRepeat();
    void completedParentsWithOpenChildren();
    void longIdListsAreChunked();
    void updateSortOrdersStampsEachRow();
};

// Each read that takes an owner is tried with no owner and with a named one. Passing no owner
// selects the rows whose owner is null; it does not lift the filter.
void TestTaskDao::ownerFilterSeparatesSignedOutRows() {
    Db db;
    TaskDao dao(db.get());
    // Two rows for each of three owners, plus "blank" below, make the seven that the unfiltered
    // read at the end expects. None of them has a sync stamp, so all are pending.
    for (const auto &[id, owner] : QList<QPair<QString, std::optional<QString>>>{
             {"free", std::nullopt}, {"mine", QStringLiteral("u1")}, {"theirs", QStringLiteral("u2")}}) {
        TasksCompanion c = task(id, owner);
        // A minute overdue and never shown, so the open row counts as a missed reminder for its
        // owner.
        c.reminderAt = std::optional<QDateTime>(kNow.addSecs(-60));
        await(dao.upsert(c));
        TasksCompanion done = task(id + QStringLiteral("-done"), owner);
        done.isCompleted = true;
        done.completedAt = std::optional<QDateTime>(kNow.addSecs(-30));
        await(dao.upsert(done));
    }
    // An empty owner id is an owner like any other, not "signed out".
    await(dao.upsert(task(QStringLiteral("blank"), QString(QLatin1String("")))));

    const QDateTime from = kNow.addDays(-1), to = kNow;
    QCOMPARE(ids(await(dao.getAllActive())), QStringList{"free"});
    QCOMPARE(ids(await(dao.getAllActive(QStringLiteral("u1")))), QStringList{"mine"});
    QCOMPARE(ids(await(dao.getMissedReminders())), QStringList{"free"});
    QCOMPARE(ids(await(dao.getMissedReminders(QStringLiteral("u2")))), QStringList{"theirs"});
    QCOMPARE(ids(await(dao.getCompletedByDateRange(from, to, std::nullopt))), QStringList{"free-done"});
    QCOMPARE(ids(await(dao.getCompletedByDateRange(from, to, QStringLiteral("u1")))),
             QStringList{"mine-done"});
    QCOMPARE(sorted(ids(await(dao.getAllListed(std::nullopt)))), (QStringList{"free", "free-done"}));
    QCOMPARE(ids(await(dao.getAllActive(QString(QLatin1String(""))))), QStringList{"blank"});
    // Reads without an owner filter see every owner.
    QCOMPARE(await(dao.getPendingSync()).size(), 7);
}

// Order is pinned first, then ascending sort order, then newest created. "p" leads in spite of its
// 5000, "c" follows with -1000, and "b" comes before "a" because both have 0 and "b" is a day
// younger. Templates and deleted rows appear in neither list; the completed row appears only in
// getAllListed.
void TestTaskDao::listsFilterAndOrder() {
    Db db;
    TaskDao dao(db.get());
    // Only builds the companion, so that a caller can set further columns before storing it.
    auto add = [&](const QString &id, bool pinned, qint64 order, int createdDaysAgo) {
        TasksCompanion c = task(id, std::nullopt, kNow.addDays(-createdDaysAgo));
        c.isPinned = pinned;
        c.sortOrder = order;
        return c;
    };
    await(dao.upsert(add("b", false, 0, 1)));
    await(dao.upsert(add("a", false, 0, 2))); // same order, older: after b
    await(dao.upsert(add("c", false, -1000, 3)));
    await(dao.upsert(add("p", true, 5000, 1)));
    TasksCompanion done = add("done", false, 100, 1);
    done.isCompleted = true;
    await(dao.upsert(done));
    TasksCompanion tmpl = add("tmpl", false, 0, 1);
    tmpl.isTemplate = true;
    await(dao.upsert(tmpl));
    TasksCompanion gone = add("gone", false, 0, 1);
    gone.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsert(gone));

    QCOMPARE(ids(await(dao.getAllActive())), (QStringList{"p", "c", "b", "a"}));
    QCOMPARE(ids(await(dao.getAllListed(std::nullopt))), (QStringList{"p", "c", "b", "a", "done"}));

    // Children: live ones, completed included; active children leave the completed out.
    TasksCompanion child1 = task("k1");
    child1.parentId = std::optional<QString>(QStringLiteral("p"));
    // A copy keeps the parent, so only the id and the state under test need changing.
    TasksCompanion child2 = child1;
    child2.id = QStringLiteral("k2");
    child2.isCompleted = true;
    TasksCompanion child3 = child1;
    child3.id = QStringLiteral("k3");
    child3.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsertMany({child1, child2, child3}));
    QCOMPARE(sorted(ids(await(dao.getChildren("p")))), (QStringList{"k1", "k2"}));
    QCOMPARE(ids(await(dao.getActiveChildren("p"))), QStringList{"k1"});
    // Deleted, completed and template rows are still found by id.
    QCOMPARE(await(dao.getById("gone"))->id, QStringLiteral("gone"));
    QVERIFY(!await(dao.getById("nope")).has_value());
    // An id asked for twice gives its row once, and an unknown id is left out without an error.
    QCOMPARE(sorted(ids(await(dao.getByIds({"tmpl", "gone", "tmpl", "nope"})))),
             (QStringList{"gone", "tmpl"}));
}

// The two writes differ for a row that already exists. upsert changes only the columns the
// companion carries, while upsertMany stores the companion as the whole row, so absent columns
// fall back to their defaults. Passing a partial companion to upsertMany therefore loses data.
void TestTaskDao::upsertKeepsAbsentColumnsUpsertManyResetsThem() {
    Db db;
    TaskDao dao(db.get());
    TasksCompanion full = task("t");
    full.notes = std::optional<QString>(QStringLiteral("notes"));
    full.completedPomodoros = 3;
    full.isPinned = true;
    full.tags = std::optional<QString>(QStringLiteral("work"));
    full.syncedAt = std::optional<QDateTime>(kNow);
    await(dao.upsert(full));

    // Carries just the id, title and stamps; the same companion goes through both writes, so
    // differing results come from the method alone.
    TasksCompanion bare = tasksCompanionInsert("t", "Renamed", kNow, kNow);
    await(dao.upsert(bare));
    Task t = *await(dao.getById("t"));
    QCOMPARE(t.title, QStringLiteral("Renamed"));
    QCOMPARE(t.notes, std::optional<QString>(QStringLiteral("notes")));
    QCOMPARE(t.completedPomodoros, 3);
    QVERIFY(t.isPinned);
    QCOMPARE(t.tags, std::optional<QString>(QStringLiteral("work")));
    // upsert leaves the sync stamp alone as well: a caller that wants the row pending must clear
    // it explicitly.
    QCOMPARE(t.syncedAt, std::optional<QDateTime>(kNow));

    // Same id and same companion, but now the notes, tags and sync stamp end up null, the pomodoro
    // count 0 and the pin off.
    await(dao.upsertMany({bare}));
    t = *await(dao.getById("t"));
    QCOMPARE(t.title, QStringLiteral("Renamed"));
    QVERIFY(!t.notes);
    QCOMPARE(t.completedPomodoros, 0);
    QVERIFY(!t.isPinned);
    QVERIFY(!t.tags);
    QVERIFY(!t.syncedAt);
}

// Validation reports all missing required columns in one exception, and a batch is stored whole or
// not at all.
void TestTaskDao::failedWritesChangeNothing() {
    Db db;
    TaskDao dao(db.get());
    TasksCompanion noStamps;
    noStamps.id = QStringLiteral("x");
    noStamps.title = QStringLiteral("x");
    // Caught by hand, since the failures inside the exception are inspected: one per missing
    // column, createdAt before updatedAt.
    try {
        await(dao.upsert(noStamps));
        QFAIL("an insert without createdAt/updatedAt must be refused");
    } catch (const InvalidDataException &e) {
        QCOMPARE(e.failures().size(), 2);
        QCOMPARE(e.failures().at(0).field, QStringLiteral("createdAt"));
        QCOMPARE(e.failures().at(1).field, QStringLiteral("updatedAt"));
    }
    // A batch with one bad row stores none of its rows.
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(dao.upsertMany({task("ok1"), noStamps})));
    QVERIFY(!await(dao.getById("ok1")).has_value());
    // The same change set is fine as an update.
    await(dao.upsert(task("x")));
    // An update needs no required columns, because the stored row already has them.
    TasksCompanion rename;
    rename.title = QStringLiteral("y");
    QCOMPARE(await(dao.partialUpdate("x", rename)), 1);
}

// Counts tablesUpdated signals through a series of calls. The expected total goes from 1 for the
// claim to 2 for upsert, 3 for upsertMany and 4 for updateSortOrders, with the calls between
// adding nothing. A call inserted in the middle shifts every later number.
void TestTaskDao::changeNotification() {
    Db db;
    TaskDao dao(db.get());
    await(dao.upsert(task("t")));
    // Created after the first insert, so that insert is not part of the count.
    QSignalSpy spy(db.get(), &AppDatabase::tablesUpdated);
    TasksCompanion pin;
    pin.isPinned = true;

    // Updates that match no row mark nothing; the notification precedes the caller's resumption.
    QCOMPARE(await(dao.partialUpdate("missing", pin)), 0);
    QCOMPARE(await(dao.softDelete("missing")), 0);
    // The first claim takes "t" and signals; the second finds no row without an owner, returns 0
    // and stays silent.
    QCOMPARE(await(dao.claimOrphans("u1")), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(await(dao.claimOrphans("u1")), 0);
    await(dao.markReminded({"missing"}));
    QCOMPARE(await(dao.clearSyncedAtWhereTagsPresent()), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QSet<QString>>(), QSet<QString>{"tasks"});

    // Inserts, upserts (even of unchanged values) and batches always mark.
    const Task stored = *await(dao.getById("t"));
    await(dao.upsert(stored.toCompanion()));
    QCOMPARE(spy.count(), 2);
    await(dao.upsertMany({stored.toCompanion()}));
    QCOMPARE(spy.count(), 3);
    // A batch marks the table even though its only id matches nothing, unlike partialUpdate and
    // softDelete above.
    await(dao.updateSortOrders({{"missing", 5}}));
    QCOMPARE(spy.count(), 4);
    // Empty lists run no statement at all.
    const int before = db.statementCount();
    await(dao.upsertMany({}));
    await(dao.markReminded({}));
    QCOMPARE(await(dao.getByIds({})).size(), 0);
    QCOMPARE(db.statementCount(), before);
    QCOMPARE(spy.count(), 4);
    // Reads never mark.
    await(dao.getAllListed(std::nullopt));
    QCOMPARE(spy.count(), 4);
}

// The spy's count is cumulative, so each step waits for one more emission than the last: the first
// result, the insert of "b", the rewrite of "a", then the deletion of "b". The row of "u1" must
// not show up in any of them.
void TestTaskDao::watchAllReRunsAfterChanges() {
    Db db;
    TaskDao dao(db.get());
    await(dao.upsert(task("a")));
    await(dao.upsert(task("theirs", QStringLiteral("u1"))));
    auto watcher = dao.watchAll(std::nullopt);
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    // The first result has to arrive before anything is written, or the insert of "b" could be
    // folded into it and the later counts would be off.
    QVERIFY(waitFor([&] { return spy.count() >= 1; }));
    QCOMPARE(ids(watcher->value()), QStringList{"a"});

    // Nothing changed: no new emission, even after the next write has been seen.
    TasksCompanion pin;
    pin.isPinned = true;
    await(dao.partialUpdate("missing", pin));
    // Created at kNow, a day after "a", so with equal sort orders it is listed first.
    await(dao.upsert(task("b", std::nullopt, kNow)));
    QVERIFY(waitFor([&] { return spy.count() >= 2; }));
    // Leaves time for an extra run caused by the update that matched nothing to show itself.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(ids(watcher->value()), (QStringList{"b", "a"}));

    // Storing the same values again is a change as far as watchers are concerned.
    await(dao.upsert(await(dao.getById("a"))->toCompanion()));
    QVERIFY(waitFor([&] { return spy.count() >= 3; }));

    await(dao.softDelete("b"));
    QVERIFY(waitFor([&] { return spy.count() >= 4; }));
    QCOMPARE(ids(watcher->value()), QStringList{"a"});
}

// The watcher hands its raw rows to the function given by the caller and publishes what that
// returns. This checks that the function runs away from the thread that created the watcher, for
// the first result and for a re-run, and that it sees only the asked owner's tagged rows.
void TestTaskDao::tagTextsAreFinishedOffTheCallingThread() {
    Db db;
    TaskDao dao(db.get());
    TasksCompanion a = task("a");
    a.tags = std::optional<QString>(QStringLiteral("work,home"));
    await(dao.upsert(a));
    // Another owner's rows and untagged rows are not the list's.
    TasksCompanion theirs = task("theirs", QStringLiteral("u1"));
    theirs.tags = std::optional<QString>(QStringLiteral("secret"));
    await(dao.upsert(theirs));
    await(dao.upsert(task("plain")));

    QThread *const caller = QThread::currentThread();
    // Atomic because the function below may run on another thread while the test reads the counter
    // here.
    std::atomic<int> onCaller = 0;
    // The TaskListDao is a temporary that is gone after this statement, yet the watcher still has
    // to pick up the later insert.
    auto watcher = TaskListDao(db.get()).watchTagTexts(
        std::nullopt, [caller, &onCaller](const QList<QPair<QString, int>> &texts) {
            // Counted rather than asserted: the Qt Test macros leave the enclosing function with a
            // plain return, which a lambda returning a list cannot have.
            if (QThread::currentThread() == caller)
                ++onCaller;
            QStringList out;
            // Each pair is a tag text and the number of rows that hold exactly that text. The text
            // is not split, so two rows with "work,home" come out as one entry, "work,home=2".
            for (const auto &[text, rows] : texts)
                out << text + u'=' + QString::number(rows);
            out.sort();
            return out;
        });
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    QVERIFY(waitFor([&] { return spy.count() >= 1; }));
    QCOMPARE(watcher->value(), QStringList{"work,home=1"});

    TasksCompanion b = task("b");
    b.tags = std::optional<QString>(QStringLiteral("work,home"));
    await(dao.upsert(b));
    // Retries while running the event loop, since the re-run reports some time after the upsert
    // has returned.
    QTRY_COMPARE(watcher->value(), QStringList{"work,home=2"});
    // Read last, so that it covers both the first run and the one after the insert.
    QCOMPARE(onCaller.load(), 0);
}

void TestTaskDao::watchAllKeepsUpWithABurst_data() {
    // The column name must match the variable that QFETCH declares in watchAllKeepsUpWithABurst.
    QTest::addColumn<bool>("oneAtATime");
    // Each write awaited before the next, as a writer applying rows one by one does: a re-read
    // after each would sit between every two writes.
    QTest::newRow("one at a time") << true;
    // All queued at once.
    QTest::newRow("queued together") << false;
}

// Writes 1000 rows while a watcher with a minimum interval is open, and checks two things that
// pull against each other: the final list must be complete, and the number of re-reads must follow
// the time elapsed, not the number of writes.
void TestTaskDao::watchAllKeepsUpWithABurst() {
    QFETCH(bool, oneAtATime);
    constexpr int kWrites = 1000;
    constexpr int kIntervalMs = 100;
    Db db;
    // The burst is about the watcher, not the disk: no sync to it after each write.
    await(db.get()->customStatement(QStringLiteral("PRAGMA synchronous = OFF")));
    await(db.get()->customSelect(QStringLiteral("PRAGMA journal_mode = MEMORY")));
    TaskDao dao(db.get());
    auto watcher = dao.watchAll(std::nullopt);
    watcher->setMinInterval(kIntervalMs);
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    QVERIFY(waitFor([&] { return spy.count() >= 1; }));
    // Taken once the first result is in, so the differences below cover only runs caused by the
    // burst.
    const int runsBefore = watcher->runCount();

    QElapsedTimer burst;
    burst.start();
    // A QCoro task starts as soon as it is created, so collecting the tasks here puts all the
    // writes in flight; awaiting them below only waits for their ends and passes on an exception.
    std::vector<QCoro::Task<void>> queued;
    for (int i = 0; i < kWrites; ++i) {
        // Pads the number to four digits, so 7 gives "t0007".
        TasksCompanion c = task(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')));
        // Ascending orders list the rows in the order they were written, so a watcher that missed
        // the last writes would lack the tail of the list.
        c.sortOrder = qint64(i);
        if (oneAtATime)
            await(dao.upsert(c));
        else
            queued.push_back(dao.upsert(c));
    }
    // Tasks can be moved but not copied, hence the reference and the move.
    for (auto &t : queued)
        await(std::move(t));
    // Stopped before the waits that follow, which would otherwise loosen the limit on re-reads.
    const qint64 burstMs = burst.elapsed();

    // The last list the watcher gives is the table after the last write.
    const QStringList expected = ids(await(dao.getAllListed(std::nullopt)));
    QCOMPARE(expected.size(), kWrites);
    QTRY_COMPARE_WITH_TIMEOUT(ids(watcher->value()), expected, 5000);
    // Three intervals are enough for a delayed run to start; the list must still be the full one
    // afterwards.
    QTest::qWait(3 * kIntervalMs);
    QCOMPARE(ids(watcher->value()), expected);
    // Counted once the watcher is idle: a run counts when it starts and reports when it ends.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count() - 1, watcher->runCount() - runsBefore, 5000);
    // One re-read per interval during the burst and one after it, never one per write.
    const int reRuns = watcher->runCount() - runsBefore;
    // The division drops the remainder: a burst of 450 ms allows 2 + 4 = 6 re-reads for its 1000
    // writes. The constant 2 leaves room for runs at the edges of the burst.
    QVERIFY2(reRuns <= 2 + burstMs / kIntervalMs,
             qPrintable(QStringLiteral("%1 re-reads in %2 ms").arg(reRuns).arg(burstMs)));
}

// Showing a reminder is not an edit of the task. markReminded writes lastRemindedAt from the clock
// and leaves updatedAt and syncedAt as they were; changing either would make the row look edited
// to sync.
void TestTaskDao::markRemindedKeepsSyncStamps() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime edited = kNow.addDays(-2), synced = kNow.addDays(-1);
    TasksCompanion c = task("t");
    c.updatedAt = edited;
    c.syncedAt = std::optional<QDateTime>(synced);
    c.reminderAt = std::optional<QDateTime>(kNow.addSecs(-10));
    await(dao.upsert(c));
    TasksCompanion gone = task("gone");
    gone.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsert(gone));

    QSignalSpy spy(db.get(), &AppDatabase::tablesUpdated);
    // The repeated id does no harm, and the whole call gives one notification.
    await(dao.markReminded({"t", "t", "gone"}));
    QCOMPARE(spy.count(), 1);
    const Task t = *await(dao.getById("t"));
    QCOMPARE(t.lastRemindedAt, std::optional<QDateTime>(kNow));
    // Neither pending again nor newer than another device's edit.
    QCOMPARE(t.syncedAt, std::optional<QDateTime>(synced));
    QCOMPARE(t.updatedAt, edited);
    // Rows in any state are marked.
    QCOMPARE(await(dao.getById("gone"))->lastRemindedAt, std::optional<QDateTime>(kNow));
}

// A reminder is missed when its time has come, the task is open, and it was either never shown or
// last shown before the current reminder time. Results come in order of reminder time.
void TestTaskDao::missedReminderBoundaries() {
    Db db;
    TaskDao dao(db.get());
    // Returns the running upsert, so each call must be awaited before the next read relies on its
    // row.
    auto add = [&](const QString &id, const QDateTime &reminder,
                   std::optional<QDateTime> shown = std::nullopt) {
        TasksCompanion c = task(id);
        c.reminderAt = std::optional<QDateTime>(reminder);
        c.lastRemindedAt = shown;
        return dao.upsert(c);
    };
    await(add("old", kNow.addSecs(-3600)));
    await(add("now", kNow));
    await(add("later", kNow.addSecs(1)));
    // Shown exactly at its reminder time, so it is not due. "moved" below was last shown one
    // second before its reminder time, so it is due.
    await(add("shown", kNow.addSecs(-60), kNow.addSecs(-60)));
    await(add("moved", kNow.addSecs(-60), kNow.addSecs(-61)));
    TasksCompanion none = task("none");
    await(dao.upsert(none));
    TasksCompanion done = task("done");
    done.reminderAt = std::optional<QDateTime>(kNow.addSecs(-5));
    done.isCompleted = true;
    await(dao.upsert(done));

    QCOMPARE(ids(await(dao.getMissedReminders())), (QStringList{"old", "moved", "now"}));
    // The clock's fraction of a second does not make a reminder in the same second late.
    Clock::setFixed(kNow.addMSecs(999));
    // "later" falls one second after kNow; at 0.999 seconds it is still left out.
    QCOMPARE(ids(await(dao.getMissedReminders())), (QStringList{"old", "moved", "now"}));

    // Stamps "old" with the present clock, which is past its reminder time, and so takes it off
    // the list.
    await(dao.markReminded({"old"}));
    QCOMPARE(ids(await(dao.getMissedReminders())), (QStringList{"moved", "now"}));
    // Moving the reminder after its last showing makes it due again once its time comes.
    TasksCompanion move;
    move.reminderAt = std::optional<QDateTime>(kNow.addSecs(30));
    await(dao.partialUpdate("old", move));
    QCOMPARE(ids(await(dao.getMissedReminders())), (QStringList{"moved", "now"}));
    Clock::setFixed(kNow.addSecs(30));
    // Thirty seconds on, "later" is due as well, and "old" is back because its last showing lies
    // before the new reminder time. It moves from first to last, since its reminder is now the
    // latest.
    QCOMPARE(ids(await(dao.getMissedReminders())), (QStringList{"moved", "now", "later", "old"}));
}

void TestTaskDao::completedRangeIncludesBothEnds() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime start = local(2026, 3, 1), end = local(2026, 3, 1, 23, 59, 59);
    int n = 0;
    // Ids follow the position: 0 is a second before the range, 1 on its start, 2 an hour in, 3 on
    // its end and 4 a second after. The result "3", "2", "1" therefore shows both ends included
    // and the newest completion first.
    for (const QDateTime &at : {start.addSecs(-1), start, start.addSecs(3600), end, end.addSecs(1)}) {
        TasksCompanion c = task(QString::number(n++));
        c.isCompleted = true;
        c.completedAt = std::optional<QDateTime>(at);
        await(dao.upsert(c));
    }
    TasksCompanion tmpl = task("tmpl");
    tmpl.isCompleted = true;
    tmpl.isTemplate = true;
    // Completed inside the range, so only its being a template keeps it out.
    tmpl.completedAt = std::optional<QDateTime>(start);
    await(dao.upsert(tmpl));
    QCOMPARE(ids(await(dao.getCompletedByDateRange(start, end, std::nullopt))), (QStringList{"3", "2", "1"}));
    // A bound's fraction of a second counts as the second below it.
    QCOMPARE(ids(await(dao.getCompletedByDateRange(start.addMSecs(999), end.addMSecs(999), std::nullopt))),
             (QStringList{"3", "2", "1"}));
}

// The counting's reads give what the whole rows give: the same rows' completion times, and the
// summaries of the asked rows in any state with their parents, one level up.
void TestTaskDao::countingReadsMatchTheRows() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime start = local(2026, 3, 1), end = local(2026, 3, 8, 23, 59, 59);
    QList<TasksCompanion> rows;
    for (int i = 0; i < 6; ++i) {
        TasksCompanion c =
            task(QStringLiteral("d%1").arg(i), i == 5 ? std::optional<QString>("u1") : std::nullopt);
        c.isCompleted = true;
        // One second short of i whole days after the start: d0 falls just before the range and d1
        // is 86399 seconds into it. Without an owner the range holds d1 to d4; for "u1" it holds
        // d5 alone.
        c.completedAt = std::optional<QDateTime>(start.addSecs(i * 86400 - 1));
        rows << c;
    }
    TasksCompanion grandparent = task("g"), parent = task("p"), child = task("c"), gone = task("gone");
    parent.parentId = std::optional<QString>(QStringLiteral("g"));
    parent.tags = std::optional<QString>(QStringLiteral("work,deep"));
    child.parentId = std::optional<QString>(QStringLiteral("p"));
    gone.parentId = std::optional<QString>(QStringLiteral("p"));
    gone.deletedAt = std::optional<QDateTime>(kNow);
    rows << grandparent << parent << child << gone;
    await(dao.upsertMany(rows));

    for (const std::optional<QString> &owner : {std::optional<QString>(), std::optional<QString>("u1")}) {
        // Prepended because the row read gives the newest completion first, while the read of
        // times gives the oldest first.
        QVector<qint64> expected;
        for (const Task &t : await(dao.getCompletedByDateRange(start, end, owner)))
            expected.prepend(t.completedAt->toSecsSinceEpoch());
        QCOMPARE(await(dao.getCompletionTimesByDateRange(start, end, owner)), expected);
    }

    const QHash<QString, TaskSummary> found =
        await(dao.getSummariesWithParents({"c", "gone", "d1", "missing"}));
    // "p" comes in as the parent of "c" and "gone", once although both name it. Its own parent "g"
    // is not followed, and the unknown id adds nothing.
    QCOMPARE(sorted(found.keys()), (QStringList{"c", "d1", "gone", "p"}));
    for (const TaskSummary &s : found) {
        const Task t = *await(dao.getById(s.id));
        QCOMPARE(s,
                 (TaskSummary{t.id, t.title, t.parentId, t.tags, t.createdAt, t.completedAt, t.isCompleted}));
    }
    QVERIFY(await(dao.getSummariesWithParents({})).isEmpty());
}

// The bounds are taken within one group, given by the pinned flag and the parent. Completed rows
// and templates count towards them, deleted rows do not. The owner plays no part: the rows belong
// to "someone", though the calls name no owner.
void TestTaskDao::sortOrderBounds() {
    Db db;
    TaskDao dao(db.get());
    // An empty group gives no value rather than 0, so a caller has to choose the first order
    // itself.
    QVERIFY(!await(dao.getMaxSortOrder(false, std::nullopt)).has_value());
    QVERIFY(!await(dao.getMinSortOrder(true, QStringLiteral("p"))).has_value());
    auto add = [&](const QString &id, qint64 order, bool pinned, std::optional<QString> parent) {
        TasksCompanion c = task(id, QStringLiteral("someone"));
        c.sortOrder = order;
        c.isPinned = pinned;
        c.parentId = parent;
        return c;
    };
    TasksCompanion done = add("done", 7000, false, std::nullopt);
    done.isCompleted = true;
    TasksCompanion tmpl = add("tmpl", -4000, false, std::nullopt);
    tmpl.isTemplate = true;
    TasksCompanion gone = add("gone", 9000, false, std::nullopt);
    gone.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsertMany({add("a", 0, false, std::nullopt), done, tmpl, gone,
                          add("pinned", 20000, true, std::nullopt),
                          add("child", 50000, false, QStringLiteral("a"))}));
    // 7000 comes from the completed row. The larger orders are out of the running: 9000 is
    // deleted, 20000 pinned and 50000 a child. The minimum of -4000 comes from the template.
    QCOMPARE(await(dao.getMaxSortOrder(false, std::nullopt)), std::optional<qint64>(7000));
    QCOMPARE(await(dao.getMinSortOrder(false, std::nullopt)), std::optional<qint64>(-4000));
    QCOMPARE(await(dao.getMaxSortOrder(true, std::nullopt)), std::optional<qint64>(20000));
    QCOMPARE(await(dao.getMinSortOrder(false, QStringLiteral("a"))), std::optional<qint64>(50000));
}

// The reads for one template differ in what they leave out. Counting and listing take every row
// that is not deleted, subtasks and completed ones included; the lookup by date wants a top-level
// row; the future read wants open top-level rows only.
void TestTaskDao::repeatInstances() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime d1 = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
    const QDateTime d2 = d1.addDays(1), d3 = d1.addDays(2);
    auto instance = [&](const QString &id, const QDateTime &date,
                        std::optional<QString> parent = std::nullopt) {
        TasksCompanion c = task(id);
        c.repeatTemplateId = std::optional<QString>(QStringLiteral("tpl"));
        c.repeatInstanceDate = std::optional<QDateTime>(date);
        c.parentId = parent;
        return c;
    };
    TasksCompanion done = instance("i1", d1);
    done.isCompleted = true;
    TasksCompanion gone = instance("gone", d3);
    gone.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsertMany(
        {done, instance("sub", d2, QStringLiteral("i2")), instance("i2", d2), instance("i3", d3), gone}));

    // "sub" has the same template and date and is stored before "i2", but it has a parent and so
    // must not be returned.
    QCOMPARE(await(dao.getByRepeatTemplateAndDate("tpl", d2))->id, QStringLiteral("i2"));
    // The date is matched as an exact instant: a second after midnight finds nothing, although
    // "i1" sits on midnight itself.
    QVERIFY(!await(dao.getByRepeatTemplateAndDate("tpl", d1.addSecs(1))).has_value());
    // "i1", "sub", "i2" and "i3"; the deleted instance is not counted.
    QCOMPARE(await(dao.countRepeatInstances("tpl")), 4);
    QCOMPARE(await(dao.countRepeatInstances("other")), 0);
    QCOMPARE(sorted(ids(await(dao.getAllInstancesForTemplate("tpl")))),
             (QStringList{"i1", "i2", "i3", "sub"}));
    // Strictly after the given time, open top-level instances only, earliest first.
    QCOMPARE(ids(await(dao.getFutureRepeatInstances("tpl", d1))), (QStringList{"i2", "i3"}));
    // "i2" lies exactly on the given time and so drops out.
    QCOMPARE(ids(await(dao.getFutureRepeatInstances("tpl", d2))), QStringList{"i3"});
}

// Soft deletion stamps deletedAt and updatedAt from the clock and clears syncedAt, so that the
// deletion is pending for sync. It can be repeated, each time with a new stamp.
void TestTaskDao::softDeleteAndClaim() {
    Db db;
    TaskDao dao(db.get());
    TasksCompanion parent = task("p");
    parent.syncedAt = std::optional<QDateTime>(kNow);
    TasksCompanion c1 = task("c1"), c2 = task("c2"), grandchild = task("g");
    c1.parentId = c2.parentId = std::optional<QString>(QStringLiteral("p"));
    c2.deletedAt = std::optional<QDateTime>(kNow.addDays(-5));
    c2.isCompleted = true;
    grandchild.parentId = std::optional<QString>(QStringLiteral("c1"));
    await(dao.upsertMany({parent, c1, c2, grandchild}));

    Clock::setFixed(kNow.addSecs(10));
    QCOMPARE(await(dao.softDelete("p")), 1);
    // Both children count, including "c2", which was completed and already deleted: its time moves
    // from five days ago to the present clock. Only direct children are touched, so the grandchild
    // "g" stays live and a caller must walk deeper levels itself.
    QCOMPARE(await(dao.softDeleteChildren("p")), 2);
    QVERIFY(!await(dao.getById("g"))->deletedAt.has_value());
    const Task c2Now = *await(dao.getById("c2"));
    QCOMPARE(c2Now.deletedAt, std::optional<QDateTime>(kNow.addSecs(10)));
    QCOMPARE(c2Now.updatedAt, kNow.addSecs(10));
    const Task p = *await(dao.getById("p"));
    QVERIFY(!p.syncedAt);
    // Deleting again moves the time and marks the row pending again.
    await(dao.partialUpdate("p", [] {
        TasksCompanion s;
        s.syncedAt = std::optional<QDateTime>(kNow);
        return s;
    }()));
    Clock::setFixed(kNow.addSecs(20));
    QCOMPARE(await(dao.softDelete("p")), 1);
    QCOMPARE(await(dao.getById("p"))->deletedAt, std::optional<QDateTime>(kNow.addSecs(20)));
    QVERIFY(!await(dao.getById("p"))->syncedAt);

    // Claiming reaches deleted rows without owner too, and only those without owner.
    await(dao.upsert(task("owned", QStringLiteral("u2"))));
    // "p", "c1", "c2" and "g", whether deleted or not; "owned" keeps its owner.
    QCOMPARE(await(dao.claimOrphans("u1")), 4);
    const Task claimed = *await(dao.getById("c2"));
    QCOMPARE(claimed.userId, std::optional<QString>(QStringLiteral("u1")));
    QVERIFY(!claimed.syncedAt);
    QCOMPARE(await(dao.getById("owned"))->userId, std::optional<QString>(QStringLiteral("u2")));
}

// Covers bulk updates that leave updatedAt alone, so that they do not pass for edits by the user.
// The first two put rows back in line for sync; the last strips repeat data from subtasks and
// keeps their sync stamp too.
void TestTaskDao::clearFlagsAndSubtaskRepeat() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime edited = kNow.addDays(-3);
    auto add = [&](const QString &id) {
        TasksCompanion c = tasksCompanionInsert(id, id, edited, edited);
        c.syncedAt = std::optional<QDateTime>(edited);
        return c;
    };
    TasksCompanion daily = add("daily");
    daily.repeatType = std::optional<QString>(QStringLiteral("daily"));
    TasksCompanion none = add("none");
    none.repeatType = std::optional<QString>(QStringLiteral("none"));
    none.tags = std::optional<QString>(QLatin1String(""));
    TasksCompanion tmpl = add("tmpl");
    tmpl.isTemplate = true;
    tmpl.deletedAt = std::optional<QDateTime>(edited);
    TasksCompanion pending = add("pending");
    pending.repeatType = std::optional<QString>(QStringLiteral("weekly"));
    pending.syncedAt = std::optional<QDateTime>();
    pending.tags = std::optional<QString>(QStringLiteral("x"));
    TasksCompanion sub = add("sub");
    sub.parentId = std::optional<QString>(QStringLiteral("daily"));
    sub.repeatTemplateId = std::optional<QString>(QStringLiteral("tpl"));
    sub.repeatInstanceDate = std::optional<QDateTime>(edited);
    sub.repeatCount = std::optional<qint64>(3);
    await(dao.upsertMany({daily, none, tmpl, pending, sub}));

    // Counts "daily", "tmpl" and "pending": a repeat type other than "none", or being a template,
    // is what qualifies, even for a deleted row. "pending" counts although it had no stamp to
    // clear. "sub" has no repeat type, and its stamp is still there below.
    QCOMPARE(await(dao.clearSyncedAtWhereRepeatPresent()), 3);
    // The one row is "pending", matched by its tags; "none" still has its stamp afterwards.
    QCOMPARE(await(dao.clearSyncedAtWhereTagsPresent()), 1);
    for (const Task &t : await(dao.getByIds({"daily", "none", "tmpl", "pending", "sub"})))
        QCOMPARE(t.updatedAt, edited);
    QCOMPARE(await(dao.getById("none"))->syncedAt, std::optional<QDateTime>(edited));

    QCOMPARE(await(dao.clearAllSubtaskRepeat()), 1);
    const Task s = *await(dao.getById("sub"));
    QVERIFY(!s.repeatTemplateId && !s.repeatInstanceDate && !s.repeatCount && !s.repeatType);
    QCOMPARE(s.syncedAt, std::optional<QDateTime>(edited));
    QCOMPARE(s.updatedAt, edited);
    // A subtask without repeat data is no longer matched, so running it again changes nothing.
    QCOMPARE(await(dao.clearAllSubtaskRepeat()), 0);
}

void TestTaskDao::completedParentsWithOpenChildren() {
    Db db;
    TaskDao dao(db.get());
    auto add = [&](const QString &id, bool completed, std::optional<QString> parent = std::nullopt,
                   bool deleted = false) {
        TasksCompanion c = task(id);
        c.isCompleted = completed;
        c.parentId = parent;
        if (deleted)
            c.deletedAt = std::optional<QDateTime>(kNow);
        return c;
    };
    // Only "p1" qualifies. "p2" has one completed and one deleted child, "p3" is itself open, and
    // "p4" is deleted although its child is open.
    await(dao.upsertMany({
        add("p1", true),
        add("a", false, QStringLiteral("p1")),
        add("b", false, QStringLiteral("p1")),
        add("p2", true),
        add("c", true, QStringLiteral("p2")),
        add("d", false, QStringLiteral("p2"), true),
        add("p3", false),
        add("e", false, QStringLiteral("p3")),
        add("p4", true, std::nullopt, true),
        add("f", false, QStringLiteral("p4")),
    }));
    QCOMPARE(ids(await(dao.findCompletedParentsWithActiveChildren())), QStringList{"p1"});
    // The given time becomes completedAt, whereas updatedAt is taken from the clock, so the two
    // differ by five seconds here.
    QCOMPARE(await(dao.markChildrenCompleted("p1", kNow.addSecs(-5))), 2);
    const Task a = *await(dao.getById("a"));
    QVERIFY(a.isCompleted);
    QCOMPARE(a.completedAt, std::optional<QDateTime>(kNow.addSecs(-5)));
    QCOMPARE(a.updatedAt, kNow);
    QVERIFY(await(dao.findCompletedParentsWithActiveChildren()).isEmpty());
}

// Ids are bound as statement parameters, whose number SQLite limits, so a long list has to be
// spread over several statements without changing the result.
void TestTaskDao::longIdListsAreChunked() {
    Db db;
    TaskDao dao(db.get());
    QList<TasksCompanion> rows;
    QStringList wanted;
    for (int i = 0; i < 1200; ++i) {
        rows << task(QStringLiteral("t%1").arg(i));
        wanted << QStringLiteral("t%1").arg(i);
    }
    await(dao.upsertMany(rows));
    // More ids than any SQLite build takes as parameters of one statement, with duplicates.
    QStringList query = wanted;
    for (int i = 0; i < 40000; ++i)
        query << QStringLiteral("missing%1").arg(i);
    // The query now has 1200 + 40000 + 2 = 41202 ids, with "t0" at both index 0 and index 41200.
    // Duplicates so far apart cannot share a statement, so they must be dropped across the whole
    // list, or the row would come back twice.
    query << wanted.first() << wanted.last();
    QCOMPARE(await(dao.getByIds(query)).size(), 1200);
    await(dao.markReminded(query));
    // Counted in SQL, so the check of the marking does not depend on the DAO's own chunked read.
    QCOMPARE(db.value("SELECT COUNT(*) FROM tasks WHERE last_reminded_at IS NOT NULL").toInt(), 1200);
}

void TestTaskDao::updateSortOrdersStampsEachRow() {
    Db db;
    TaskDao dao(db.get());
    TasksCompanion a = task("a"), b = task("b");
    a.syncedAt = b.syncedAt = std::optional<QDateTime>(kNow);
    await(dao.upsertMany({a, b}));
    int tick = 0;
    // Moves on by one second at each reading, which makes the number and order of clock readings
    // visible in the stamps.
    Clock::setSource([&tick] { return kNow.addSecs(tick++); });
    // The clock is read once per entry in list order: "b" comes first and gets kNow, "a" gets kNow
    // plus one second. Both rows lose their sync stamp and become pending.
    await(dao.updateSortOrders({{"b", 0}, {"a", 1000}}));
    const Task ra = *await(dao.getById("a")), rb = *await(dao.getById("b"));
    QCOMPARE(rb.sortOrder, 0);
    QCOMPARE(ra.sortOrder, 1000);
    QCOMPARE(rb.updatedAt, kNow);
    QCOMPARE(ra.updatedAt, kNow.addSecs(1));
    QVERIFY(!ra.syncedAt && !rb.syncedAt);
}

// Runs the tests under a QCoreApplication, whose event loop the awaits and watchers need; no
// display is required.
QTEST_GUILESS_MAIN(TestTaskDao)
#include "tst_task_dao.moc"
