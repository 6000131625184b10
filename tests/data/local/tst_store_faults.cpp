// The store after a failed statement: whatever statement of a job fails (its BEGIN, a write, a
// savepoint, the COMMIT, even the ROLLBACK), the job is undone whole, no transaction or lock is
// left behind, and the next job works. A busy file is waited for within the busy wait.

#include "core/save_failure.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/temp_home.h"
#include "support/walk_launch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QDateTime at(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

TasksCompanion minimalTask(const QString &id) {
    const QDateTime now = at("2026-03-01T10:00:00");
    return tasksCompanionInsert(id, QStringLiteral("Title ") + id, now, now);
}

// Fails the nth statement whose text matches, once, with the given code.
struct Fault {
    QRegularExpression match;
    int code = SQLITE_OK;
    int nth = 1;
    std::shared_ptr<std::atomic<int>> seen = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> fired = std::make_shared<std::atomic<int>>(0);
    SqlExecutor::FaultHook hook() const {
        return [match = match, code = code, nth = nth, seen = seen, fired = fired](const QString &sql) {
            if (fired->load() == 0 && match.match(sql).hasMatch() && ++*seen == nth) {
                fired->store(1);
                return code;
            }
            return SQLITE_OK;
        };
    }
};

int countTasks(AppDatabase &db) {
    return await(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM tasks")))
        .first()
        .value("n")
        .toInt();
}

// Whether another program can take the file for writing at once: no lock or open transaction
// of ours is left on it.
bool fileIsFree(const QString &path) {
    sqlite3 *other = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &other) != SQLITE_OK)
        return false;
    const bool free =
        sqlite3_exec(other, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(other);
    return free;
}

} // namespace

class TestStoreFaults : public QObject {
    Q_OBJECT
private slots:
    void failedStatementLeavesACleanConnection_data();
    void failedStatementLeavesACleanConnection();
    void failedRollbackIsCleanedBeforeTheNextJob();
    void readLockPastTheBusyWaitFailsTheCommitAlone();
    void readLockWithinTheBusyWaitIsWaitedFor();
    void fullDatabaseFailsTheBatchAlone();
    void fullDiskFailsTheBatchAlone();
    void fileRemovedOrReplacedIsSaidSo_data();
    void fileRemovedOrReplacedIsSaidSo();
};

void TestStoreFaults::failedStatementLeavesACleanConnection_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<int>("nth");
    const QList<QPair<const char *, int>> codes = {
        {"busy", SQLITE_BUSY}, {"full", SQLITE_FULL}, {"ioerr", SQLITE_IOERR_WRITE}};
    const QList<QPair<const char *, QString>> statements = {
        {"begin", QStringLiteral("^BEGIN")},         {"first write", QStringLiteral("^INSERT")},
        {"savepoint", QStringLiteral("^SAVEPOINT")}, {"release", QStringLiteral("^RELEASE")},
        {"commit", QStringLiteral("^COMMIT")},
    };
    for (const auto &[name, pattern] : statements)
        for (const auto &[codeName, code] : codes)
            QTest::addRow("%s, %s", name, codeName) << pattern << code << true << 1;
    QTest::addRow("commit of a flat batch, busy")
        << QStringLiteral("^COMMIT") << int(SQLITE_BUSY) << false << 1;
    QTest::addRow("second write of a flat batch, full")
        << QStringLiteral("^INSERT") << int(SQLITE_FULL) << false << 2;
}

