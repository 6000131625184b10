/*
 * Drives TaskRepository against a database under a fixed clock and checks its three effects: the
 * stored rows, the reminder timers and the writes signal. Fixture brings together the repository,
 * a fake signed-in user, a notification service and the database; tests await an operation, then
 * read back with row(), isArmed() and takeEvents(). takeEvents() starts a new count each time, so
 * tests call it after their setup to leave those events out. Clock and time zone are shared by the
 * whole process, so they are set before a test and restored after it.
 */
#include "core/notification_service.h"
#include "data/repositories/task_repository.h"
#include "support/fake_auth.h"
#include "support/task_repo_fixture.h"

#include <QtTest>

#include <vector>

using namespace storetest;

namespace {

// Tests start at this moment and express other times as offsets from it, so stored timestamps can
// be compared exactly, without a tolerance.
const QDateTime kNow = local(2026, 3, 10, 12, 0, 0);

// Takes the place of the visible message area and keeps the texts in the order they were shown, so
// a test can check both their number and their sequence.
class FakeMessageArea : public MessageArea {
public:
    void showMessage(const QString &richText, int) override { shown << richText; }
    QColor primaryColor() const override { return Qt::red; }
    QStringList shown;
};

struct Fixture : TaskRepoFixture {
    // A row as the backend would hand it over.
    void remote(const QString &id, bool pinned, qint64 sortOrder, std::optional<QString> parentId = {}) {
        // The id doubles as the title. Both timestamps lie a day before kNow, so a later updatedAt
        // of kNow proves that a local operation touched the row.
        TasksCompanion c = tasksCompanionInsert(id, id, kNow.addDays(-1), kNow.addDays(-1));
        c.isPinned = pinned;
        c.sortOrder = sortOrder;
        c.parentId = parentId;
        // Unlike create, this path lets the test choose the id, pin state and sort order itself.
        await(repo.applyFromRemote(c));
    }
};

} // namespace

class TestTaskRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Qt Test runs this before each test function and each data row, so a test that moves the
    // clock does not affect the next one.
    void init() { Clock::setFixed(kNow); }
    void cleanup() {
        Clock::reset();
        // Undoes the zone chosen by the all-day deadline test. It belongs here because a failed
        // check returns from the test early, while cleanup still runs.
        pinTimeZone();
    }

    void parseHashtags_data();
    void parseHashtags();
    void tagText();
    void createStoresCleanTitleOwnerAndMarks();
    void subtasksKeepNoTagsAndCannotRepeat();
    void sortValuesPrependAndPin();
    void quickAddsEachGoBeforeTheOneBefore();
    void reorderNumbersPinnedAndUnpinnedSeparately();
    void completeWithChildrenCompletesOpenSubtasks();
    void deleteCascadesOneLevel();
    void allDayDeadlinesAreUtcMidnights_data();
    void allDayDeadlinesAreUtcMidnights();
    void remindersFollowTheRow();
    void rescheduleArmsTheCurrentUsersFutureReminders();
    void missedRemindersCatchUpOldestFirst();
    void writeEventsPerOperation();
    void writeEventsAreDeliveredAfterTheOperation();
    void ownershipAndSyncHelpers();
};

// Each row gives the typed text, the title left after the tags are cut out, and the tags found. A
// tag needs the start of the text or a blank before its #. Tags come out in lower case, without
// duplicates, in order of first appearance.
void TestTaskRepository::parseHashtags_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("no tag, trimmed") << u"  Buy milk  "_qs << u"Buy milk"_qs << QStringList();
    QTest::newRow("no tag keeps inner blanks") << u"a   b"_qs << u"a   b"_qs << QStringList();
    // Both spellings become "home", which is kept once. Because a tag was cut out, the inner
    // blanks collapse too and "clean  up" becomes "clean up"; text without tags keeps its inner
    // blanks, as in the row above.
    QTest::newRow("duplicate in other case")
        << u"#Home  #home clean  up"_qs << u"clean up"_qs << QStringList{u"home"_qs};
    QTest::newRow("first seen order")
        << u"Write #Work report #work #技术"_qs << u"Write report"_qs << QStringList{u"work"_qs, u"技术"_qs};
    QTest::newRow("no blank before #") << u"a#b"_qs << u"a#b"_qs << QStringList();
    // The tag stops before the é, which stays behind as the title. In the next row the letter
    // after # is already outside the accepted set, so there is no tag and the text is unchanged.
    QTest::newRow("non-ASCII letter ends the tag") << u"#café"_qs << u"é"_qs << QStringList{u"caf"_qs};
    QTest::newRow("non-ASCII letter first") << u"#Über"_qs << u"#Über"_qs << QStringList();
    QTest::newRow("ideographic space") << u"任务\u3000#工作"_qs << u"任务"_qs << QStringList{u"工作"_qs};
    QTest::newRow("no-break space") << u"task\u00A0#urgent now"_qs << u"task now"_qs
                                    << QStringList{u"urgent"_qs};
    QTest::newRow("em space both sides")
        << u"\u2003#em\u2003space"_qs << u"space"_qs << QStringList{u"em"_qs};
    // QChar::isSpace answers the other way round for this row and the next: it rejects U+FEFF and
    // accepts U+0085. Replacing the parser's own idea of a blank with isSpace would break these
    // cases.
    QTest::newRow("byte order mark") << u"\uFEFF#bom"_qs << u""_qs << QStringList{u"bom"_qs};
    QTest::newRow("next line is no blank") << u"a\u0085#x"_qs << u"a\u0085#x"_qs << QStringList();
    QTest::newRow("newline") << u"line\n#Tag"_qs << u"line"_qs << QStringList{u"tag"_qs};
    QTest::newRow("hyphen, underscore, digits")
        << u"x #a-b_C9 y"_qs << u"x y"_qs << QStringList{u"a-b_c9"_qs};
    QTest::newRow("ideographs then punctuation")
        << u"#中文abc。"_qs << u"。"_qs << QStringList{u"中文abc"_qs};
    // The second # follows a tag, not a blank, so "#b" stays in the title. The title is not parsed
    // again after "#a" is removed.
    QTest::newRow("adjacent tags") << u"#a#b c"_qs << u"#b c"_qs << QStringList{u"a"_qs};
    QTest::newRow("lone hash") << u"# x"_qs << u"# x"_qs << QStringList();
}

