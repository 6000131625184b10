/*
 * Exercises the repeating-task side of the task repository against a fixture with a fixed clock. A
 * series is one template row, which holds the rule, plus one ordinary row per occurrence whose id
 * is computed from the template's id and the day. The tests create a series or convert a plain
 * task into one, complete an occurrence, and find the next by recomputing its id or by listing the
 * live instances. Completing an occurrence is what makes the next one, so the order of complete,
 * uncomplete and delete calls matters throughout. Event counts are read with takeEvents(), which
 * also empties the counter, hence the bare calls to it before a measured step.
 */
#include "core/notification_service.h"
#include "data/repositories/repeat_rules.h"
#include "data/repositories/task_repository.h"
#include "support/fake_auth.h"
#include "support/task_repo_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

// 14 December 2026 is a Monday; no daylight-saving change in December.
const QDateTime kNow = local(2026, 12, 14, 10, 0, 0);

// Midnight UTC of a day is the form in which instance dates and all-day deadlines are expected
// back. Timed deadlines are built with local() instead.
QDateTime utc(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// Adds series lookups and short creation helpers to the shared fixture. The option arguments are
// taken by value, so a test can reuse its own TaskCreateOptions after a call without finding a
// repeat type or parent left in it.
struct Fixture : TaskRepoFixture {
    // The live top-level instances of the series, earliest first.
    QList<Task> instances(const QString &templateId) {
        // Read with plain SQL so that completed instances are listed too. Copied subtasks carry
        // the template's id as well, so without the parent_id condition they would be counted as
        // instances. The template has no repeat_template_id and so never matches.
        const auto rows = await(db.get()->customSelect(
            QStringLiteral("SELECT id FROM tasks WHERE repeat_template_id = ? AND parent_id IS NULL AND "
                           "deleted_at IS NULL ORDER BY repeat_instance_date"),
            {templateId}));
        QList<Task> out;
        for (const QVariantMap &r : rows)
            out << row(r.value(QStringLiteral("id")).toString());
        return out;
    }
    // Computes the id instead of searching by date, so a hit also proves that the repository
    // derived the id in the same way. Unlike instances(), it does not filter out completed, nested
    // or deleted rows.
    Task instanceAt(const QString &templateId, const QDateTime &date) {
        return row(repeatrules::instanceId(templateId, date));
    }
    // For a repeating task create() returns the first instance, not the template; callers reach
    // the template through repeatTemplateId. The type given here replaces one already set in the
    // options.
    Task createSeries(const QString &title, const QString &type, TaskCreateOptions o = {}) {
        o.repeatType = type;
        return await(repo.create(title, o));
    }
    Task subtask(const QString &parentId, const QString &title, TaskCreateOptions o = {}) {
        o.parentId = parentId;
        return await(repo.create(title, o));
    }
};

// Brings the dates to UTC so that a list can be compared with utc() values whatever zone is
// pinned.
QList<QDateTime> dates(const QList<Task> &rows) {
    QList<QDateTime> out;
    for (const Task &t : rows)
        out << t.repeatInstanceDate.value().toUTC();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and init() and cleanup() around each of them, including
// each row of a _data table. A slot ending in _data only supplies rows for the slot it is named
// after.
class TestTaskRepositoryRepeat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Set anew before each test, so a test may move the clock forward without affecting the next
    // one.
    void init() { Clock::setFixed(kNow); }
    // Runs after a failed test too, so the zones pinned by the data-driven tests do not leak into
    // later ones.
    void cleanup() {
        Clock::reset();
        pinTimeZone();
    }

    void createMakesTemplateAndFirstInstance_data();
    void createMakesTemplateAndFirstInstance();
    void completingTwiceGivesOneNextInstance();
    void nextDateStepsFromTheOccurrence();
    void countEndsTheSeries();
    void endDateEndsTheSeries();
    void timedDeadlineKeepsLocalTimeAndLead();
    void copiedSubtasks();
    void regeneratingADeletedInstanceKeepsItsSubtasksDeleted();
    void templatesNeverRemind();
    void seriesEditTouchesLaterOpenInstances();
    void conversion();
    void conversionKeepsAStoredAllDayDate_data();
    void conversionKeepsAStoredAllDayDate();
    void conversionErrors();
    void deleteSeries();
};

// One zone on each side of UTC, because a mix-up of local and UTC days shows in opposite
// directions. Local midnight of 14 December is 05:00 UTC on the 14th in New York but 16:00 UTC on
// the 13th in Shanghai.
void TestTaskRepositoryRepeat::createMakesTemplateAndFirstInstance_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/New_York");
    QTest::newRow("east of UTC") << QByteArray("Asia/Shanghai");
}

