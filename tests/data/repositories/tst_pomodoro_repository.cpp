/*
 * Runs the pomodoro repository against a real database with a fake sign-in and a fixed clock,
 * checking the stored rows and the writes signal that tells listeners about local changes. Tests
 * usually seed rows through applyFromRemote, which raises no signal and keeps the given stamps,
 * then move the clock, call the repository and compare the row. A local change sets updatedAt and
 * clears syncedAt, which makes the row pending for sync. Signals arrive only after the operation
 * has returned, so settleEvents must run before they are counted.
 */
#include "data/repositories/pomodoro_repository.h"
#include "support/fake_auth.h"
#include "support/store_fixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace storetest;

namespace {

// Mid-afternoon, so that an hour earlier is still the same day, while a day earlier is clearly
// yesterday.
const QDateTime kNow = local(2026, 3, 10, 15, 0, 0);

// Builds a row as if it came from the backend, by default a completed work session without owner.
// Its last stamp lies 1500 seconds (25 minutes) after the start and syncedAt 100 seconds after
// that, so the row starts out synced and a later local write is visible by syncedAt being cleared.
PomodoroSessionsCompanion storedSession(const QString &id, const QDateTime &started,
                                        std::optional<QString> userId = std::nullopt,
                                        const QString &status = "completed", const QString &type = "work") {
    PomodoroSessionsCompanion c =
        pomodoroSessionsCompanionInsert(id, type, started, 25, status, started, started.addSecs(1500));
    c.userId = userId;
    c.syncedAt = std::optional<QDateTime>(started.addSecs(1600));
    return c;
}

// Keeps the order of the rows, so comparing the result also checks how a query sorts.
QStringList ids(const QList<PomodoroSession> &rows) {
    QStringList out;
    for (const auto &r : rows)
        out << r.id;
    return out;
}

// Records whether the operation had already returned when its event arrived.
QCoro::Task<void> runAndMark(QCoro::Task<void> op, bool *returned) {
    // The flag is set only if the operation ends normally; an exception leaves the coroutine here.
    // The task is taken by value so that it lives in this coroutine's frame, while the flag must
    // outlive it.
    co_await std::move(op);
    *returned = true;
}

} // namespace

class TestPomodoroRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Runs before every test, so stamps can be compared exactly. Tests move the clock forward with
    // setFixed, and cleanup resets it so that no moved time reaches the next test.
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void startSessionStampsAndOwner_data();
    void startSessionStampsAndOwner();
    void completeClearsNoteAbandonKeepsIt();
    void changesToMissingSessionStillPublish();
    void attributeAndUpdateNote();
    void deleteMany();
    void claimOrphans();
    void readsFollowTheCurrentUser();
    void applyFromRemotePublishesNothing();
    void eventsArriveAfterTheOperation();
    void failedWritePublishesNothing();
    void repositoryGoneBeforeTheWriteEnds();
};

void TestPomodoroRepository::startSessionStampsAndOwner_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("type");
    // A null string stands for no user or no task; the test turns it into an absent value.
    QTest::newRow("signed out, no task") << QString() << QString() << "work";
    QTest::newRow("signed in, with task") << "u1"
                                          << "t1"
                                          << "break";
}

