/*
 * Checks that opening an older database file brings it to version 15 without losing rows, and that
 * a failed upgrade changes nothing. OldSchemaBuilder writes a file with the schema of a given
 * version, openWithApp() opens it through AppDatabase, and the builder then reads it again for
 * comparison. The builder is closed before the app opens the file, and the app before the file is
 * inspected. A file made new in initTestCase() supplies the schema that the upgraded ones must
 * match. Some steps depend on the time zone, so it is set before the file is opened.
 */
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/old_schema_builder.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QtTest>

#include <memory>
#include <time.h>
#include <tuple>

namespace {

// Gives the integers in the test rows one type, qint64, whatever type the literal has.
QVariant I(qint64 v) {
    return QVariant::fromValue(v);
}
const QVariant N; // NULL

// 2024-05-10T00:00:00Z and the day before.
constexpr qint64 kMay10Utc = 1715299200;
constexpr qint64 kMay9Utc = kMay10Utc - 86400;

// Takes a POSIX zone text, where the sign is reversed: "CST-8" lies 8 hours ahead of UTC. tzset()
// makes the C library take up the changed variable.
void setZone(const QByteArray &tz) {
    qputenv("TZ", tz);
    tzset();
}

// Opens the file the way the app does (creating or upgrading it), then closes it again.
void openWithApp(const QString &path) {
    AppDatabase db(path);
    // A statement is needed to bring an upgrade error out: the failure test below gets its
    // exception here and not from the constructor.
    await(db.customSelect(QStringLiteral("SELECT 1")));
    await(db.close());
}

// Values in extra replace the defaults. The fixed times 1000, 1100 and 1200 lie far in the past,
// so a row stamped by the upgrade is easy to tell from an untouched one.
QVariantMap task(const QString &id, const QVariantMap &extra = {}) {
    QVariantMap t{{"id", id},
                  {"title", "Task " + id},
                  {"created_at", I(1000)},
                  {"updated_at", I(1100)},
                  {"synced_at", I(1200)}};
    t.insert(extra);
    return t;
}

// A live, synced attribution unless extra says otherwise; setting deleted_at there makes it a
// deleted one.
QVariantMap attribution(const QString &session, const QString &taskId, const QVariantMap &extra = {}) {
    QVariantMap a{{"session_id", session}, {"task_id", taskId}, {"created_at", I(100)},
                  {"updated_at", I(200)},  {"user_id", "u1"},   {"deleted_at", N},
                  {"synced_at", I(300)}};
    a.insert(extra);
    return a;
}

// One row of every table with every column of the newest schema set, chosen so that no data step
// changes them: the session's attribution agrees with the task's count, no deadline is a whole
// day, and the repeating task is open.
struct FullRows {
    // t1 fills most of the optional columns and t2 leaves most of them NULL, so both kinds of
    // value pass through every table rebuild. The count of 1 in t1 matches its single session s1,
    // so a recount leaves the row alone.
    QList<QVariantMap> tasks{
        {{"id", "t1"},
         {"title", "Write report"},
         {"notes", "first draft"},
         {"estimated_pomodoros", I(4)},
         {"completed_pomodoros", I(1)},
         {"is_completed", I(0)},
         {"completed_at", N},
         {"is_pinned", I(1)},
         {"sort_order", I(-1000)},
         {"created_at", I(1700000000)},
         {"updated_at", I(1700000100)},
         {"user_id", "u1"},
         {"deleted_at", N},
         {"synced_at", I(1700000200)},
         {"parent_id", N},
         {"deadline", I(1700003600)},
         {"deadline_is_date_only", I(0)},
         {"reminder_at", I(1700001000)},
         {"last_reminded_at", I(1700001001)},
         {"repeat_type", "daily"},
         {"repeat_config", R"({"interval":1})"},
         {"repeat_end_date", I(1800000000)},
         {"repeat_template_id", N},
         {"repeat_instance_date", N},
         {"repeat_count", I(3)},
         {"is_template", I(0)},
         {"tags", "work,urgent"}},
        {{"id", "t2"},
         {"title", "Outline"},
         {"notes", N},
         {"estimated_pomodoros", N},
         {"completed_pomodoros", I(0)},
         {"is_completed", I(1)},
         {"completed_at", I(1700002000)},
         {"is_pinned", I(0)},
         {"sort_order", I(2000)},
         {"created_at", I(1700000500)},
         {"updated_at", I(1700002000)},
         {"user_id", N},
         {"deleted_at", I(1700005000)},
         {"synced_at", N},
         {"parent_id", "t1"},
         {"deadline", N},
         {"deadline_is_date_only", I(0)},
         {"reminder_at", N},
         {"last_reminded_at", N},
         {"repeat_type", "none"},
         {"repeat_config", N},
         {"repeat_end_date", N},
         {"repeat_template_id", N},
         {"repeat_instance_date", N},
         {"repeat_count", N},
         {"is_template", I(0)},
         {"tags", N}},
    };
    // s1 names a task and so yields one attribution; s2 has none and yields nothing.
    QList<QVariantMap> sessions{
        {{"id", "s1"},
         {"task_id", "t1"},
         {"note", "#work Write report went well"},
         {"type", "work"},
         {"started_at", I(1700010000)},
         {"ended_at", I(1700011500)},
         {"duration_minutes", I(25)},
         {"status", "completed"},
         {"created_at", I(1700010000)},
         {"updated_at", I(1700011500)},
         {"user_id", "u1"},
         {"deleted_at", N},
         {"synced_at", N}},
        {{"id", "s2"},
         {"task_id", N},
         {"note", N},
         {"type", "break"},
         {"started_at", I(1700011500)},
         {"ended_at", N},
         {"duration_minutes", I(5)},
         {"status", "running"},
         {"created_at", I(1700011500)},
         {"updated_at", I(1700011500)},
         {"user_id", N},
         {"deleted_at", N},
         {"synced_at", I(1700012000)}},
    };
    // Exactly what copying s1 gives, so it is expected whether the file had the table or not.
    QList<QVariantMap> attributions{
        {{"session_id", "s1"},
         {"task_id", "t1"},
         {"created_at", I(1700010000)},
         {"updated_at", I(1700011500)},
         {"user_id", "u1"},
         {"deleted_at", N},
         {"synced_at", N}},
    };
    QList<QVariantMap> settings{{{"key", "locale"}, {"value", "en"}},
                                {{"key", "timer_status"}, {"value", "idle"}}};
    QList<QVariantMap> profiles{
        {{"user_id", "u1"},
         {"nickname", "Potato"},
         {"country", "CN"},
         {"nickname_updated_at", I(1700000000)},
         {"anonymous_in_leaderboard", I(1)},
         {"created_at", I(1690000000)},
         {"updated_at", I(1700000000)},
         {"deleted_at", N},
         {"synced_at", I(1700000300)}},
    };

