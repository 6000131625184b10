#include "data/local/app_database.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QtTest>

class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    void newFileHasSchema();
};

void TestAppDatabase::newFileHasSchema() {
    TempHome home;
    AppDatabase db(home.databasePath());
    auto rows = await(db.customSelect(QStringLiteral("PRAGMA user_version;")));
    QCOMPARE(rows.first().value(QStringLiteral("user_version")).toLongLong(), 15);
}

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