void TestTaskRepository::parseHashtags() {
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QStringList, tags);
    const ParsedTitle parsed = TaskRepository::parseHashtags(typed);
    QCOMPARE(parsed.title, title);
    QCOMPARE(parsed.tags, tags);
}

void TestTaskRepository::tagText() {
    // Empty entries are dropped, but the others are neither trimmed nor lowered, as the next check
    // shows. Normalising is the job of parseHashtags.
    QCOMPARE(TaskRepository::decodeTags(u"a,,b"_qs), (QStringList{u"a"_qs, u"b"_qs}));
    QCOMPARE(TaskRepository::decodeTags(u" a,B"_qs), (QStringList{u" a"_qs, u"B"_qs}));
    QVERIFY(TaskRepository::decodeTags(u""_qs).isEmpty());
    QVERIFY(TaskRepository::decodeTags(std::nullopt).isEmpty());
    QCOMPARE(TaskRepository::encodeTags({u"work"_qs, u"技术"_qs}), u"work,技术"_qs);
}

void TestTaskRepository::createStoresCleanTitleOwnerAndMarks() {
    Fixture f;
    const Task plain = await(f.repo.create(u"  Buy milk  "_qs));
    QCOMPARE(plain.title, u"Buy milk"_qs);
    // No tags are stored as null, not as empty text.
    QCOMPARE(plain.tags, std::nullopt);
    QCOMPARE(plain.userId, std::nullopt);
    QCOMPARE(plain.createdAt, kNow);
    QCOMPARE(plain.updatedAt, kNow);
    // An empty syncedAt marks a row as still to be sent; getPendingSync picks up such rows.
    QCOMPARE(plain.syncedAt, std::nullopt);
    QVERIFY(!plain.isCompleted && !plain.isPinned && !plain.isTemplate);
    QCOMPARE(QUuid::fromString(plain.id).version(), QUuid::Random);

    // create takes the owner from the auth object at the time of the call, so the row made before
    // this line stays without an owner.
    f.auth.userId = u"user-1"_qs;
    TaskCreateOptions o;
    o.notes = u"2 litres"_qs;
    o.estimatedPomodoros = 2;
    const Task tagged = await(f.repo.create(u"#Home  #home clean  up"_qs, o));
    QCOMPARE(tagged.title, u"clean up"_qs);
    QCOMPARE(tagged.tags, u"home"_qs);
    QCOMPARE(tagged.userId, u"user-1"_qs);
    QCOMPARE(tagged.notes, u"2 litres"_qs);
    QCOMPARE(tagged.estimatedPomodoros, 2);
    // The returned task must equal the stored row in every compared field, so callers need not
    // read it again.
    QCOMPARE(f.row(tagged.id), tagged);
}