    // Pairs the rows with their table names, so that the tests can fill and compare the tables in
    // one loop.
    QList<QPair<QString, QList<QVariantMap>>> byTable() const {
        return {{"tasks", tasks},
                {"pomodoro_sessions", sessions},
                {"session_attributions", attributions},
                {"settings", settings},
                {"profiles", profiles}};
    }
};

// Sorts by the key of the table. The rows in FullRows are listed in that same order, so the lists
// can be compared directly.
QString keyOrder(const QString &table) {
    if (table == QLatin1String("session_attributions"))
        return QStringLiteral("session_id, task_id");
    if (table == QLatin1String("settings"))
        return QStringLiteral("key");
    if (table == QLatin1String("profiles"))
        return QStringLiteral("user_id");
    return QStringLiteral("id");
}

// What a column the old file lacked reads as after its upgrade: the boolean and counter columns
// take their default 0, the others NULL.
QVariant addedColumnValue(const QString &column) {
    // A column that a later version adds with a default other than NULL has to be handled here, or
    // the upgrade test expects NULL for it.
    static const QStringList zeroDefault{"completed_pomodoros",
                                         "is_completed",
                                         "is_pinned",
                                         "sort_order",
                                         "deadline_is_date_only",
                                         "is_template",
                                         "anonymous_in_leaderboard"};
    return zeroDefault.contains(column) ? I(0) : N;
}

using Snapshot = QMap<QString, QList<QVariantMap>>;

// Takes the tables from sqlite_master and not from a fixed list, so a table that an upgrade leaves
// behind or removes also makes two snapshots differ.
Snapshot snapshot(OldSchemaBuilder &file) {
    Snapshot out;
    const SqlResult tables =
        file.ex().select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const auto &row : tables.rows)
        out.insert(row.first().toString(), file.rows(row.first().toString()));
    return out;
}

