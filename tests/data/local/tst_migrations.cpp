/*
 * Runs the three start-up migrations of the tasks table against databases filled by hand, then
 * reads rows, settings flags and captured log lines back to check what changed and what did not.
 * Each test creates its own database, so the state they share is the app clock, which is fixed
 * before a test and reset after it. Rows carry old, synced stamps, which lets a check tell an
 * untouched row from one the migration rewrote. Migrations run one by one or through the joint
 * start-up run, and triggers that abort a chosen write show that a failed migration is undone and
 * can run again.
 */
#include "data/local/migrations.h"
#include "support/log_capture.h"
#include "support/store_fixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace storetest;

namespace {

// The app clock stands at this time during every test, so an updated_at equal to it marks a row
// stamped through that clock, while the two older times below mark values a migration left as they
// were.
const QDateTime kNow = local(2026, 3, 10, 12, 0, 0);
const QDateTime kOld = local(2026, 1, 5, 8, 0, 0);
const QDateTime kSynced = local(2026, 1, 6, 8, 0, 0);

// The migration lines of the debug log written while `log` has lived.
QStringList migrationLines(const LogCapture &log) {
    // The pattern is anchored at the start of the line, so other log output does not disturb the
    // exact list comparisons in the tests.
    return log.lines.filter(QRegularExpression(QStringLiteral("^\\[migration")));
}

// An old, synced row, so that untouched stamps can be told from new ones.
TasksCompanion row(const QString &id) {
    // The title is derived from the id ("a1" gives "Task a1"), so two rows never share a title by
    // accident.
    TasksCompanion c = tasksCompanionInsert(id, QStringLiteral("Task ") + id, kOld, kOld);
    c.syncedAt = std::optional<QDateTime>(kSynced);
    return c;
}

// Has a full rule but no template link, no instance date and no template mark. That is the legacy
// shape v2 looks for; tests add single fields to turn it into something else.
TasksCompanion repeating(const QString &id, const QString &type = QStringLiteral("daily")) {
    TasksCompanion c = row(id);
    c.repeatType = std::optional<QString>(type);
    c.repeatConfig = std::optional<QString>(QStringLiteral("{\"interval\":1}"));
    c.repeatEndDate = std::optional<QDateTime>(local(2026, 12, 31));
    c.repeatCount = std::optional<qint64>(3);
    return c;
}

// Sets the link alone. The caller has to insert the parent row itself, as the completion checks of
// v1 depend on the parent's state.
TasksCompanion child(const QString &id, const QString &parent) {
    TasksCompanion c = row(id);
    c.parentId = std::optional<QString>(parent);
    return c;
}

// Writes all rows in list order within one database job. The list is captured by value, so the job
// owns its copy.
void insert(Db &db, QList<TasksCompanion> rows) {
    await(db.get()->run([rows](SqlExecutor &ex) {
        static const TasksTable t;
        for (const auto &r : rows)
            ex.insert(t, r);
    }));
}

Task get(Db &db, const QString &id) {
    const auto rows = await(db.get()->run([id](SqlExecutor &ex) {
        static const TasksTable t;
        return ex.selectRows(t, QStringLiteral("SELECT * FROM tasks WHERE id = ?"), {id});
    }));
    // first() needs a non-empty list, so a missing id ends the test with an exception instead of
    // an invalid read.
    if (rows.isEmpty())
        throw std::runtime_error("no such task");
    return rows.first();
}

// The condition becomes part of the SQL text, while values belong in `args`, one for each question
// mark. Sorting by id gives a fixed order when several rows match.
QList<Task> query(Db &db, const QString &where, const QVariantList &args = {}) {
    return await(db.get()->run([where, args](SqlExecutor &ex) {
        static const TasksTable t;
        return ex.selectRows(t, QStringLiteral("SELECT * FROM tasks WHERE ") + where + " ORDER BY id", args);
    }));
}

// Every stored value of the tasks table, to compare states.
QList<QVariantMap> snapshot(Db &db) {
    // Sorted by id, so two snapshots compare equal whenever the rows do, whatever order they are
    // stored in. A row added or removed shows up as well as a changed column.
    return await(db.get()->customSelect(QStringLiteral("SELECT * FROM tasks ORDER BY id")));
}

// Builds a new repository on each call, so a test reads the flags back through a different object
// from the one it handed to the migration.
SettingsRepository settingsOf(Db &db) {
    return SettingsRepository{SettingsDao(db.get())};
}

// The three in turn, or (together) as start-up runs them in one job.
void runAll(Db &db, bool together = false) {
    if (together) {
        await(runStartupMigrations(db.get(), settingsOf(db)));
        return;
    }
    // Each migration is awaited before the next begins, which keeps the log in the order v1, v2,
    // v3 that the tests compare against.
    await(runMigrationV1ParentOnlyRepeat(db.get(), settingsOf(db)));
    await(runMigrationV2TemplateInstanceSplit(db.get(), settingsOf(db)));
    await(runMigrationV3RestoreHiddenCompletedRepeats(db.get(), settingsOf(db)));
}

using Migration = QCoro::Task<void> (*)(AppDatabase *, SettingsRepository);

// Any number other than 1 or 2 selects v3, so callers must stay within 1 to 3. The mapping has to
// agree with flag() below, since tests use the same number for both.
Migration migrationNumber(int n) {
    switch (n) {
    case 1:
        return &runMigrationV1ParentOnlyRepeat;
    case 2:
        return &runMigrationV2TemplateInstanceSplit;
    default:
        return &runMigrationV3RestoreHiddenCompletedRepeats;
    }
}

bool flag(const AppSettings &s, int n) {
    return n == 1 ? s.migrationV1Done : n == 2 ? s.migrationV2Done : s.migrationV3Done;
}

// Data for every migration to find work: a subtask with repeat fields and a completed parent
// with an open subtask (v1), a legacy repeating task with an open subtask (v2), a hidden
// completed repeat (v3).
void insertWorkForAll(Db &db) {
    // This row meets both conditions of v1: it has a repeat type to clear, and its parent is
    // completed while it is still open. One run therefore both clears and completes it.
    TasksCompanion repeatChild = child("rc", "p1");
    repeatChild.repeatType = std::optional<QString>(QStringLiteral("daily"));
    TasksCompanion doneParent = row("p1");
    doneParent.isCompleted = true;
    doneParent.completedAt = std::optional<QDateTime>(kOld);
    TasksCompanion legacy = repeating("legacy");
    legacy.deadline = std::optional<QDateTime>(local(2026, 3, 11, 9));
    // Completed and marked as a template at once, which v3 picks up. Being completed also keeps it
    // out of the v2 split.
    TasksCompanion hidden = repeating("hidden");
    hidden.isCompleted = true;
    hidden.completedAt = std::optional<QDateTime>(kOld);
    hidden.isTemplate = true;
    // "lc" is the open subtask that v2 must move from "legacy" to the new instance.
    insert(db, {doneParent, repeatChild, legacy, child("lc", "legacy"), hidden});
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. Renaming one without the other breaks that link.
class TestMigrations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Runs before every test and every data row, so that stamps taken from the app clock can be
    // compared exactly.
    void init() { Clock::setFixed(kNow); }
    // Also runs after a failed test, so the fixed time does not leak into what follows.
    void cleanup() { Clock::reset(); }

    void newDatabaseRunsEachOnceThenNothing_data();
    void newDatabaseRunsEachOnceThenNothing();
    void flagsKeepTheOtherSettings_data();
    void flagsKeepTheOtherSettings();
    void startupRunStopsAtTheFailingMigration_data();
    void startupRunStopsAtTheFailingMigration();
    void v1ClearsSubtaskRepeatAndCompletesOrphans();
    void v2SplitsLegacyRepeatingTasks();
    void v2LeavesOtherTasksAlone();
    void v3RestoresHiddenCompletedRepeats();
    void failureLeavesNothingAndRerunCompletesOnce_data();
    void failureLeavesNothingAndRerunCompletesOnce();
};

void TestMigrations::newDatabaseRunsEachOnceThenNothing_data() {
    // The test body runs once per row: false awaits the three migrations separately, true goes
    // through the joint start-up run. Both must give the same result.
    QTest::addColumn<bool>("together");
    QTest::newRow("in turn") << false;
    QTest::newRow("start-up run") << true;
}

void TestMigrations::newDatabaseRunsEachOnceThenNothing() {
    QFETCH(bool, together);
    Db db;
    {
        // The inner block ends this capture before the second one starts, so the lines of the
        // first run cannot count towards the second.
        LogCapture log;
        runAll(db, together);
        // An empty tasks table still yields one line per migration, with zero counts for v1 and
        // v3. Having nothing to do counts as done, and the flags are set as usual.
        QCOMPARE(migrationLines(log),
                 QStringList({"[migration v1] parent-only repeat: cleared=0, orphans-fixed=0",
                              "[migration v2] template/instance split: legacy templates retired",
                              "[migration v3] restored hidden completed repeat records: 0"}));
    }
    const AppSettings s = await(settingsOf(db).load());
    QVERIFY(s.migrationV1Done && s.migrationV2Done && s.migrationV3Done);

    // The next start: work that a migration would pick up is ignored, nothing is written or logged.
    insertWorkForAll(db);
    const auto before = snapshot(db);
    // Shared ownership, because the callback is held by the database, which was declared earlier
    // and so outlives this local variable.
    auto sink = std::make_shared<QStringList>();
    // Installed after the rows were inserted, so those writes are not recorded. Anything traced
    // that does not begin with SELECT counts, not just changes to tasks.
    db.get()->setTraceCallback([sink](const QString &sql) {
        if (!sql.startsWith(QStringLiteral("SELECT")))
            sink->append(sql);
    });
    LogCapture log;
    runAll(db, together);
    await(db.get()->customSelect(QStringLiteral("SELECT 1")));
    QCOMPARE(migrationLines(log), QStringList());
    QCOMPARE(*sink, QStringList());
    QCOMPARE(snapshot(db), before);
}

void TestMigrations::flagsKeepTheOtherSettings_data() {
    newDatabaseRunsEachOnceThenNothing_data();
}

void TestMigrations::flagsKeepTheOtherSettings() {
    QFETCH(bool, together);
    Db db;
    auto repo = settingsOf(db);
    // Two values that must survive the flag writes; the fields not named here keep their defaults.
    await(repo.save(AppSettings{.workDuration = 50, .locale = QStringLiteral("en")}));
    // This key is stored beside the AppSettings fields and is not one of them. A flag write that
    // replaced the whole settings table would lose it.
    await(repo.setString("timer_phase", "rest"));
    runAll(db, together);
    // Compares the complete structure, so the flags must be the sole difference from what was
    // saved.
    QCOMPARE(await(repo.load()), (AppSettings{.workDuration = 50,
                                              .locale = QStringLiteral("en"),
                                              .migrationV1Done = true,
                                              .migrationV2Done = true,
                                              .migrationV3Done = true}));
    QCOMPARE(await(repo.getString("timer_phase")), std::optional<QString>(QStringLiteral("rest")));
}

void TestMigrations::startupRunStopsAtTheFailingMigration_data() {
    // The number names the migration to break and also gives the expected counts: failing - 1
    // migrations finish before it.
    QTest::addColumn<int>("failing");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
    QTest::newRow("v3") << 3;
}

// The migrations before the failing one stay done and logged; it and those after it run at the
// next start.
void TestMigrations::startupRunStopsAtTheFailingMigration() {
    QFETCH(int, failing);
    Db db;
    insertWorkForAll(db);
    // The trigger aborts the flag write with an SQL error. For failing = 2 it watches the key
    // migrationV2Done, so v1 can finish first.
    await(db.get()->customStatement(
        // Only its own flag write turns the flag on; the flag writes before it store it off.
        QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON settings WHEN NEW.key = 'migrationV%1Done' "
                       "AND NEW.value = 'true' BEGIN SELECT RAISE(ABORT, 'injected'); END")
            .arg(failing)));
    {
        LogCapture log;
        // Becomes true only when the error carries the trigger's own text, so some other database
        // error fails the test instead of passing for the planned one.
        bool failed = false;
        try {
            runAll(db, true);
        } catch (const SqliteException &e) {
            failed = e.message().contains(QStringLiteral("injected"));
        }
        QVERIFY(failed);
        // With failing = 1 no line is expected; with failing = 3 there are two, and the loop
        // checks that they belong to v1 and v2 in that order.
        QCOMPARE(migrationLines(log).size(), failing - 1);
        for (int n = 1; n < failing; ++n)
            QVERIFY(migrationLines(log).at(n - 1).startsWith(QStringLiteral("[migration v%1]").arg(n)));
    }
    // For failing = 2 the flags must read true, false, false: earlier work is kept although a
    // later migration in the same run threw.
    const AppSettings after = await(settingsOf(db).load());
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(flag(after, n), n < failing);

