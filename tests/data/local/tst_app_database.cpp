/*
 * Exercises AppDatabase on real SQLite files: how a file is created, reopened, restamped or
 * refused, how rows map to and from typed objects, and how errors reach the caller. Constructing
 * the object does not open the file; the first statement does, so opening errors come out of that
 * statement's await. Work goes in through run, customSelect, customStatement or transaction and is
 * carried out on a worker thread. Trace records what was executed and where, while raw sqlite3
 * handles prepare or inspect a file independently of the object. TempHome is declared ahead of the
 * database, so the database is destroyed first.
 */
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QFile>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Text without an offset is read as local time, and the milliseconds may be left out.
QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// Writes a file with the given user_version directly through SQLite.
void stampVersion(const QString &path, int version, const QString &extraSql = {}) {
    // sqlite3_open creates the file if it is absent, so this can prepare a path before any
    // AppDatabase has used it.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    if (!extraSql.isEmpty())
        QCOMPARE(sqlite3_exec(db, extraSql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const QByteArray pragma = QByteArray("PRAGMA user_version = ") + QByteArray::number(version);
    QCOMPARE(sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closing here leaves no connection behind that could hold a lock when an AppDatabase opens
    // the same path.
    sqlite3_close(db);
}

// Collects executed SQL and the threads it ran on. The callback runs on the database's worker
// thread, hence the mutex; the tests read the fields after await has returned. Attach it before
// the first statement, or the version read done at opening goes unrecorded. The callback captures
// this, so the Trace has to be alive whenever a statement runs.
struct Trace {
    QMutex mutex;
    QStringList statements;
    QSet<QThread *> threads;
    void attach(AppDatabase &db) {
        db.setTraceCallback([this](const QString &sql) {
            QMutexLocker lock(&mutex);
            statements << sql;
            threads.insert(QThread::currentThread());
        });
    }
};

// Fills the id, title and both time stamps, which is enough to pass insert validation. The id is
// the only input, so two calls with the same id give rows that collide on the primary key.
TasksCompanion minimalTask(const QString &id) {
    const QDateTime now = at("2026-03-01T10:00:00");
    return tasksCompanionInsert(id, QStringLiteral("Title ") + id, now, now);
}

}  // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    void newFileHasSchema();
    void defaultLocationIsInAppDataDir();
    void currentFileOpensWithoutSchemaWork();
    void newerFileIsStampedWithoutChanges();
    void timesKeepWholeSeconds();
    void insertValidationNamesMissingColumnsInOrder();
    void nicknameLengthInUtf16Units_data();
    void nicknameLengthInUtf16Units();
    void mappingRequiresRequiredColumns();
    void closedDatabaseRefusesStatements();
    void unopenableFileIsTriedAgain();
    void lockAtOpeningFailsOnlyThatStatement();
    void failedCreationSticksAndLeavesFileUntouched();
    void sqlRunsOnWorkerThread();
    void secondConnectionWaitsForLocks();
    void constraintErrorsReachCaller();
};

void TestAppDatabase::newFileHasSchema() {
    TempHome home;
    AppDatabase db(home.databasePath());
    // This first statement also opens the file, so the schema must be complete and stamped before
    // the query itself is answered.
    QCOMPARE(await(db.customSelect(QStringLiteral("PRAGMA user_version;"))).first().value("user_version").toInt(), 15);

    // Ordering by rowid lists the objects as they were created, five tables and then eight
    // indexes. The name filter drops the indexes SQLite adds by itself for primary keys.
    const auto entities = await(db.customSelect(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")));
    QStringList names;
    for (const auto &e : entities)
        names << e.value("name").toString();
    QCOMPARE(names, (QStringList{"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles",
                                 "idx_tasks_deleted_at", "idx_tasks_parent_id", "idx_tasks_completed",
                                 "idx_tasks_repeat_instance", "idx_sessions_started_at", "idx_sessions_status_type",
                                 "idx_attributions_session", "idx_attributions_task"}));
    // Positions are zero-based in creation order: 0 to 4 are the tables, so 5 is the first index
    // and 3 is settings.
    QCOMPARE(entities.at(5).value("sql").toString(),
             QStringLiteral("CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)"));
    QCOMPARE(entities.at(3).value("sql").toString(),
             QStringLiteral("CREATE TABLE \"settings\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, "
                            "PRIMARY KEY (\"key\"))"));

    // table_info returns one row per column in table order, so with 27 columns the last one, tags,
    // is at 26. Its dflt_value holds the default as SQL text, which is why "0" is compared as a
    // string.
    const auto taskCols = await(db.customSelect(QStringLiteral("PRAGMA table_info(tasks)")));
    QCOMPARE(taskCols.size(), 27);
    QCOMPARE(taskCols.at(4).value("name").toString(), QStringLiteral("completed_pomodoros"));
    QCOMPARE(taskCols.at(4).value("dflt_value").toString(), QStringLiteral("0"));
    QCOMPARE(taskCols.at(4).value("notnull").toInt(), 1);
    QCOMPARE(taskCols.at(26).value("name").toString(), QStringLiteral("tags"));
    QCOMPARE(await(db.customSelect(QStringLiteral("PRAGMA table_info(pomodoro_sessions)"))).size(), 13);
    QCOMPARE(await(db.customSelect(QStringLiteral("PRAGMA table_info(session_attributions)"))).size(), 7);
    QCOMPARE(await(db.customSelect(QStringLiteral("PRAGMA table_info(profiles)"))).size(), 9);

    // Creating the schema puts no starting rows into any of the five tables.
    for (const char *table : {"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}) {
        const auto n = await(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QLatin1String(table)));
        QCOMPARE(n.first().value("n").toInt(), 0);
    }
    // A boolean column refuses anything but 0 and 1.
    QVERIFY_THROWS_EXCEPTION(SqliteException,
                             await(db.customStatement(QStringLiteral(
                                 "INSERT INTO tasks (id, title, created_at, updated_at, is_pinned) "
                                 "VALUES ('x', 't', 0, 0, 2)"))));
}

void TestAppDatabase::defaultLocationIsInAppDataDir() {
    TempHome home;
    // Asked for after TempHome exists, because the path is expected to lie inside that home.
    const QString path = AppDatabase::defaultFilePath();
    QVERIFY(path.endsWith(QStringLiteral("/quillmere_db.sqlite")));
    QVERIFY2(path.startsWith(home.path()), qPrintable(path));
    AppDatabase db(path);
    // The statement is what makes the object open the path; construction alone would leave no file
    // to find.
    await(db.customSelect(QStringLiteral("SELECT 1")));
    QVERIFY(QFile::exists(path));  // directory created on the way
}

void TestAppDatabase::currentFileOpensWithoutSchemaWork() {
    TempHome home;
    const QString path = home.databasePath();
    {
        // The inner scope creates the file and destroys its object, so the second object meets a
        // finished file with version 15.
        AppDatabase db(path);
        await(db.customSelect(QStringLiteral("SELECT 1")));
    }
    AppDatabase db(path);
    Trace trace;
    trace.attach(db);
    await(db.customSelect(QStringLiteral("SELECT 1")));
    // The exact list matters: on a current file a single version read precedes the caller's
    // statement, with no CREATE and no new stamp.
    QCOMPARE(trace.statements, (QStringList{"PRAGMA user_version;", "SELECT 1"}));
}

// A file stamped 16, one above the schema's 15, is opened as it is: its rows stay readable, its
// version is set back to 15 and no CREATE runs.
void TestAppDatabase::newerFileIsStampedWithoutChanges() {
    TempHome home;
    const QString path = home.databasePath();
    {
        AppDatabase db(path);
        // The scope ends before stampVersion opens the file, so the two connections do not
        // overlap.
        await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("keep")); }));
    }
    stampVersion(path, 16);
    AppDatabase db(path);
    Trace trace;
    trace.attach(db);
    const auto rows = await(db.customSelect(QStringLiteral("SELECT id, title FROM tasks")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("title").toString(), QStringLiteral("Title keep"));
    QCOMPARE(await(db.customSelect(QStringLiteral("PRAGMA user_version;"))).first().value("user_version").toInt(), 15);
    QVERIFY(!trace.statements.join('\n').contains(QStringLiteral("CREATE")));
}