// An unknown id gives an empty map, and asking that for a column gives an invalid QVariant, as N
// is.
QVariantMap rowById(OldSchemaBuilder &file, const QString &table, const QString &id) {
    const auto rows =
        file.ex().select(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table), {id}).maps();
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void upgradesEveryVersionKeepingRows_data();
    void upgradesEveryVersionKeepingRows();
    void newerVersionRunsNoStep();
    void attributionsFromSessionsAndTemplates();
    void wholeDayValuesMoveToUtcMidnight_data();
    void wholeDayValuesMoveToUtcMidnight();
    void parentLosesAttributionHeldBySubtask();
    void failedUpgradeLeavesFileAsItWas_data();
    void failedUpgradeLeavesFileAsItWas();

private:
    // The counter gives every call a new name, so the rows of a data-driven test do not open each
    // other's files.
    QString newPath() { return m_home->databasePath(QStringLiteral("db%1.sqlite").arg(++m_files)); }

    // Created in initTestCase() and kept for the whole run, since all the database files get their
    // paths from it.
    std::unique_ptr<TempHome> m_home;
    // The schema of a newly created file, against which the upgraded files are compared.
    QStringList m_freshShape;
    // The zone the tests start in; cleanup() goes back to it.
    QByteArray m_zone;
    int m_files = 0;
};

void TestSchemaUpgrade::initTestCase() {
    m_home = std::make_unique<TempHome>();
    m_zone = "CST-8"; // UTC+8 all year
    // Set before the first database is opened, because the upgrade turns whole-day values into
    // dates in the machine's zone.
    setZone(m_zone);
    const QString fresh = newPath();
    openWithApp(fresh);
    OldSchemaBuilder file(fresh);
    // A new schema version has to be entered here and in the other checks for 15.
    QCOMPARE(file.userVersion(), 15);
    m_freshShape = file.schemaShape();
    QVERIFY(!m_freshShape.isEmpty());
}

void TestSchemaUpgrade::cleanup() {
    // One test switches zones for its data rows. This runs after a failed row as well, so the next
    // test starts in UTC+8 again.
    setZone(m_zone);
}

void TestSchemaUpgrade::upgradesEveryVersionKeepingRows_data() {
    QTest::addColumn<int>("version");
    // One data row for each version the builder can write, the newest included, where the opening
    // has nothing to upgrade.
    for (int v = OldSchemaBuilder::kOldestVersion; v <= OldSchemaBuilder::kNewestVersion; ++v)
        QTest::addRow("from %d", v) << v;
}

// Every column the old file had keeps its value, every added column reads its default, the file
// ends at version 15 with the schema of a new file (column positions aside), and a file that is
// already at 15 is only checked.
void TestSchemaUpgrade::upgradesEveryVersionKeepingRows() {
    QFETCH(int, version);
    const QString path = newPath();
    const FullRows full;
    // The columns each table had before the upgrade. They have to be noted now, since the upgraded
    // file no longer tells which ones were added.
    QMap<QString, QStringList> oldColumns;
    {
        // The inner block closes the builder's connection before the app opens the same file.
        OldSchemaBuilder file(path);
        file.createSchema(version);
        QCOMPARE(file.userVersion(), version);
        for (const auto &[table, rows] : full.byTable()) {
            oldColumns.insert(table, file.columns(table));
            // No columns means that this version did not have the table yet.
            if (oldColumns.value(table).isEmpty())
                continue;
            for (const auto &row : rows)
                file.insertExisting(table, row);
        }
    }

    openWithApp(path);

    OldSchemaBuilder file(path);
    QCOMPARE(file.userVersion(), 15);
    // Compares the shape and not the exact SQL, since added columns stand at the end of a table
    // while a new file has them in their usual place.
    QCOMPARE(file.schemaShape(), m_freshShape);
    for (const auto &[table, rows] : full.byTable()) {
        QList<QVariantMap> expected;
        const QStringList had = oldColumns.value(table);
        // A file without profiles had none to keep; attributions are copied from the sessions.
        if (had.isEmpty() && table != QLatin1String("session_attributions"))
            continue;
        for (const auto &row : rows) {
            QVariantMap e;
            // Picks the expected value column by column. A column the old file had keeps its
            // value; for one it lacked the default counts, so without is_pinned in the old table
            // the 1 of t1 is expected as 0. A table that was missing altogether gets this far just
            // for the attributions, whose copied rows must equal the full ones.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                e.insert(it.key(),
                         had.isEmpty() || had.contains(it.key()) ? it.value() : addedColumnValue(it.key()));
            expected << e;
        }
        QCOMPARE(file.rows(table, keyOrder(table)), expected);
    }
}