void TestPomodoroRepository::startSessionStampsAndOwner() {
    QFETCH(QString, user);
    QFETCH(QString, task);
    QFETCH(QString, type);
    Db db;
    FakeAuth auth;
    if (!user.isNull())
        auth.userId = user;
    PomodoroRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    const std::optional<QString> taskId = task.isNull() ? std::nullopt : std::optional<QString>(task);
    const QString id = await(repo.startSession(25, taskId, type));
    // A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                .match(id)
                .hasMatch());
    const PomodoroSession s = *await(repo.getById(id));
    QCOMPARE(s.taskId, taskId);
    QVERIFY(!s.note);
    QCOMPARE(s.type, type);
    QCOMPARE(s.startedAt, kNow);
    QCOMPARE(s.createdAt, kNow);
    QCOMPARE(s.updatedAt, kNow);
    QVERIFY(!s.endedAt);
    QCOMPARE(s.durationMinutes, 25);
    QCOMPARE(s.status, QStringLiteral("running"));
    QCOMPARE(s.userId, auth.userId);
    QVERIFY(!s.deletedAt);
    QVERIFY(!s.syncedAt);
    // A new session has never been pushed, so it is pending at once, even when signed out.
    QCOMPARE(ids(await(repo.getPendingSync())), QStringList{id});
    // Without this the count below could still be 0, because the signal is delivered after
    // startSession has returned.
    settleEvents();
    QCOMPARE(spy.count(), 1);

    // Every start is a new session.
    QVERIFY(await(repo.startSession(25, taskId, type)) != id);
}

void TestPomodoroRepository::completeClearsNoteAbandonKeepsIt() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    PomodoroSessionsCompanion a = storedSession("a", kNow.addSecs(-1500), std::nullopt, "running");
    a.note = std::optional<QString>("old remark");
    a.taskId = std::optional<QString>("t1");
    // The two rows differ only by id, so any other difference after the calls comes from
    // completing versus abandoning.
    PomodoroSessionsCompanion b = a;
    b.id = QStringLiteral("b");
    await(repo.applyFromRemote(a));
    await(repo.applyFromRemote(b));
    const PomodoroSession before = *await(repo.getById("a"));

    Clock::setFixed(kNow.addSecs(60));
    QSignalSpy spy(&repo, &PomodoroRepository::writes);
    await(repo.completeSession("a"));
    await(repo.abandonSession("b"));

    // Starting from the row as read before the change means that fields not set here, such as the
    // task and the start, must be unchanged.
    PomodoroSession expected = before;
    expected.status = QStringLiteral("completed");
    expected.endedAt = kNow.addSecs(60);
    expected.note = std::nullopt;
    expected.updatedAt = kNow.addSecs(60);
    expected.syncedAt = std::nullopt;
    QCOMPARE(*await(repo.getById("a")), expected);

    // Both calls ran at the same clock time, so the end and update stamps carry over from the
    // first row. Only id, status and note differ.
    expected.id = QStringLiteral("b");
    expected.status = QStringLiteral("abandoned");
    expected.note = QStringLiteral("old remark");
    QCOMPARE(*await(repo.getById("b")), expected);

    // A finished tomato discarded before its attribution: abandoned, ended at the discard.
    Clock::setFixed(kNow.addSecs(120));
    // A completed session can still be abandoned, and its end moves from 60 to 120 seconds after
    // kNow.
    await(repo.abandonSession("a"));
    const PomodoroSession discarded = *await(repo.getById("a"));
    QCOMPARE(discarded.status, QStringLiteral("abandoned"));
    QCOMPARE(discarded.endedAt, std::optional<QDateTime>(kNow.addSecs(120)));
    settleEvents();
    // One signal for each call: complete a, abandon b, abandon a. The seeding adds none.
    QCOMPARE(spy.count(), 3);
}

void TestPomodoroRepository::changesToMissingSessionStillPublish() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &PomodoroRepository::writes);
    await(repo.completeSession("missing"));
    await(repo.abandonSession("missing"));
    await(repo.attribute("missing", QStringLiteral("n"), QStringLiteral("t")));
    await(repo.updateNote("missing", QStringLiteral("n")));
    // Changing an unknown id neither fails nor creates a row. The signal follows the call, not the
    // number of rows it touched, hence four below.
    QVERIFY(!await(repo.getById("missing")));
    QVERIFY(await(repo.getPendingSync()).isEmpty());
    settleEvents();
    QCOMPARE(spy.count(), 4);
}