void TestTaskRepositoryRepeat::createMakesTemplateAndFirstInstance() {
    QFETCH(QByteArray, zone);
    pinTimeZone(zone.constData());
    // Guards the premise: with an offset of zero local and UTC days would coincide and the checks
    // below would prove nothing.
    QVERIFY(local(2026, 12, 14, 12).offsetFromUtc() != 0);
    // init() ran before this row's zone was pinned, so ten o'clock is fixed again in the new zone.
    Clock::setFixed(local(2026, 12, 14, 10, 0, 0));
    Fixture f;
    f.auth.userId = u"me"_qs;
    const Task first = f.createSeries(u"Water #Plants"_qs, u"daily"_qs);
    // Two rows are written, the template and its first instance, but listeners hear of them once.
    QCOMPARE(f.takeEvents(), 1);

    const QString templateId = first.repeatTemplateId.value();
    const Task tpl = f.row(templateId);
    QVERIFY(tpl.isTemplate);
    // The template's id is random, while instance ids follow from it. That makes an occurrence
    // unique within its series without a search.
    QCOMPARE(QUuid::fromString(tpl.id).version(), QUuid::Random);
    QCOMPARE(tpl.sortOrder, 0);
    QCOMPARE(tpl.repeatType, u"daily"_qs);
    // The tag is cut out of the title and stored in lower case, on the template as well as on the
    // instance: "Water #Plants" becomes the title "Water" with the tag "plants".
    QCOMPARE(tpl.tags, u"plants"_qs);
    QCOMPARE(tpl.userId, u"me"_qs);
    QCOMPARE(tpl.repeatTemplateId, std::nullopt);
    QCOMPARE(tpl.deadline->toUTC(), utc(2026, 12, 14));

    QCOMPARE(first.id, repeatrules::instanceId(templateId, utc(2026, 12, 14)));
    QCOMPARE(first.title, u"Water"_qs);
    QCOMPARE(first.tags, u"plants"_qs);
    QCOMPARE(first.userId, u"me"_qs);
    QVERIFY(!first.isTemplate);
    QCOMPARE(first.deadline->toUTC(), utc(2026, 12, 14));
    QCOMPARE(first.repeatInstanceDate->toUTC(), utc(2026, 12, 14));
    // The rule gives a day: due on that day wherever the user is.
    QVERIFY(first.deadlineIsDateOnly);
    // One step of 1000 before the template's 0, so the two rows do not share a position.
    QCOMPARE(first.sortOrder, -1000);
    QCOMPARE(first.repeatType, u"daily"_qs);

    // The template is never listed.
    const QList<Task> active = await(f.repo.getAllActive());
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.first().id, first.id);

    // A weekly rule starts on the first listed day from today on.
    TaskCreateOptions o;
    // The days resolve as 3 for Wednesday and 5 for Friday: counting from Monday the 14th, the
    // first listed day is the 16th.
    o.repeatConfig = u"{\"days\":[3,5],\"lunarMonth\":null,\"lunarDay\":null}"_qs;
    const Task weekly = f.createSeries(u"Gym"_qs, u"weekly"_qs, o);
    QCOMPARE(weekly.repeatInstanceDate->toUTC(), utc(2026, 12, 16));
}