void TestTaskRepository::subtasksKeepNoTagsAndCannotRepeat() {
    Fixture f;
    const Task parent = await(f.repo.create(u"Plan #family trip"_qs));
    QCOMPARE(parent.tags, u"family"_qs);
    f.takeEvents();

    TaskCreateOptions sub;
    sub.parentId = parent.id;
    // "none" counts as not repeating and is accepted for a subtask; "daily" below is refused.
    sub.repeatType = u"none"_qs;
    const Task child = await(f.repo.create(u"Call #family"_qs, sub));
    QCOMPARE(child.title, u"Call"_qs);
    // The tag is cut from the title but not stored, although the parent carries the same one.
    QCOMPARE(child.tags, std::nullopt);
    QCOMPARE(child.parentId, parent.id);
    QCOMPARE(f.takeEvents(), 1);

    const int before = f.rowCount();
    sub.repeatType = u"daily"_qs;
    try {
        // The refusal arrives as an exception when the task is awaited. The unchanged row count
        // and the missing event below show that nothing was written before it.
        await(f.repo.create(u"Call again"_qs, sub));
        QFAIL("a repeating subtask was accepted");
    } catch (const TaskArgumentError &e) {
        QCOMPARE(e.message(),
                 u"Sub-tasks cannot repeat independently — repeats are parent-only. parentId="_qs +
                     parent.id + u", repeatType=daily"_qs);
    }
    QCOMPARE(f.rowCount(), before);
    QCOMPARE(f.takeEvents(), 0);
}

void TestTaskRepository::sortValuesPrependAndPin() {
    Fixture f;
    const Task a = await(f.repo.create(u"A"_qs));
    const Task b = await(f.repo.create(u"B"_qs));
    const Task c = await(f.repo.create(u"C"_qs));
    // The first task of an empty group gets 0, and each later one goes 1000 below the lowest: 0,
    // -1000, -2000.
    QCOMPARE(a.sortOrder, 0);
    QCOMPARE(b.sortOrder, -1000);
    QCOMPARE(c.sortOrder, -2000);

    // Subtasks form their own group.
    TaskCreateOptions sub;
    sub.parentId = a.id;
    // The lowest top-level value is -2000 by now, yet the first subtask of A starts at 0.
    QCOMPARE(await(f.repo.create(u"A1"_qs, sub)).sortOrder, 0);

    // Pinning goes after the last of the pinned group; an empty one starts at 0.
    await(f.repo.togglePin(b.id, true));
    QCOMPARE(f.row(b.id).isPinned, true);
    QCOMPARE(f.row(b.id).sortOrder, 0);
    f.remote(u"p3"_qs, true, 3000);
    await(f.repo.togglePin(c.id, true));
    // The pinned group holds B at 0 and p3 at 3000, so C lands at 3000 + 1000.
    QCOMPARE(f.row(c.id).sortOrder, 4000);
    QCOMPARE(f.row(c.id).syncedAt, std::nullopt);
    QCOMPARE(f.row(c.id).updatedAt, kNow);

    // Unpinning goes after the last of the unpinned group (A at 0).
    await(f.repo.togglePin(b.id, false));
    QCOMPARE(f.row(b.id).isPinned, false);
    QCOMPARE(f.row(b.id).sortOrder, 1000);

    // A completed row still counts in its group.
    await(f.repo.complete(b.id));
    const Task d = await(f.repo.create(u"D"_qs));
    QCOMPARE(d.sortOrder, -1000);
    // Pinned rows come first, by sort value: p3 at 3000, C at 4000. Then the unpinned ones start
    // with D at -1000. A and its subtask A1 both sit at 0, so the comparison stops before them.
    QCOMPARE(ids(await(f.repo.getAllActive())).mid(0, 3), (QStringList{u"p3"_qs, c.id, d.id}));
}

// Titles typed one after the other, each sent before the previous one is stored (Enter right
// after each title): each still goes 1000 before the one added just before it.
void TestTaskRepository::quickAddsEachGoBeforeTheOneBefore() {
    Fixture f;
    const Task parent = await(f.repo.create(u"Parent"_qs));
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    // A QCoro task starts running when it is called, not when it is awaited. Keeping the tasks
    // here lets 24 creations overlap, so reading the lowest value and inserting the row must not
    // interleave with another creation, or two rows would get the same value.
    std::vector<QCoro::Task<Task>> topLevel, subtasks;
    for (int i = 0; i < 12; ++i) {
        topLevel.push_back(f.repo.create(u"Task %1"_qs.arg(i)));
        subtasks.push_back(f.repo.create(u"Step %1"_qs.arg(i), sub));
    }
    for (int i = 0; i < 12; ++i) {
        // The parent holds 0, so the titles run from -1000 to -12000, while the steps form a new
        // group running from 0 to -11000. The tasks are moved because QCoro::Task cannot be
        // copied.
        QCOMPARE(await(std::move(topLevel[i])).sortOrder, -1000 * (i + 1));
        QCOMPARE(await(std::move(subtasks[i])).sortOrder, -1000 * i);
    }
    // Listed newest first, the parent last.
    const QList<Task> listed = await(f.repo.getAllActive());
    QStringList titles;
    for (const Task &t : listed)
        if (!t.parentId)
            titles << t.title;
    QCOMPARE(titles.first(), u"Task 11"_qs);
    QCOMPARE(titles.last(), u"Parent"_qs);
}

