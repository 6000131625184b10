/*
 * Checks the row and companion types of the local database: equality, hashes, partial changes,
 * copies and debug texts. A companion tells three states of a nullable column apart: absent,
 * present with none, and present with a value. Two tests send rows through a real database in a
 * temporary home, so that the conversion to columns and back is covered too; the others work in
 * memory alone.
 */
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QtTest>

namespace {
// The texts carry no zone, so Qt reads them as local time.
QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Leaves the optional times unset, so that a test can set one and see what changes.
Task sampleTask() {
    Task t;
    t.id = QStringLiteral("t1");
    t.title = QStringLiteral("Write report");
    t.createdAt = at("2026-03-01T09:00:00");
    t.updatedAt = at("2026-03-01T09:30:00");
    t.tags = QStringLiteral("work,urgent");
    t.sortOrder = -1000;
    return t;
}
}  // namespace

class TestRows : public QObject {
    Q_OBJECT
private slots:
    void rowEqualityAndHash();
    void columnMapOfPartialChangeSet();
    void emptyChangeSetHasNoColumns();
    void sessionCopyWithNote();
    void tasksCompanionCopyWith();
    void debugTexts();
};

void TestRows::rowEqualityAndHash() {
    TempHome home;
    AppDatabase db(home.databasePath());
    const Task t = sampleTask();
    await(db.run([t](SqlExecutor &ex) { ex.insert(TasksTable(), t.toCompanion()); }));
    // Reads the row afresh on each call, so the two results are separate objects and are equal by
    // value, not by identity.
    auto read = [&db] {
        return await(db.run([](SqlExecutor &ex) {
            return ex.selectRows(TasksTable(), QStringLiteral("SELECT * FROM tasks"));
        })).first();
    };
    const Task a = read();
    const Task b = read();
    QCOMPARE(a, b);
    QCOMPARE(a.hashCode(), b.hashCode());
    QCOMPARE(a, t);  // times compare as instants

    Task synced = a;
    synced.syncedAt = at("2026-03-02T00:00:00");
    QVERIFY(!(synced == a));
    // Differing hashes are not promised for unequal rows in general; this pair shows that syncedAt
    // goes into the hash.
    QVERIFY(synced.hashCode() != a.hashCode());
}

void TestRows::columnMapOfPartialChangeSet() {
    TasksCompanion c;
    const QDateTime now = at("2026-03-05T08:00:00");
    c.updatedAt = now;
    c.syncedAt = std::optional<QDateTime>();  // present none
    const ColumnValues cols = c.toColumns();
    // Two of the columns were assigned, so two come out; an absent one is left out, not written as
    // NULL.
    QCOMPARE(cols.size(), 2);
    QCOMPARE(cols.at(0).first, QStringLiteral("updated_at"));
    // Times are stored as whole seconds since the epoch.
    QCOMPARE(cols.at(0).second.toLongLong(), now.toSecsSinceEpoch());
    QCOMPARE(cols.at(1).first, QStringLiteral("synced_at"));
    QVERIFY(cols.at(1).second.isNull());

    // As an update it touches nothing else.
    TempHome home;
    AppDatabase db(home.databasePath());
    Task t = sampleTask();
    // Set before the insert, so that the update has a value to clear.
    t.syncedAt = at("2026-03-04T00:00:00");
    await(db.run([t](SqlExecutor &ex) { ex.insert(TasksTable(), t.toCompanion()); }));
    await(db.run([c](SqlExecutor &ex) { ex.update(TasksTable(), c, QStringLiteral("id = ?"), {QStringLiteral("t1")}); }));
    const Task after = await(db.run([](SqlExecutor &ex) {
        return ex.selectRows(TasksTable(), QStringLiteral("SELECT * FROM tasks"));
    })).first();
    // The original row with the two changed columns; comparing whole rows shows that the title,
    // tags and the rest were left alone.
    Task expected = t;
    expected.updatedAt = now;
    expected.syncedAt.reset();
    QCOMPARE(after, expected);
}

void TestRows::emptyChangeSetHasNoColumns() {
    QVERIFY(TasksCompanion().toColumns().isEmpty());
    QVERIFY(ProfilesCompanion().toColumns().isEmpty());
    QCOMPARE(TasksCompanion(), TasksCompanion());
    QCOMPARE(TasksCompanion().hashCode(), TasksCompanion().hashCode());
}

void TestRows::sessionCopyWithNote() {
    PomodoroSession s;
    s.id = QStringLiteral("s1");
    s.type = QStringLiteral("work");
    s.status = QStringLiteral("completed");
    s.note = QStringLiteral("draft");
    // An absent value keeps the note, a present none clears it, and a present text replaces it.
    QCOMPARE(copyWith(s, Value<std::optional<QString>>()), s);
    QVERIFY(!copyWith(s, std::optional<QString>()).note.has_value());
    QCOMPARE(*copyWith(s, std::optional<QString>(QStringLiteral("final"))).note, QStringLiteral("final"));
}

void TestRows::tasksCompanionCopyWith() {
    const QDateTime now = at("2026-03-05T08:00:00");
    TasksCompanion c = tasksCompanionInsert(QStringLiteral("t1"), QStringLiteral("x"), now, now);
    c.deadline = std::optional<QDateTime>(now);
    // Without arguments every entry stays as it was, present or absent.
    QCOMPARE(copyWith(c), c);

    TasksCompanionCopy args;
    args.deadline = Value<std::optional<QDateTime>>();  // given as absent: entry becomes absent
    args.repeatType = std::optional<QString>(QStringLiteral("daily"));
    const TasksCompanion r = copyWith(c, args);
    // The deadline was present in c, so an absent argument must be told apart from one that was
    // not given, which would keep it.
    QVERIFY(!r.deadline.present());
    QCOMPARE(*r.repeatType.value(), QStringLiteral("daily"));
    QCOMPARE(r.title.value(), QStringLiteral("x"));
}

void TestRows::debugTexts() {
    Setting s{QStringLiteral("theme"), QStringLiteral("dark")};
    QCOMPARE(s.toString(), QStringLiteral("Setting(key: theme, value: dark)"));
    SettingsCompanion c;
    c.key = QStringLiteral("theme");
    // Entries that are not set show as absent, so the text tells them from a stored null.
    QCOMPARE(c.toString(),
             QStringLiteral("SettingsCompanion(key: Value(theme), value: Value.absent(), rowid: Value.absent())"));
    Profile p;
    // An empty text prints as nothing and a missing optional as null.
    QVERIFY(p.toString().startsWith(QStringLiteral("Profile(userId: , nickname: , country: null")));
}

QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