void TestAppDatabase::timesKeepWholeSeconds() {
    TempHome home;
    AppDatabase db(home.databasePath());
    const QDateTime precise = at("2026-03-01T12:00:00.999");
    auto c = minimalTask("t1");
    c.completedAt = std::optional<QDateTime>(precise);
    await(db.run([c](SqlExecutor &ex) { ex.insert(TasksTable(), c); }));
    const auto raw = await(db.customSelect(QStringLiteral("SELECT completed_at FROM tasks")));
    // The column holds whole seconds since 1970. The division drops the .999, so the time is cut
    // down to 12:00:00 and not rounded up to 12:00:01.
    QCOMPARE(raw.first().value("completed_at").toLongLong(), precise.toMSecsSinceEpoch() / 1000);

    const auto tasks = await(db.run([](SqlExecutor &ex) {
        return ex.selectRows(TasksTable(), QStringLiteral("SELECT * FROM tasks"));
    }));
    QCOMPARE(tasks.size(), 1);
    const QDateTime back = *tasks.first().completedAt;
    QCOMPARE(back, at("2026-03-01T12:00:00"));
    // The stored number carries no zone, so the reader has to settle on one: times come back as
    // local time.
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    QCOMPARE(back.time(), QTime(12, 0, 0));
}

void TestAppDatabase::insertValidationNamesMissingColumnsInOrder() {
    TempHome home;
    AppDatabase db(home.databasePath());
    // Neither stamp is set, so the insert must report both columns in one exception, createdAt
    // before updatedAt, and not stop at the first.
    TasksCompanion c;
    c.id = QStringLiteral("t1");
    c.title = QStringLiteral("No stamps");
    try {
        await(db.run([c](SqlExecutor &ex) { ex.insert(TasksTable(), c); }));
        QFAIL("insert without stamps was accepted");
    } catch (const InvalidDataException &e) {
        QCOMPARE(e.failures().size(), 2);
        QCOMPARE(e.failures().at(0).field, QStringLiteral("createdAt"));
        QCOMPARE(e.failures().at(1).field, QStringLiteral("updatedAt"));
        QVERIFY(e.message().indexOf("createdAt") < e.message().indexOf("updatedAt"));
    }
    // Validation refuses the change set as a whole, so no partial row reaches the table.
    QCOMPARE(await(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM tasks"))).first().value("n").toInt(), 0);

    // The same change set as an update is fine.
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); }));
    // An update writes just the columns that are set, so missing stamps are no error here. The
    // lambda captures c by copy because it runs on the worker thread. The result is the number of
    // rows changed.
    const int changed = await(db.run([c](SqlExecutor &ex) {
        return ex.update(TasksTable(), c, QStringLiteral("id = ?"), {QStringLiteral("t1")});
    }));
    QCOMPARE(changed, 1);
}

