/*
 * Runs the settings and profile DAOs against a database of its own in each test, awaiting each
 * call before its effect is checked. Settings are read back through the DAO and then counted with
 * plain SQL. The profile test keeps one watcher open while it inserts, updates and soft-deletes,
 * so the signal count carries over from step to step.
 */
#include "data/local/profile_dao.h"
#include "data/local/settings_dao.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

class TestSettingsProfileDao : public QObject {
    Q_OBJECT
private slots:
    void settingsGetAndSet();
    void profileFindWatchAndUpdate();
};

void TestSettingsProfileDao::settingsGetAndSet() {
    Db db;
    SettingsDao dao(db.get());
    QVERIFY(!await(dao.get("never")).has_value());
    await(dao.set("k", ""));
    QCOMPARE(await(dao.get("k")), std::optional<QString>(QString()));
    QVERIFY(await(dao.get("k"))->isEmpty());
    await(dao.set("k", "v2"));
    QCOMPARE(await(dao.get("k")), std::optional<QString>(QStringLiteral("v2")));
    // Two sets of "k" leave a single row: the second replaced the value.
    QCOMPARE(db.value("SELECT COUNT(*) FROM settings").toInt(), 1);
}

void TestSettingsProfileDao::profileFindWatchAndUpdate() {
    Db db;
    ProfileDao dao(db.get());
    const QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    auto watcher = dao.watchByUserId("u1");
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    QVERIFY(waitFor([&] { return spy.count() >= 1; }));
    QVERIFY(!watcher->value().has_value());

    await(dao.upsert(profilesCompanionInsert("u1", "Ann", t, t)));
    QVERIFY(waitFor([&] { return spy.count() >= 2; }));
    QCOMPARE(watcher->value()->nickname, QStringLiteral("Ann"));

    ProfilesCompanion nick;
    nick.nickname = QStringLiteral("Bea");
    // No row matches, so the result is 0 and the watcher must stay at two emissions.
    QCOMPARE(await(dao.partialUpdate("nobody", nick)), 0);
    ProfilesCompanion del;
    del.deletedAt = std::optional<QDateTime>(t);
    QCOMPARE(await(dao.partialUpdate("u1", del)), 1);
    QVERIFY(waitFor([&] { return spy.count() >= 3; }));
    // Gives a stray fourth emission time to arrive before the exact count is taken.
    QTest::qWait(30);
    QCOMPARE(spy.count(), 3);
    // A deleted profile is still found.
    const Profile p = *await(dao.findByUserId("u1"));
    QCOMPARE(p.deletedAt, std::optional<QDateTime>(t));
    QCOMPARE(p.nickname, QStringLiteral("Ann"));
    // The table's nickname rule applies to updates too.
    ProfilesCompanion tooLong;
    tooLong.nickname = QString(21, QLatin1Char('x'));
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(dao.partialUpdate("u1", tooLong)));
}

QTEST_GUILESS_MAIN(TestSettingsProfileDao)
#include "tst_settings_profile_dao.moc"