// Completion has to be repeatable. Because the next instance's id depends only on the template and
// the day, completing the same occurrence again leads to the row that already exists instead of a
// second one.
void TestTaskRepositoryRepeat::completingTwiceGivesOneNextInstance() {
    Fixture f;
    const Task first = f.createSeries(u"Stretch"_qs, u"daily"_qs);
    const QString templateId = first.repeatTemplateId.value();
    f.takeEvents();

    await(f.repo.complete(first.id));
    QCOMPARE(f.takeEvents(), 1);
    const Task second = f.instanceAt(templateId, utc(2026, 12, 15));
    QVERIFY(!second.isCompleted);
    QCOMPARE(second.completedPomodoros, 0);
    // Appended after the last of the group, which holds the template at 0.
    QCOMPARE(second.sortOrder, 1000);

    // Reopening the first occurrence does not remove the one made for the 15th, which is still
    // listed below. Both calls raise an event of their own, hence two.
    await(f.repo.uncomplete(first.id));
    await(f.repo.complete(first.id));
    QCOMPARE(f.takeEvents(), 2);
    QCOMPARE(dates(f.instances(templateId)), (QList<QDateTime>{utc(2026, 12, 14), utc(2026, 12, 15)}));
    // Compared as a whole row, so the second completion must leave the existing instance as it was
    // and not write it afresh.
    QCOMPARE(f.row(second.id), second);
}

void TestTaskRepositoryRepeat::nextDateStepsFromTheOccurrence() {
    Fixture f;
    TaskCreateOptions o;
    // A deadline in the past is kept as the first occurrence: the series starts on the 11th
    // although the clock says the 14th.
    o.deadline = local(2026, 12, 11);
    o.deadlineIsDateOnly = true;
    const Task old = f.createSeries(u"Report"_qs, u"daily"_qs, o);
    QCOMPARE(old.repeatInstanceDate->toUTC(), utc(2026, 12, 11));
    await(f.repo.complete(old.id));
    // Overdue at once: the step is from the occurrence, not from today.
    QCOMPARE(dates(f.instances(old.repeatTemplateId.value())),
             (QList<QDateTime>{utc(2026, 12, 11), utc(2026, 12, 12)}));
}

// The count includes the first instance. With a count of 3, creation gives the 14th and two
// completions give the 15th and 16th; the third completion ends the series.
void TestTaskRepositoryRepeat::countEndsTheSeries() {
    Fixture f;
    TaskCreateOptions o;
    o.repeatCount = 3;
    Task current = f.createSeries(u"Three times"_qs, u"daily"_qs, o);
    const QString templateId = current.repeatTemplateId.value();
    // Subtasks copied into the instances do not count towards the length.
    f.subtask(current.id, u"Step one"_qs);
    // After the first completion at least four rows carry the template's id: two instances and two
    // copies. A length check that took in the copies would pass 3 and stop before the 16th.
    f.subtask(current.id, u"Step two"_qs);
    for (int i = 0; i < 2; ++i) {
        await(f.repo.complete(current.id));
        // instances() is ordered by date, so the last entry is the occurrence just made.
        current = f.instances(templateId).last();
    }
    QCOMPARE(dates(f.instances(templateId)),
             (QList<QDateTime>{utc(2026, 12, 14), utc(2026, 12, 15), utc(2026, 12, 16)}));
    QCOMPARE(await(f.repo.activeChildrenOf(current.id)).size(), 2);
    f.takeEvents();

    // The total is compared so that neither an instance nor copied subtasks may appear. The
    // completion itself still has to be stored and announced.
    const int rows = f.rowCount();
    await(f.repo.complete(current.id));
    QCOMPARE(f.rowCount(), rows);
    QVERIFY(f.row(current.id).isCompleted);
    QCOMPARE(f.takeEvents(), 1);
}

void TestTaskRepositoryRepeat::endDateEndsTheSeries() {
    Fixture f;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 19);
    o.deadlineIsDateOnly = true;
    // This is the first moment of the 20th in UTC, and the clock is later set to 18:00 on that
    // day, already past it. The limit therefore has to be compared by day, not by moment, for the
    // 20th to be made.
    o.repeatEndDate = utc(2026, 12, 20);
    const Task day19 = f.createSeries(u"Until the 20th"_qs, u"daily"_qs, o);
    const QString templateId = day19.repeatTemplateId.value();

    // On the end day itself the occurrence of that day is still made.
    Clock::setFixed(local(2026, 12, 20, 18, 0));
    await(f.repo.complete(day19.id));
    const Task day20 = f.instanceAt(templateId, utc(2026, 12, 20));
    // A next date after the end day is not.
    await(f.repo.complete(day20.id));
    QCOMPARE(dates(f.instances(templateId)), (QList<QDateTime>{utc(2026, 12, 19), utc(2026, 12, 20)}));

    // After the end day nothing more is made, even for an occurrence before it.
    o.deadline = local(2026, 12, 18);
    o.repeatEndDate = local(2026, 12, 20); // a picker's local midnight names the same day
    // The occurrence after the 18th would be the 19th, which lies inside the limit. Only the
    // current day, the 21st, stops it, so the end date is checked against today as well as against
    // the next date.
    const Task late = f.createSeries(u"Too late"_qs, u"daily"_qs, o);
    Clock::setFixed(local(2026, 12, 21, 9, 0));
    await(f.repo.complete(late.id));
    QCOMPARE(f.instances(late.repeatTemplateId.value()).size(), 1);
}

