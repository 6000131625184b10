// Every kind of write the screens make, run while the store fails on purpose (a busy file, a full
// disk, a failing disk, at the first write or at the commit): the write fails with the store's
// error, leaves the file as it was, and the same write succeeds once the store works again. The
// user is told why in a short line of their language.

#include "core/notification_service.h"
#include "core/providers.h"
#include "core/save_failure.h"
#include "core/settings_notifier.h"
#include "core/strings.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/container_rig.h"
#include "support/fake_auth.h"

#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

using Write = std::function<QCoro::Task<void>(AppContainer &)>;
// Lets a Write travel in a QVariant, which is how Qt Test hands table columns to QFETCH. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Write)

namespace {

// Fails the first statement whose text matches, once.
SqlExecutor::FaultHook failFirst(const QString &pattern, int code, std::shared_ptr<std::atomic<int>> fired) {
    // The patterns are anchored and case-sensitive, so they match only statements whose text
    // begins with the upper-case keyword.
    const QRegularExpression match(pattern);
    // The hook answers each statement with an SQLite result code. The flag is shared with the
    // test, which reads it afterwards to learn whether the fault was ever reached.
    return [match, code, fired](const QString &sql) {
        if (fired->load() == 0 && match.match(sql).hasMatch()) {
            fired->store(1);
            return code;
        }
        // SQLITE_OK lets the statement run. With ^COMMIT the inserts pass and the first commit is
        // refused; after that one hit everything passes, including whatever is needed to undo the
        // transaction.
        return int(SQLITE_OK);
    };
}

// Everything the file holds, as text, for comparing before and after a failed write.
QString snapshot(AppDatabase &db) {
    // Two snapshots are compared as text, so the order must be stable: rows are sorted by their
    // first two columns, and QVariantMap walks its columns by key. A table that a new kind of
    // write touches has to be in this list, or its changes go unseen.
    QString out;
    for (const char *table : {"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}) {
        const auto rows = await(
            db.customSelect(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table))));
        out += QLatin1String(table) + QLatin1Char(':');
        for (const QVariantMap &row : rows)
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                out += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
        out += QLatin1Char('\n');
    }
    return out;
}

// A message area standing in for the window's bar.
struct FakeArea : MessageArea {
    // Texts in the order they were shown; the second argument of showMessage is ignored.
    QStringList shown;
    void showMessage(const QString &text, int) override { shown << text; }
    QColor primaryColor() const override { return {}; }
};

} // namespace

// The first test is a table of writes crossed with faults, each run on a container of its own. The
// others follow a failure further up: into the settings state, and into the message the user
// reads.
class TestWriterFaults : public QObject {
    Q_OBJECT
private slots:
    void writeFailsAloneAndIsTriedAgain_data();
    void writeFailsAloneAndIsTriedAgain();
    void failedSettingsSaveShowsWhatIsStored();
    void userIsToldWhy_data();
    void userIsToldWhy();
};

void TestWriterFaults::writeFailsAloneAndIsTriedAgain_data() {
    QTest::addColumn<Write>("write");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("code");

    // The ids used here are those of the rows the test seeds. Each write must really change the
    // store, because the test ends by expecting a different snapshot. The coroutine lambdas
    // capture nothing and work only through the container passed in, so they hold no reference to
    // the lambda object across a suspension.
    const QList<QPair<const char *, Write>> writes = {
        {"add task",
         [](AppContainer &c) -> QCoro::Task<void> { co_await c.taskRepoProvider()->create("New one #tag"); }},
        {"edit task",
         [](AppContainer &c) -> QCoro::Task<void> {
             TasksCompanion changes;
             changes.title = QStringLiteral("Renamed");
             co_await c.taskRepoProvider()->update("task-a", changes);
         }},
        {"complete task",
         [](AppContainer &c) -> QCoro::Task<void> { co_await c.taskRepoProvider()->complete("task-a"); }},
        {"pin task",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.taskRepoProvider()->togglePin("task-a", true);
         }},
        {"reorder",
         [](AppContainer &c) -> QCoro::Task<void> {
             const QList<Task> all = co_await c.taskRepoProvider()->getAllActive();
             // Reversed so that the new order differs from the stored one; saving the same order
             // might change nothing.
             QList<Task> reversed(all.crbegin(), all.crend());
             co_await c.taskRepoProvider()->reorderSiblings(reversed);
         }},
        {"delete task",
         [](AppContainer &c) -> QCoro::Task<void> { co_await c.taskRepoProvider()->deleteTask("task-a"); }},
        {"bulk delete",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.taskRepoProvider()->deleteManyInOneBatch({"task-a", "task-b"});
         }},
        {"bulk not done",
         [](AppContainer &c) -> QCoro::Task<void> {
             // Needs the seeded task that is already completed.
             co_await c.taskRepoProvider()->uncompleteMany({"task-done"});
         }},
        {"start tomato",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.pomodoroRepoProvider()->startSession(25, std::nullopt, "work");
         }},
        {"session note",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.pomodoroRepoProvider()->updateNote("session-a", "note");
         }},
        {"bulk delete sessions",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.pomodoroRepoProvider()->deleteMany({"session-a"});
         }},
        {"harvest links",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.sessionAttributionRepoProvider()->setAttribute("session-a", {"task-a", "task-b"});
         }},
        {"timer transition",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.settingsRepoProvider()->setStrings(
                 {{"timer_status", "running"}, {"timer_phase", "work"}});
         }},
        {"settings",
         [](AppContainer &c) -> QCoro::Task<void> {
             co_await c.settingsProvider()->patch([](AppSettings s) {
                 s.workDuration = 50;
                 return s;
             });
         }},
    };
    // A fault at the first write hits before anything has changed, while one at the commit hits
    // after the statements have run, so only the latter shows that finished work is undone.
    const QList<std::tuple<const char *, QString, int>> faults = {
        {"busy at the first write", QStringLiteral("^(INSERT|UPDATE|DELETE)"), SQLITE_BUSY},
        {"full at the first write", QStringLiteral("^(INSERT|UPDATE|DELETE)"), SQLITE_FULL},
        {"disk error at the first write", QStringLiteral("^(INSERT|UPDATE|DELETE)"), SQLITE_IOERR_WRITE},
        {"busy at the commit", QStringLiteral("^COMMIT"), SQLITE_BUSY},
        {"full at the commit", QStringLiteral("^COMMIT"), SQLITE_FULL},
    };
    // Fourteen writes times five faults give 70 rows, named like "edit task, full at the commit".
    for (const auto &[name, write] : writes)
        for (const auto &[faultName, pattern, code] : faults)
            QTest::addRow("%s, %s", name, faultName) << write << pattern << code;
}

