/*
 * Checks the demo mode: how its switches are read from the environment, which file it uses, and
 * which rows seeding leaves in the database. A fixed clock and a pinned time zone let the tables
 * of expected tasks and sessions hold exact times, all counted from kNow and its midnight. The
 * seeding tests first put a user's rows into the database, run seedDemoDatabase() and read the
 * tables back, so that they see what was replaced as well as what was added. Databases are opened
 * after TempHome has been set up, because the default path is taken from the home directory.
 */
#include "core/demo_seed.h"
#include "data/repositories/settings_repository.h"
#include "support/store_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtTest>

using namespace storetest;

namespace {

// 14:37:12.345 on a day well away from a daylight-saving change.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(14, 37, 12, 345), Qt::LocalTime);
const QDateTime kMidnight = local(2026, 3, 10);

// "NAME=value;NAME2=" as an environment; a name that is not listed is unset.
EnvLookup envOf(const QString &spec) {
    // Filled once and then copied into the returned lookup, which therefore stays valid after this
    // function returns.
    QHash<QString, QString> vars;
    for (const QString &part : spec.split(';', Qt::SkipEmptyParts)) {
        // The split is at the first "=". "QLM_LOCALE=" gives the name QLM_LOCALE with an empty
        // value, which counts as set and is not the same as a missing name.
        const qsizetype eq = part.indexOf('=');
        vars.insert(part.left(eq), part.mid(eq + 1));
    }
    return [vars](const QString &name) -> std::optional<QString> {
        // Unset and empty must stay distinct here, because the language and tab switches fall back
        // to the plain name in the first case and not in the second.
        if (!vars.contains(name))
            return std::nullopt;
        return vars.value(name);
    };
}

// One row of the tasks table as seeding should leave it. An optional without a value stands for
// NULL in the column.
struct ExpectedTask {
    QString id, en, zh;
    std::optional<QString> tags;
    std::optional<qint64> estimated;
    // Compared with completedPomodoros. It is a stored counter and not the number of sessions in
    // expectedSessions(): demo-task-spec has 2 here and eight sessions there.
    qint64 done;
    // Also decides the expected isCompleted: a task with a time here must be completed, one
    // without must not.
    std::optional<QDateTime> completedAt;
    bool pinned;
    std::optional<QString> parent;
    std::optional<QDateTime> deadline;
    // Siblings are 1000 or more apart, and subtasks count from 0 again under their parent, so
    // demo-task-spec and demo-task-report-draft both have 0.
    qint64 sort;
};

const std::nullopt_t none = std::nullopt;

// The order matters: the test compares this list by position with the rows in rowid order, which
// is the order of insertion.
QList<ExpectedTask> expectedTasks() {
    const QString report = "demo-task-report";
    return {
        {"demo-task-spec", "Write product spec", "写产品文档", "work", 4, 2, none, true, none, none, 0},
        {"demo-task-email", "Reply to client email", "回复客户邮件", "work", none, 1, local(2026, 3, 10, 11),
         false, none, none, 1000},
        {"demo-task-read", "Read Chapter 4 of the systems design book", "读系统设计书第 4 章", "study", none,
         0, none, false, none, none, 2000},
        {"demo-task-gym", "Gym — leg day", "健身房 — 练腿", "health", none, 0, none, false, none,
         local(2026, 3, 10, 18), 3000},
        {"demo-task-callmom", "Call mom", "给妈妈打电话", "personal", none, 0, none, false, none, none, 4000},
        {"demo-task-report", "Quarterly report", "季度报告", "work", 3, 1, none, true, none, none, 5000},
        {"demo-task-report-draft", "Draft outline", "起草大纲", none, none, 1, local(2026, 3, 9, 16), false,
         report, none, 0},
        {"demo-task-report-figures", "Pull quarterly figures", "拉取季度数据", none, none, 0, none, false,
         report, none, 1000},
        {"demo-task-report-review", "Review with team", "和团队复核", none, none, 0, none, false, report,
         none, 2000},
        {"demo-task-plan", "Weekly planning", "周计划", "work", none, 2, local(2026, 3, 8, 10), false, none,
         none, 10000},
        {"demo-task-pr", "Review pull requests", "代码评审", "work", none, 3, local(2026, 3, 9, 15), false,
         none, none, 11000},
        {"demo-task-course", "Online course: distributed systems", "在线课程:分布式系统", "study", none, 1,
         local(2026, 3, 10, 9), false, none, none, 12000},
    };
}

// (start, task) of the 28 finished sessions.
QList<QPair<QDateTime, QString>> expectedSessions() {
    // Each entry is the day relative to today, the hour of the start and the end of the task id.
    // {-1, 14, "report-draft"} is 9 March, 14:00, for demo-task-report-draft.
    const QList<std::tuple<int, int, const char *>> list = {
        {0, 9, "course"},  {0, 10, "email"},   {0, 11, "spec"},    {0, 12, "spec"},
        {0, 14, "report"}, {0, 15, "spec"},    {-1, 10, "pr"},     {-1, 14, "report-draft"},
        {-1, 16, "plan"},  {-2, 9, "plan"},    {-2, 10, "plan"},   {-2, 11, "spec"},
        {-2, 14, "read"},  {-2, 15, "pr"},     {-7, 10, "spec"},   {-8, 14, "pr"},
        {-9, 9, "plan"},   {-11, 15, "read"},  {-13, 11, "email"}, {-14, 9, "spec"},
        {-14, 10, "spec"}, {-14, 11, "email"}, {-14, 14, "plan"},  {-15, 10, "pr"},
        {-16, 9, "spec"},  {-16, 14, "pr"},    {-18, 15, "read"},  {-20, 11, "course"},
    };
    QList<QPair<QDateTime, QString>> out;
    // Days are added as 86400 seconds each, which reaches the intended hour only while no clock
    // change lies between that day and kMidnight. The earliest entry is 20 days back.
    for (const auto &[day, hour, task] : list)
        out.append(
            {kMidnight.addSecs(qint64(day) * 86400 + hour * 3600), QStringLiteral("demo-task-") + task});
    return out;
}

// Runs a query and waits for its rows as typed values. The statement has to select the columns
// that the table's row type is read from, so the callers use SELECT *.
template <typename Table> QList<typename Table::Row> rowsOf(AppDatabase *db, QString sql) {
    // The statement is captured by value, so the callback holds its own copy for whenever the
    // database runs it.
    return await(db->run([sql](SqlExecutor &ex) {
        static const Table t;
        return ex.selectRows(t, sql);
    }));
}

// Rows of every seeded kind that seeding must replace, and settings and a profile it must keep.
void insertUserData(AppDatabase *db) {
    await(db->run([](SqlExecutor &ex) {
        const QDateTime t = local(2026, 2, 1, 9);
        ex.insert(TasksTable(), tasksCompanionInsert("user-task", "Mine", t, t));
        // The status is "completed" so that this row would turn up among the finished demo
        // sessions if seeding left it behind. Its id is no UUID and would fail the check there.
        ex.insert(PomodoroSessionsTable(),
                  pomodoroSessionsCompanionInsert("user-session", "work", t, 25, "completed", t, t));
        // Ties the user's session to the user's task, so that a seeding which forgot this table
        // would leave one attribution too many.
        SessionAttributionsCompanion a;
        a.sessionId = QStringLiteral("user-session");
        a.taskId = QStringLiteral("user-task");
        a.createdAt = t;
        a.updatedAt = t;
        ex.insert(SessionAttributionsTable(), a);
        ex.insert(ProfilesTable(), profilesCompanionInsert("user-1", "Nick", t, t));
    }));
    // Two kinds of settings are mixed here. Seeding must overwrite locale and timer_phase and
    // remove timer_remainingSeconds, while workDuration and _auth_cached_user_id must come through
    // unchanged.
    const SettingsRepository settings{SettingsDao(db)};
    await(settings.setString("workDuration", "50"));
    await(settings.setString("locale", "fr"));
    await(settings.setString("timer_remainingSeconds", "300"));
    await(settings.setString("timer_phase", "rest"));
    await(settings.setString("_auth_cached_user_id", "user-1"));
}

// Includes the running session, so a freshly seeded database gives 29 ids: 28 finished ones and
// demo-active-session.
QStringList sessionIds(AppDatabase *db) {
    QStringList ids;
    for (const auto &s : rowsOf<PomodoroSessionsTable>(db, "SELECT * FROM pomodoro_sessions"))
        ids << s.id;
    return ids;
}

} // namespace