// A timed series repeats by wall-clock time: the deadline stays at 15:00 and the reminder stays 30
// minutes ahead of it on each new day.
void TestTaskRepositoryRepeat::timedDeadlineKeepsLocalTimeAndLead() {
    Fixture f;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 14, 15, 0);
    o.reminderAt = local(2026, 12, 14, 14, 30);
    const Task first = f.createSeries(u"Stand-up"_qs, u"daily"_qs, o);
    QCOMPARE(first.deadline, local(2026, 12, 14, 15, 0));
    QCOMPARE(first.reminderAt, local(2026, 12, 14, 14, 30));
    QVERIFY(f.reminders.isArmed(first.id));

    await(f.repo.complete(first.id));
    // Completing disarms the finished occurrence's reminder in the same step that arms the next
    // one's.
    QVERIFY(!f.reminders.isArmed(first.id));
    Task next = f.instanceAt(first.repeatTemplateId.value(), utc(2026, 12, 15));
    QCOMPARE(next.deadline, local(2026, 12, 15, 15, 0));
    QVERIFY(!next.deadlineIsDateOnly);
    QCOMPARE(next.reminderAt, local(2026, 12, 15, 14, 30));
    // From 10:00 on the 14th to 14:30 on the 15th is 28.5 hours, or 102,600,000 ms, which fits an
    // int.
    QCOMPARE(f.reminders.armedIntervalMs(next.id), int(kNow.msecsTo(local(2026, 12, 15, 14, 30))));

    // A second step starts from a generated instance, so a time or lead that drifted in copying
    // would show here.
    await(f.repo.complete(next.id));
    next = f.instanceAt(first.repeatTemplateId.value(), utc(2026, 12, 16));
    QCOMPARE(next.deadline, local(2026, 12, 16, 15, 0));
    QCOMPARE(next.reminderAt, local(2026, 12, 16, 14, 30));
}