void TestPomodoroRepository::attributeAndUpdateNote() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    await(repo.applyFromRemote(storedSession("s", kNow.addSecs(-1500))));
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    Clock::setFixed(kNow.addSecs(5));
    // Sets note and task in one write, so there is one signal and one new stamp. The status is
    // left alone.
    await(repo.attribute("s", QStringLiteral("#a Write+10 min"), QStringLiteral("t1")));
    PomodoroSession s = *await(repo.getById("s"));
    QCOMPARE(s.taskId, std::optional<QString>("t1"));
    QCOMPARE(s.note, std::optional<QString>("#a Write+10 min"));
    QCOMPARE(s.updatedAt, kNow.addSecs(5));
    QVERIFY(!s.syncedAt);
    QCOMPARE(s.status, QStringLiteral("completed"));

    Clock::setFixed(kNow.addSecs(10));
    await(repo.updateNote("s", QStringLiteral("edited")));
    s = *await(repo.getById("s"));
    QCOMPARE(s.note, std::optional<QString>("edited"));
    // updateNote must not touch the task set by attribute.
    QCOMPARE(s.taskId, std::optional<QString>("t1"));
    QCOMPARE(s.updatedAt, kNow.addSecs(10));

    // None clears.
    await(repo.updateNote("s", std::nullopt));
    QVERIFY(!await(repo.getById("s"))->note);
    // attribute writes both fields even when one is none: here none removes the task t1, it does
    // not mean "keep it".
    await(repo.attribute("s", QStringLiteral("x"), std::nullopt));
    s = *await(repo.getById("s"));
    QVERIFY(!s.taskId);
    QCOMPARE(s.note, std::optional<QString>("x"));
    await(repo.attribute("s", std::nullopt, std::nullopt));
    QVERIFY(!await(repo.getById("s"))->note);
    settleEvents();
    // Three attribute calls and two updateNote calls.
    QCOMPARE(spy.count(), 5);
}

void TestPomodoroRepository::deleteMany() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    await(repo.applyFromRemote(storedSession("a", kNow.addSecs(-3600))));
    await(repo.applyFromRemote(storedSession("b", kNow.addSecs(-3600))));
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    // An unchanged statement count proves that an empty list returns without touching the
    // database, not merely that no row matched.
    const int before = db.statementCount();
    await(repo.deleteMany({}));
    settleEvents();
    QCOMPARE(db.statementCount(), before);
    QCOMPARE(spy.count(), 0);

    Clock::setFixed(kNow.addSecs(10));
    await(repo.deleteMany({"a"}));
    settleEvents();
    QCOMPARE(spy.count(), 1);
    // Deleting is soft: two rows were seeded and one is still counted, yet the deleted one can be
    // read by id and carries its deletion time.
    QCOMPARE(await(repo.countCompletedWork()), 1);
    PomodoroSession a = *await(repo.getById("a"));
    QCOMPARE(a.deletedAt, std::optional<QDateTime>(kNow.addSecs(10)));
    QVERIFY(!a.syncedAt);

    // Deleting again after a push writes again and marks the row pending.
    await(db.get()->customStatement(QStringLiteral("UPDATE pomodoro_sessions SET synced_at = ? WHERE id = ?"),
                                    {kNow.addSecs(15).toSecsSinceEpoch(), QStringLiteral("a")}));
    // Makes sure the row really is synced again. Otherwise the later check for a cleared syncedAt
    // would pass just because it was never set.
    QVERIFY(await(repo.getById("a"))->syncedAt.has_value());
    Clock::setFixed(kNow.addSecs(20));
    // Known and unknown ids may be mixed; the call still gives a single signal. The deletion time
    // moves from 10 to 20 seconds after kNow.
    await(repo.deleteMany({"a", "nothing-here"}));
    a = *await(repo.getById("a"));
    QCOMPARE(a.deletedAt, std::optional<QDateTime>(kNow.addSecs(20)));
    QVERIFY(!a.syncedAt);
    // Ids that match nothing still publish.
    await(repo.deleteMany({"nothing-here"}));
    settleEvents();
    QCOMPARE(spy.count(), 3);
}

