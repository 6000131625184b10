/*
 * Checks how a session's set of linked tasks is replaced, and what is written and signalled on the
 * way. setAttribute compares the requested tasks with the live links, marks missing ones as
 * deleted, adds or revives others, and returns the tasks that changed. A test that needs links
 * already uploaded seeds them through applyFromRemote, which emits no signal, and then counts
 * writes signals with a spy. The clock is fixed before each test and moved by hand, so timestamps
 * can be compared exactly and show which rows were touched.
 */
#include "data/repositories/session_attribution_repository.h"
#include "support/fake_auth.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

const QDateTime kNow = local(2026, 3, 10, 15, 0, 0);

// A link as the backend returns it: already uploaded.
SessionAttributionsCompanion syncedLink(const QString &session, const QString &task,
                                        const QDateTime &created) {
    SessionAttributionsCompanion c;
    c.sessionId = session;
    c.taskId = task;
    c.createdAt = created;
    c.updatedAt = created;
    c.syncedAt = std::optional<QDateTime>(created.addSecs(1));
    return c;
}

// Returns the tasks in the order the query yields the links, which some tests rely on and others
// sort away.
QStringList liveTasks(SessionAttributionRepository &repo, const QString &session) {
    QStringList out;
    for (const auto &link : await(repo.dao().getBySession(session)))
        out << link.taskId;
    return out;
}

} // namespace

class TestSessionAttributionRepository : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    void init() { Clock::setFixed(kNow); }
    // Runs after a failed test too, so a fixed time does not leak out of the test that set it.
    void cleanup() { Clock::reset(); }

    void newLinksAreStampedAndOwned_data();
    void newLinksAreStampedAndOwned();
    void sameSetWritesAndPublishesNothing();
    void replacingKeepsStayingLinksUntouched();
    void emptyListRemovesEveryLink();
    void revivesAnEarlierRemovedLink();
    void readsAndApplyFromRemote();
    void closedDatabaseFailsWithoutEvent();
};

void TestSessionAttributionRepository::newLinksAreStampedAndOwned_data() {
    QTest::addColumn<QString>("user");
    // A null string stands for no user, and the test then leaves the fake's userId untouched.
    QTest::newRow("signed out") << QString();
    QTest::newRow("signed in") << "u1";
}

void TestSessionAttributionRepository::newLinksAreStampedAndOwned() {
    QFETCH(QString, user);
    Db db;
    FakeAuth auth;
    if (!user.isNull())
        auth.userId = user;
    // The repository is declared after the database and the auth object whose pointers it takes,
    // so it is destroyed before them.
    SessionAttributionRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);

    // A task given twice is linked once; the result keeps the order of first appearance.
    QCOMPARE(await(repo.setAttribute("s", {"b", "a", "b"})), (QStringList{"b", "a"}));
    settleEvents();
    // Two links were written by one call, and one signal covers them both.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(await(repo.getForSessions({"s"})).size(), 2);
    for (const QString task : {"a", "b"}) {
        const SessionAttribution link = *await(repo.getBySessionAndTask("s", task));
        QCOMPARE(link.createdAt, kNow);
        QCOMPARE(link.updatedAt, kNow);
        QCOMPARE(link.userId, auth.userId);
        QVERIFY(!link.deletedAt);
        QVERIFY(!link.syncedAt);
    }
    QCOMPARE(await(repo.getPendingSync()).size(), 2);
    QCOMPARE(await(repo.countLiveForTask("a")), 1);
}

void TestSessionAttributionRepository::sameSetWritesAndPublishesNothing() {
    Db db;
    FakeAuth auth;
    SessionAttributionRepository repo(db.get(), &auth);
    await(repo.applyFromRemote(syncedLink("s", "a", kNow.addSecs(-20))));
    await(repo.applyFromRemote(syncedLink("s", "b", kNow.addSecs(-10))));
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);

    const int before = db.statementCount();
    // The request differs from the stored links in order and has a duplicate, but as a set it is
    // the same, so nothing has changed and the result is empty.
    QVERIFY(await(repo.setAttribute("s", {"b", "a", "a"})).isEmpty());
    // Only the read of the session's links ran.
    QCOMPARE(db.statementCount(), before + 1);
    settleEvents();
    QCOMPARE(spy.count(), 0);
    // The seeded links arrive with a sync time. Had one been rewritten, it would have lost that
    // time and shown up as pending.
    QVERIFY(await(repo.getPendingSync()).isEmpty());
}