void TestTaskRepository::reorderNumbersPinnedAndUnpinnedSeparately() {
    Fixture f;
    f.remote(u"A"_qs, true, 5000);
    f.remote(u"B"_qs, true, -7000);
    f.remote(u"C"_qs, false, 123);
    f.remote(u"D"_qs, false, -1);
    f.takeEvents();
    // The new values follow the position in this list, whatever the scattered old ones were: A and
    // B count 0, 1000 as pinned rows, and C and D start again at 0.
    await(f.repo.reorderSiblings({f.row(u"A"_qs), f.row(u"B"_qs), f.row(u"C"_qs), f.row(u"D"_qs)}));
    QCOMPARE(f.row(u"A"_qs).sortOrder, 0);
    QCOMPARE(f.row(u"B"_qs).sortOrder, 1000);
    QCOMPARE(f.row(u"C"_qs).sortOrder, 0);
    QCOMPARE(f.row(u"D"_qs).sortOrder, 1000);
    for (const QString &id : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}) {
        QCOMPARE(f.row(id).syncedAt, std::nullopt);
        QCOMPARE(f.row(id).updatedAt, kNow);
    }
    // Four rows were renumbered, but the operation publishes once.
    QCOMPARE(f.takeEvents(), 1);

    // Interleaved runs keep their own counters.
    await(f.repo.reorderSiblings({f.row(u"C"_qs), f.row(u"A"_qs), f.row(u"D"_qs), f.row(u"B"_qs)}));
    QCOMPARE(f.row(u"C"_qs).sortOrder, 0);
    QCOMPARE(f.row(u"A"_qs).sortOrder, 0);
    QCOMPARE(f.row(u"D"_qs).sortOrder, 1000);
    QCOMPARE(f.row(u"B"_qs).sortOrder, 1000);
}

void TestTaskRepository::completeWithChildrenCompletesOpenSubtasks() {
    Fixture f;
    const Task parent = await(f.repo.create(u"Move"_qs));
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    sub.reminderAt = kNow.addSecs(3600);
    const Task open1 = await(f.repo.create(u"Pack"_qs, sub));
    // The options object is reused, so the reminder is cleared to leave Pack as the one subtask
    // with a timer.
    sub.reminderAt.reset();
    const Task open2 = await(f.repo.create(u"Clean"_qs, sub));
    const Task done = await(f.repo.create(u"Book van"_qs, sub));
    await(f.repo.complete(done.id));
    const QDateTime doneAt = f.row(done.id).completedAt.value();
    QVERIFY(f.reminders.isArmed(open1.id));
    f.takeEvents();

    // Moves on a minute so that the times set by completeWithChildren differ from that of the
    // subtask completed earlier at kNow.
    Clock::setFixed(kNow.addSecs(60));
    await(f.repo.completeWithChildren(parent.id));
    QCOMPARE(f.takeEvents(), 1);
    for (const QString &id : {parent.id, open1.id, open2.id}) {
        const Task t = f.row(id);
        QVERIFY(t.isCompleted);
        QCOMPARE(t.completedAt, kNow.addSecs(60));
        QCOMPARE(t.syncedAt, std::nullopt);
    }
    // The subtask that was already completed keeps its own completion time.
    QCOMPARE(f.row(done.id).completedAt, doneAt);
    QVERIFY(!f.reminders.isArmed(open1.id));
    QVERIFY(await(f.repo.activeChildrenOf(parent.id)).isEmpty());

    // Completing a parent alone leaves its subtasks open.
    const Task other = await(f.repo.create(u"Other"_qs));
    sub.parentId = other.id;
    const Task child = await(f.repo.create(u"Child"_qs, sub));
    await(f.repo.complete(other.id));
    QVERIFY(!f.row(child.id).isCompleted);
    f.takeEvents();

    // A missing task changes nothing and publishes nothing.
    await(f.repo.completeWithChildren(u"missing"_qs));
    // This differs from update, uncomplete and togglePin, which publish even when the id does not
    // exist.
    QCOMPARE(f.takeEvents(), 0);
    QCOMPARE(f.rowCount(), 6);
}