void TestSchemaUpgrade::newerVersionRunsNoStep() {
    const QString path = newPath();
    Snapshot before;
    QStringList objectsBefore;
    {
        OldSchemaBuilder file(path);
        file.createSchema(15);
        // The schema is that of version 15, but the file claims to come from a later one.
        file.setUserVersion(16);
        // Rows every data step would change if it ran.
        file.insertExisting("tasks", task("p", {{"completed_pomodoros", I(7)},
                                                {"deadline", I(kMay10Utc + 3600)},
                                                {"deadline_is_date_only", I(1)},
                                                {"repeat_instance_date", I(kMay10Utc + 3600)}}));
        // A live subtask of "p". Both hold session "s" below, the case in which the step from
        // version 14 would take it from the parent.
        file.insertExisting("tasks", task("c", {{"parent_id", "p"}}));
        file.insertExisting("tasks", task("done", {{"is_completed", I(1)}, {"repeat_type", "daily"}}));
        file.insertExisting("pomodoro_sessions", {{"id", "s"},
                                                  {"task_id", "p"},
                                                  {"type", "work"},
                                                  {"started_at", I(1)},
                                                  {"duration_minutes", I(25)},
                                                  {"status", "completed"},
                                                  {"created_at", I(1)},
                                                  {"updated_at", I(1)}});
        file.insertExisting("session_attributions", attribution("s", "p"));
        file.insertExisting("session_attributions", attribution("s", "c"));
        // Taken after all rows are in, so it is the exact state that must come back.
        before = snapshot(file);
        objectsBefore = file.schemaObjects();
    }

    openWithApp(path);

    OldSchemaBuilder file(path);
    // The number goes down from 16 to 15, while schema and rows stay as they were.
    QCOMPARE(file.userVersion(), 15);
    // The full objects are compared here, which is stricter than the shape, as no table may be
    // rebuilt.
    QCOMPARE(file.schemaObjects(), objectsBefore);
    QCOMPARE(snapshot(file), before);
}