void TestStoreFaults::failedStatementLeavesACleanConnection() {
    QFETCH(QString, statement);
    QFETCH(int, code);
    QFETCH(bool, nested);
    QFETCH(int, nth);
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-0")); }));
    int announced = 0;
    connect(&db, &AppDatabase::tablesUpdated, this,
            [&](const QSet<QString> &t) { announced += t.contains("tasks"); });

    Fault fault{QRegularExpression(statement), code, nth};
    db.setFaultHook(fault.hook());
    try {
        await(db.transaction([nested](SqlExecutor &ex) {
            ex.insert(TasksTable(), minimalTask("t-a"));
            if (nested)
                ex.transaction([&] { ex.insert(TasksTable(), minimalTask("t-b")); });
            else
                ex.insert(TasksTable(), minimalTask("t-b"));
        }));
        QFAIL("the batch should fail");
    } catch (const SqliteException &e) {
        QCOMPARE(e.code(), code);
    }
    QCOMPARE(fault.fired->load(), 1);
    db.setFaultHook({});

    // Nothing of the batch stayed, the file is not held, and the watchers were told to look again
    // when the batch had written before it failed.
    QCOMPARE(countTasks(db), 1);
    QVERIFY(fileIsFree(db.filePath()));
    if (!statement.startsWith(QStringLiteral("^BEGIN")) && !statement.startsWith(QStringLiteral("^INSERT")))
        QVERIFY(announced > 0);

    // The same connection goes on: a plain write, a batch, and a nested batch all land.
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-1")); }));
    await(db.transaction([](SqlExecutor &ex) {
        ex.insert(TasksTable(), minimalTask("t-2"));
        ex.transaction([&] { ex.insert(TasksTable(), minimalTask("t-3")); });
    }));
    QCOMPARE(countTasks(db), 4);
    QVERIFY(fileIsFree(db.filePath()));
}

// A ROLLBACK that fails too (as it can on a failing disk) leaves the transaction open; the next
// job must not build on it.
void TestStoreFaults::failedRollbackIsCleanedBeforeTheNextJob() {
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.customSelect(QStringLiteral("SELECT 1")));
    // A job of its own that opens a transaction and fails before closing it.
    QVERIFY_THROWS_EXCEPTION(SqliteException, await(db.run([](SqlExecutor &ex) {
                                 ex.execute(QStringLiteral("BEGIN IMMEDIATE"));
                                 ex.insert(TasksTable(), minimalTask("t-left"));
                                 ex.execute(QStringLiteral("SELECT * FROM no_such_table"));
                             })));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("left open by an earlier job")));
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-next")); }));
    const auto rows = await(db.customSelect(QStringLiteral("SELECT id FROM tasks")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), QStringLiteral("t-next"));
    QVERIFY(fileIsFree(db.filePath()));
}

// Another program reads the file for longer than the busy wait: the commit waits that long, then
// fails alone; the file is not left locked, and the next write lands once the reader is done.
void TestStoreFaults::readLockPastTheBusyWaitFailsTheCommitAlone() {
    TempHome home;
    AppDatabase db(home.databasePath());
    db.setBusyWait(300);
    await(db.customSelect(QStringLiteral("SELECT 1")));
    auto hold = std::make_unique<walk::FileLock>(db.filePath(), walk::FileLock::Hold::read);
    QVERIFY(hold->held());
    QElapsedTimer waited;
    waited.start();
    try {
        await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-a")); }));
        QFAIL("the commit should fail while the file is read");
    } catch (const SqliteException &e) {
        QCOMPARE(e.code() & 0xff, SQLITE_BUSY);
        QVERIFY2(e.message().endsWith(QStringLiteral("SQL: COMMIT")), qPrintable(e.message()));
    }
    QVERIFY(waited.elapsed() >= 250); // it waited before giving up
    hold.reset();
    QVERIFY(fileIsFree(db.filePath()));
    QCOMPARE(countTasks(db), 0);
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-b")); }));
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-c")); }));
    QCOMPARE(countTasks(db), 2);
}

void TestStoreFaults::readLockWithinTheBusyWaitIsWaitedFor() {
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.customSelect(QStringLiteral("SELECT 1")));
    auto hold = std::make_shared<walk::FileLock>(db.filePath(), walk::FileLock::Hold::read);
    QVERIFY(hold->held());
    std::atomic<bool> released{false};
    // Released from another thread once our write is waiting for it.
    std::thread releaser([hold, &released] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        hold->release();
        released = true;
    });
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-a")); }), 30000);
    releaser.join();
    QVERIFY(released);
    QCOMPARE(countTasks(db), 1);
}

// SQLite's own page limit stands in for a full disk everywhere: the real "database or disk is
// full" of a batch too big for the space left.
void TestStoreFaults::fullDatabaseFailsTheBatchAlone() {
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-0")); }));
    const int pages =
        await(db.customSelect(QStringLiteral("PRAGMA page_count"))).first().value("page_count").toInt();
    await(db.customSelect(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2)));
    const QString big(200000, QLatin1Char('x'));
    try {
        await(db.transaction([big](SqlExecutor &ex) {
            ex.insert(TasksTable(), minimalTask("t-a"));
            TasksCompanion c = minimalTask("t-big");
            c.notes = big;
            ex.insert(TasksTable(), c);
        }));
        QFAIL("the batch should not fit");
    } catch (const SqliteException &e) {
        QCOMPARE(e.code() & 0xff, SQLITE_FULL);
    }
    QCOMPARE(countTasks(db), 1);
    QVERIFY(fileIsFree(db.filePath()));
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-small")); }));
    QCOMPARE(countTasks(db), 2);
}