void TestPomodoroRepository::claimOrphans() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    // Nobody is signed in yet, so this session is stored without an owner.
    const QString id = await(repo.startSession(25, std::nullopt, "work"));
    await(repo.completeSession(id));
    await(repo.applyFromRemote(storedSession("theirs", kNow.addSecs(-3600), QStringLiteral("u2"))));
    settleEvents();
    // Start and complete give one signal each; the row applied for u2 gives none.
    QCOMPARE(spy.count(), 2);

    auth.userId = QStringLiteral("u1");
    // Signing in does not claim anything by itself: one session still has no owner and the other
    // belongs to u2, so u1 sees neither.
    QCOMPARE(await(repo.countCompletedWork()), 0);
    Clock::setFixed(kNow.addSecs(30));
    await(repo.claimOrphans("u1"));
    settleEvents();
    QCOMPARE(spy.count(), 3);
    const PomodoroSession s = *await(repo.getById(id));
    QCOMPARE(s.userId, std::optional<QString>("u1"));
    // Claiming counts as a local change, so the row is stamped anew and becomes pending, letting
    // the new owner reach the backend.
    QCOMPARE(s.updatedAt, kNow.addSecs(30));
    QVERIFY(!s.syncedAt);
    QCOMPARE(await(repo.getById("theirs"))->userId, std::optional<QString>("u2"));
    QCOMPARE(await(repo.countCompletedWork()), 1);

    // Every session has an owner now: nothing changes, nothing is published.
    await(repo.claimOrphans("u1"));
    settleEvents();
    QCOMPARE(spy.count(), 3);
}

void TestPomodoroRepository::readsFollowTheCurrentUser() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    // One session per reason to be left out: wrong day, wrong type, wrong status, wrong owner.
    // Each count below depends on the filters acting together.
    const QDateTime today = kNow.addSecs(-3600);
    const QDateTime yesterday = kNow.addDays(-1);
    await(repo.applyFromRemote(storedSession("free-today", today)));
    await(repo.applyFromRemote(storedSession("free-yesterday", yesterday)));
    await(repo.applyFromRemote(storedSession("free-break", today, std::nullopt, "completed", "break")));
    await(repo.applyFromRemote(storedSession("free-running", today, std::nullopt, "running")));
    await(repo.applyFromRemote(storedSession("u1-today", today, QStringLiteral("u1"))));
    await(repo.applyFromRemote(storedSession("u1-today-2", today.addSecs(60), QStringLiteral("u1"))));
    await(repo.applyFromRemote(storedSession("u1-yesterday", yesterday, QStringLiteral("u1"))));
    await(repo.applyFromRemote(storedSession("u2-today", today, QStringLiteral("u2"))));

    // Signed out: only sessions without owner.
    QCOMPARE(await(repo.countCompletedWork()), 2);
    QCOMPARE(await(repo.countCompletedWorkToday()), 1);
    // Newest comes first, and the lower bound is inclusive: free-yesterday starts exactly at it.
    QCOMPARE(ids(await(repo.getCompletedWorkByDateRange(yesterday, kNow))),
             (QStringList{"free-today", "free-yesterday"}));

    // The user is read anew by every call.
    auth.userId = QStringLiteral("u1");
    QCOMPARE(await(repo.countCompletedWork()), 3);
    QCOMPARE(await(repo.countCompletedWorkToday()), 2);
    // u1-today-2 starts 60 seconds later and so comes first. u1-yesterday lies before the range.
    QCOMPARE(ids(await(repo.getCompletedWorkByDateRange(today, kNow))),
             (QStringList{"u1-today-2", "u1-today"}));
    // A signed-in user without sessions gets nothing, not even the sessions that have no owner.
    auth.userId = QStringLiteral("u3");
    QCOMPARE(await(repo.countCompletedWork()), 0);
    QVERIFY(await(repo.getCompletedWorkByDateRange(yesterday, kNow)).isEmpty());

    // Lookups by id and the pending list have no owner filter.
    QVERIFY(await(repo.getById("u2-today")).has_value());
}