// From version 10: every session naming a task becomes one live attribution, whatever its type,
// status or deletion; the counts follow; completed legacy repeating tasks become templates.
void TestSchemaUpgrade::attributionsFromSessionsAndTemplates() {
    // The stored counts are chosen against the sessions below: "a" holds 1 but has three sessions,
    // "b" holds the right 1, and the deleted "c" holds 2 but has none.
    const QString path = newPath();
    {
        OldSchemaBuilder file(path);
        file.createSchema(10);
        file.insertExisting("tasks", task("a", {{"completed_pomodoros", I(1)}}));
        file.insertExisting("tasks", task("b", {{"completed_pomodoros", I(1)}}));
        file.insertExisting("tasks", task("c", {{"completed_pomodoros", I(2)}, {"deleted_at", I(900)}}));
        // Shared by the tasks that are complete; the cases below differ from "tpl" in one
        // condition each.
        const QVariantMap done{{"is_completed", I(1)}, {"completed_at", I(1500)}};
        auto with = [](QVariantMap m, const QVariantMap &more) {
            m.insert(more);
            return m;
        };
        // The one task that must become a template: complete, repeating, with no template of its
        // own and no parent.
        file.insertExisting("tasks", task("tpl", with(done, {{"repeat_type", "daily"}})));
        file.insertExisting("tasks", task("none", with(done, {{"repeat_type", "none"}})));
        file.insertExisting("tasks", task("nul", done));
        file.insertExisting(
            "tasks", task("inst", with(done, {{"repeat_type", "daily"}, {"repeat_template_id", "tpl"}})));
        file.insertExisting("tasks",
                            task("sub", with(done, {{"repeat_type", "weekly"}, {"parent_id", "tpl"}})));
        // Repeating like "tpl" but not complete, so it stays an ordinary task.
        file.insertExisting("tasks", task("open", {{"repeat_type", "daily"}}));

        struct S {
            const char *id;
            QVariant taskId;
            const char *type;
            const char *status;
            QVariant userId;
            QVariant deletedAt;
        };
        // Covers an abandoned session, a break and a deleted session, which are copied like the
        // others, and "sN" without a task, which is not.
        const QList<S> sessions{
            {"sA1", "a", "work", "abandoned", "u1", N},       {"sA2", "a", "break", "completed", N, N},
            {"sA3", "a", "work", "completed", "u1", I(7000)}, {"sB1", "b", "work", "completed", "u2", N},
            {"sN", N, "work", "completed", "u1", N},
        };
        qint64 n = 0;
        for (const auto &s : sessions) {
            // Gives each session its own times, so a copy that took them from the wrong session
            // would show.
            ++n;
            file.insertExisting("pomodoro_sessions", {{"id", s.id},
                                                      {"task_id", s.taskId},
                                                      {"type", s.type},
                                                      {"started_at", I(4000 + n)},
                                                      {"duration_minutes", I(25)},
                                                      {"status", s.status},
                                                      {"created_at", I(5000 + n)},
                                                      {"updated_at", I(6000 + n)},
                                                      {"user_id", s.userId},
                                                      {"deleted_at", s.deletedAt},
                                                      {"synced_at", I(8000)}});
        }
    }

    // The two readings around the opening enclose the stamp the upgrade sets, whose exact second
    // cannot be known beforehand.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    openWithApp(path);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    OldSchemaBuilder file(path);
    // Times and owner come from the session. deleted_at and synced_at are NULL even though the
    // sessions were synced at 8000 and sA3 was deleted at 7000, so the copies are live and still
    // to be pushed.
    auto copied = [](const char *session, const char *taskId, qint64 n, const QVariant &user) {
        return QVariantMap{{"session_id", session},
                           {"task_id", taskId},
                           {"created_at", I(5000 + n)},
                           {"updated_at", I(6000 + n)},
                           {"user_id", user},
                           {"deleted_at", N},
                           {"synced_at", N}};
    };
    const QList<QVariantMap> expected{copied("sA1", "a", 1, "u1"), copied("sA2", "a", 2, N),
                                      copied("sA3", "a", 3, "u1"), copied("sB1", "b", 4, "u2")};
    QCOMPARE(file.rows("session_attributions", "session_id, task_id"), expected);

    // Recounted rows are stamped now and wait to be pushed; deleted rows are recounted too.
    for (const char *id : {"a", "c"}) {
        const QVariantMap t = rowById(file, "tasks", id);
        QVERIFY2(t.value("updated_at").toLongLong() >= before && t.value("updated_at").toLongLong() <= after,
                 id);
        QVERIFY2(t.value("synced_at").isNull(), id);
    }
    // sA1, sA2 and sA3 all count, so the stored 1 becomes 3.
    QCOMPARE(rowById(file, "tasks", "a").value("completed_pomodoros"), I(3));
    // No session names "c", so its 2 falls to 0.
    QCOMPARE(rowById(file, "tasks", "c").value("completed_pomodoros"), I(0));
    // The count was right already, so the row keeps its old stamps and is not pushed again.
    const QVariantMap b = rowById(file, "tasks", "b");
    QCOMPARE(b.value("completed_pomodoros"), I(1));
    QCOMPARE(b.value("updated_at"), I(1100));
    QCOMPARE(b.value("synced_at"), I(1200));

    const QList<QPair<const char *, qint64>> templates{{"tpl", 1},  {"none", 0}, {"nul", 0},
                                                       {"inst", 0}, {"sub", 0},  {"open", 0}};
    for (const auto &[id, isTemplate] : templates) {
        const QVariantMap t = rowById(file, "tasks", id);
        QVERIFY2(t.value("is_template") == I(isTemplate), id);
        // Turning a task into a template does not touch its times, so it causes no new push.
        QVERIFY2(t.value("updated_at") == I(1100) && t.value("synced_at") == I(1200), id);
    }
}

