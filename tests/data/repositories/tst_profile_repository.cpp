/*
 * Tests the profile repository on a real database: creating a profile once, validating nicknames,
 * tracking what is pending for sync, and watching a row. updateNickname reports bad input as a
 * result object, while ensure and applyFromRemote let the table's own length check throw. Local
 * updates stamp updatedAt from the fixed clock and clear syncedAt; markSynced sets syncedAt alone.
 * Tests therefore seed a synced row or move the clock first, so that a write, or its absence,
 * shows in the stamps.
 */
#include "data/repositories/profile_repository.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC);

// n characters outside the Basic Multilingual Plane (two UTF-16 units each).
QString astral(int n) {
    // Nickname length is counted in UTF-16 units, as QString::size() does, so astral(10) has
    // length 20.
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUcs4(U"\U0001F345");
    return s;
}

} // namespace

// Lets the optional error kind serve as a test data column.
Q_DECLARE_METATYPE(std::optional<NicknameUpdateErrorKind>)

class TestProfileRepository : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::reset(); }

    void ensureInsertsOnce();
    void nicknameRules_data();
    void nicknameRules();
    void unchangedNicknameWritesNothing();
    void updatesMarkPendingAndMarkSyncedKeepsUpdatedAt();
    void applyFromRemoteAndWatch();
    void enumNames();
};

void TestProfileRepository::ensureInsertsOnce() {
    Db db;
    ProfileRepository repo{ProfileDao(db.get())};
    const Profile p = await(repo.ensure("u1", "Ann"));
    QCOMPARE(p.nickname, QStringLiteral("Ann"));
    QCOMPARE(p.createdAt, kNow);
    QCOMPARE(p.updatedAt, kNow);
    QVERIFY(!p.syncedAt && !p.country && !p.nicknameUpdatedAt && !p.anonymousInLeaderboard && !p.deletedAt);
    // With the clock moved, a second insert or an update would show in the stamps. The existing
    // row comes back unchanged and the new nickname is ignored.
    Clock::setFixed(kNow.addSecs(60));
    QCOMPARE(await(repo.ensure("u1", "Other")), p);
    // The table refuses a nickname outside 1 to 20 units; nothing is stored.
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(repo.ensure("u2", QString(21, QLatin1Char('x')))));
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(repo.ensure("u2", "")));
    QVERIFY(!await(repo.find("u2")).has_value());
}

void TestProfileRepository::nicknameRules_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<std::optional<NicknameUpdateErrorKind>>("error");
    QTest::addColumn<QString>("stored");
    using K = NicknameUpdateErrorKind;
    // No error kind means that the update is expected to succeed. Rejected rows expect "Old", the
    // nickname the test seeds.
    const auto ok = std::optional<K>();
    QTest::newRow("trimmed") << "  Ann  " << ok << "Ann";
    QTest::newRow("spaces only") << "    " << std::optional<K>(K::empty) << "Old";
    QTest::newRow("empty") << "" << std::optional<K>(K::empty) << "Old";
    // The ideographic space U+3000 counts as white space, so trimming leaves nothing.
    QTest::newRow("ideographic spaces")
        << QString::fromUtf8("\u3000\u3000") << std::optional<K>(K::empty) << "Old";
    QTest::newRow("20 units") << QString(20, QLatin1Char('a')) << ok << QString(20, QLatin1Char('a'));
    QTest::newRow("21 units") << QString(21, QLatin1Char('a')) << std::optional<K>(K::tooLong) << "Old";
    // The input has 24 units but only 20 after trimming, so the length must be checked on the
    // trimmed text.
    QTest::newRow("20 after trim") << "  " + QString(20, QLatin1Char('b')) + "  " << ok
                                   << QString(20, QLatin1Char('b'));
    QTest::newRow("10 astral = 20 units") << astral(10) << ok << astral(10);
    // These are 20 characters but 19 + 2 = 21 units, so the name is too long.
    QTest::newRow("19 letters + 1 astral")
        << QString(19, QLatin1Char('c')) + astral(1) << std::optional<K>(K::tooLong) << "Old";
    QTest::newRow("20 astral = 40 units") << astral(20) << std::optional<K>(K::tooLong) << "Old";
    // Each of these characters is a single UTF-16 unit, so 20 of them just fit, although they take
    // more bytes in UTF-8.
    QTest::newRow("20 CJK") << QString(20, QChar(0x756A)) << ok << QString(20, QChar(0x756A));
    // Half a character (what a cut at 20 units leaves of an emoji) is never stored.
    QTest::newRow("19 letters + lone high surrogate")
        << QString(19, QLatin1Char('c')) + QChar(0xD83C) << std::optional<K>(K::tooLong) << "Old";
    // Only three units long, so it is the unpaired surrogate that gets it refused; it shares the
    // tooLong kind.
    QTest::newRow("lone low surrogate")
        << QStringLiteral("ab") + QChar(0xDF45) << std::optional<K>(K::tooLong) << "Old";
}

