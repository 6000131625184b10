// Walks of screens that are still arriving when the user acts: keys typed while the editor slides
// in, an editor replaced by a link while its delete question shows, the history tab tapped and
// driven while it is being built, and the focused mode tab kept in view. Started through the real
// start-up as tst_walk is; any QML warning fails a route.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// Types `text` key by key, `gapMs` apart, as a quick typist does.
void typeSteadily(Walker &walk, const QString &text, int gapMs) {
    for (const QChar c : text) {
        walk.type(QString(c));
        QTest::qWait(gapMs);
    }
}

// Whether the item (and so the focus ring drawn inside its edges) lies wholly across `view`.
bool whollyIn(const QQuickItem *item, const QQuickItem *view) {
    if (!item || !view)
        return false;
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return r.left() >= shown.left() - 0.5 && r.right() <= shown.right() + 0.5;
}

// What a user could reach of the history tab while it is being built: its screen shown, or the
// focus inside it, before its page is whole. Empty while nothing is.
QString reachedTooEarly(const Walker &walk) {
    QObject *page = walk.object(QStringLiteral("historyPage"));
    if (!page || page->property("ready").toBool())
        return {};
    if (QQuickItem *screen = qobject_cast<QQuickItem *>(walk.object(QStringLiteral("historyScreen")))) {
        if (walk.isShown(screen))
            return QStringLiteral("the history screen shows before it is built");
        for (QQuickItem *at = walk.focus(); at; at = at->parentItem())
            if (at == screen)
                return QStringLiteral("the focus is in the history screen before it is built");
    }
    return {};
}

} // namespace

class TestWalkReady : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void keysTypedWhileTheEditorSlidesInLandInOrder();
    void replacedEditorGoesWithItsSheet();
    void historyTabTakesTapsOnceBuilt();
    void historyTabTakesKeysOnceBuilt();
    void focusedModeTabComesIntoView();
};

// A row tapped and typed into at once, a key every 20 ms from the moment the title has the focus
// (the sheet still sliding in): the keys stand in the title in the order typed, in front of the
// task's tag, and the saved task keeps its tag and has the typed words in its title.
void TestWalkReady::keysTypedWhileTheEditorSlidesInLandInOrder() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Call mom"))));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
    const QString typed = QStringLiteral("abcdefghijkl ");
    typeSteadily(walk, typed, 20);
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    QTRY_COMPARE(field->property("text").toString(), typed + QStringLiteral("#personal Call mom"));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_COMPARE(launch.taskTitle(QStringLiteral("demo-task-callmom")),
                 QStringLiteral("abcdefghijkl Call mom"));
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT tags FROM tasks WHERE id = 'demo-task-callmom'")),
             QStringLiteral("personal"));
}

// An editor with its delete question open, replaced by an "edit-task" link: the question and the
// old sheet go, the old editor lives as long as its sheet shows and is freed once it has gone, the
// new one shows its own task and is freed in turn once its sheet has closed.
void TestWalkReady::replacedEditorGoesWithItsSheet() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Call mom"))));
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QPointer<TaskEditSheetState> first = launch.app->editor()->current();
    QVERIFY(first);
    QPointer<QObject> firstSheet = walk.object(QStringLiteral("taskEditSheet"));
    QVERIFY(firstSheet);
    QVERIFY(walk.tapNamed(QStringLiteral("editorDelete")));
    QVERIFY(waitOpened(walk, QStringLiteral("deleteDialog")));
    QPointer<QObject> question = walk.object(QStringLiteral("deleteDialog"), firstSheet);
    QVERIFY(question);

    launch.app->handleLaterLink(QStringLiteral("quillmere://edit-task?id=demo-task-report"));
    bool editorWentFirst = false;
    QVERIFY(waitFor([&] {
        if (firstSheet && firstSheet->property("visible").toBool() && !first)
            editorWentFirst = true;
        return !firstSheet || !firstSheet->property("visible").toBool();
    }));
    QVERIFY2(!editorWentFirst, "the old editor was freed while its sheet still showed");
    QTRY_VERIFY(!question || !question->property("visible").toBool());
    QTRY_VERIFY(!first);

    QTRY_VERIFY(launch.app->editor()->current() && launch.app->editor()->current()->existing());
    QPointer<TaskEditSheetState> second = launch.app->editor()->current();
    QCOMPARE(second->existing()->id, QStringLiteral("demo-task-report"));
    // The one title field shown is the new sheet's.
    QVERIFY(waitFor([&] {
        return walk.textOf(QStringLiteral("titleField")).endsWith(QStringLiteral("Quarterly report"));
    }));
    QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_VERIFY(!second);
    QVERIFY(!walk.named(QStringLiteral("deleteDialog")));
    QCOMPARE(launch.taskTitle(QStringLiteral("demo-task-callmom")), QStringLiteral("Call mom"));
}