void TestWriterFaults::writeFailsAloneAndIsTriedAgain() {
    QFETCH(Write, write);
    QFETCH(QString, statement);
    QFETCH(int, code);
    ContainerRig<FakeAuth> rig;
    AppContainer &c = *rig.container;
    AppDatabase &db = *c.dbProvider();
    // A small store: two open tasks, a completed one, a finished tomato.
    await(c.settingsProvider()->future());
    const QDateTime now = QDateTime::currentDateTime();
    for (const char *id : {"task-a", "task-b", "task-done"}) {
        TasksCompanion t = tasksCompanionInsert(QLatin1String(id), QLatin1String(id), now, now);
        if (QLatin1String(id) == QLatin1String("task-done")) {
            t.isCompleted = true;
            t.completedAt = std::optional<QDateTime>(now);
        }
        // Seeded straight through the table while no fault hook is set. The companion is captured
        // by value, so the closure has its own copy.
        await(db.run([t](SqlExecutor &ex) { ex.insert(TasksTable(), t); }));
    }
    await(db.run([now](SqlExecutor &ex) {
        // The start lies 1500 seconds back, which matches the 25 minutes of the session.
        ex.insert(PomodoroSessionsTable(),
                  pomodoroSessionsCompanionInsert("session-a", "work", now.addSecs(-1500), 25, "completed",
                                                  now, now));
    }));
    // Taken after seeding and before the hook is set, so it is the state a failed write has to
    // leave behind.
    const QString before = snapshot(db);

    auto fired = std::make_shared<std::atomic<int>>(0);
    db.setFaultHook(failFirst(statement, code, fired));
    bool failed = false;
    // Only the store's own exception type is caught. The code must arrive unchanged, including an
    // extended one such as SQLITE_IOERR_WRITE.
    try {
        await(write(c));
    } catch (const SqliteException &e) {
        failed = true;
        QCOMPARE(e.code(), code);
    }
    // Removed before the snapshot and the second attempt, which both need a working store.
    db.setFaultHook({});
    // If no statement matched, the write simply went through and there is no failure to examine,
    // so the row is skipped instead of passed.
    if (!fired->load())
        QSKIP("this write runs no such statement");
    // The fault was hit, so reaching this point without an exception means that the error was
    // swallowed.
    QVERIFY2(failed, "the write must report the store's failure");
    QCOMPARE(snapshot(db), before);

    await(write(c)); // the store works again: the same write lands
    // Also shows that the write has a visible effect, without which the equality above would prove
    // nothing.
    QVERIFY(snapshot(db) != before);
}