// Accepted nicknames have 1 to 20 UTF-16 units. A character outside the basic plane takes two: 18
// letters plus one such character make 20 and pass, while 19 plus one make 21 and fail although a
// reader sees 20 characters.
void TestAppDatabase::nicknameLengthInUtf16Units_data() {
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("accepted");
    const QString nineteen(19, QLatin1Char('a'));
    const QString astral = QString::fromUcs4(U"\U0001F345");  // two UTF-16 units
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one") << QStringLiteral("a") << true;
    QTest::newRow("20 units") << QString(20, QLatin1Char('b')) << true;
    QTest::newRow("18 + astral = 20 units") << QString(18, QLatin1Char('c')) + astral << true;
    QTest::newRow("19 + astral = 21 units") << nineteen + astral << false;
    QTest::newRow("21 units") << QString(21, QLatin1Char('d')) << false;
}

void TestAppDatabase::nicknameLengthInUtf16Units() {
    QFETCH(QString, nickname);
    QFETCH(bool, accepted);
    TempHome home;
    AppDatabase db(home.databasePath());
    const QDateTime now = at("2026-03-01T10:00:00");
    const auto c = profilesCompanionInsert(QStringLiteral("u1"), nickname, now, now);
    bool ok = true;
    // Only InvalidDataException counts as a refusal. Another exception would leave the slot and
    // fail the row instead of being taken for a rejected nickname.
    try {
        await(db.run([c](SqlExecutor &ex) { ex.insert(ProfilesTable(), c); }));
    } catch (const InvalidDataException &e) {
        ok = false;
        QCOMPARE(e.failures().first().field, QStringLiteral("nickname"));
    }
    QCOMPARE(ok, accepted);
}

