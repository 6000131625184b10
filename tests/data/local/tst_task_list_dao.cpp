// The task tab's read of the list: the open top-level rows and the subtasks of those, in list
// order, read through the store's indexes so that an account's completed history is not
// visited to find them.

#include "data/local/task_dao.h"
#include "data/local/task_list_dao.h"
#include "support/statement_log.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

namespace {

const QDateTime kNow = local(2026, 3, 10, 12, 0, 0);

struct Row {
    Row(QString id, std::optional<QString> parent, bool completed, bool pinned, qint64 sortOrder,
        int createdDaysAgo = 1, std::optional<QString> owner = std::nullopt, bool deleted = false,
        bool isTemplate = false)
        : id(std::move(id)), parent(std::move(parent)), completed(completed), pinned(pinned), sortOrder(sortOrder),
          createdDaysAgo(createdDaysAgo), owner(std::move(owner)), deleted(deleted), isTemplate(isTemplate) {}
    QString id;
    std::optional<QString> parent;
    bool completed;
    bool pinned;
    qint64 sortOrder;
    int createdDaysAgo;
    std::optional<QString> owner;
    bool deleted;
    bool isTemplate;
};

TasksCompanion companion(const Row &r) {
    const QDateTime created = kNow.addDays(-r.createdDaysAgo);
    TasksCompanion c = tasksCompanionInsert(r.id, QStringLiteral("Task ") + r.id, created, created);
    c.parentId = r.parent;
    c.isCompleted = r.completed;
    if (r.completed)
        c.completedAt = std::optional<QDateTime>(created.addSecs(60));
    c.isPinned = r.pinned;
    c.sortOrder = r.sortOrder;
    c.userId = r.owner;
    if (r.deleted)
        c.deletedAt = std::optional<QDateTime>(kNow);
    c.isTemplate = r.isTemplate;
    return c;
}


} // namespace

class TestTaskListDao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinTimeZone(); }
    void openTreeRowsAndOrder_data();
    void openTreeRowsAndOrder();
    void openTreeSkipsTheCompletedHistory();
};

void TestTaskListDao::openTreeRowsAndOrder_data() {
    QTest::addColumn<std::optional<QString>>("owner");
    QTest::addColumn<QStringList>("expected");
    // Pinned first, then by sort order, then newest first; each subtask of a listed parent, open
    // or completed, in the same order among the rest.
    QTest::newRow("signed out") << std::optional<QString>()
                                << QStringList{"pinned", "a", "a-sub-done", "b-new", "b-old", "a-sub-open"};
    QTest::newRow("signed in") << std::optional<QString>(QStringLiteral("u1")) << QStringList{"u-open", "u-sub"};
}

void TestTaskListDao::openTreeRowsAndOrder() {
    QFETCH(std::optional<QString>, owner);
    QFETCH(QStringList, expected);
    Db db;
    Clock::setFixed(kNow);
    const QList<Row> rows{
        {"a", std::nullopt, false, false, 10},
        {"pinned", std::nullopt, false, true, 50},
        {"b-old", std::nullopt, false, false, 20, 5},
        {"b-new", std::nullopt, false, false, 20, 2},
        {"a-sub-open", QStringLiteral("a"), false, false, 30},
        {"a-sub-done", QStringLiteral("a"), true, false, 15},
        // Left out: completed top-level rows and their subtasks (open ones too), deleted rows
        // and their subtasks, templates, a subtask whose parent is another owner's, other
        // owners' rows.
        {"done", std::nullopt, true, false, 1},
        {"done-sub-open", QStringLiteral("done"), false, false, 1},
        {"gone", std::nullopt, false, false, 1, 1, std::nullopt, true},
        {"gone-sub", QStringLiteral("gone"), false, false, 1},
        {"a-sub-gone", QStringLiteral("a"), false, false, 1, 1, std::nullopt, true},
        {"template", std::nullopt, false, false, 1, 1, std::nullopt, false, true},
        {"u-open", std::nullopt, false, false, 1, 1, QStringLiteral("u1")},
        {"u-sub", QStringLiteral("u-open"), true, false, 2, 1, QStringLiteral("u1")},
        {"u-sub-of-a", QStringLiteral("a"), false, false, 3, 1, QStringLiteral("u1")},
        {"u-done", std::nullopt, true, false, 1, 1, QStringLiteral("u1")},
    };
    TaskDao dao(db.get());
    for (const Row &r : rows)
        await(dao.upsert(companion(r)));
    QCOMPARE(ids(await(TaskListDao(db.get()).getOpenTree(owner))), expected);
    Clock::reset();
}

// The statement that reads the open tree, as SQLite plans it over a table of many completed
// rows: each part is found through an index on what it asks for (open rows, a parent), never by
// a pass over every listed row.
void TestTaskListDao::openTreeSkipsTheCompletedHistory() {
    Db db;
    TaskDao dao(db.get());
    for (int i = 0; i < 300; ++i)
        await(dao.upsert(companion({QStringLiteral("done-%1").arg(i), std::nullopt, true, false, i})));
    await(dao.upsert(companion({QStringLiteral("open"), std::nullopt, false, false, 1})));
    await(dao.upsert(companion({QStringLiteral("open-sub"), QStringLiteral("open"), true, false, 2})));

    for (const std::optional<QString> &owner : {std::optional<QString>(), std::optional<QString>(QStringLiteral("u1"))}) {
        StatementLog log;
        db.get()->setTraceCallback([&log](const QString &sql) { log.add(sql); });
        const QList<Task> tree = await(TaskListDao(db.get()).getOpenTree(owner));
        db.get()->setTraceCallback({});
        if (!owner)
            QCOMPARE(ids(tree), (QStringList{"open", "open-sub"}));
        const QStringList statements = log.all();
        QCOMPARE(statements.size(), 1);
        QVariantList args;
        for (qsizetype n = statements.first().count(u'?'); owner && n > 0; --n)
            args << *owner;
        const QList<QVariantMap> plan =
            await(db.get()->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + statements.first(), args));
        QVERIFY(!plan.isEmpty());
        QStringList steps;
        for (const QVariantMap &step : plan)
            steps << step.value(QStringLiteral("detail")).toString();
        for (const QString &step : std::as_const(steps)) {
            if (!step.contains(QLatin1String("tasks")))
                continue;
            QVERIFY2(!step.startsWith(QLatin1String("SCAN")), qPrintable(steps.join(u'\n')));
            QVERIFY2(step.contains(QLatin1String("idx_tasks_completed")) ||
                         step.contains(QLatin1String("idx_tasks_parent_id")),
                     qPrintable(steps.join(u'\n')));
        }
    }
}

QTEST_MAIN(TestTaskListDao)
#include "tst_task_list_dao.moc"