void TestProfileRepository::nicknameRules() {
    QFETCH(QString, input);
    QFETCH(std::optional<NicknameUpdateErrorKind>, error);
    QFETCH(QString, stored);
    Db db;
    ProfileRepository repo{ProfileDao(db.get())};
    // Dated a day back and marked as synced, so an unwanted write would change updatedAt or clear
    // syncedAt.
    const QDateTime created = kNow.addDays(-1);
    ProfilesCompanion c = profilesCompanionInsert("u1", "Old", created, created);
    c.syncedAt = std::optional<QDateTime>(created);
    await(repo.applyFromRemote(c));

    const NicknameUpdateResult r = await(repo.updateNickname("u1", input));
    const Profile now = *await(repo.find("u1"));
    QCOMPARE(now.nickname, stored);
    if (error) {
        QVERIFY(!r.isSuccess() && !r.profile());
        // Comparing the names instead of the enum values makes a failure readable.
        QCOMPARE(toString(r.error()->kind), toString(*error));
        QCOMPARE(now.updatedAt, created);
        QCOMPARE(now.syncedAt, std::optional<QDateTime>(created));
    } else {
        QVERIFY(r.isSuccess() && !r.error());
        // The returned profile must equal the row read afterwards, stamps included, so callers
        // need not read it again.
        QCOMPARE(*r.profile(), now);
        QCOMPARE(now.nicknameUpdatedAt, std::optional<QDateTime>(kNow));
        QCOMPARE(now.updatedAt, kNow);
        QVERIFY(!now.syncedAt);
    }
    // Without a profile row the input is still checked first.
    const auto missing = await(repo.updateNickname("nobody", input));
    // A valid name for an unknown user gives notSignedIn, while an invalid one gives its own
    // error. This fixes the order: input first, then the row.
    QCOMPARE(toString(missing.error()->kind), toString(error.value_or(NicknameUpdateErrorKind::notSignedIn)));
}

void TestProfileRepository::unchangedNicknameWritesNothing() {
    Db db;
    ProfileRepository repo{ProfileDao(db.get())};
    ProfilesCompanion c = profilesCompanionInsert("u1", "Ann", kNow.addDays(-1), kNow.addDays(-1));
    c.syncedAt = std::optional<QDateTime>(kNow.addDays(-1));
    await(repo.applyFromRemote(c));
    const Profile before = *await(repo.find("u1"));
    // Created after the seeding, so the seed's own table update is not counted.
    QSignalSpy spy(db.get(), &AppDatabase::tablesUpdated);
    // The input equals the stored name once trimmed. It counts as a success and returns the
    // profile, but the row stays synced and no push becomes due.
    const NicknameUpdateResult r = await(repo.updateNickname("u1", " Ann "));
    QCOMPARE(*r.profile(), before);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(*await(repo.find("u1")), before);
}