    await(db.get()->customStatement(QStringLiteral("DROP TRIGGER fail")));
    LogCapture log;
    runAll(db, true);
    // Counts just the migrations still open. With failing = 2 that is 3 - 1 = 2 lines, for v2 and
    // v3; v1 must not log again.
    QCOMPARE(migrationLines(log).size(), 3 - (failing - 1));
    const AppSettings done = await(settingsOf(db).load());
    QVERIFY(done.migrationV1Done && done.migrationV2Done && done.migrationV3Done);
}

void TestMigrations::v1ClearsSubtaskRepeatAndCompletesOrphans() {
    Db db;
    // Subtasks with repeat fields: a full rule, and an instance link without a type.
    TasksCompanion withRule = repeating("s-rule");
    withRule.parentId = std::optional<QString>(QStringLiteral("open-parent"));
    withRule.repeatTemplateId = std::optional<QString>(QStringLiteral("tpl"));
    withRule.repeatInstanceDate = std::optional<QDateTime>(local(2026, 3, 1));
    // Has no repeat type, so a migration that looked for repeat_type alone would miss this row.
    TasksCompanion linkOnly = child("s-link", "open-parent");
    linkOnly.repeatTemplateId = std::optional<QString>(QStringLiteral("tpl"));
    linkOnly.repeatInstanceDate = std::optional<QDateTime>(local(2026, 3, 1));
    linkOnly.repeatCount = std::optional<qint64>(2);
    // Completed parents: one with a completion time, one without (its updated_at stands in).
    TasksCompanion doneAt = row("done-at");
    doneAt.isCompleted = true;
    doneAt.completedAt = std::optional<QDateTime>(local(2026, 2, 1, 10));
    TasksCompanion doneNoTime = row("done-no-time");
    doneNoTime.isCompleted = true;
    // Differs from the creation time, so the test can tell which of the two stamps was used as the
    // completion time.
    doneNoTime.updatedAt = local(2026, 2, 2, 11);
    // Its parent is completed, but a deleted subtask must stay as it is and not be counted.
    TasksCompanion deletedChild = child("a-deleted", "done-at");
    deletedChild.deletedAt = std::optional<QDateTime>(kOld);
    // Already completed, with a time other than its parent's, so overwriting it would be noticed.
    TasksCompanion completedChild = child("a-completed", "done-at");
    completedChild.isCompleted = true;
    completedChild.completedAt = std::optional<QDateTime>(kOld);
    // The expected counts follow from this list. Two subtasks carry repeat fields ("s-rule",
    // "s-link"), and three are open under a completed parent ("a1", "a2", "b1"). "s-plain" fits
    // neither group, because its parent is open.
    insert(db, {repeating("open-parent"), withRule, linkOnly, child("s-plain", "open-parent"), doneAt,
                child("a1", "done-at"), child("a2", "done-at"), deletedChild, completedChild, doneNoTime,
                child("b1", "done-no-time")});

    LogCapture log;
    await(runMigrationV1ParentOnlyRepeat(db.get(), settingsOf(db)));
    QCOMPARE(migrationLines(log),
             QStringList("[migration v1] parent-only repeat: cleared=2, orphans-fixed=3"));
    QVERIFY(await(settingsOf(db).load()).migrationV1Done);

    for (const QString id : {"s-rule", "s-link"}) {
        const Task t = get(db, id);
        QVERIFY2(!t.repeatType && !t.repeatConfig && !t.repeatEndDate && !t.repeatTemplateId &&
                     !t.repeatInstanceDate && !t.repeatCount,
                 qPrintable(id));
        // Clearing repeat fields leaves the update and sync stamps alone, unlike completing an
        // orphan, which is checked further down.
        QCOMPARE(t.updatedAt, kOld);
        QCOMPARE(t.syncedAt, std::optional<QDateTime>(kSynced));
        QCOMPARE(t.parentId, std::optional<QString>(QStringLiteral("open-parent")));
    }
    // A top-level repeating task keeps its rule.
    QCOMPARE(get(db, "open-parent").repeatType, std::optional<QString>(QStringLiteral("daily")));

    // Each orphan takes over the completion time of its parent: "a1" and "a2" get 1 February
    // 10:00, while "b1" gets 2 February 11:00 from the parent's updated_at.
    for (const auto &[id, when] :
         {std::pair{"a1", local(2026, 2, 1, 10)}, std::pair{"a2", local(2026, 2, 1, 10)},
          std::pair{"b1", local(2026, 2, 2, 11)}}) {
        const Task t = get(db, id);
        QVERIFY2(t.isCompleted, id);
        QCOMPARE(t.completedAt, std::optional<QDateTime>(when));
        // Completing an orphan is a real change: the row gets the current app time and loses its
        // sync stamp.
        QCOMPARE(t.updatedAt, kNow);
        QCOMPARE(t.syncedAt, std::optional<QDateTime>());
    }
    QVERIFY(!get(db, "a-deleted").isCompleted);
    QCOMPARE(get(db, "a-completed").completedAt, std::optional<QDateTime>(kOld));
    QCOMPARE(get(db, "a-completed").updatedAt, kOld);
    QVERIFY(!get(db, "s-plain").isCompleted);
}