class TestDemoSeed : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Qt Test calls this before each test function and each data row, and cleanup() after it. A
    // test may therefore move the clock itself without affecting the next one.
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void switches_data();
    void switches();
    void processSwitchesAreReadOnce();
    void demoFileIsBesideTheRealFile();
    void refusesTheRealDatabaseFile();
    void seedsTheDemoRows_data();
    void seedsTheDemoRows();
    void seedingAgainReplacesTheSessions();
};

void TestDemoSeed::switches_data() {
    QTest::addColumn<QString>("env");
    QTest::addColumn<bool>("seed");
    QTest::addColumn<std::optional<QString>>("locale");
    QTest::addColumn<std::optional<int>>("tab");
    // The empty values need their full type, because QTestData checks the type of each value
    // against its column and a bare std::nullopt would not match.
    const std::optional<QString> noLocale;
    const std::optional<int> noTab;
    const std::optional<QString> en = QStringLiteral("en"), zh = QStringLiteral("zh");

    QTest::newRow("nothing set") << "" << false << noLocale << noTab;
    QTest::newRow("prefixed") << "QLM_SEED_DEMO=1;QLM_LOCALE=zh;QLM_INITIAL_TAB=2" << true << zh
                              << std::optional<int>(2);
    QTest::newRow("plain names") << "seed=1;locale=en;tab=0" << true << en << std::optional<int>(0);
    // The demo switch falls back whenever the prefixed value is not "1".
    QTest::newRow("seed: prefixed 0, plain 1") << "QLM_SEED_DEMO=0;seed=1" << true << noLocale << noTab;
    QTest::newRow("seed: prefixed 1, plain 0") << "QLM_SEED_DEMO=1;seed=0" << true << noLocale << noTab;
    // Two near misses in one row: "true" is not "1", and the plain value is " 1" with a leading
    // blank, which is not trimmed.
    QTest::newRow("seed: only exactly 1") << "QLM_SEED_DEMO=true;seed= 1" << false << noLocale << noTab;
    // Language and tab fall back only when the prefixed variable is not set at all.
    QTest::newRow("locale: fr hides plain zh") << "QLM_LOCALE=fr;locale=zh" << false << noLocale << noTab;
    // The variable is set, though empty, so the plain "en" is not looked at and no language
    // results.
    QTest::newRow("locale: empty hides plain en") << "QLM_LOCALE=;locale=en" << false << noLocale << noTab;
    QTest::newRow("locale: case matters") << "QLM_LOCALE=EN" << false << noLocale << noTab;
    // The rows accept 0, 1 and 2 and refuse 3 and -1. A refused prefixed value gives no tab at
    // all, even though the plain name holds a valid 1.
    QTest::newRow("tab: out of range") << "QLM_INITIAL_TAB=3;tab=1" << false << noLocale << noTab;
    QTest::newRow("tab: negative") << "QLM_INITIAL_TAB=-1" << false << noLocale << noTab;
    QTest::newRow("tab: not a number") << "QLM_INITIAL_TAB=x" << false << noLocale << noTab;
    QTest::newRow("tab: empty hides plain") << "QLM_INITIAL_TAB=;tab=1" << false << noLocale << noTab;
    QTest::newRow("tab: plain") << "tab=1" << false << noLocale << std::optional<int>(1);
}