void TestTaskRepository::deleteCascadesOneLevel() {
    Fixture f;
    const Task parent = await(f.repo.create(u"Parent"_qs));
    TaskCreateOptions sub;
    sub.parentId = parent.id;
    sub.reminderAt = kNow.addSecs(3600);
    const Task child = await(f.repo.create(u"Child"_qs, sub));
    // Builds a third level below the child. The reminder stays set in the options, so the
    // grandchild gets a timer as well.
    sub.parentId = child.id;
    const Task grandchild = await(f.repo.create(u"Grandchild"_qs, sub));
    QVERIFY(f.reminders.isArmed(child.id));
    f.takeEvents();

    Clock::setFixed(kNow.addSecs(5));
    await(f.repo.deleteTask(parent.id));
    QCOMPARE(f.takeEvents(), 1);
    // Deleting only stamps deletedAt; the row itself remains in the table.
    QCOMPARE(f.row(parent.id).deletedAt, kNow.addSecs(5));
    QCOMPARE(f.row(child.id).deletedAt, kNow.addSecs(5));
    QCOMPARE(f.row(child.id).syncedAt, std::nullopt);
    // The cascade reaches direct children and stops there: the grandchild stays undeleted and
    // keeps its timer.
    QCOMPARE(f.row(grandchild.id).deletedAt, std::nullopt);
    QVERIFY(!f.reminders.isArmed(child.id));
    QVERIFY(f.reminders.isArmed(grandchild.id));

    const Task a = await(f.repo.create(u"A"_qs));
    const Task b = await(f.repo.create(u"B"_qs));
    f.takeEvents();
    await(f.repo.deleteMany({a.id, b.id}));
    // deleteMany publishes once per task, so two ids give two events and an empty list gives none.
    QCOMPARE(f.takeEvents(), 2);
    QVERIFY(f.row(a.id).deletedAt && f.row(b.id).deletedAt);
    // Deleted rows stay readable by id.
    QCOMPARE(await(f.repo.tasksForIds({a.id, b.id, u"missing"_qs})).size(), 2);
    QVERIFY(await(f.repo.tasksForIds({})).isEmpty());
}

// The two zones catch opposite mistakes: midnight UTC on 14 March is 20:00 on the 13th in New
// York, but 09:00 on the 14th in Tokyo.
void TestTaskRepository::allDayDeadlinesAreUtcMidnights_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/New_York");
    QTest::newRow("east of UTC") << QByteArray("Asia/Tokyo");
}

void TestTaskRepository::allDayDeadlinesAreUtcMidnights() {
    QFETCH(QByteArray, zone);
    pinTimeZone(zone.constData());
    // Guards the test itself: if the zone had not taken effect, local and UTC midnight would
    // coincide and the checks below would prove nothing.
    QVERIFY(local(2026, 3, 14, 12).offsetFromUtc() != 0);
    Fixture f;
    const QDateTime day(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC);

    TaskCreateOptions o;
    // The calendar day chosen in local time counts and the time of day is dropped: 18:30 on the
    // 14th is stored as 00:00 UTC on the 14th.
    o.deadline = local(2026, 3, 14, 18, 30);
    o.deadlineIsDateOnly = true;
    Task t = await(f.repo.create(u"Picked"_qs, o));
    QCOMPARE(t.deadline->toUTC(), day);
    QVERIFY(t.deadlineIsDateOnly);

    // An all-day deadline in its stored form, as read back from the database, keeps its day.
    o.deadline = day.toLocalTime();
    t = await(f.repo.create(u"Copied"_qs, o));
    QCOMPARE(t.deadline->toUTC(), day);

    // A timed deadline is kept as given.
    o.deadline = local(2026, 3, 14, 18, 30);
    o.deadlineIsDateOnly = false;
    t = await(f.repo.create(u"Timed"_qs, o));
    QCOMPARE(t.deadline, local(2026, 3, 14, 18, 30));
    QVERIFY(!t.deadlineIsDateOnly);

    // No deadline: the all-day flag is not stored.
    o.deadline.reset();
    o.deadlineIsDateOnly = true;
    t = await(f.repo.create(u"None"_qs, o));
    QCOMPARE(t.deadline, std::nullopt);
    QVERIFY(!t.deadlineIsDateOnly);
}