void TestMigrations::v2SplitsLegacyRepeatingTasks() {
    Db db;
    // The fields below get distinctive values, so that a copied value can be told from a default,
    // and a reset one from a copied one.
    TasksCompanion legacy = repeating("legacy");
    legacy.notes = std::optional<QString>(QStringLiteral("notes"));
    legacy.estimatedPomodoros = std::optional<qint64>(4);
    legacy.completedPomodoros = qint64(2);
    legacy.isPinned = true;
    legacy.sortOrder = qint64(-1000);
    legacy.userId = std::optional<QString>(QStringLiteral("user-1"));
    legacy.deadline = std::optional<QDateTime>(local(2026, 3, 11, 9));
    legacy.deadlineIsDateOnly = false;
    legacy.reminderAt = std::optional<QDateTime>(local(2026, 3, 11, 8, 30));
    // Set on the original so that its absence on the instance proves a reset; the same holds for
    // the two completed pomodoros above.
    legacy.lastRemindedAt = std::optional<QDateTime>(local(2026, 3, 1, 8, 30));
    legacy.tags = std::optional<QString>(QStringLiteral("work,home"));
    TasksCompanion doneSub = child("sub-done", "legacy");
    doneSub.isCompleted = true;
    TasksCompanion deletedSub = child("sub-deleted", "legacy");
    deletedSub.deletedAt = std::optional<QDateTime>(kOld);
    // A second legacy task, without a deadline, to check that instances and subtasks are not mixed
    // up between tasks.
    TasksCompanion weekly = repeating("weekly", QStringLiteral("weekly"));
    insert(db, {legacy, child("sub-1", "legacy"), child("sub-2", "legacy"), doneSub, deletedSub, weekly,
                child("sub-w", "weekly")});
    // Its attributions stay with the template.
    await(db.get()->customStatement(QStringLiteral(
        "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at) VALUES "
        "('s1', 'legacy', 1, 1), ('s2', 'legacy', 1, 1)")));

    LogCapture log;
    await(runMigrationV2TemplateInstanceSplit(db.get(), settingsOf(db)));
    QCOMPARE(migrationLines(log),
             QStringList("[migration v2] template/instance split: legacy templates retired"));
    QVERIFY(await(settingsOf(db).load()).migrationV2Done);

    // The old row keeps its id and becomes the template, so whatever refers to "legacy" stays
    // valid. Its progress and both stamps are unchanged.
    const Task tpl = get(db, "legacy");
    QVERIFY(tpl.isTemplate);
    QCOMPARE(tpl.completedPomodoros, 2);
    QCOMPARE(tpl.updatedAt, kOld);
    QCOMPARE(tpl.syncedAt, std::optional<QDateTime>(kSynced));
    QCOMPARE(db.value("SELECT COUNT(*) FROM session_attributions WHERE task_id = 'legacy'").toInt(), 2);

    // The instance has a newly generated id, so it is found through its link to the template.
    // Exactly one may exist.
    const QList<Task> instances = query(db, "repeat_template_id = ?", {"legacy"});
    QCOMPARE(instances.size(), 1);
    const Task inst = instances.first();
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(inst.id).hasMatch(), qPrintable(inst.id));
    QCOMPARE(inst.title, tpl.title);
    QCOMPARE(inst.notes, tpl.notes);
    QCOMPARE(inst.estimatedPomodoros, tpl.estimatedPomodoros);
    // Progress starts from zero on the instance, while the template keeps its 2.
    QCOMPARE(inst.completedPomodoros, 0);
    QVERIFY(!inst.isCompleted && !inst.completedAt && !inst.deletedAt && !inst.parentId && !inst.isTemplate);
    QCOMPARE(inst.isPinned, true);
    QCOMPARE(inst.sortOrder, -1000);
    // Creation and update times are copied from the template and not taken from the clock; the
    // empty sync stamp below is what sets the new row apart.
    QCOMPARE(inst.createdAt, tpl.createdAt);
    QCOMPARE(inst.updatedAt, tpl.updatedAt);
    QCOMPARE(inst.userId, tpl.userId);
    QCOMPARE(inst.syncedAt, std::optional<QDateTime>());
    QCOMPARE(inst.deadline, tpl.deadline);
    QCOMPARE(inst.reminderAt, tpl.reminderAt);
    QCOMPARE(inst.lastRemindedAt, std::optional<QDateTime>());
    QCOMPARE(inst.repeatType, tpl.repeatType);
    QCOMPARE(inst.repeatConfig, tpl.repeatConfig);
    QCOMPARE(inst.repeatEndDate, tpl.repeatEndDate);
    // The instance date is the full deadline, 11 March 9:00, with its time of day.
    QCOMPARE(inst.repeatInstanceDate, tpl.deadline);
    QCOMPARE(inst.repeatCount, tpl.repeatCount);
    QCOMPARE(inst.tags, tpl.tags);

    // Open subtasks move to the instance, with nothing else changed; the others stay.
    for (const QString id : {"sub-1", "sub-2"}) {
        const Task t = get(db, id);
        QCOMPARE(t.parentId, std::optional<QString>(inst.id));
        QCOMPARE(t.updatedAt, kOld);
        QCOMPARE(t.syncedAt, std::optional<QDateTime>(kSynced));
    }
    // Completed and deleted subtasks remain attached to the template as part of its past.
    QCOMPARE(get(db, "sub-done").parentId, std::optional<QString>(QStringLiteral("legacy")));
    QCOMPARE(get(db, "sub-deleted").parentId, std::optional<QString>(QStringLiteral("legacy")));

    // A second legacy task gets its own instance; a task without deadline gets no instance date.
    const QList<Task> weeklyInstances = query(db, "repeat_template_id = ?", {"weekly"});
    QCOMPARE(weeklyInstances.size(), 1);
    QVERIFY(weeklyInstances.first().id != inst.id);
    QCOMPARE(weeklyInstances.first().repeatInstanceDate, std::optional<QDateTime>());
    // The subtask must follow the instance of its own parent, not the one made for "legacy".
    QCOMPARE(get(db, "sub-w").parentId, std::optional<QString>(weeklyInstances.first().id));
}