void TestDemoSeed::switches() {
    QFETCH(QString, env);
    QFETCH(bool, seed);
    QFETCH(std::optional<QString>, locale);
    QFETCH(std::optional<int>, tab);
    // The functions take the lookup as a parameter, so these cases run without touching the
    // environment of the process.
    const EnvLookup lookup = envOf(env);
    QCOMPARE(demoSeedFrom(lookup), seed);
    QCOMPARE(demoLocaleFrom(lookup), locale);
    QCOMPARE(demoInitialTabFrom(lookup), tab);
}

void TestDemoSeed::processSwitchesAreReadOnce() {
    // The variables must be set before the first call of kDemoSeed(), kDemoLocale() or
    // kDemoInitialTab() in this process, because that call fixes the value. An earlier test that
    // used one of them would break this one.
    qputenv("QLM_SEED_DEMO", "1");
    qputenv("QLM_LOCALE", "zh");
    // Removed and not emptied: an empty value would hide the plain "tab", and kDemoInitialTab()
    // would not give 2.
    qunsetenv("QLM_INITIAL_TAB");
    qputenv("tab", "2");
    QCOMPARE(processEnvironmentValue("QLM_LOCALE"), std::optional<QString>(QStringLiteral("zh")));
    QCOMPARE(processEnvironmentValue("QLM_INITIAL_TAB"), std::optional<QString>());
    QVERIFY(kDemoSeed());
    QCOMPARE(kDemoLocale(), std::optional<QString>(QStringLiteral("zh")));
    QCOMPARE(kDemoInitialTab(), std::optional<int>(2));
    // Later changes of the environment do not reach the switches of this run.
    qputenv("QLM_SEED_DEMO", "0");
    qputenv("QLM_LOCALE", "en");
    qputenv("QLM_INITIAL_TAB", "0");
    QVERIFY(kDemoSeed());
    QCOMPARE(kDemoLocale(), std::optional<QString>(QStringLiteral("zh")));
    QCOMPARE(kDemoInitialTab(), std::optional<int>(2));
    // The environment belongs to the whole process, so the variables are removed for the tests
    // that follow. The three switches keep the values they have read.
    for (const char *name : {"QLM_SEED_DEMO", "QLM_LOCALE", "QLM_INITIAL_TAB", "tab"})
        qunsetenv(name);
}