void TestTaskRepository::remindersFollowTheRow() {
    Fixture f;
    TaskCreateOptions o;
    o.reminderAt = kNow.addSecs(-60);
    const Task past = await(f.repo.create(u"Past"_qs, o));
    // A reminder due at this very moment gets no timer; it has to lie ahead of the clock. One
    // second ahead is enough and gives an interval of 1000 ms.
    o.reminderAt = kNow;
    const Task dueNow = await(f.repo.create(u"Now"_qs, o));
    o.reminderAt = kNow.addSecs(1);
    const Task oneSecond = await(f.repo.create(u"One second"_qs, o));
    o.reminderAt = kNow.addSecs(3600);
    const Task later = await(f.repo.create(u"Later #work"_qs, o));
    QVERIFY(!f.reminders.isArmed(past.id));
    QVERIFY(!f.reminders.isArmed(dueNow.id));
    QCOMPARE(f.reminders.armedIntervalMs(oneSecond.id), 1000);
    QCOMPARE(f.reminders.armedIntervalMs(later.id), 3600 * 1000);

    // Completing cancels, reopening re-arms a reminder that still lies ahead.
    await(f.repo.complete(later.id));
    QVERIFY(!f.reminders.isArmed(later.id));
    Clock::setFixed(kNow.addSecs(600));
    await(f.repo.uncomplete(later.id));
    QCOMPARE(f.row(later.id).completedAt, std::nullopt);
    // Ten minutes of the hour have passed, so 3600 - 600 = 3000 seconds remain. The interval is
    // worked out again from the stored time.
    QCOMPARE(f.reminders.armedIntervalMs(later.id), 3000 * 1000);

    // An update moves or clears the timer.
    TasksCompanion move;
    // This task had no timer because its reminder lay in the past; moving the reminder two hours
    // past kNow arms one.
    move.reminderAt = std::optional<QDateTime>(kNow.addSecs(7200));
    await(f.repo.update(past.id, move));
    QVERIFY(f.reminders.isArmed(past.id));
    TasksCompanion clear;
    // An empty optional assigned here is a value to store: it clears the reminder, and the timer
    // goes with it.
    clear.reminderAt = std::optional<QDateTime>();
    await(f.repo.update(past.id, clear));
    QVERIFY(!f.reminders.isArmed(past.id));

    // Deleting cancels.
    await(f.repo.deleteTask(later.id));
    QVERIFY(!f.reminders.isArmed(later.id));

    // A reopened task whose reminder has passed stays quiet; a remote row arms nothing.
    await(f.repo.complete(oneSecond.id));
    await(f.repo.uncomplete(oneSecond.id));
    QVERIFY(!f.reminders.isArmed(oneSecond.id));
    TasksCompanion remote = tasksCompanionInsert(u"remote"_qs, u"Remote"_qs, kNow, kNow);
    remote.reminderAt = std::optional<QDateTime>(kNow.addSecs(3600));
    await(f.repo.applyFromRemote(remote));
    QVERIFY(!f.reminders.isArmed(u"remote"_qs));
    // The clock stands at kNow + 600, so finding kNow shows that the incoming timestamp was kept
    // and not replaced by the local time.
    QCOMPARE(f.row(u"remote"_qs).updatedAt, kNow);
}

void TestTaskRepository::rescheduleArmsTheCurrentUsersFutureReminders() {
    Fixture f;
    TaskCreateOptions o;
    o.reminderAt = kNow.addSecs(3600);
    const Task mine = await(f.repo.create(u"Mine"_qs, o));
    const Task done = await(f.repo.create(u"Done"_qs, o));
    await(f.repo.complete(done.id));
    f.auth.userId = u"someone"_qs;
    const Task theirs = await(f.repo.create(u"Theirs"_qs, o));
    // With nobody signed in, rows without an owner count as the current user's, which is why Mine
    // is armed below and Theirs is not.
    f.auth.userId.reset();
    o.reminderAt = kNow.addSecs(-10);
    const Task past = await(f.repo.create(u"Past"_qs, o));
    f.takeEvents();

    // A fresh start: a new service with no timers over the same file.
    NotificationService fresh;
    TaskRepository restarted(f.db.get(), &f.auth, &fresh);
    QSignalSpy spy(&restarted, &TaskRepository::writes);
    await(restarted.rescheduleAllReminders());
    QVERIFY(fresh.isArmed(mine.id));
    QVERIFY(!fresh.isArmed(done.id));
    QVERIFY(!fresh.isArmed(theirs.id));
    QVERIFY(!fresh.isArmed(past.id));
    QCOMPARE(fresh.armedCount(), 1);
    // The writes signal is delivered through the event loop. Without this call a queued event
    // would not have arrived yet and the zero would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TestTaskRepository::missedRemindersCatchUpOldestFirst() {
    Fixture f;
    TaskCreateOptions o;
    o.reminderAt = kNow.addSecs(-60);
    const Task middle = await(f.repo.create(u"Middle"_qs, o));
    o.reminderAt = kNow.addSecs(-3600);
    const Task oldest = await(f.repo.create(u"Oldest #home"_qs, o));
    // A reminder due exactly now belongs to the missed ones. Since it gets no timer either, it
    // would otherwise be shown by neither path.
    o.reminderAt = kNow;
    const Task newest = await(f.repo.create(u"Newest"_qs, o));
    o.reminderAt = kNow.addSecs(60);
    await(f.repo.create(u"Not yet"_qs, o));
    o.reminderAt = kNow.addSecs(-30);
    const Task finished = await(f.repo.create(u"Finished"_qs, o));
    await(f.repo.complete(finished.id));
    f.auth.userId = u"someone"_qs;
    o.reminderAt = kNow.addSecs(-30);
    await(f.repo.create(u"Other owner"_qs, o));
    f.auth.userId.reset();
    // Sorted by reminder time: an hour ago, a minute ago, now. The one not yet due, the completed
    // task and the other owner's task are left out.
    QCOMPARE(ids(await(f.repo.getMissedReminders())), (QStringList{oldest.id, middle.id, newest.id}));
    f.takeEvents();

    // The shell's wiring: the repository loads them, the service shows them and marks them fired.
    TaskRepository *repo = &f.repo;
    f.reminders.deadlineMode = u"foreground"_qs;
    f.reminders.languageCode = u"en"_qs;
    FakeMessageArea area;
    f.reminders.messengerKey.install(&area);
    f.reminders.missedRemindersLoader = [repo]() -> QCoro::Task<QList<MissedReminder>> {
        const QList<Task> rows = co_await repo->getMissedReminders();
        QList<MissedReminder> out;
        for (const Task &t : rows)
            out << MissedReminder{t.id, t.parentId.has_value(), TaskRepository::decodeTags(t.tags), t.title};
        co_return out;
    };
    // The id is taken by value so that the coroutine holds its own copy while it is suspended.
    f.reminders.onFired = [repo](QString id) -> QCoro::Task<void> { co_await repo->markReminded({id}); };
    const Task syncedBefore = f.row(oldest.id);
    // The service calls the loader, shows each reminder in the message area and reports it through
    // onFired, which ends in markReminded.
    await(f.reminders.fireCatchUpReminders());

    QCOMPARE(area.shown.size(), 3);
    QVERIFY(area.shown.at(0).contains(u"Oldest"_qs));
    QVERIFY(area.shown.at(1).contains(u"Middle"_qs));
    QVERIFY(area.shown.at(2).contains(u"Newest"_qs));
    // Marking a reminder takes it off the missed list, so a second catch-up would not repeat it.
    QVERIFY(await(f.repo.getMissedReminders()).isEmpty());
    QCOMPARE(f.row(oldest.id).lastRemindedAt, kNow);
    // Recording a showing is no change to be synced: syncedAt stays as it was and no event is
    // published.
    QCOMPARE(f.row(oldest.id).syncedAt, syncedBefore.syncedAt);
    QCOMPARE(f.takeEvents(), 0);

    // A reminder moved later than its last showing is missed again once due.
    TasksCompanion move;
    move.reminderAt = std::optional<QDateTime>(kNow.addSecs(30));
    await(f.repo.update(oldest.id, move));
    // At 40 seconds the moved reminder (30) is due and later than the last showing (0), while "Not
    // yet" (60) still lies ahead. The others were already shown and stay off the list.
    Clock::setFixed(kNow.addSecs(40));
    QCOMPARE(ids(await(f.repo.getMissedReminders())), QStringList{oldest.id});
    // The area is declared after the fixture and so is destroyed before it. Taking it out here
    // keeps the service from holding on to it.
    f.reminders.messengerKey.uninstall(&area);
}