// Completing an occurrence copies its whole subtask tree into the next one. The copies get
// computed ids too, made from the id of their new parent and the id of the subtask they were
// copied from.
void TestTaskRepositoryRepeat::copiedSubtasks() {
    Fixture f;
    f.auth.userId = u"me"_qs;
    const Task first = f.createSeries(u"Clean #home"_qs, u"daily"_qs);
    const QString templateId = first.repeatTemplateId.value();
    // Created A then B: B lies before A in the list.
    TaskCreateOptions timed;
    timed.deadline = local(2026, 12, 14, 18, 0);
    timed.reminderAt = local(2026, 12, 14, 17, 0);
    timed.notes = u"under the sofa"_qs;
    const Task a = f.subtask(first.id, u"Vacuum #chores"_qs, timed);
    const Task b = f.subtask(first.id, u"Dust"_qs);
    const Task nested = f.subtask(a.id, u"Empty the bag"_qs);
    // Completed before its parent, to show that a finished subtask is copied too and comes back
    // open.
    await(f.repo.complete(b.id));
    await(f.repo.complete(first.id));

    const QString nextId = repeatrules::instanceId(templateId, utc(2026, 12, 15));
    const Task copyA = f.row(repeatrules::copiedSubtaskId(nextId, a.id));
    const Task copyB = f.row(repeatrules::copiedSubtaskId(nextId, b.id));
    QCOMPARE(await(f.repo.activeChildrenOf(nextId)).size(), 2);
    // Copies are numbered afresh in list order, from 0 in steps of 1000: B stands first and gets
    // 0, A gets 1000.
    QCOMPARE(copyB.sortOrder, 0);
    QCOMPARE(copyA.sortOrder, 1000);
    for (const Task &copy : {copyA, copyB}) {
        QCOMPARE(copy.parentId, nextId);
        QVERIFY(!copy.isCompleted);
        // Vacuum was created with a tag, but its copy has none.
        QCOMPARE(copy.tags, std::nullopt);
        QCOMPARE(copy.repeatType, u"none"_qs);
        // A copy belongs to the series through the template id and the date, yet has no rule of
        // its own, so completing it is not what moves the series on.
        QCOMPARE(copy.repeatTemplateId, templateId);
        QCOMPARE(copy.repeatInstanceDate->toUTC(), utc(2026, 12, 15));
        QCOMPARE(copy.userId, u"me"_qs);
        QCOMPARE(copy.syncedAt, std::nullopt);
    }
    QCOMPARE(copyA.title, u"Vacuum"_qs);
    QCOMPARE(copyA.notes, u"under the sofa"_qs);
    // A timed subtask keeps its local time on the new day, and its reminder's lead.
    QCOMPARE(copyA.deadline, local(2026, 12, 15, 18, 0));
    QCOMPARE(copyA.reminderAt, local(2026, 12, 15, 17, 0));
    QVERIFY(!copyA.deadlineIsDateOnly);
    QVERIFY(f.reminders.isArmed(copyA.id));
    // Dust was created without a deadline; its copy is due on the day of the new instance.
    QCOMPARE(copyB.deadline->toUTC(), utc(2026, 12, 15));
    // Subtasks of subtasks are copied into the copies.
    const Task nestedCopy = f.row(repeatrules::copiedSubtaskId(copyA.id, nested.id));
    // The nested copy hangs below the copied Vacuum, not below the instance, which is why the
    // instance has two children and not three.
    QCOMPARE(nestedCopy.parentId, copyA.id);
    QCOMPARE(nestedCopy.sortOrder, 0);
}

// A deleted occurrence keeps its row and its id. Completing the previous occurrence again arrives
// at that same id, and the deletion must win for the instance and for the subtasks below it.
void TestTaskRepositoryRepeat::regeneratingADeletedInstanceKeepsItsSubtasksDeleted() {
    Fixture f;
    const Task first = f.createSeries(u"Weekly review"_qs, u"daily"_qs);
    const QString templateId = first.repeatTemplateId.value();
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 14, 20, 0);
    o.reminderAt = local(2026, 12, 14, 19, 0);
    const Task sub = f.subtask(first.id, u"Inbox zero"_qs, o);
    await(f.repo.complete(first.id));
    const QString nextId = repeatrules::instanceId(templateId, utc(2026, 12, 15));
    const QString copyId = repeatrules::copiedSubtaskId(nextId, sub.id);
    QVERIFY(f.reminders.isArmed(copyId));

    // Deleting the instance takes its copied subtasks along and disarms their reminders.
    await(f.repo.deleteTask(nextId));
    QVERIFY(!f.reminders.isArmed(copyId));
    await(f.repo.uncomplete(first.id));
    await(f.repo.complete(first.id));

    QVERIFY(f.row(nextId).deletedAt.has_value());
    QVERIFY(f.row(copyId).deletedAt.has_value());
    QVERIFY(!f.reminders.isArmed(copyId));
    QVERIFY(!f.reminders.isArmed(nextId));
    // Only the occurrence of the 14th is left; the one for the 15th is still a row but no longer
    // live.
    QCOMPARE(f.instances(templateId).size(), 1);
    QVERIFY(await(f.repo.activeChildrenOf(nextId)).isEmpty());
}

// The template stores a reminder time like its instances, but nothing may be armed for it, or the
// user would be reminded twice of the same occurrence.
void TestTaskRepositoryRepeat::templatesNeverRemind() {
    Fixture f;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 15, 15, 0);
    o.reminderAt = local(2026, 12, 15, 14, 0);
    const Task first = f.createSeries(u"Call mum"_qs, u"weekly"_qs, o);
    const QString templateId = first.repeatTemplateId.value();
    QVERIFY(f.reminders.isArmed(first.id));
    QVERIFY(!f.reminders.isArmed(templateId));

    // The editor's series edit writes the template first: it stays quiet.
    TasksCompanion edit;
    edit.reminderAt = std::optional<QDateTime>(local(2026, 12, 15, 13, 0));
    await(f.repo.update(templateId, edit));
    QVERIFY(!f.reminders.isArmed(templateId));
    // The new time is stored all the same; only the arming is left out.
    QCOMPARE(f.row(templateId).reminderAt, local(2026, 12, 15, 13, 0));
}