void TestDemoSeed::demoFileIsBesideTheRealFile() {
    TempHome home;
    const QString real = AppDatabase::defaultFilePath();
    QVERIFY(!real.isEmpty());
    // Makes sure that the default path has moved into the temporary home before anything is
    // derived from it.
    QVERIFY(real.startsWith(home.path()));
    QCOMPARE(demoDatabaseFilePath(), QFileInfo(real).absolutePath() + "/demo/quillmere_db.sqlite");
}

void TestDemoSeed::refusesTheRealDatabaseFile() {
    TempHome home;
    const QString real = AppDatabase::defaultFilePath();
    const QString dir = QFileInfo(real).absolutePath();
    // The same file spelled another way is refused too.
    for (const QString &path : {real, dir + "/./" + QFileInfo(real).fileName()}) {
        // Both rounds open the same file, so the database is closed at the end of each round,
        // before the other spelling is tried.
        AppDatabase db(path);
        insertUserData(&db);
        // Sorted by key, so that the comparison after the refusal does not depend on the order in
        // which rows come back.
        const auto before = await(db.customSelect("SELECT * FROM settings ORDER BY key"));
        // The exception is caught into a flag so that the check can report which spelling of the
        // path was let through.
        bool refused = false;
        try {
            await(seedDemoDatabase(&db, "en"));
        } catch (const DemoSeedRefusedException &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(path));
        // One row in each table means that the refusal came before any deletion or insertion, not
        // halfway through the work.
        QCOMPARE(await(db.customSelect("SELECT id FROM tasks")).size(), 1);
        QCOMPARE(await(db.customSelect("SELECT id FROM pomodoro_sessions")).size(), 1);
        QCOMPARE(await(db.customSelect("SELECT * FROM session_attributions")).size(), 1);
        QCOMPARE(await(db.customSelect("SELECT * FROM settings ORDER BY key")), before);
        // The next round inserts the same fixed ids into the same file, which would clash with
        // rows left over. The settings can stay, as setString() writes the same keys again.
        await(db.customStatement("DELETE FROM tasks"));
        await(db.customStatement("DELETE FROM pomodoro_sessions"));
        await(db.customStatement("DELETE FROM session_attributions"));
        await(db.customStatement("DELETE FROM profiles"));
        await(db.close());
    }
}

void TestDemoSeed::seedsTheDemoRows_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