void TestSchemaUpgrade::wholeDayValuesMoveToUtcMidnight_data() {
    // The last column tells what a value stored as 00:00 UTC on 10 May becomes, which depends on
    // the local date at that moment.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("offset"); // local minus UTC on 10 May 2024, in seconds
    QTest::addColumn<qint64>("utcMidnightBecomes");
    QTest::newRow("UTC+8") << QByteArray("CST-8") << qint64(8 * 3600) << kMay10Utc;
    // 00:00 UTC on 10 May is 19:00 on 9 May here, so the local date is the 9th and the value moves
    // back a whole day.
    QTest::newRow("UTC-5") << QByteArray("EST5") << qint64(-5 * 3600) << kMay9Utc;
    // The zone text carries its own rules for the clock change; in May summer time holds, so the
    // offset is 2 hours and not 1.
    QTest::newRow("Central Europe, summer time")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(2 * 3600) << kMay10Utc;
}

// From version 12, in the machine's zone: the local date of each whole-day deadline and instance
// date decides the UTC midnight it becomes.
void TestSchemaUpgrade::wholeDayValuesMoveToUtcMidnight() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, offset);
    QFETCH(qint64, utcMidnightBecomes);
    // Must come before the file is opened, since the upgrade reads the zone while it runs.
    setZone(zone);
    // Local midnight of 10 May as an instant. In UTC+8 this is 1715299200 - 28800 = 1715270400,
    // which is 16:00 UTC on the 9th.
    const qint64 localMidnight = kMay10Utc - offset;
    const QString path = newPath();
    {
        OldSchemaBuilder file(path);
        file.createSchema(12);
        auto dateOnly = [](const QVariant &deadline) {
            return QVariantMap{{"deadline", deadline}, {"deadline_is_date_only", I(1)}};
        };
        file.insertExisting("tasks", task("localMidnight", dateOnly(I(localMidnight))));
        file.insertExisting("tasks", task("utcMidnight", dateOnly(I(kMay10Utc))));
        // 23:30 local time, still 10 May, so it goes to the midnight of the 10th and is not
        // rounded up to the next day.
        file.insertExisting("tasks", task("lateEvening", dateOnly(I(localMidnight + 23 * 3600 + 1800))));
        file.insertExisting("tasks", task("noDeadline", dateOnly(N)));
        // The same instant as "localMidnight" but with a time of day that counts, so it must stay.
        file.insertExisting("tasks",
                            task("timed", {{"deadline", I(localMidnight)}, {"deadline_is_date_only", I(0)}}));
        // The instance date moves while the deadline, not marked as whole-day, keeps its hour.
        file.insertExisting("tasks", task("instMidnight", {{"repeat_template_id", "tpl"},
                                                           {"repeat_instance_date", I(localMidnight)},
                                                           {"deadline", I(localMidnight + 3600)}}));
        file.insertExisting("tasks",
                            task("instAfternoon", {{"repeat_template_id", "tpl"},
                                                   {"repeat_instance_date", I(localMidnight + 13 * 3600)}}));
        // Has no template id, yet its instance date moves like the others.
        file.insertExisting("tasks", task("instUtcMidnight", {{"repeat_instance_date", I(kMay10Utc)}}));
    }

    openWithApp(path);

    OldSchemaBuilder file(path);
    // Task id, then the expected deadline, then the expected instance date.
    const QList<std::tuple<const char *, QVariant, QVariant>> expected{
        {"localMidnight", I(kMay10Utc), N}, {"utcMidnight", I(utcMidnightBecomes), N},
        {"lateEvening", I(kMay10Utc), N},   {"noDeadline", N, N},
        {"timed", I(localMidnight), N},     {"instMidnight", I(localMidnight + 3600), I(kMay10Utc)},
        {"instAfternoon", N, I(kMay10Utc)}, {"instUtcMidnight", N, I(utcMidnightBecomes)},
    };
    for (const auto &[id, deadline, instanceDate] : expected) {
        const QVariantMap t = rowById(file, "tasks", id);
        QVERIFY2(t.value("deadline") == deadline,
                 qPrintable(QStringLiteral("%1 deadline %2").arg(id).arg(t.value("deadline").toString())));
        QVERIFY2(
            t.value("repeat_instance_date") == instanceDate,
            qPrintable(
                QStringLiteral("%1 instance %2").arg(id).arg(t.value("repeat_instance_date").toString())));
        // The move leaves the stamps alone, so these rows are not pushed again.
        QVERIFY2(t.value("updated_at") == I(1100) && t.value("synced_at") == I(1200), id);
    }
}