void TestTaskRepositoryRepeat::seriesEditTouchesLaterOpenInstances() {
    Fixture f;
    Task current = f.createSeries(u"Old title"_qs, u"daily"_qs);
    const QString templateId = current.repeatTemplateId.value();
    f.subtask(current.id, u"Sub"_qs);
    await(f.repo.complete(current.id));
    // The series is brought to three states: the 14th and 15th completed, and the 16th open with a
    // copied subtask.
    const Task day15 = f.instanceAt(templateId, utc(2026, 12, 15));
    await(f.repo.complete(day15.id));
    const Task day16 = f.instanceAt(templateId, utc(2026, 12, 16));
    const Task copy16 = await(f.repo.activeChildrenOf(day16.id)).first();
    f.takeEvents();

    // Moved by half a minute so that updatedAt tells a row written by the edit from one made
    // earlier.
    Clock::setFixed(kNow.addSecs(30));
    TasksCompanion changes;
    changes.title = u"New title"_qs;
    changes.reminderAt = std::optional<QDateTime>(local(2026, 12, 16, 8, 0));
    // Open instances strictly after the 14th: the completed 15th is left alone.
    await(f.repo.updateFutureInstances(templateId, changes, utc(2026, 12, 14)));
    QCOMPARE(f.takeEvents(), 1);
    QCOMPARE(f.row(day16.id).title, u"New title"_qs);
    QCOMPARE(f.row(day16.id).updatedAt, kNow.addSecs(30));
    // The edit clears the sync mark, so the row counts as not yet synced.
    QCOMPARE(f.row(day16.id).syncedAt, std::nullopt);
    // The instance had no reminder before, so this one was armed by the edit.
    QVERIFY(f.reminders.isArmed(day16.id));
    QCOMPARE(f.row(day15.id).title, u"Old title"_qs);
    QCOMPARE(f.row(current.id).title, u"Old title"_qs);
    // The copy shares the template id and the date of the 16th, but a series edit reaches
    // top-level instances only; otherwise the subtask would have taken the new title.
    QCOMPARE(f.row(copy16.id).title, u"Sub"_qs);

    // Default bound is now; an instance dated exactly at the bound is not later.
    await(f.repo.updateFutureInstances(templateId, changes, utc(2026, 12, 16)));
    QCOMPARE(f.takeEvents(), 0);
    // Without a bound the clock's 14 December, 10:00:30, is used. The open instance of the 16th
    // lies after it and is written again.
    await(f.repo.updateFutureInstances(templateId, changes));
    QCOMPARE(f.takeEvents(), 1);
}