void TestSessionAttributionRepository::replacingKeepsStayingLinksUntouched() {
    Db db;
    FakeAuth auth;
    SessionAttributionRepository repo(db.get(), &auth);
    await(repo.applyFromRemote(syncedLink("s", "a", kNow.addSecs(-30))));
    await(repo.applyFromRemote(syncedLink("s", "b", kNow.addSecs(-20))));
    await(repo.applyFromRemote(syncedLink("s", "c", kNow.addSecs(-10))));
    await(repo.applyFromRemote(syncedLink("other", "c", kNow.addSecs(-10))));
    const SessionAttribution keptBefore = *await(repo.getBySessionAndTask("s", "b"));
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);

    // The clock moves so that a needless rewrite of the staying link would show as a new updatedAt
    // in the comparison with keptBefore.
    Clock::setFixed(kNow.addSecs(5));
    // Removed ones first, in link order, then the new ones in the given order.
    QCOMPARE(await(repo.setAttribute("s", {"e", "b", "d"})), (QStringList{"a", "c", "e", "d"}));
    settleEvents();
    QCOMPARE(spy.count(), 1);
    QStringList live = liveTasks(repo, "s");
    // The links d and e are created at the same fixed instant, so their relative order is not
    // something to rely on.
    live.sort();
    QCOMPARE(live, (QStringList{"b", "d", "e"}));
    QCOMPARE(*await(repo.getBySessionAndTask("s", "b")), keptBefore);
    // Removal keeps the row and sets deletedAt, so the link can still be read by session and task.
    // Its sync time is cleared so that the deletion counts as pending.
    const SessionAttribution removed = *await(repo.getBySessionAndTask("s", "a"));
    QCOMPARE(removed.deletedAt, std::optional<QDateTime>(kNow.addSecs(5)));
    QCOMPARE(removed.updatedAt, kNow.addSecs(5));
    QVERIFY(!removed.syncedAt);
    // Other sessions' links are not touched.
    QCOMPARE(await(repo.countLiveForTask("c")), 1);
    // Pending are the removed a and c and the new e and d. The staying b and the link of the other
    // session are still synced.
    QCOMPARE(await(repo.getPendingSync()).size(), 4);
}

void TestSessionAttributionRepository::emptyListRemovesEveryLink() {
    Db db;
    FakeAuth auth;
    SessionAttributionRepository repo(db.get(), &auth);
    await(repo.applyFromRemote(syncedLink("s", "b", kNow.addSecs(-20))));
    await(repo.applyFromRemote(syncedLink("s", "a", kNow.addSecs(-10))));
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);

    // Link order follows creation time: b was created 20 s before now and a 10 s before, so b
    // comes first.
    QCOMPARE(await(repo.setAttribute("s", {})), (QStringList{"b", "a"}));
    QVERIFY(liveTasks(repo, "s").isEmpty());
    QCOMPARE(await(repo.countLiveForTask("a")), 0);
    // A session without links stays without: nothing to publish.
    QVERIFY(await(repo.setAttribute("s", {})).isEmpty());
    settleEvents();
    // Two calls were made, but the second found nothing to remove and sent no signal.
    QCOMPARE(spy.count(), 1);
}