// From version 14: a session held by a live subtask no longer also counts for its parent.
void TestSchemaUpgrade::parentLosesAttributionHeldBySubtask() {
    const QString path = newPath();
    // Just the first pair must change: s1 is held by P and by its live subtask C1. The others each
    // miss one of the conditions, as noted beside them.
    QList<QVariantMap> attributions{
        attribution("s1", "P"),
        attribution("s1", "C1"),
        attribution("s2", "P"), // its subtask is deleted
        attribution("s2", "C2"),
        attribution("s3", "P"), // its subtask's attribution is deleted
        attribution("s3", "C3", {{"deleted_at", I(250)}}),
        attribution("s4", "C1"),
        attribution("s4", "P", {{"deleted_at", I(150)}, {"updated_at", I(150)}}), // already gone
        attribution("s5", "P"), // shared with a task that is no subtask of P
        attribution("s5", "Q"),
    };
    {
        OldSchemaBuilder file(path);
        file.createSchema(14);
        // The counts agree with the live attributions before the upgrade: s1, s2, s3 and s5 make 4
        // for P, s1 and s4 make 2 for C1.
        file.insertExisting("tasks", task("P", {{"completed_pomodoros", I(4)}}));
        file.insertExisting("tasks", task("C1", {{"parent_id", "P"}, {"completed_pomodoros", I(2)}}));
        file.insertExisting(
            "tasks", task("C2", {{"parent_id", "P"}, {"completed_pomodoros", I(1)}, {"deleted_at", I(900)}}));
        file.insertExisting("tasks", task("C3", {{"parent_id", "P"}}));
        file.insertExisting("tasks", task("Q", {{"completed_pomodoros", I(1)}}));
        for (const auto &a : attributions)
            file.insertExisting("session_attributions", a);
    }

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    openWithApp(path);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    OldSchemaBuilder file(path);
    // In rowid order the rows come back as they were inserted, so they can be matched with the
    // list by position.
    const QList<QVariantMap> rows = file.rows("session_attributions", "rowid");
    // The attribution is marked as deleted and its row stays, so the number of rows does not
    // change.
    QCOMPARE(rows.size(), attributions.size());
    const QVariantMap dropped = rows.first();
    const qint64 stamp = dropped.value("deleted_at").toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
    // Deletion and update carry the same stamp, and the cleared synced_at leaves the row waiting
    // to be pushed.
    QCOMPARE(dropped.value("updated_at"), I(stamp));
    QCOMPARE(dropped.value("synced_at"), N);
    for (int i = 1; i < rows.size(); ++i)
        QCOMPARE(rows.at(i), attributions.at(i));

    const QVariantMap p = rowById(file, "tasks", "P");
    // Losing s1 takes the count from 4 to 3, and the changed task is stamped and unsynced like the
    // attribution.
    QCOMPARE(p.value("completed_pomodoros"), I(3));
    QVERIFY(p.value("updated_at").toLongLong() >= before && p.value("updated_at").toLongLong() <= after);
    QCOMPARE(p.value("synced_at"), N);
    // The counts of these tasks did not change, so their rows must not be stamped either.
    const QList<QPair<const char *, qint64>> unchanged{{"C1", 2}, {"C2", 1}, {"C3", 0}, {"Q", 1}};
    for (const auto &[id, count] : unchanged) {
        const QVariantMap t = rowById(file, "tasks", id);
        QVERIFY2(t.value("completed_pomodoros") == I(count), id);
        QVERIFY2(t.value("updated_at") == I(1100) && t.value("synced_at") == I(1200), id);
    }
}