// Conversion keeps the task's own row and id and turns it into the first instance, while a new
// template row is made beside it. Both take the changes given with the call.
void TestTaskRepositoryRepeat::conversion() {
    Fixture f;
    f.auth.userId = u"me"_qs;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 14, 15, 0);
    o.reminderAt = local(2026, 12, 14, 14, 30);
    const Task task = await(f.repo.create(u"Yoga #health"_qs, o));
    // Pinned first so that the test can tell a row that was kept from one rebuilt with default
    // values.
    await(f.repo.togglePin(task.id, true));
    const Task before = f.row(task.id);
    f.takeEvents();

    Clock::setFixed(kNow.addSecs(10));
    TasksCompanion changes;
    changes.title = u"Morning yoga"_qs;
    changes.repeatType = std::optional<QString>(u"daily"_qs);
    changes.repeatCount = std::optional<qint64>(5);
    const Task converted = await(f.repo.convertToOneOffToRepeat(task.id, changes));
    QCOMPARE(f.takeEvents(), 1);

    QCOMPARE(converted.id, task.id);
    QCOMPARE(converted.title, u"Morning yoga"_qs);
    QCOMPARE(converted.repeatType, u"daily"_qs);
    QCOMPARE(converted.repeatCount, 5);
    // The instance date is only the day, while the deadline beside it keeps its 15:00.
    QCOMPARE(converted.repeatInstanceDate->toUTC(), utc(2026, 12, 14));
    QCOMPARE(converted.deadline, local(2026, 12, 14, 15, 0));
    QCOMPARE(converted.sortOrder, before.sortOrder);
    QVERIFY(converted.isPinned);
    QCOMPARE(converted.updatedAt, kNow.addSecs(10));
    QCOMPARE(converted.syncedAt, std::nullopt);
    QVERIFY(f.reminders.isArmed(task.id));

    const Task tpl = f.row(converted.repeatTemplateId.value());
    QVERIFY(tpl.isTemplate);
    QCOMPARE(tpl.title, u"Morning yoga"_qs);
    // The new title carries no tag, so the template must have taken it from the task as stored.
    QCOMPARE(tpl.tags, u"health"_qs);
    QCOMPARE(tpl.userId, u"me"_qs);
    QCOMPARE(tpl.sortOrder, 0);
    QCOMPARE(tpl.deadline, local(2026, 12, 14, 15, 0));
    QCOMPARE(tpl.reminderAt, local(2026, 12, 14, 14, 30));
    QCOMPARE(tpl.repeatCount, 5);
    // The template is dated from the conversion, ten seconds after the task itself was created.
    QCOMPARE(tpl.createdAt, kNow.addSecs(10));

    // The converted task is the first instance: completing it makes the next.
    await(f.repo.complete(task.id));
    const Task next = f.instanceAt(tpl.id, utc(2026, 12, 15));
    QCOMPARE(next.deadline, local(2026, 12, 15, 15, 0));
    QVERIFY(next.isPinned);

    // Without a deadline the rule gives the first day.
    const Task bare = await(f.repo.create(u"Bare"_qs));
    TasksCompanion weekly;
    weekly.repeatType = std::optional<QString>(u"weekly"_qs);
    // Day 4 is Thursday, so from Monday the 14th the first day is the 17th, and it becomes an
    // all-day deadline.
    weekly.repeatConfig = std::optional<QString>(u"{\"days\":[4],\"lunarMonth\":null,\"lunarDay\":null}"_qs);
    const Task bareSeries = await(f.repo.convertToOneOffToRepeat(bare.id, weekly));
    QCOMPARE(bareSeries.deadline->toUTC(), utc(2026, 12, 17));
    QVERIFY(bareSeries.deadlineIsDateOnly);
    QCOMPARE(bareSeries.repeatInstanceDate->toUTC(), utc(2026, 12, 17));
}

void TestTaskRepositoryRepeat::conversionKeepsAStoredAllDayDate_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("west of UTC") << QByteArray("America/New_York");
    QTest::newRow("east of UTC") << QByteArray("Asia/Shanghai");
}

// An all-day date is stored as midnight UTC and must be read back as that same day. Midnight UTC
// of the 18th is 19:00 on the 17th in New York, so a conversion that took the local day would move
// the series back by one.
void TestTaskRepositoryRepeat::conversionKeepsAStoredAllDayDate() {
    QFETCH(QByteArray, zone);
    pinTimeZone(zone.constData());
    Clock::setFixed(local(2026, 12, 14, 10, 0, 0));
    Fixture f;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 18);
    o.deadlineIsDateOnly = true;
    const Task task = await(f.repo.create(u"Pay rent"_qs, o));
    TasksCompanion changes;
    changes.repeatType = std::optional<QString>(u"monthly"_qs);
    const Task converted = await(f.repo.convertToOneOffToRepeat(task.id, changes));
    QCOMPARE(converted.deadline->toUTC(), utc(2026, 12, 18));
    QCOMPARE(converted.repeatInstanceDate->toUTC(), utc(2026, 12, 18));
    QCOMPARE(f.row(converted.repeatTemplateId.value()).deadline->toUTC(), utc(2026, 12, 18));
    await(f.repo.complete(task.id));
    // The monthly step keeps the day of the month and carries into the next year: 18 December is
    // followed by 18 January 2027.
    QCOMPARE(f.instanceAt(converted.repeatTemplateId.value(), utc(2027, 1, 18)).deadline->toUTC(),
             utc(2027, 1, 18));
}

