#include "core/clock.h"
#include "core/local_zone.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <unistd.h>

namespace {

// 2024-01-15 12:00 UTC: 13:00 in Berlin, 21:00 in Tokyo.
const QDateTime kInstant(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);

// A zone file to re-point, as choosing another system zone re-points /etc/localtime.
class ZoneLink {
public:
    QByteArray path() const { return QFile::encodeName(m_dir.filePath(QStringLiteral("localtime"))); }
    bool pointTo(const char *zone) {
        const QByteArray target = QByteArray("/usr/share/zoneinfo/") + zone;
        const QByteArray next = path() + ".next";
        ::unlink(next.constData());
        // Replaced in one step, as the system's tools do.
        return ::symlink(target.constData(), next.constData()) == 0 &&
               ::rename(next.constData(), path().constData()) == 0;
    }

private:
    QTemporaryDir m_dir;
};

// The local clock time of the stored instant, as a select maps it.
QTime storedClockTime(AppDatabase &db) {
    const QList<Task> rows = await(db.run(
        [](SqlExecutor &ex) { return ex.selectRows(TasksTable(), QStringLiteral("SELECT * FROM tasks")); }));
    return rows.value(0).createdAt.time();
}

void storeOneTask(AppDatabase &db) {
    await(db.run([](SqlExecutor &ex) {
        ex.insert(TasksTable(),
                  tasksCompanionInsert(QStringLiteral("t1"), QStringLiteral("Task"), kInstant, kInstant));
    }));
}

} // namespace

class TestLocalZone : public QObject {
    Q_OBJECT
private slots:
    void changeOfTzIsFollowed();
    void pinnedZoneFollowsAChangeOfTheSystemZone();
};

void TestLocalZone::changeOfTzIsFollowed() {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    LocalZone::pinSystemZone(); // TZ is set: left alone
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    TempHome home;
    AppDatabase db(home.databasePath());
    storeOneTask(db);
    QCOMPARE(storedClockTime(db), QTime(13, 0));
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QCOMPARE(storedClockTime(db), QTime(21, 0));
    await(db.close());
}

void TestLocalZone::pinnedZoneFollowsAChangeOfTheSystemZone() {
    ZoneLink zone;
    QVERIFY(zone.pointTo("Europe/Berlin"));
    qunsetenv("TZ");
    tzset();
    LocalZone::pinSystemZone(zone.path());
    QCOMPARE(qgetenv("TZ"), ':' + zone.path());

    TempHome home;
    AppDatabase db(home.databasePath());
    storeOneTask(db);
    QCOMPARE(storedClockTime(db), QTime(13, 0));
    QCOMPARE(QDateTime::fromSecsSinceEpoch(kInstant.toSecsSinceEpoch(), Qt::LocalTime).time(), QTime(13, 0));

    // The user picks another zone while the app runs: the next read follows it, and so does the
    // clock of the UI thread.
    QVERIFY(zone.pointTo("Asia/Tokyo"));
    QCOMPARE(storedClockTime(db), QTime(21, 0));
    QCOMPARE(Clock::now().offsetFromUtc(), 9 * 3600);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(kInstant.toSecsSinceEpoch(), Qt::LocalTime).time(), QTime(21, 0));
    // Written and read back in the new zone, an instant stays the same instant.
    const QDateTime local = kInstant.toLocalTime();
    QCOMPARE(local.time(), QTime(21, 0));
    QCOMPARE(local.toSecsSinceEpoch(), kInstant.toSecsSinceEpoch());
    await(db.close());
}

QTEST_GUILESS_MAIN(TestLocalZone)
#include "tst_local_zone.moc"