void TestSchemaUpgrade::failedUpgradeLeavesFileAsItWas_data() {
    QTest::addColumn<int>("version");
    // SQL that puts an object in the way of the upgrade; "removal" takes it away again, and
    // "error" is a part of the message SQLite then gives.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("removal");
    QTest::addColumn<QString>("error");
    // Takes the name of the temporary table that the rebuild of tasks wants to create.
    QTest::newRow("inside the tasks rebuild") << 6 << "CREATE TABLE tmp_for_copy_tasks (x)"
                                              << "DROP TABLE tmp_for_copy_tasks"
                                              << "already exists";
    // An index name is unique in the whole database, so an index on settings blocks the one for
    // attributions.
    QTest::newRow("index of the attribution table")
        << 5 << "CREATE INDEX idx_attributions_task ON settings (value)"
        << "DROP INDEX idx_attributions_task"
        << "already exists";
    // The column is there already, so adding it fails at a point where rows have been changed,
    // which must then be undone.
    QTest::newRow("after the data steps")
        << 10 << "ALTER TABLE profiles ADD COLUMN anonymous_in_leaderboard INTEGER"
        << "ALTER TABLE profiles DROP COLUMN anonymous_in_leaderboard"
        << "duplicate column";
}

// An upgrade that meets an object in its way partway through leaves the version, the schema and
// every row as they were; the same database object keeps failing, and a new one over the file
// tries again from the stored version.
void TestSchemaUpgrade::failedUpgradeLeavesFileAsItWas() {
    QFETCH(int, version);
    QFETCH(QString, obstacle);
    QFETCH(QString, removal);
    QFETCH(QString, error);
    const QString path = newPath();
    Snapshot before;
    QStringList objectsBefore;
    {
        OldSchemaBuilder file(path);
        file.createSchema(version);
        const FullRows full;
        for (const auto &[table, rows] : full.byTable())
            if (!file.columns(table).isEmpty())
                for (const auto &row : rows)
                    file.insertExisting(table, row);
        // Rows that the data steps change before the failure, so their undoing shows.
        file.insertExisting("pomodoro_sessions", {{"id", "s3"},
                                                  {"task_id", "t1"},
                                                  {"type", "work"},
                                                  {"started_at", I(1)},
                                                  {"duration_minutes", I(25)},
                                                  {"status", "completed"},
                                                  {"created_at", I(1)},
                                                  {"updated_at", I(1)}});
        file.insertExisting("tasks",
                            task("t3", {{"deadline", I(kMay10Utc + 3600)}, {"deadline_is_date_only", I(1)}}));
        file.insertExisting("tasks", task("t4", {{"is_completed", I(1)}, {"repeat_type", "daily"}}));
        // Run after the rows are in and before the snapshot, so the obstacle itself is part of the
        // state that must survive.
        file.ex().execute(obstacle);
        before = snapshot(file);
        objectsBefore = file.schemaObjects();
    }

    {
        AppDatabase db(path);
        try {
            await(db.customSelect(QStringLiteral("SELECT 1")));
            QFAIL("the upgrade should have failed");
        } catch (const SqliteException &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        }
        // The same object must go on refusing and not carry on with a half-upgraded file.
        QVERIFY_THROWS_EXCEPTION(SqliteException, await(db.customSelect(QStringLiteral("SELECT 1"))));
        await(db.close());
    }
    {
        OldSchemaBuilder file(path);
        // The old number is what makes the next opening run the steps again from the start.
        QCOMPARE(file.userVersion(), version);
        QCOMPARE(file.schemaObjects(), objectsBefore);
        QCOMPARE(snapshot(file), before);
        // With the obstacle gone, nothing is left that stops the second attempt.
        file.ex().execute(removal);
    }

    openWithApp(path);

    OldSchemaBuilder file(path);
    QCOMPARE(file.userVersion(), 15);
    QCOMPARE(file.schemaShape(), m_freshShape);
    // s1 and s3 make 2. Together with the next checks this shows that the second attempt ran the
    // data steps in full, and once.
    QCOMPARE(rowById(file, "tasks", "t1").value("completed_pomodoros"), I(2));
    QCOMPARE(rowById(file, "tasks", "t3").value("deadline"), I(kMay10Utc)); // 08:00 local in UTC+8
    QCOMPARE(rowById(file, "tasks", "t4").value("is_template"), I(1));
    QCOMPARE(file.rows("settings").size(), 2);
    // s1, s2 and the added s3; neither attempt lost or doubled a session.
    QCOMPARE(file.rows("pomodoro_sessions").size(), 3);
}

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schema_upgrade.moc"