void TestPomodoroRepository::applyFromRemotePublishesNothing() {
    Db db;
    FakeAuth auth;
    auth.userId = QStringLiteral("u1");
    PomodoroRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    // The row belongs to u9 while u1 is signed in, so the check below shows that the stored owner
    // comes from the row and not from the current user.
    PomodoroSessionsCompanion remote = storedSession("r", kNow.addSecs(-1500), QStringLiteral("u9"));
    await(repo.applyFromRemote(remote));
    // A later row from the backend replaces the stored one as given, stamps included.
    PomodoroSessionsCompanion later = remote;
    later.note = std::optional<QString>("from elsewhere");
    // Differs from kNow, where the clock stands, so a stamp set locally by mistake would be
    // noticed.
    later.updatedAt = kNow.addSecs(-10);
    await(repo.applyFromRemote(later));
    settleEvents();
    QCOMPARE(spy.count(), 0);

    const PomodoroSession s = *await(repo.getById("r"));
    QCOMPARE(s.userId, std::optional<QString>("u9"));
    QCOMPARE(s.note, std::optional<QString>("from elsewhere"));
    QCOMPARE(s.updatedAt, kNow.addSecs(-10));
    // The start is kNow - 1500 and syncedAt is 1600 seconds after it, which gives kNow + 100. As
    // it is kept, the row is not pending.
    QCOMPARE(s.syncedAt, std::optional<QDateTime>(kNow.addSecs(100)));
    QVERIFY(await(repo.getPendingSync()).isEmpty());
}

void TestPomodoroRepository::eventsArriveAfterTheOperation() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    bool returned = false;
    QList<bool> returnedAtEvent;
    connect(&repo, &PomodoroRepository::writes, this, [&] { returnedAtEvent << returned; });
    // A second listener hears the same event.
    QSignalSpy spy(&repo, &PomodoroRepository::writes);

    // An unknown id is enough here, since such a call publishes too. A signal sent from within the
    // operation would record false, because the flag is set only after it ends.
    await(runAndMark(repo.completeSession("missing"), &returned));
    QVERIFY(returned);
    settleEvents();
    QCOMPARE(returnedAtEvent, QList<bool>{true});
    QCOMPARE(spy.count(), 1);
}

void TestPomodoroRepository::failedWritePublishesNothing() {
    Db db;
    FakeAuth auth;
    PomodoroRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &PomodoroRepository::writes);
    // With the database closed the writes fail. The exception must reach the awaiting caller, and
    // listeners must not hear of a change that did not happen.
    await(db.get()->close());
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(repo.startSession(25, std::nullopt, "work")));
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(repo.completeSession("a")));
    // The list must not be empty, as an empty one runs no statement and so could not fail.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(repo.deleteMany({"a"})));
    settleEvents();
    QCOMPARE(spy.count(), 0);
}

void TestPomodoroRepository::repositoryGoneBeforeTheWriteEnds() {
    Db db;
    FakeAuth auth;
    auto repo = std::make_unique<PomodoroRepository>(db.get(), &auth);
    // Both tasks are kept unawaited while the repository is destroyed. The database and the
    // sign-in object outlive them.
    auto started = repo->startSession(25, std::nullopt, "work");
    auto deleted = repo->deleteMany({"x"});
    repo.reset();
    // The writes still complete; there is nobody left to publish to.
    const QString id = await(std::move(started));
    // The id matches nothing, but the task must still finish without its repository.
    await(std::move(deleted));
    settleEvents();
    // The repository is gone, so the row is read through a DAO of its own on the same database.
    PomodoroDao dao(db.get());
    QVERIFY(await(dao.getById(id)).has_value());
}

QTEST_GUILESS_MAIN(TestPomodoroRepository)
#include "tst_pomodoro_repository.moc"
