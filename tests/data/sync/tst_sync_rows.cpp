/*
 * Pins down the data exchanged with the backend: the text of times, the columns of outgoing rows,
 * the reading of incoming ones and the encoding of queries, and also the file that keeps a
 * session. The task tests share one path: a sample task becomes an ordered row, the row becomes
 * JSON, and the parsed JSON goes back through the reader, whole or with one column altered. Each
 * test builds its own objects, so they do not depend on the order in which they run.
 */
#include "data/sync/backend_client.h"
#include "data/sync/ordered_json.h"
#include "data/sync/session_store.h"
#include "data/sync/sync_rows.h"
#include "support/await.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

using namespace syncrows;

namespace {

// The trailing arguments default to zero, so utc(2024, 5, 1) is midnight UTC.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Text that is not a JSON object gives an empty object. QJsonObject sorts its keys, so column
// order has to be checked on the OrderedJsonObject before this step.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

QStringList keysInOrder(const OrderedJsonObject &o) {
    QStringList keys;
    for (const auto &e : o.entries())
        keys << e.first;
    return keys;
}

// The values are picked to make mistakes visible: times in local zone to show the conversion to
// UTC, quotes inside repeatConfig to show escaping, a negative sort order, and an owner unlike the
// one the tests pass in. The estimate stays unset to show how null is written.
Task sampleTask() {
    Task t;
    t.id = QStringLiteral("t1");
    t.title = QStringLiteral("Write");
    t.notes = QStringLiteral("n");
    t.completedPomodoros = 3;
    t.sortOrder = -1000;
    t.createdAt = utc(2024, 5, 1, 8, 0, 0).toLocalTime();
    t.updatedAt = utc(2024, 5, 1, 8, 30, 0).toLocalTime();
    t.userId = QStringLiteral("other");
    t.tags = QStringLiteral("work,home");
    t.repeatConfig = QStringLiteral("{\"days\":[1,3]}");
    // Set along with syncedAt so that the check for their absence from the row proves something.
    t.lastRemindedAt = utc(2024, 5, 1, 9);
    t.syncedAt = utc(2024, 5, 1, 9);
    return t;
}

} // namespace

class TestSyncRows : public QObject {
    Q_OBJECT
private slots:
    void formatsTimeAsUtcWithMilliseconds() {
        QCOMPARE(formatTime(utc(2024, 5, 1, 8, 30, 0)), QStringLiteral("2024-05-01T08:30:00.000Z"));
        // Shanghai is eight hours ahead of UTC, so 16:30 there must come out as 08:30.
        const QDateTime shanghai(QDate(2024, 5, 1), QTime(16, 30), QTimeZone("Asia/Shanghai"));
        QCOMPARE(formatTime(shanghai), QStringLiteral("2024-05-01T08:30:00.000Z"));
    }