// A refused conversion must throw with an exact message and leave rows and events untouched.
void TestTaskRepositoryRepeat::conversionErrors() {
    Fixture f;
    const Task series = f.createSeries(u"Series"_qs, u"daily"_qs);
    const Task parent = await(f.repo.create(u"Parent"_qs));
    const Task child = f.subtask(parent.id, u"Child"_qs);
    const Task oneOff = await(f.repo.create(u"One-off"_qs));
    f.takeEvents();
    const int rows = f.rowCount();

    TasksCompanion daily;
    daily.repeatType = std::optional<QString>(u"daily"_qs);
    TasksCompanion none;
    none.repeatType = std::optional<QString>(u"none"_qs);
    // The refusals are an unknown id, a subtask, a template, a change without a repeat type, and
    // one whose type is "none", which counts as no rule.
    const QList<std::tuple<QString, TasksCompanion, QString>> cases{
        {u"missing"_qs, daily, u"TaskRepository.convertToOneOffToRepeat: task missing not found"_qs},
        {child.id, daily, u"convertToOneOffToRepeat: expected a top-level one-off task"_qs},
        {series.repeatTemplateId.value(), daily,
         u"convertToOneOffToRepeat: expected a top-level one-off task"_qs},
        {oneOff.id, TasksCompanion(), u"convertToOneOffToRepeat: requires a repeat rule"_qs},
        {oneOff.id, none, u"convertToOneOffToRepeat: requires a repeat rule"_qs},
    };
    for (const auto &[id, changes, message] : cases) {
        try {
            await(f.repo.convertToOneOffToRepeat(id, changes));
            // Reached only when the call did not throw; QFAIL then ends the test.
            QFAIL(qPrintable(u"accepted: "_qs + message));
        } catch (const TaskStateError &e) {
            QCOMPARE(e.message(), message);
        }
    }
    QCOMPARE(f.rowCount(), rows);
    QCOMPARE(f.row(oneOff.id), oneOff);
    QCOMPARE(f.takeEvents(), 0);
}

// Deleting by the template's id marks the template, the completed and the open instance and the
// copied subtask as deleted, and disarms their reminders, under a single event.
void TestTaskRepositoryRepeat::deleteSeries() {
    Fixture f;
    TaskCreateOptions o;
    o.deadline = local(2026, 12, 14, 20, 0);
    o.reminderAt = local(2026, 12, 14, 19, 0);
    const Task first = f.createSeries(u"Journal"_qs, u"daily"_qs, o);
    const QString templateId = first.repeatTemplateId.value();
    TaskCreateOptions subReminder;
    subReminder.deadline = local(2026, 12, 14, 21, 0);
    subReminder.reminderAt = local(2026, 12, 14, 20, 0);
    f.subtask(first.id, u"Gratitude"_qs, subReminder);
    await(f.repo.complete(first.id));
    const Task second = f.instanceAt(templateId, utc(2026, 12, 15));
    const Task copy = await(f.repo.activeChildrenOf(second.id)).first();
    const Task unrelated = await(f.repo.create(u"Unrelated"_qs));
    QVERIFY(f.reminders.isArmed(second.id));
    QVERIFY(f.reminders.isArmed(copy.id));
    f.takeEvents();

    await(f.repo.deleteRepeatSeries(templateId));
    QCOMPARE(f.takeEvents(), 1);
    for (const QString &id : {templateId, first.id, second.id, copy.id})
        QVERIFY2(f.row(id).deletedAt.has_value(), qPrintable(id));
    QVERIFY(!f.reminders.isArmed(second.id));
    QVERIFY(!f.reminders.isArmed(copy.id));
    QCOMPARE(f.row(unrelated.id).deletedAt, std::nullopt);
    // Covers the rows not looked up by id above, such as the subtask of the first occurrence. The
    // unrelated task was created without a reminder and adds nothing.
    QCOMPARE(f.reminders.armedCount(), 0);
}

// No GUI is needed here, so the tests run on a core application. The moc include below is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestTaskRepositoryRepeat)
#include "tst_task_repository_repeat.moc"