void TestTaskRepository::writeEventsPerOperation() {
    Fixture f;
    const Task a = await(f.repo.create(u"A"_qs));
    QCOMPARE(f.takeEvents(), 1);
    TasksCompanion rename;
    rename.title = u"A2"_qs;
    await(f.repo.update(a.id, rename));
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.complete(a.id));
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.uncomplete(a.id));
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.setCompletedPomodoros(a.id, 3));
    QCOMPARE(f.row(a.id).completedPomodoros, 3);
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.togglePin(a.id, true));
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.reorderSiblings({f.row(a.id)}));
    QCOMPARE(f.takeEvents(), 1);

    // Writes to a missing id change nothing, arm nothing, and still publish.
    await(f.repo.update(u"missing"_qs, rename));
    await(f.repo.uncomplete(u"missing"_qs));
    await(f.repo.togglePin(u"missing"_qs, true));
    await(f.repo.setCompletedPomodoros(u"missing"_qs, 1));
    // One event for each of the four calls: these operations do not first check that the row
    // exists.
    QCOMPARE(f.takeEvents(), 4);
    QCOMPARE(f.rowCount(), 1);
    QCOMPARE(f.reminders.armedCount(), 0);

    // None of these publish.
    await(f.repo.markReminded({a.id}));
    await(f.repo.applyFromRemote(tasksCompanionInsert(u"r"_qs, u"R"_qs, kNow, kNow)));
    await(f.repo.clearSyncedAtWhereTagsPresent());
    await(f.repo.clearSyncedAtWhereRepeatPresent());
    await(f.repo.rescheduleAllReminders());
    await(f.repo.claimOrphans(u"user-1"_qs));
    QCOMPARE(f.takeEvents(), 1); // the claim changed rows
    // The claim publishes only when it changed a row, unlike the four writes to a missing id
    // above.
    await(f.repo.claimOrphans(u"user-1"_qs));
    QCOMPARE(f.takeEvents(), 0); // nothing left to claim

    await(f.repo.deleteTask(a.id));
    QCOMPARE(f.takeEvents(), 1);
    await(f.repo.deleteMany({}));
    QCOMPARE(f.takeEvents(), 0);
}