void TestProfileRepository::updatesMarkPendingAndMarkSyncedKeepsUpdatedAt() {
    Db db;
    ProfileRepository repo{ProfileDao(db.get())};
    await(repo.ensure("u1", "Ann"));
    Clock::setFixed(kNow.addSecs(10));
    await(repo.updateCountry("u1", QStringLiteral("DE")));
    QCOMPARE(await(repo.find("u1"))->country, std::optional<QString>(QStringLiteral("DE")));
    const QDateTime pushed = kNow.addSecs(20);
    await(repo.markSynced("u1", pushed));
    Profile p = *await(repo.find("u1"));
    QCOMPARE(p.syncedAt, std::optional<QDateTime>(pushed));
    // Marking as synced is not a change by the user: updatedAt stays at 10 seconds although the
    // push time is 20.
    QCOMPARE(p.updatedAt, kNow.addSecs(10));

    Clock::setFixed(kNow.addSecs(30));
    // None clears the country, and the change makes the row pending again.
    await(repo.updateCountry("u1", std::nullopt));
    p = *await(repo.find("u1"));
    QVERIFY(!p.country);
    QVERIFY(!p.syncedAt);
    QCOMPARE(p.updatedAt, kNow.addSecs(30));

    // Sets syncedAt once more, because the update above cleared it and the check after the next
    // update would otherwise prove nothing.
    await(repo.markSynced("u1", pushed));
    Clock::setFixed(kNow.addSecs(40));
    await(repo.updateAnonymousInLeaderboard("u1", true));
    p = *await(repo.find("u1"));
    QVERIFY(p.anonymousInLeaderboard);
    QVERIFY(!p.syncedAt);
    QCOMPARE(p.updatedAt, kNow.addSecs(40));

    // Updates of a user without a row change nothing and do not fail.
    await(repo.updateCountry("nobody", QStringLiteral("FR")));
    await(repo.markSynced("nobody", pushed));
    QVERIFY(!await(repo.find("nobody")).has_value());
}

void TestProfileRepository::applyFromRemoteAndWatch() {
    Db db;
    ProfileRepository repo{ProfileDao(db.get())};
    auto watcher = repo.watch("u1");
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    // The first update arrives even though no row exists yet, with an empty value. Updates come
    // through the event loop, so the test waits for them before reading.
    QVERIFY(waitFor([&] { return spy.count() >= 1; }));
    QVERIFY(!watcher->value());

    ProfilesCompanion remote = profilesCompanionInsert("u1", "Remote", kNow, kNow);
    remote.country = std::optional<QString>(QStringLiteral("CN"));
    await(repo.applyFromRemote(remote));
    QVERIFY(waitFor([&] { return spy.count() >= 2; }));
    QCOMPARE(watcher->value()->nickname, QStringLiteral("Remote"));
    // An update with only some columns keeps the rest.
    ProfilesCompanion partial;
    // The country is left unset here, which means "do not touch", unlike setting it to none.
    partial.userId = QStringLiteral("u1");
    partial.nickname = QStringLiteral("Renamed");
    partial.createdAt = kNow;
    partial.updatedAt = kNow.addSecs(5);
    await(repo.applyFromRemote(partial));
    QVERIFY(waitFor([&] { return spy.count() >= 3; }));
    QCOMPARE(watcher->value()->country, std::optional<QString>(QStringLiteral("CN")));
    QCOMPARE(watcher->value()->nickname, QStringLiteral("Renamed"));
    ProfilesCompanion bad = partial;
    // One unit over the limit of 20. This path has no result object, so the table's refusal
    // surfaces as an exception.
    bad.nickname = QString(21, QLatin1Char('z'));
    QVERIFY_THROWS_EXCEPTION(InvalidDataException, await(repo.applyFromRemote(bad)));
}

void TestProfileRepository::enumNames() {
    // The text includes the enum's type name, so equal value names in different enums would stay
    // distinguishable.
    QCOMPARE(toString(NicknameUpdateErrorKind::tooLong), QStringLiteral("NicknameUpdateErrorKind.tooLong"));
    QCOMPARE(toString(NicknameUpdateErrorKind::notSignedIn),
             QStringLiteral("NicknameUpdateErrorKind.notSignedIn"));
    QCOMPARE(toString(ProfilePushOutcome::takenConflict), QStringLiteral("ProfilePushOutcome.takenConflict"));
    QCOMPARE(toString(ProfilePushOutcome::skipped), QStringLiteral("ProfilePushOutcome.skipped"));
}

QTEST_GUILESS_MAIN(TestProfileRepository)
#include "tst_profile_repository.moc"