// The settings screen shows the new value at once; when it cannot be stored, the screens go back
// to what is stored, so that they never show what a restart would lose.
void TestWriterFaults::failedSettingsSaveShowsWhatIsStored() {
    ContainerRig<FakeAuth> rig;
    AppContainer &c = *rig.container;
    SettingsNotifier *settings = c.settingsProvider();
    const int stored = await(settings->future()).workDuration;
    auto fired = std::make_shared<std::atomic<int>>(0);
    // Failing at the commit lets the statements themselves succeed, the latest point at which the
    // save can still be lost.
    c.dbProvider()->setFaultHook(failFirst(QStringLiteral("^COMMIT"), SQLITE_FULL, fired));
    QList<int> seen;
    // Records the work duration at each change of state, in order, so that a short-lived value is
    // caught as well.
    connect(settings, &SettingsNotifier::stateChanged, this,
            [&] { seen << settings->state().value.value_or(AppSettings{}).workDuration; });
    // The notifier puts the old value back and still passes the error on, so the caller can report
    // it.
    QVERIFY_THROWS_EXCEPTION(SqliteException, await(settings->patch([stored](AppSettings s) {
                                 s.workDuration = stored + 5;
                                 return s;
                             })));
    // Exactly two changes are expected: from a stored 25, for example, first 30 and then 25 again.
    QCOMPARE(seen, (QList<int>{stored + 5, stored}));
    QCOMPARE(settings->state().value->workDuration, stored);
    c.dbProvider()->setFaultHook({});
    // Read through the repository, not from the notifier's state, to confirm that the store kept
    // the old value.
    QCOMPARE(await(c.settingsRepoProvider()->load()).workDuration, stored);
}

// The expected texts come from the string tables, so the rows check which message is chosen and in
// which language, not its wording.
void TestWriterFaults::userIsToldWhy_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    const auto en = appStringsFor(QStringLiteral("en"));
    const auto zh = appStringsFor(QStringLiteral("zh"));
    QTest::newRow("busy, en") << int(SQLITE_BUSY) << "en" << en->saveFailedBusy();
    QTest::newRow("locked, zh") << int(SQLITE_LOCKED) << "zh" << zh->saveFailedBusy();
    QTest::newRow("full, en") << int(SQLITE_FULL) << "en" << en->saveFailedFull();
    QTest::newRow("full, zh") << int(SQLITE_FULL) << "zh" << zh->saveFailedFull();
    QTest::newRow("read-only, en") << int(SQLITE_READONLY) << "en" << en->saveFailedReadOnly();
    // The extended code contains SQLITE_READONLY in its low byte, yet has a message of its own. It
    // therefore has to be recognised before the code is reduced to its primary part, whereas
    // SQLITE_IOERR_FSYNC is reported as a disk error.
    QTest::newRow("file moved, en") << int(SQLITE_READONLY_DBMOVED) << "en" << en->saveFailedMoved();
    QTest::newRow("file moved, zh") << int(SQLITE_READONLY_DBMOVED) << "zh" << zh->saveFailedMoved();
    QTest::newRow("disk error, zh") << int(SQLITE_IOERR_FSYNC) << "zh" << zh->saveFailedDisk();
    QTest::newRow("constraint, en") << int(SQLITE_CONSTRAINT_PRIMARYKEY) << "en" << en->saveFailedOther();
}

void TestWriterFaults::userIsToldWhy() {
    QFETCH(int, code);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    FakeArea area;
    NotificationService &service = notificationService();
    // The notification service is reached through a global function, so its language is remembered
    // here and put back at the end.
    const QString oldLanguage = service.languageCode;
    service.languageCode = language;
    service.messengerKey.install(&area);
    // The co_return is never reached but makes the lambda a coroutine. The exception is then kept
    // in the returned task and raised when that is awaited, as with a real write, instead of being
    // thrown at the call.
    const auto failing = [](std::exception_ptr error) -> QCoro::Task<void> {
        std::rethrow_exception(error);
        co_return;
    };
    // Qt Test fails if an expected message does not appear, so this checks that the failure is
    // logged under the action's name. It has to be registered before the call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Pin task failed: .*x")));
    QVERIFY(!await(runReportingFailure(failing(std::make_exception_ptr(SqliteException(
                                           code, QStringLiteral("x"), QStringLiteral("COMMIT")))),
                                       QStringLiteral("Pin task"))));
    // Not the store's: an argument refused before any SQL ran, or another error, is only logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Add task failed: ")));
    QVERIFY(!await(runReportingFailure(
        failing(std::make_exception_ptr(InvalidDataException(QStringLiteral("tasks"), {}))),
        QStringLiteral("Add task"))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings save failed: other")));
    QVERIFY(!await(runReportingFailure(failing(std::make_exception_ptr(std::runtime_error("other"))),
                                       QStringLiteral("Settings save"))));
    // Done before the final comparison, which returns early on failure: the service must not be
    // left holding a pointer to the local area.
    service.messengerKey.uninstall(&area);
    service.languageCode = oldLanguage;
    // Three failures were reported but only the store's may reach the user, so the list holds one
    // text, escaped for HTML.
    QCOMPARE(area.shown, QStringList{expected.toHtmlEscaped()});
}

QTEST_MAIN(TestWriterFaults)
#include "tst_writer_faults.moc"