void TestTaskRepository::writeEventsAreDeliveredAfterTheOperation() {
    Fixture f;
    bool finished = false;
    QList<bool> finishedAtEvent;
    // Records whether the caller had already finished at the moment each event arrived.
    QObject::connect(&f.repo, &TaskRepository::writes, &f.repo, [&] { finishedAtEvent << finished; });
    // The pointers are parameters because parameters are copied into the coroutine's frame,
    // whereas captures stay in the lambda object and would depend on its lifetime.
    auto run = [](TaskRepository *repo, bool *done) -> QCoro::Task<void> {
        co_await repo->create(u"A"_qs);
        *done = true;
    };
    await(run(&f.repo, &finished));
    f.takeEvents();
    // create queues its event, run resumes and sets the flag, and only then does the event loop
    // deliver. A direct emit inside create would have recorded false.
    QCOMPARE(finishedAtEvent, QList<bool>{true});

    // An operation still running when its repository goes away finishes without an event.
    auto repo = std::make_unique<TaskRepository>(f.db.get(), &f.auth, &f.reminders);
    int events = 0;
    QObject::connect(repo.get(), &TaskRepository::writes, [&] { ++events; });
    QCoro::Task<Task> pending = repo->create(u"B"_qs);
    // Destroys the repository while create is still under way. The rest of the operation must
    // therefore not rely on the repository being alive, yet the row has to be stored.
    repo.reset();
    const Task b = await(std::move(pending));
    QCOMPARE(f.row(b.id).title, u"B"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(events, 0);
}

void TestTaskRepository::ownershipAndSyncHelpers() {
    Fixture f;
    const Task open = await(f.repo.create(u"Open #tag"_qs));
    const Task gone = await(f.repo.create(u"Gone"_qs));
    await(f.repo.deleteTask(gone.id));
    f.auth.userId = u"someone"_qs;
    const Task owned = await(f.repo.create(u"Owned"_qs));
    f.auth.userId.reset();
    // Without a signed-in user the list holds the ownerless rows, minus the deleted one. An
    // explicit user id, as below, selects that user's rows instead.
    QCOMPARE(ids(await(f.repo.getAllActive())), QStringList{open.id});
    QCOMPARE(ids(await(f.repo.getAllActive(u"someone"_qs))), QStringList{owned.id});

    // Synced rows, then the backfills clear the mark without touching updated_at.
    await(f.db.get()->customStatement(u"UPDATE tasks SET synced_at = 1"_qs));
    QVERIFY(await(f.repo.getPendingSync()).isEmpty());
    Clock::setFixed(kNow.addSecs(100));
    // The result is the number of rows cleared: Open is the one task with a tag. No task repeats,
    // so the second backfill gives 0.
    QCOMPARE(await(f.repo.clearSyncedAtWhereTagsPresent()), 1);
    QCOMPARE(f.row(open.id).syncedAt, std::nullopt);
    // The clock has moved on by 100 seconds, so kNow shows that the backfill left the timestamp
    // alone.
    QCOMPARE(f.row(open.id).updatedAt, kNow);
    QCOMPARE(await(f.repo.clearSyncedAtWhereRepeatPresent()), 0);

    // Claiming hands every ownerless row, deleted ones too, to the user.
    f.auth.userId = u"me"_qs;
    await(f.repo.claimOrphans(u"me"_qs));
    QCOMPARE(f.row(open.id).userId, u"me"_qs);
    QCOMPARE(f.row(gone.id).userId, u"me"_qs);
    // Claiming, unlike the backfills, does stamp the row with the current time.
    QCOMPARE(f.row(gone.id).updatedAt, kNow.addSecs(100));
    QCOMPARE(f.row(owned.id).userId, u"someone"_qs);
    QCOMPARE(ids(await(f.repo.getAllActive())), QStringList{open.id});
    const QStringList pending = ids(await(f.repo.getPendingSync()));
    // The claimed rows wait to be sent, the deleted one too. The row that already had an owner
    // keeps its synced mark.
    QVERIFY(pending.contains(gone.id) && pending.contains(open.id) && !pending.contains(owned.id));

    // The current user's completed tasks by range, both ends included.
    await(f.repo.complete(open.id));
    // The task was completed at kNow + 100, so a range that begins and ends there still finds it,
    // and one that ends a second earlier does not.
    QCOMPARE(ids(await(f.repo.getCompletedByDateRange(kNow.addSecs(100), kNow.addSecs(100)))),
             QStringList{open.id});
    QVERIFY(await(f.repo.getCompletedByDateRange(kNow, kNow.addSecs(99))).isEmpty());
}

// Coroutines and queued signals need the event loop of the QCoreApplication created here; no
// display is required.
QTEST_GUILESS_MAIN(TestTaskRepository)
#include "tst_task_repository.moc"