    // An invalid QDateTime in the expected column means that the parser should return nothing.
    void parsesTimeLeniently_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("z") << QJsonValue("2024-05-01T08:30:00.000Z") << utc(2024, 5, 1, 8, 30);
        // Digits beyond milliseconds are cut off: .123456 becomes 123 ms.
        QTest::newRow("micro") << QJsonValue("2024-05-01T08:30:00.123456+00:00") << utc(2024, 5, 1, 8, 30, 0, 123);
        // The offset is subtracted: 16:30 at +08:00 is 08:30 UTC.
        QTest::newRow("offset") << QJsonValue("2024-05-01T16:30:00+08:00") << utc(2024, 5, 1, 8, 30);
        QTest::newRow("space") << QJsonValue("2024-05-01 08:30:00Z") << utc(2024, 5, 1, 8, 30);
        QTest::newRow("date") << QJsonValue("2024-05-01Z") << utc(2024, 5, 1);
        QTest::newRow("null") << QJsonValue() << QDateTime();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QDateTime();
        QTest::newRow("garbage") << QJsonValue("yesterday") << QDateTime();
        QTest::newRow("bad month") << QJsonValue("2024-13-01T00:00:00Z") << QDateTime();
        // The form the backend writes, with its edges.
        QTest::newRow("z, no fraction") << QJsonValue("2024-05-01T08:30:00Z") << utc(2024, 5, 1, 8, 30);
        // The fraction is a decimal part of a second, so .5 means 500 ms and not 5.
        QTest::newRow("z, short fraction") << QJsonValue("2024-05-01T08:30:00.5Z") << utc(2024, 5, 1, 8, 30, 0, 500);
        QTest::newRow("z, micro") << QJsonValue("2024-05-01T08:30:00.123456z") << utc(2024, 5, 1, 8, 30, 0, 123);
        // February 2024 has 29 days; a day past the end is refused, not carried over into March.
        QTest::newRow("z, no such day") << QJsonValue("2024-02-30T08:30:00.000Z") << QDateTime();
        // Hour 24 is refused too, not read as midnight of the next day.
        QTest::newRow("z, hour 24") << QJsonValue("2024-05-01T24:00:00.000Z") << QDateTime();
        QTest::newRow("z, empty fraction") << QJsonValue("2024-05-01T08:30:00.Z") << QDateTime();
        QTest::newRow("z, text after") << QJsonValue("2024-05-01T08:30:00.000Zx") << QDateTime();
        QTest::newRow("z, blanks around") << QJsonValue(" 2024-05-01T08:30:00.000Z ") << utc(2024, 5, 1, 8, 30);
    }
    void parsesTimeLeniently() {
        QFETCH(QJsonValue, value);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> t = parseTime(value);
        // Tested first, because dereferencing an empty optional below would be undefined.
        if (!expected.isValid()) {
            QVERIFY(!t);
            return;
        }
        QVERIFY(t);
        // QDateTime equality compares the instant, so the zone in which the result is expressed
        // does not matter here.
        QCOMPARE(*t, expected);
    }
    // Unlike unreadable text, which gives no time, a value of the wrong JSON type throws.
    void timeThatIsNotTextIsAnError() { QVERIFY_THROWS_EXCEPTION(RowFormatError, parseTime(QJsonValue(5))); }

    void taskRowHasTheBackendsColumnsInOrderWithTheSignedInOwner() {
        const OrderedJsonObject row = taskRow(sampleTask(), QStringLiteral("me"));
        // The lists are compared element by element, so a moved, added or missing column fails.
        QCOMPARE(keysInOrder(row),
                 QStringList({"id", "user_id", "title", "notes", "estimated_pomodoros", "completed_pomodoros",
                              "is_completed", "completed_at", "is_pinned", "sort_order", "parent_id", "deadline",
                              "deadline_is_date_only", "reminder_at", "tags", "repeat_type", "repeat_config",
                              "repeat_end_date", "repeat_count", "repeat_template_id", "repeat_instance_date",
                              "is_template", "created_at", "updated_at", "deleted_at"}));
        const QByteArray json = row.toJson();
        // The owner comes from the argument, not from the task, whose own userId is "other".
        QVERIFY(json.contains("\"user_id\":\"me\""));
        QVERIFY(json.contains("\"estimated_pomodoros\":null"));
        // The comma closes the number; without it, 30 or 3.0 would match as well.
        QVERIFY(json.contains("\"completed_pomodoros\":3,"));
        QVERIFY(json.contains("\"sort_order\":-1000,"));
        // The configuration travels as a string with escaped quotes, not as a nested object.
        QVERIFY(json.contains("\"repeat_config\":\"{\\\"days\\\":[1,3]}\""));
        QVERIFY(json.contains("\"updated_at\":\"2024-05-01T08:30:00.000Z\""));
        QVERIFY(!json.contains("synced_at"));
        QVERIFY(!json.contains("last_reminded_at"));
    }

    void sessionAttributionAndProfileRowsInOrder() {
        PomodoroSession s;
        s.id = QStringLiteral("s1");
        s.type = QStringLiteral("work");
        s.status = QStringLiteral("completed");
        s.durationMinutes = 25;
        s.startedAt = s.createdAt = s.updatedAt = utc(2024, 5, 1);
        // The task, note and end time were left unset, yet their columns must be there.
        QCOMPARE(keysInOrder(sessionRow(s, QStringLiteral("me"))),
                 QStringList({"id", "user_id", "task_id", "note", "type", "started_at", "ended_at",
                              "duration_minutes", "status", "created_at", "updated_at", "deleted_at"}));
        SessionAttribution a;
        a.sessionId = QStringLiteral("s1");
        a.taskId = QStringLiteral("t1");
        a.createdAt = a.updatedAt = utc(2024, 5, 1);
        QCOMPARE(keysInOrder(attributionRow(a, QStringLiteral("me"))),
                 QStringList({"session_id", "task_id", "user_id", "created_at", "updated_at", "deleted_at"}));
        Profile p;
        p.userId = QStringLiteral("me");
        p.nickname = QStringLiteral("Ann");
        p.createdAt = p.updatedAt = utc(2024, 5, 1);
        // createdAt is filled in above, but the profile row has no column for it.
        const OrderedJsonObject row = profileRow(p, QStringLiteral("me"));
        QCOMPARE(keysInOrder(row), QStringList({"user_id", "nickname", "country", "anonymous_in_leaderboard",
                                                "nickname_updated_at", "updated_at"}));
        // Compares the whole text, which also fixes null for a missing country, false for the
        // unset flag and the lack of blanks between tokens.
        QCOMPARE(row.toJson(), QByteArray("{\"user_id\":\"me\",\"nickname\":\"Ann\",\"country\":null,"
                                          "\"anonymous_in_leaderboard\":false,\"nickname_updated_at\":null,"
                                          "\"updated_at\":\"2024-05-01T00:00:00.000Z\"}"));
    }

    void readingAPushedTaskGivesItBack() {
        const Task t = sampleTask();
        const QDateTime now = utc(2024, 6, 1);
        const TasksCompanion c = readTask(parse(taskRow(t, QStringLiteral("me")).toJson()), now);
        // The row was written for "me", so that owner comes back in place of the sample's "other".
        QCOMPARE(c.userId.value(), std::optional<QString>(QStringLiteral("me")));
        QCOMPARE(c.title.value(), t.title);
        QCOMPARE(c.tags.value(), t.tags);
        QCOMPARE(c.repeatConfig.value(), t.repeatConfig);
        QCOMPARE(c.sortOrder.value(), qint64(-1000));
        QCOMPARE(c.updatedAt.value(), t.updatedAt);
        // The reader stamps the row with the time it is handed, not with the clock.
        QCOMPARE(c.syncedAt.value(), std::optional<QDateTime>(now));
        // An existing row keeps its reminder mark.
        QVERIFY(!c.lastRemindedAt.present());
    }

    // Each case spoils one column of an otherwise valid row, so the outcome can be put down to
    // that column. Undefined stands for a column that is absent.
    void readDefaultsAndErrors_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no date-only flag") << "deadline_is_date_only" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("null template flag") << "is_template" << QJsonValue() << false;
        QTest::newRow("missing title") << "title" << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("number as id") << "id" << QJsonValue(7) << true;
        QTest::newRow("text count") << "completed_pomodoros" << QJsonValue("3") << true;
        // A fraction is an error and is not rounded to 2 or 3.
        QTest::newRow("fraction count") << "completed_pomodoros" << QJsonValue(2.5) << true;
        QTest::newRow("number pin") << "is_pinned" << QJsonValue(1) << true;
        // The same text fails here but not for the deadline below: a creation time is required,
        // while an unreadable deadline is read as none.
        QTest::newRow("unreadable created_at") << "created_at" << QJsonValue("soon") << true;
        QTest::newRow("unreadable deadline") << "deadline" << QJsonValue("soon") << false;
        QTest::newRow("numeric notes") << "notes" << QJsonValue(1) << true;
    }
    void readDefaultsAndErrors() {
        QFETCH(QString, column);
        QFETCH(QJsonValue, value);
        QFETCH(bool, fails);
        QJsonObject row = parse(taskRow(sampleTask(), QStringLiteral("me")).toJson());
        if (value.isUndefined())
            row.remove(column);
        else
            row.insert(column, value);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(RowFormatError, readTask(row, utc(2024, 6, 1)));
            return;
        }
        // Reaching this point without an exception is the main check; the ones below add the
        // default expected for the altered column.
        const TasksCompanion c = readTask(row, utc(2024, 6, 1));
        if (column == QLatin1String("deadline_is_date_only"))
            QCOMPARE(c.deadlineIsDateOnly.value(), false);
        if (column == QLatin1String("is_template"))
            QCOMPARE(c.isTemplate.value(), false);
        // The outer value() unwraps the companion's field; the negation then asks whether the
        // optional deadline inside is empty.
        if (column == QLatin1String("deadline"))
            QVERIFY(!c.deadline.value());
    }

    void queryStringsAreEncodedAsTheBackendExpects() {
        TableQuery q(QStringLiteral("tasks"));
        // The two false flags ask for descending order with nulls last, seen below as
        // desc.nullslast. The colons in the time are escaped, while the dot after the operator
        // stays as it is.
        q.eq(QStringLiteral("user_id"), QStringLiteral("U"))
            .gt(QStringLiteral("updated_at"), QStringLiteral("2024-05-01T08:30:00.000Z"))
            .orderBy(QStringLiteral("updated_at"), false, false);
        QCOMPARE(q.queryString(),
                 QByteArray("select=*&user_id=eq.U&updated_at=gt.2024-05-01T08%3A30%3A00.000Z"
                            "&order=updated_at.desc.nullslast"));
        // Naming a column replaces the default select=*.
        QCOMPARE(TableQuery(QStringLiteral("tasks"), QStringLiteral("id")).limitTo(1).queryString(),
                 QByteArray("select=id&limit=1"));
        // An unescaped ampersand would end the parameter early, so it becomes %26; a space becomes
        // a plus sign and the comma %2C.
        QCOMPARE(TableQuery(QStringLiteral("t"), QStringLiteral("a,b")).eq(QStringLiteral("n"), QStringLiteral("x y&z"))
                     .queryString(),
                 QByteArray("select=a%2Cb&n=eq.x+y%26z"));
    }

    void fallbackSessionFileIsOwnerOnly() {
        QTemporaryDir dir;
        // The directory "sub" does not exist yet, so saving has to create it.
        const QString path = dir.filePath(QStringLiteral("sub/session"));
        KeychainSessionStore store(path, false);
        // Loading before anything was saved gives an empty result and not an error.
        QVERIFY(!await(store.load()));
        await(store.save(QByteArray("{\"refresh_token\":\"r\"}")));
        QVERIFY(QFile::permissions(path).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Masks out the owner's bits and expects nothing to remain: on Unix, mode 0600 passes,
        // while 0640 fails on the group's read bit.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                             QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(await(store.load()), std::optional<QByteArray>("{\"refresh_token\":\"r\"}"));
        await(store.clear());
        // Clearing must delete the file itself; emptying it would not be enough.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!await(store.load()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSyncRows)
#include "tst_sync_rows.moc"
