/*
 * Exercises the links between sessions and tasks through SessionAttributionDao, with a new Db for
 * each test. One test takes a few links through soft deletion and restoring, under a fixed clock
 * so that stamped times can be compared exactly. The other reads the links of over a thousand
 * sessions in one call and checks that repeated ids add no rows.
 */
#include "data/local/session_attribution_dao.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

const QDateTime kNow = local(2026, 3, 10, 15, 0, 0);

SessionAttributionsCompanion makeLink(const QString &session, const QString &task,
                                      const QDateTime &created = kNow) {
    SessionAttributionsCompanion c;
    c.sessionId = session;
    c.taskId = task;
    c.createdAt = created;
    c.updatedAt = created;
    return c;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
QStringList tasksOf(const QList<SessionAttribution> &rows) {
    QStringList out;
    for (const auto &r : rows)
        out << r.sessionId + '/' + r.taskId;
    return out;
}

} // namespace

class TestSessionAttributionDao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    // Runs before each test function, so a clock moved by one test does not carry over into the
    // next.
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void liveLinksAndDeletedOnes();
    void manySessions();
};

void TestSessionAttributionDao::liveLinksAndDeletedOnes() {
    Db db;
    SessionAttributionDao dao(db.get());
    // Stored as b then a although a is older; the read below expects a first.
    await(dao.upsert(makeLink("s1", "b", kNow.addSecs(-10))));
    await(dao.upsert(makeLink("s1", "a", kNow.addSecs(-20))));
    await(dao.upsert(makeLink("s1", "c", kNow.addSecs(-5))));
    await(dao.upsert(makeLink("s2", "a")));

    // Moving the clock past kNow lets the deletion stamps be told apart from the creation times.
    Clock::setFixed(kNow.addSecs(30));
    QCOMPARE(await(dao.softDelete("s1", "c")), 1);
    QCOMPARE(await(dao.softDelete("s1", "missing")), 0);
    QCOMPARE(tasksOf(await(dao.getBySession("s1"))), (QStringList{"s1/a", "s1/b"}));
    const SessionAttribution gone = *await(dao.getBySessionAndTask("s1", "c"));
    QCOMPARE(gone.deletedAt, std::optional<QDateTime>(kNow.addSecs(30)));
    QCOMPARE(gone.updatedAt, kNow.addSecs(30));
    QVERIFY(!gone.syncedAt);
    QVERIFY(!await(dao.getBySessionAndTask("s1", "zzz")).has_value());
    QCOMPARE(await(dao.countLiveForTask("a")), 2);
    QCOMPARE(await(dao.countLiveForTask("c")), 0);

    // Restoring a link by upsert with deletedAt present none.
    SessionAttributionsCompanion restore = makeLink("s1", "c");
    restore.deletedAt = std::optional<QDateTime>();
    await(dao.upsert(restore));
    QCOMPARE(await(dao.countLiveForTask("c")), 1);
    // The four are s1/a, s1/b, s1/c and s2/a: restoring s1/c reuses its row instead of adding a
    // fifth.
    QCOMPARE(await(dao.getPendingSync()).size(), 4);
}

void TestSessionAttributionDao::manySessions() {
    Db db;
    SessionAttributionDao dao(db.get());
    // An empty list of sessions must be answered without running a statement.
    const int before = db.statementCount();
    QVERIFY(await(dao.getForSessions({})).isEmpty());
    QCOMPARE(db.statementCount(), before);

    QList<SessionAttributionsCompanion> rows;
    QStringList sessions;
    for (int i = 0; i < 1100; ++i) {
        sessions << QStringLiteral("s%1").arg(i);
        rows << makeLink(sessions.last(), "t");
    }
    await(db.get()->transaction([rows](SqlExecutor &ex) {
        for (const auto &r : rows)
            ex.upsert(SessionAttributionsTable(), r);
    }));
    // Session s0 is among those queried, so counting this deleted link would give 1101.
    SessionAttributionsCompanion dead = makeLink("s0", "dead");
    dead.deletedAt = std::optional<QDateTime>(kNow);
    await(dao.upsert(dead));
    // Duplicates across chunks must not list a link twice.
    QStringList query = sessions + sessions.mid(0, 600);
    // The query holds 1100 + 600 = 1700 ids, of which 1100 are distinct.
    QCOMPARE(await(dao.getForSessions(query)).size(), 1100);
    QCOMPARE(await(dao.getForSessions({"s5", "nope"})).size(), 1);
}

QTEST_GUILESS_MAIN(TestSessionAttributionDao)
#include "tst_session_attribution_dao.moc"
