// Walks of the editor opened row after row, and of the history tab switched from mode to mode, as
// a user does it with the mouse: each editor shows the tapped task with fresh fields, and each
// mode its own figures.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walker.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

class TestWalkSpeed : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void editorOpensEachRowAfresh();
    void historyModesShowTheirOwnFigures();
};

// One row after another opens the editor on that row's task: its own title and notes, the caret in
// the title, and nothing typed into the last one.
void TestWalkSpeed::editorOpensEachRowAfresh() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    const QStringList titles{QStringLiteral("Call mom"), QStringLiteral("Quarterly report"),
                             QStringLiteral("Call mom")};
    for (const QString &title : titles) {
        QVERIFY2(walk.tap(launch.waitRowTitle(title)), qPrintable(title));
        QVERIFY(walk.waitNamed(QStringLiteral("taskEditSheet")));
        TaskEditSheetState *editing = launch.app->editor()->current();
        QVERIFY(editing);
        QVERIFY(editing->existing());
        QCOMPARE(editing->existing()->title, title);
        QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
        QVERIFY(field);
        QVERIFY2(field->property("text").toString().endsWith(title), qPrintable(title));
        QQuickItem *notes = walk.waitNamed(QStringLiteral("notesField"));
        QVERIFY(notes);
        QCOMPARE(notes->property("text").toString(), editing->initialNotes());
        QTRY_VERIFY(walk.focusIn(QStringLiteral("titleField")));
        // Typed at once, a key every 20 ms, for longer than the sheet takes to slide in: the keys
        // stand in order in front of the title; then they are dropped with the sheet.
        const QString typed = QStringLiteral("zyxwvutsrqpo ");
        for (const QChar c : typed) {
            walk.type(QString(c));
            QTest::qWait(20);
        }
        QTRY_VERIFY2(field->property("text").toString().startsWith(typed),
                     qPrintable(title + QStringLiteral(": ") + field->property("text").toString()));
        QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
        QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    }
    QCOMPARE(launch.taskTitle(QStringLiteral("demo-task-callmom")), QStringLiteral("Call mom"));
}

// The history tab's modes chosen by taps, one after another and back: each shows the figures of
// its own window once its view is in place.
void TestWalkSpeed::historyModesShowTheirOwnFigures() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem2")));
    QVERIFY(walk.waitNamed(QStringLiteral("historyScreen")));
    QVERIFY(walk.waitNamed(QStringLiteral("periodStats")));
    auto *model = walk.object(QStringLiteral("historyModel"));
    QVERIFY(model);
    for (int mode : {3, 1, 4, 2, 0, 1}) {
        QVERIFY(walk.tapNamed(QStringLiteral("modeTab%1").arg(mode)));
        QTRY_COMPARE(model->property("mode").toInt(), mode);
        QTRY_VERIFY(!model->property("loading").toBool());
        QVERIFY(walk.waitNamed(mode == 0 ? QStringLiteral("todayView") : QStringLiteral("periodStats")));
        QVERIFY(!walk.named(QStringLiteral("historySpinner")));
        if (mode == 4) {
            QVERIFY(walk.waitNamed(QStringLiteral("allTimeTotals")));
            QVERIFY(!walk.named(QStringLiteral("chartBlock")));
            QVERIFY(!walk.named(QStringLiteral("rankingTitle")));
        } else if (mode != 0) {
            QVERIFY(walk.waitNamed(QStringLiteral("chartBlock")));
            QVERIFY(!walk.named(QStringLiteral("allTimeTotals")));
            const QString period = mode == 1 ? QStringLiteral("Week") : mode == 2 ? QStringLiteral("Month")
                                                                                  : QStringLiteral("Year");
            QQuickItem *ranking = walk.waitNamed(QStringLiteral("rankingTitle"));
            QVERIFY(ranking);
            QVERIFY2(ranking->property("text").toString().contains(period),
                     qPrintable(ranking->property("text").toString()));
        }
    }
}

QTEST_MAIN(TestWalkSpeed)
#include "tst_walk_speed.moc"
