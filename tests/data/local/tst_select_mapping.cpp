#include "data/local/task_dao.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

// Selects map rows straight from the statement; they must agree with the generic mapping of
// the same result, and their local times must follow the time zone.
class TestSelectMapping : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    void cleanupTestCase() { pinTimeZone(); }
    void oddStoredKindsMapLikeTheGenericPath();
    void missingRequiredValueFailsTheRead();
    void localTimesFollowTheTimeZone();
};

void TestSelectMapping::oddStoredKindsMapLikeTheGenericPath() {
    Db db;
    // Values of other kinds than their columns', as only a raw statement can store them (column
    // affinity turns numeric-looking text into numbers, so these are texts that do not look like
    // numbers, reals and blobs).
    await(db.get()->customStatement(
        QStringLiteral(
            "INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, "
            "sort_order, created_at, updated_at, deadline, tags, repeat_count) VALUES "
            "(?, x'4869', x'6869', '7 tomatoes', 2.9, '1', -3.99, 1700000000, 1700000000.75, -1.5, '', "
            "x'3132')"),
        {QStringLiteral("odd")}));
    await(db.get()->customStatement(
        QStringLiteral("INSERT INTO tasks (id, title, created_at, updated_at, user_id) "
                       "VALUES ('plain', 'Plain', 1700000000, 1700000001, 99)")));
    const QString sql = QStringLiteral("SELECT * FROM tasks ORDER BY id");
    const auto direct =
        await(db.get()->run([sql](SqlExecutor &ex) { return ex.selectRows(TasksTable(), sql); }));
    const auto generic =
        await(db.get()->run([sql](SqlExecutor &ex) { return TasksTable().mapResult(ex.select(sql)); }));
    QCOMPARE(direct.size(), 2);
    for (int i = 0; i < direct.size(); ++i)
        QCOMPARE(direct.at(i).toString(), generic.at(i).toString());
    QCOMPARE(direct, generic);
    const Task &odd = direct.at(0);
    QCOMPARE(odd.title, QStringLiteral("Hi"));
    QCOMPARE(odd.notes, std::optional<QString>(QStringLiteral("hi")));
    QCOMPARE(odd.estimatedPomodoros, std::optional<qint64>(0));
    QCOMPARE(odd.completedPomodoros, 2);
    QVERIFY(odd.isCompleted);
    QCOMPARE(odd.sortOrder, -3);
    QCOMPARE(odd.updatedAt.toSecsSinceEpoch(), 1700000000);
    QCOMPARE(odd.deadline->toSecsSinceEpoch(), -1);
    QCOMPARE(odd.tags, std::optional<QString>(QString()));
    QCOMPARE(odd.repeatCount, std::optional<qint64>(12));
    QCOMPARE(direct.at(1).userId, std::optional<QString>(QStringLiteral("99")));
    // A select without some columns maps them as none, on both paths.
    const QString partial =
        QStringLiteral("SELECT id, title, completed_pomodoros, is_completed, is_pinned, "
                       "sort_order, created_at, updated_at, deadline_is_date_only, is_template "
                       "FROM tasks WHERE id = 'plain'");
    const auto p =
        await(db.get()->run([partial](SqlExecutor &ex) { return ex.selectRows(TasksTable(), partial); }));
    QVERIFY(!p.first().tags && !p.first().notes);
    QCOMPARE(p.first().updatedAt.toSecsSinceEpoch(), 1700000001);
}

void TestSelectMapping::missingRequiredValueFailsTheRead() {
    Db db;
    TaskDao dao(db.get());
    await(dao.upsert(tasksCompanionInsert("a", "A", local(2026, 1, 1), local(2026, 1, 1))));
    const QString sql = QStringLiteral("SELECT id, title, created_at, updated_at FROM tasks");
    QVERIFY_THROWS_EXCEPTION(NullValueException, await(db.get()->run([sql](SqlExecutor &ex) {
                                 return ex.selectRows(TasksTable(), sql);
                             })));
    // The statement is usable again after the failure.
    QCOMPARE(await(dao.getById("a"))->title, QStringLiteral("A"));
}

void TestSelectMapping::localTimesFollowTheTimeZone() {
    Db db;
    TaskDao dao(db.get());
    const QDateTime instant = QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC);
    await(dao.upsert(tasksCompanionInsert("a", "A", instant, instant)));
    pinTimeZone("Europe/Berlin");
    Task t = *await(dao.getById("a"));
    QCOMPARE(t.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(t.createdAt.time(), QTime(12, 0));
    // Read again under another zone: the remembered conversion must not be reused.
    pinTimeZone("America/New_York");
    t = *await(dao.getById("a"));
    QCOMPARE(t.createdAt.time(), QTime(6, 0));
    QCOMPARE(t.createdAt, instant);
    pinTimeZone("Asia/Shanghai");
    QCOMPARE(await(dao.getAllListed(std::nullopt)).first().createdAt.time(), QTime(18, 0));
}

QTEST_GUILESS_MAIN(TestSelectMapping)
#include "tst_select_mapping.moc"