void TestAppDatabase::mappingRequiresRequiredColumns() {
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); }));

    // Without tags: maps, with no tags.
    const auto mapped = await(db.run([](SqlExecutor &ex) {
        return ex.selectRows(TasksTable(), QStringLiteral(
            "SELECT id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, completed_at, "
            "is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at, parent_id, deadline, "
            "deadline_is_date_only, reminder_at, last_reminded_at, repeat_type, repeat_config, repeat_end_date, "
            "repeat_template_id, repeat_instance_date, repeat_count, is_template FROM tasks"));
    }));
    QCOMPARE(mapped.size(), 1);
    // A column absent from the result reads as no value when its field is optional; a required
    // field, as the next query shows, throws instead.
    QVERIFY(!mapped.first().tags.has_value());
    QCOMPARE(mapped.first().id, QStringLiteral("t1"));

    // Without is_template: cannot be mapped.
    QVERIFY_THROWS_EXCEPTION(NullValueException, await(db.run([](SqlExecutor &ex) {
        return ex.selectRows(TasksTable(), QStringLiteral("SELECT id, title, completed_pomodoros, is_completed, "
                                                          "is_pinned, sort_order, created_at, updated_at, "
                                                          "deadline_is_date_only, tags FROM tasks"));
    })));

    // The map form with a table prefix, as a joined query returns it.
    QVariantMap row{{"s.key", "k"}, {"s.value", "v"}, {"value", "other"}};
    // With the prefix "s" the fields are read from "s.key" and "s.value". The bare "value" entry
    // holding "other" stands for another joined table's column and must be left alone.
    const Setting s = SettingsTable().map(row, QStringLiteral("s"));
    QCOMPARE(s.key, QStringLiteral("k"));
    QCOMPARE(s.value, QStringLiteral("v"));
}

void TestAppDatabase::closedDatabaseRefusesStatements() {
    TempHome home;
    AppDatabase db(home.databasePath());
    // Opens the file first, so close() has a live connection to end.
    await(db.customSelect(QStringLiteral("SELECT 1")));
    await(db.close());
    QVERIFY(db.isClosed());
    // A closed object stays closed: a statement throws and does not reopen the file.
    QVERIFY_THROWS_EXCEPTION(DatabaseClosedException, await(db.customSelect(QStringLiteral("SELECT 1"))));
    await(db.close());  // closing twice is harmless
}

// A file that cannot be opened leaves no lasting mark on the object, so the next statement makes a
// fresh attempt. This differs from a failed schema creation, which the object keeps as its error.
void TestAppDatabase::unopenableFileIsTriedAgain() {
    TempHome home;
    // The file's directory cannot be created: a plain file is in its way.
    const QString blocker = home.databasePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/quillmere_db.sqlite");
    AppDatabase db(path);
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(db.customSelect(QStringLiteral("SELECT 1"))));
    QVERIFY(QFile::remove(blocker)); // the cause is gone: the next statement opens the file
    // The same object now succeeds, and version 15 below shows that this late opening also created
    // the schema.
    QCOMPARE(await(db.customSelect(QStringLiteral("SELECT 1 AS one"))).first().value("one").toInt(), 1);
    QCOMPARE(
        await(db.customSelect(QStringLiteral("PRAGMA user_version;"))).first().value("user_version").toInt(),
        15);
}

void TestAppDatabase::lockAtOpeningFailsOnlyThatStatement() {
    TempHome home;
    const QString path = home.databasePath();
    // Creates the file with version 0, so the object still has the schema to build when it first
    // gets hold of the file.
    stampVersion(path, 0);
    // Another connection holds the file exclusively for longer than the busy timeout.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections out until COMMIT, which comes only after
    // the statement below has failed.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE other_work (x INTEGER);", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    AppDatabase db(path);
    // Set before the first statement, so it already applies while opening. A wait of 300 ms keeps
    // the test short.
    db.setBusyWait(300);
    try {
        await(db.customSelect(QStringLiteral("SELECT 1")));
        QFAIL("the locked file should not open");
    } catch (const SqliteException &e) {
        // The low byte is the primary result code. SQLite may report an extended one, such as 517
        // for a busy snapshot, and 517 & 0xff is 5, SQLITE_BUSY.
        QCOMPARE(e.code() & 0xff, SQLITE_BUSY);
    }
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The lock is gone: the same object opens the file, creating the schema.
    QCOMPARE(
        await(db.customSelect(QStringLiteral("PRAGMA user_version;"))).first().value("user_version").toInt(),
        15);
    // A stored row proves that the tables exist, beyond the version number being right.
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); }));
    QCOMPARE(
        await(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM tasks"))).first().value("n").toInt(),
        1);
}