void TestDemoSeed::seedsTheDemoRows() {
    QFETCH(QString, locale);
    TempHome home;
    const QString path = demoDatabaseFilePath();
    // The directory must be missing at this point. The check after seeding then shows that using
    // the database created it along with the file.
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    AppDatabase db(path);
    // Put in before seeding, so that the exact counts and lists below also prove that the user's
    // task, session and attribution are gone.
    insertUserData(&db);
    await(seedDemoDatabase(&db, locale));
    QVERIFY(QFileInfo::exists(path));
    // The real file was never created.
    QVERIFY(!QFileInfo::exists(AppDatabase::defaultFilePath()));

    // kNow cut to whole seconds, 14:37:12.000, which is what the date columns give back. Comparing
    // them with kNow itself would fail by 345 ms.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow.toSecsSinceEpoch());
    const QList<Task> tasks = rowsOf<TasksTable>(&db, "SELECT * FROM tasks ORDER BY rowid");
    const QList<ExpectedTask> expected = expectedTasks();
    // A wrong count ends the test here, before expected.at(i) could be asked for an index that the
    // list does not have.
    QCOMPARE(tasks.size(), expected.size());
    for (int i = 0; i < tasks.size(); ++i) {
        const Task &t = tasks.at(i);
        const ExpectedTask &e = expected.at(i);
        QCOMPARE(t.id, e.id);
        QCOMPARE(t.title, locale == "zh" ? e.zh : e.en);
        QCOMPARE(t.tags, e.tags);
        QCOMPARE(t.estimatedPomodoros, e.estimated);
        QCOMPARE(t.completedPomodoros, e.done);
        QCOMPARE(t.isCompleted, e.completedAt.has_value());
        QCOMPARE(t.completedAt, e.completedAt);
        QCOMPARE(t.isPinned, e.pinned);
        QCOMPARE(t.parentId, e.parent);
        QCOMPARE(t.deadline, e.deadline);
        QCOMPARE(t.sortOrder, e.sort);
        // 2592000 seconds are 30 days, so the tasks count as created on 8 February at midnight,
        // before the earliest session.
        QCOMPARE(t.createdAt, kMidnight.addSecs(-2592000));
        QCOMPARE(t.updatedAt, now);
        // Fields that the seed leaves unset or false in all tasks. A user id or sync time here
        // would mark demo data as belonging to an account or as synced.
        QVERIFY(!t.userId && !t.syncedAt && !t.deletedAt && !t.isTemplate && !t.deadlineIsDateOnly);
        QVERIFY(!t.repeatType && !t.reminderAt);
    }

    const QList<PomodoroSession> sessions =
        rowsOf<PomodoroSessionsTable>(&db, "SELECT * FROM pomodoro_sessions WHERE status = 'completed'");
    QList<QPair<QDateTime, QString>> seen;
    QSet<QString> ids;
    for (const PomodoroSession &s : sessions) {
        // The finished sessions get random version 4 UUIDs, unlike the tasks with their fixed ids.
        // For this reason they are matched below by start time and task.
        QVERIFY2(!QUuid::fromString(s.id).isNull() && QUuid::fromString(s.id).version() == QUuid::Random,
                 qPrintable(s.id));
        ids.insert(s.id);
        QCOMPARE(s.type, QStringLiteral("work"));
        QCOMPARE(s.durationMinutes, 25);
        // 25 minutes are 1500 seconds: a session started at 09:00 ends at 09:25.
        QCOMPARE(s.endedAt, std::optional<QDateTime>(s.startedAt.addSecs(1500)));
        QCOMPARE(s.createdAt, s.startedAt);
        QCOMPARE(s.updatedAt, now);
        QVERIFY(!s.note && !s.userId && !s.syncedAt);
        // A missing task becomes an empty string, which no expected entry has, so it shows up as a
        // difference in the list.
        seen.append({s.startedAt, s.taskId.value_or(QString())});
    }
    // Counting the set and not the rows also catches an id that was used twice.
    QCOMPARE(ids.size(), 28);
    auto byTime = [](const auto &a, const auto &b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    };
    QList<QPair<QDateTime, QString>> want = expectedSessions();
    // The query sets no order and the expected list runs from today backwards, so both are sorted
    // the same way before they are compared.
    std::sort(seen.begin(), seen.end(), byTime);
    std::sort(want.begin(), want.end(), byTime);
    QCOMPARE(seen, want);

    // One attribution per finished session, to its task, made when it ended.
    const QList<SessionAttribution> attributions =
        rowsOf<SessionAttributionsTable>(&db, "SELECT * FROM session_attributions");
    QCOMPARE(attributions.size(), 28);
    for (const SessionAttribution &a : attributions) {
        // With 28 attributions for 28 sessions, the search shows that each one points to a
        // finished session. The running session must have none yet.
        const auto it = std::find_if(sessions.begin(), sessions.end(),
                                     [&](const PomodoroSession &s) { return s.id == a.sessionId; });
        QVERIFY(it != sessions.end());
        QCOMPARE(std::optional<QString>(a.taskId), it->taskId);
        QCOMPARE(std::optional<QDateTime>(a.createdAt), it->endedAt);
        QCOMPARE(a.updatedAt, now);
        QVERIFY(!a.userId && !a.syncedAt);
    }

    const QList<PomodoroSession> running =
        rowsOf<PomodoroSessionsTable>(&db, "SELECT * FROM pomodoro_sessions WHERE status <> 'completed'");
    QCOMPARE(running.size(), 1);
    const PomodoroSession &r = running.first();
    QCOMPARE(r.id, QStringLiteral("demo-active-session"));
    QCOMPARE(r.status, QStringLiteral("running"));
    QCOMPARE(r.type, QStringLiteral("work"));
    QCOMPARE(r.durationMinutes, 25);
    QCOMPARE(r.taskId, std::optional<QString>(QStringLiteral("demo-task-spec")));
    // 568 seconds have passed and 932 are left, together the 1500 of a full period. That puts the
    // start at 14:27:44.
    QCOMPARE(r.startedAt, now.addSecs(-568));
    QCOMPARE(r.createdAt, now);
    QCOMPARE(r.updatedAt, now);
    QVERIFY(!r.endedAt && !r.userId);

    // The timer state as the engine reads it: a running work period with 932 of 1500 s left.
    const SettingsRepository settings{SettingsDao(&db)};
    // An empty string and std::nullopt differ here: the pending attribution is stored as empty,
    // whereas timer_remainingSeconds, which insertUserData() had set to 300, must be gone. The end
    // is 14:37:12.345 plus 932 seconds, or 15 min 32 s, which gives 14:52:44.345.
    const QList<QPair<QString, std::optional<QString>>> keys = {
        {"timer_phase", "work"},
        {"timer_status", "running"},
        {"timer_totalSeconds", "1500"},
        {"timer_endAt", "2026-03-10T14:52:44.345"},
        {"timer_activeSessionId", "demo-active-session"},
        {"timer_activeTaskId", "demo-task-spec"},
        {"timer_completedWorkCount", "0"},
        {"timer_pendingAttributionSessionId", ""},
        {"timer_remainingSeconds", std::nullopt},
        {"locale", locale},
        // Other settings stay.
        {"workDuration", "50"},
        {"_auth_cached_user_id", "user-1"},
    };
    for (const auto &[key, value] : keys)
        QCOMPARE(await(settings.getString(key)), value);
    // Parses the stored text again, to show that it reads back as the same local time with its
    // milliseconds.
    QCOMPARE(QDateTime::fromString(*await(settings.getString("timer_endAt")), Qt::ISODateWithMs),
             kNow.addSecs(932));
    // Checks the language through load() too, since the loop above reads just the raw string.
    QCOMPARE(await(settings.load()).locale, locale);
    QCOMPARE(await(db.customSelect("SELECT * FROM profiles")).size(), 1);
    await(db.close());
}