void TestMigrations::v2LeavesOtherTasksAlone() {
    Db db;
    // Each row here misses one condition for the split: it is completed, deleted, already an
    // instance, already a template, a subtask, of repeat type "none", or without any repeat type.
    TasksCompanion completed = repeating("completed");
    completed.isCompleted = true;
    TasksCompanion deleted = repeating("deleted");
    deleted.deletedAt = std::optional<QDateTime>(kOld);
    TasksCompanion instance = repeating("instance");
    instance.repeatTemplateId = std::optional<QString>(QStringLiteral("tpl"));
    TasksCompanion tpl = repeating("tpl");
    tpl.isTemplate = true;
    TasksCompanion subtask = repeating("subtask");
    subtask.parentId = std::optional<QString>(QStringLiteral("plain"));
    insert(db, {completed, deleted, instance, tpl, subtask, repeating("none", QStringLiteral("none")),
                row("plain")});
    const auto before = snapshot(db);

    await(runMigrationV2TemplateInstanceSplit(db.get(), settingsOf(db)));
    // The whole table is compared, so an instance inserted by mistake would fail the test just as
    // an altered row would.
    QCOMPARE(snapshot(db), before);
}

void TestMigrations::v3RestoresHiddenCompletedRepeats() {
    Db db;
    // Builds a row that v3 restores: completed, marked as a template and not linked to one. The
    // cases below change one of these points or add a deletion.
    auto hidden = [](const QString &id) {
        TasksCompanion c = repeating(id);
        c.isCompleted = true;
        c.completedAt = std::optional<QDateTime>(kOld);
        c.isTemplate = true;
        return c;
    };
    // Not completed, so this is a genuine template and has to keep its mark.
    TasksCompanion openTemplate = repeating("open-template");
    openTemplate.isTemplate = true;
    TasksCompanion deleted = hidden("deleted");
    deleted.deletedAt = std::optional<QDateTime>(kOld);
    // Completed and marked, but linked to a template, which excludes it from the restore.
    TasksCompanion instance = hidden("instance");
    instance.repeatTemplateId = std::optional<QString>(QStringLiteral("open-template"));
    insert(db, {hidden("h1"), hidden("h2"), openTemplate, deleted, instance});

    // Brackets the run with the real system time in whole seconds. The fixed app clock does not
    // affect this call, and both limits are inclusive because the run may finish within one
    // second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    LogCapture log;
    await(runMigrationV3RestoreHiddenCompletedRepeats(db.get(), settingsOf(db)));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(migrationLines(log), QStringList("[migration v3] restored hidden completed repeat records: 2"));
    QVERIFY(await(settingsOf(db).load()).migrationV3Done);

    for (const QString id : {"h1", "h2"}) {
        const Task t = get(db, id);
        // Just the template mark is removed; the task stays completed and turns into a visible
        // record again.
        QVERIFY(!t.isTemplate && t.isCompleted);
        QCOMPARE(t.syncedAt, std::optional<QDateTime>());
        // The database's own clock, not the app's.
        QVERIFY(t.updatedAt.toSecsSinceEpoch() >= before && t.updatedAt.toSecsSinceEpoch() <= after);
    }
    for (const QString id : {"open-template", "deleted", "instance"}) {
        const Task t = get(db, id);
        QVERIFY2(t.isTemplate, qPrintable(id));
        QCOMPARE(t.syncedAt, std::optional<QDateTime>(kSynced));
    }
}