// The history tab tapped the moment the window is up, and a mode tapped the moment it shows: no
// part of the tab shows before the tab is whole, and the mode picked stays once it has loaded.
void TestWalkReady::historyTabTakesTapsOnceBuilt() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickItem *tab = walk.named(QStringLiteral("bottomBarItem2"));
    QVERIFY(tab);
    walk.tapAt(Walker::centreOf(tab));
    QString early;
    QQuickItem *month = nullptr;
    QVERIFY(waitFor([&] {
        if (early.isEmpty())
            early = reachedTooEarly(walk);
        return (month = walk.named(QStringLiteral("modeTab2"))) != nullptr;
    }));
    QVERIFY(walk.tap(month));
    QVERIFY(waitFor([&] {
        if (early.isEmpty())
            early = reachedTooEarly(walk);
        return tabReady(walk, 2);
    }));
    QVERIFY2(early.isEmpty(), qPrintable(early));
    QObject *model = walk.object(QStringLiteral("historyModel"));
    QVERIFY(model);
    QCOMPARE(model->property("mode").toInt(), 2);
    QVERIFY(walk.waitNamed(QStringLiteral("periodStats")));
    QVERIFY(walk.waitTextOf(QStringLiteral("rankingTitle")).contains(QStringLiteral("Month")));
}

// By keys from the start: the bar's history item, then Tab on into the tab while it is being
// built. The focus never enters the tab before it is whole, the first mode tab it reaches there is
// the first or the marked one (the demo's "Week"), and the mode chosen with Space is kept.
void TestWalkReady::historyTabTakesKeysOnceBuilt() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tabTo(QStringLiteral("bottomBarItem2")));
    walk.key(Qt::Key_Space);
    QString early;
    QString firstModeTab;
    QVERIFY(waitFor([&] {
        if (early.isEmpty())
            early = reachedTooEarly(walk);
        QQuickItem *focus = walk.focus();
        if (focus && focus->objectName().startsWith(QLatin1String("modeTab"))) {
            if (firstModeTab.isEmpty())
                firstModeTab = focus->objectName();
            return true;
        }
        walk.key(Qt::Key_Tab);
        return false;
    }));
    QVERIFY2(early.isEmpty(), qPrintable(early));
    QVERIFY2(firstModeTab == QLatin1String("modeTab0") || firstModeTab == QLatin1String("modeTab1"),
             qPrintable(firstModeTab));
    QVERIFY(walk.tabTo(QStringLiteral("modeTab3")));
    walk.key(Qt::Key_Space);
    QVERIFY(waitTabReady(walk, 2));
    QObject *model = walk.object(QStringLiteral("historyModel"));
    QVERIFY(model);
    QCOMPARE(model->property("mode").toInt(), 3);
    QVERIFY(walk.waitTextOf(QStringLiteral("rankingTitle")).contains(QStringLiteral("Year")));
}

// At the window's 360 px in English the mode bar is wider than the window: Tab onto "Custom"
// scrolls it into view, ring and all; chosen, and Shift+Tab back onto "Day", that one comes back.
void TestWalkReady::focusedModeTabComesIntoView() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QCOMPARE(launch.app->window()->width(), 360);
    QVERIFY_STEP(keysOpenTab(walk, 2));
    auto *bar = qobject_cast<QQuickItem *>(walk.object(QStringLiteral("modeSelector")));
    QVERIFY(bar);
    auto *custom = qobject_cast<QQuickItem *>(walk.object(QStringLiteral("modeTab5")));
    auto *day = qobject_cast<QQuickItem *>(walk.object(QStringLiteral("modeTab0")));
    QVERIFY(custom && day);
    QVERIFY2(!whollyIn(custom, bar), "the bar fits the window: nothing to scroll");
    QVERIFY(walk.tabTo(QStringLiteral("modeTab5")));
    QTRY_VERIFY2(
        whollyIn(custom, bar),
        qPrintable(
            QStringLiteral("custom at %1+%2, bar %3+%4, list x %5")
                .arg(custom->mapToScene(QPointF()).x())
                .arg(custom->width())
                .arg(bar->mapToScene(QPointF()).x())
                .arg(bar->width())
                .arg(bar->property("contentItem").value<QQuickItem *>()->property("contentX").toReal())));
    walk.key(Qt::Key_Return);
    QObject *model = walk.object(QStringLiteral("historyModel"));
    QVERIFY(model);
    QTRY_COMPARE(model->property("mode").toInt(), 5);
    QTRY_VERIFY(whollyIn(custom, bar));
    QVERIFY(!whollyIn(day, bar));
    QVERIFY(walk.tabTo(QStringLiteral("modeTab0"), true));
    QTRY_VERIFY(whollyIn(day, bar));
}

QTEST_MAIN(TestWalkReady)
#include "tst_walk_ready.moc"