void TestDemoSeed::seedingAgainReplacesTheSessions() {
    TempHome home;
    AppDatabase db(demoDatabaseFilePath());
    await(seedDemoDatabase(&db, "en"));
    // Ordered by id, so that the comparison after the second run does not depend on the order of
    // insertion.
    const QStringList firstTasks = [&] {
        QStringList ids;
        for (const auto &t : rowsOf<TasksTable>(&db, "SELECT * FROM tasks ORDER BY id"))
            ids << t.id;
        return ids;
    }();
    const QStringList firstSessions = sessionIds(&db);

    // One minute later and in the other language: neither may change which task ids exist.
    Clock::setFixed(kNow.addSecs(60));
    await(seedDemoDatabase(&db, "zh"));
    QStringList again;
    for (const auto &t : rowsOf<TasksTable>(&db, "SELECT * FROM tasks ORDER BY id"))
        again << t.id;
    QCOMPARE(again, firstTasks);
    const QStringList secondSessions = sessionIds(&db);
    // 28 finished sessions and the running one. If the second run only added rows, there would be
    // more.
    QCOMPARE(secondSessions.size(), 29);
    // The running session has a fixed id and so appears in both runs. The others must have new
    // ids, which shows that the old rows were replaced.
    for (const QString &id : secondSessions)
        QVERIFY(id == "demo-active-session" || !firstSessions.contains(id));
    QCOMPARE(await(db.customSelect("SELECT * FROM session_attributions")).size(), 28);
    // An attribution kept from the first run would name a session that no longer exists, and this
    // query would find it.
    QCOMPARE(await(db.customSelect("SELECT * FROM session_attributions WHERE session_id NOT IN "
                                   "(SELECT id FROM pomodoro_sessions)"))
                 .size(),
             0);
    // Tags stay the same lower-case words in Chinese.
    QCOMPARE(
        await(db.customSelect("SELECT tags FROM tasks WHERE id = 'demo-task-gym'")).first().value("tags"),
        QVariant(QStringLiteral("health")));
    await(db.close());
}

QTEST_GUILESS_MAIN(TestDemoSeed)
#include "tst_demo_seed.moc"