void TestMigrations::failureLeavesNothingAndRerunCompletesOnce_data() {
    // Each row pairs a migration number with the trigger that breaks it, either during the work on
    // tasks or at the closing flag write.
    QTest::addColumn<int>("migration");
    QTest::addColumn<QString>("trigger");
    // Fails after the subtasks' repeat fields were cleared.
    QTest::newRow("v1 mid-work") << 1
                                 << "CREATE TRIGGER fail BEFORE UPDATE OF is_completed ON tasks BEGIN "
                                    "SELECT RAISE(ABORT, 'injected'); END";
    // Fails after the instances were inserted.
    QTest::newRow("v2 mid-work") << 2
                                 << "CREATE TRIGGER fail BEFORE UPDATE OF is_template ON tasks BEGIN "
                                    "SELECT RAISE(ABORT, 'injected'); END";
    // The abort comes while the template mark is being removed, before the flag is written.
    QTest::newRow("v3 mid-work") << 3
                                 << "CREATE TRIGGER fail BEFORE UPDATE OF is_template ON tasks BEGIN "
                                    "SELECT RAISE(ABORT, 'injected'); END";
    // Fails after every step: the flag write.
    QTest::newRow("v2 flag")
        << 2
        << "CREATE TRIGGER fail BEFORE INSERT ON settings WHEN NEW.key = 'migrationV2Done' "
           "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    QTest::newRow("v3 flag")
        << 3
        << "CREATE TRIGGER fail BEFORE INSERT ON settings WHEN NEW.key = 'migrationV3Done' "
           "BEGIN SELECT RAISE(ABORT, 'injected'); END";
    QTest::newRow("v1 flag")
        << 1
        << "CREATE TRIGGER fail BEFORE INSERT ON settings WHEN NEW.key = 'migrationV1Done' "
           "BEGIN SELECT RAISE(ABORT, 'injected'); END";
}