// Tables and indexes share one set of names in SQLite, so a table called idx_tasks_deleted_at lets
// the five tables be created and then stops the first index. Creation must be undone as a whole,
// and the object must go on reporting that first error.
void TestAppDatabase::failedCreationSticksAndLeavesFileUntouched() {
    TempHome home;
    const QString path = home.databasePath();
    // A conflicting object makes creation fail halfway (after the tables, at the first index).
    stampVersion(path, 0, QStringLiteral("CREATE TABLE idx_tasks_deleted_at (x INTEGER);"));
    AppDatabase db(path);
    QString first;
    try {
        await(db.customSelect(QStringLiteral("SELECT 1")));
        QFAIL("creation should fail");
    } catch (const SqliteException &e) {
        first = e.message();
    }
    // A raw handle is used because the AppDatabase object now answers every statement with its
    // stored error.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'tasks'", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 0);  // nothing of the failed creation stayed
    sqlite3_finalize(stmt);
    // Removing the blocking table means a new attempt would succeed, so a repeated error can only
    // come from the object's memory of the first.
    QCOMPARE(sqlite3_exec(raw, "DROP TABLE idx_tasks_deleted_at", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // The cause is gone, but this object keeps its error without a new attempt.
    try {
        await(db.customSelect(QStringLiteral("SELECT 1")));
        QFAIL("a failed creation must stick to its database object");
    } catch (const DatabaseException &e) {
        // The same message as before shows that the stored error is returned; a real attempt would
        // have found nothing in the way.
        QCOMPARE(e.message(), first);
    }
    AppDatabase retry(path); // a new object tries again
    QCOMPARE(await(retry.customSelect(QStringLiteral("PRAGMA user_version;"))).first().value("user_version").toInt(),
             15);
}

void TestAppDatabase::sqlRunsOnWorkerThread() {
    TempHome home;
    AppDatabase db(home.databasePath());
    Trace trace;
    trace.attach(db);
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); }));
    await(db.customSelect(QStringLiteral("SELECT * FROM tasks")));
    QVERIFY(!trace.statements.isEmpty());
    // The version read made at opening is traced too, so the thread checks below cover opening as
    // well as the later statements.
    QVERIFY(trace.statements.first().startsWith(QStringLiteral("PRAGMA user_version")));
    // One thread serves both run and customSelect, and it is not the caller's.
    QCOMPARE(trace.threads.size(), 1);
    QVERIFY(!trace.threads.contains(QThread::currentThread()));
}

// A write that meets another connection's lock waits for it and then goes through, so neither side
// sees a busy error and both rows are stored.
void TestAppDatabase::secondConnectionWaitsForLocks() {
    TempHome home;
    const QString path = home.databasePath();
    AppDatabase first(path);
    AppDatabase second(path);
    // Both objects open the file beforehand, one after the other, so creating the schema plays no
    // part in the contention.
    await(first.customSelect(QStringLiteral("SELECT 1")));
    await(second.customSelect(QStringLiteral("SELECT 1")));
    // The first connection holds the write lock for a while; the second's write must wait.
    auto holding = first.run([](SqlExecutor &ex) {
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so it is
        // held through the sleep.
        ex.execute(QStringLiteral("BEGIN IMMEDIATE"));
        ex.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('a', '1')"));
        QThread::msleep(300);
        ex.execute(QStringLiteral("COMMIT"));
    });
    // Lets the first worker take the lock before the second writes. About 250 ms of the 300 remain
    // for the second to wait out.
    QThread::msleep(50);
    await(second.customStatement(QStringLiteral("INSERT INTO settings (key, value) VALUES ('b', '2')")));
    // Awaited after the second write so that both overlap; an error inside the holding work would
    // also surface here.
    await(std::move(holding));
    QCOMPARE(await(second.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM settings"))).first().value("n").toInt(),
             2);
}

void TestAppDatabase::constraintErrorsReachCaller() {
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); }));
    // The repeated id breaks the primary key. SQLite raises this on the worker thread, and await
    // rethrows it to the caller.
    QVERIFY_THROWS_EXCEPTION(SqliteException,
                             await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t1")); })));
    // A failed batch is undone whole.
    QVERIFY_THROWS_EXCEPTION(SqliteException, await(db.transaction([](SqlExecutor &ex) {
        // This row is valid by itself. Were it kept after the duplicate t1 fails, the count below
        // would be 2 instead of 1.
        ex.insert(TasksTable(), minimalTask("t2"));
        ex.insert(TasksTable(), minimalTask("t1"));
    })));
    QCOMPARE(await(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM tasks"))).first().value("n").toInt(), 1);
}

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