void TestSessionAttributionRepository::revivesAnEarlierRemovedLink() {
    Db db;
    FakeAuth auth;
    SessionAttributionRepository repo(db.get(), &auth);
    await(repo.setAttribute("s", {"a", "b"}));
    Clock::setFixed(kNow.addSecs(60));
    await(repo.setAttribute("s", {"b"}));
    // Uploaded in the meantime.
    await(db.get()->customStatement(
        QStringLiteral("UPDATE session_attributions SET synced_at = ? WHERE session_id = ? AND task_id = ?"),
        {kNow.addSecs(70).toSecsSinceEpoch(), QStringLiteral("s"), QStringLiteral("a")}));
    // Confirms that the statement above reached the row. Without a sync time set here, the later
    // check that reviving clears it would prove nothing.
    QVERIFY(await(repo.getBySessionAndTask("s", "a"))->syncedAt.has_value());

    // Signing in between removal and revival shows that the revived link takes the current user as
    // owner, not the one from its first creation.
    auth.userId = QStringLiteral("u1");
    Clock::setFixed(kNow.addSecs(120));
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);
    QCOMPARE(await(repo.setAttribute("s", {"b", "a"})), QStringList{"a"});
    settleEvents();
    QCOMPARE(spy.count(), 1);

    const SessionAttribution revived = *await(repo.getBySessionAndTask("s", "a"));
    QVERIFY(!revived.deletedAt);
    // Reviving resets the creation time as well. It is now 120 s later than that of b, which is
    // why a moves behind b in the list below.
    QCOMPARE(revived.createdAt, kNow.addSecs(120));
    QCOMPARE(revived.updatedAt, kNow.addSecs(120));
    QCOMPARE(revived.userId, std::optional<QString>("u1"));
    QVERIFY(!revived.syncedAt);
    // The revived link is now the latest one.
    QCOMPARE(liveTasks(repo, "s"), (QStringList{"b", "a"}));
    QCOMPARE(await(repo.countLiveForTask("a")), 1);
}

void TestSessionAttributionRepository::readsAndApplyFromRemote() {
    Db db;
    FakeAuth auth;
    auth.userId = QStringLiteral("u1");
    SessionAttributionRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);

    SessionAttributionsCompanion remote = syncedLink("s1", "a", kNow.addSecs(-60));
    // The owner differs from the signed-in user, so stamping the current user onto remote rows
    // would be noticed.
    remote.userId = std::optional<QString>("u9");
    await(repo.applyFromRemote(remote));
    await(repo.applyFromRemote(syncedLink("s2", "a", kNow.addSecs(-50))));
    SessionAttributionsCompanion gone = syncedLink("s3", "a", kNow.addSecs(-40));
    gone.deletedAt = std::optional<QDateTime>(kNow.addSecs(-30));
    await(repo.applyFromRemote(gone));
    settleEvents();
    QCOMPARE(spy.count(), 0);

    // Stored exactly as given; reads have no owner filter.
    const SessionAttribution stored = *await(repo.getBySessionAndTask("s1", "a"));
    QCOMPARE(stored.userId, std::optional<QString>("u9"));
    // The link was created 60 s before now and syncedLink sets the sync time one second later,
    // hence 59 s.
    QCOMPARE(stored.syncedAt, std::optional<QDateTime>(kNow.addSecs(-59)));
    QCOMPARE(await(repo.countLiveForTask("a")), 2);
    // Three sessions are asked for and two links come back, because the one in s3 is deleted. The
    // lookup by session and task still returns that one.
    QCOMPARE(await(repo.getForSessions({"s1", "s2", "s3"})).size(), 2);
    QVERIFY(await(repo.getBySessionAndTask("s3", "a"))->deletedAt.has_value());
    QVERIFY(await(repo.getPendingSync()).isEmpty());
}

void TestSessionAttributionRepository::closedDatabaseFailsWithoutEvent() {
    Db db;
    FakeAuth auth;
    SessionAttributionRepository repo(db.get(), &auth);
    QSignalSpy spy(&repo, &SessionAttributionRepository::writes);
    await(db.get()->close());
    // The failure reaches the caller as an exception, and no signal may announce a change that was
    // not stored.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, await(repo.setAttribute("s", {"a"})));
    settleEvents();
    QCOMPARE(spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestSessionAttributionRepository)
#include "tst_session_attribution_repository.moc"