void TestMigrations::failureLeavesNothingAndRerunCompletesOnce() {
    QFETCH(int, migration);
    QFETCH(QString, trigger);
    Db db;
    // The triggers on tasks fire per row, so without matching rows they would never fire and the
    // migration would succeed.
    insertWorkForAll(db);
    const auto tasksBefore = snapshot(db);
    await(db.get()->customStatement(trigger));

    {
        LogCapture log;
        bool failed = false;
        try {
            // The chosen function returns a task; awaiting it here lets the database error surface
            // inside this try block.
            await(migrationNumber(migration)(db.get(), settingsOf(db)));
        } catch (const SqliteException &e) {
            failed = e.message().contains(QStringLiteral("injected"));
        }
        QVERIFY(failed);
        // A failed run must not log its success line, even when the failure comes as late as the
        // flag write.
        QCOMPARE(migrationLines(log), QStringList());
    }
    // Work done before the abort, such as cleared fields or inserted instances, must be gone
    // again. This shows that the steps and the flag write succeed or fail together.
    QCOMPARE(snapshot(db), tasksBefore);
    // Stronger than the flag check below: no settings row was left behind, not even one holding
    // false.
    QCOMPARE(db.value("SELECT COUNT(*) FROM settings").toInt(), 0);
    QVERIFY(!flag(await(settingsOf(db).load()), migration));

    // The next start, without the fault: the whole migration runs exactly once.
    await(db.get()->customStatement(QStringLiteral("DROP TRIGGER fail")));
    // The first pass does the work and logs one line; the second finds the flag set and logs none.
    for (int start = 0; start < 2; ++start) {
        LogCapture log;
        await(migrationNumber(migration)(db.get(), settingsOf(db)));
        QCOMPARE(migrationLines(log).size(), start == 0 ? 1 : 0);
    }
    QVERIFY(flag(await(settingsOf(db).load()), migration));
    // Confirms that the rerun did the actual work and did not merely set the flag.
    switch (migration) {
    case 1:
        QVERIFY(!get(db, "rc").repeatType);
        QVERIFY(get(db, "rc").isCompleted);
        break;
    case 2: {
        const QList<Task> instances = query(db, "repeat_template_id = ?", {"legacy"});
        // More than one instance here would mean that the failed attempt had left its own behind.
        QCOMPARE(instances.size(), 1);
        QVERIFY(get(db, "legacy").isTemplate);
        QCOMPARE(get(db, "lc").parentId, std::optional<QString>(instances.first().id));
        break;
    }
    default:
        QVERIFY(!get(db, "hidden").isTemplate);
    }
}

// Generates a main() with an application object that needs no display. The moc file is included
// below it because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestMigrations)
#include "tst_migrations.moc"