// A real full disk: a small tmpfs, where this machine lets the test mount one.
void TestStoreFaults::fullDiskFailsTheBatchAlone() {
    TempHome home;
    const QString mountPoint = home.path() + QStringLiteral("/small");
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=256k"), QStringLiteral("tmpfs"), mountPoint}) != 0)
        QSKIP("no tmpfs can be mounted here (needs root and a mount namespace that allows it)");
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir}); }
    } unmount{mountPoint};
    {
        AppDatabase db(mountPoint + QStringLiteral("/quillmere_db.sqlite"));
        await(db.run([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-0")); }));
        // Fill the disk beside the database, leaving it a few pages.
        {
            QFile filler(mountPoint + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, '\0');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const QString big(100000, QLatin1Char('x'));
        try {
            await(db.transaction([big](SqlExecutor &ex) {
                for (int i = 0; i < 4; ++i) {
                    TasksCompanion c = minimalTask(QStringLiteral("t-big-%1").arg(i));
                    c.notes = big;
                    ex.insert(TasksTable(), c);
                }
            }));
            QFAIL("the batch should not fit on the disk");
        } catch (const SqliteException &e) {
            const int primary = e.code() & 0xff;
            QVERIFY2(primary == SQLITE_FULL || primary == SQLITE_IOERR, qPrintable(e.message()));
        }
        QCOMPARE(countTasks(db), 1);
        QVERIFY(fileIsFree(db.filePath()));
        QFile::remove(mountPoint + QStringLiteral("/filler"));
        await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-small")); }));
        QCOMPARE(countTasks(db), 2);
        await(db.close());
    }
}

void TestStoreFaults::fileRemovedOrReplacedIsSaidSo_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced") << true;
}

// The file deleted, or another put in its place, while the app runs: SQLite refuses every later
// write of the open connection, and the user is told what happened and what to do, not that the
// file is read-only. The file put in its place is left as it was.
void TestStoreFaults::fileRemovedOrReplacedIsSaidSo() {
    QFETCH(bool, replaced);
    TempHome home;
    AppDatabase db(home.databasePath());
    await(db.transaction([](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask("t-a")); }));
    QVERIFY(QFile::remove(db.filePath()));
    if (replaced) {
        const QString other = db.filePath() + QStringLiteral(".other");
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(other.toUtf8().constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw, "CREATE TABLE kept (x INTEGER); INSERT INTO kept VALUES (7);", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
        QVERIFY(QFile::rename(other, db.filePath()));
    }
    for (const char *id : {"t-b", "t-c"}) {
        try {
            await(db.transaction(
                [id](SqlExecutor &ex) { ex.insert(TasksTable(), minimalTask(QLatin1String(id))); }));
            QFAIL("a write to a file that is gone must fail");
        } catch (const SqliteException &e) {
            QCOMPARE(e.code(), SQLITE_READONLY_DBMOVED);
            const std::exception_ptr error = std::current_exception();
            QCOMPARE(saveFailureKind(error), std::optional<SaveFailureKind>(SaveFailureKind::moved));
            for (const char *language : {"en", "zh"}) {
                const QString text =
                    saveFailureText(*appStringsFor(QLatin1String(language)), SaveFailureKind::moved);
                QVERIFY(text !=
                        saveFailureText(*appStringsFor(QLatin1String(language)), SaveFailureKind::readOnly));
                QVERIFY2(text.contains(QLatin1String(language) == QLatin1String("en")
                                           ? QStringLiteral("removed or replaced")
                                           : QStringLiteral("删除或替换")),
                         qPrintable(text));
            }
        }
    }
    if (replaced)
        QCOMPARE(walk::sqlValue(db.filePath(), QStringLiteral("SELECT x FROM kept")), QStringLiteral("7"));
}

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "tst_store_faults.moc"
