// Walk routes of very long titles: the app started through the start-up that `main` runs, a
// megabyte pasted into the add bar and edited by keys alone as a user does. Any QML warning
// fails a route.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/providers.h"
#include "core/text_window.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/qml_warnings.h"
#include "support/tagged_text.h"
#include "support/temp_home.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

class TestWalkLongText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void keysEditAPastedMegabyteInTheAddBar();
    void keysEditAStoredMegabyteTitle();
};

// By keys alone: a megabyte with a tag in every five words pasted into the add bar. The field
// holds all of it while its text item lays out only a window around the caret; typing goes on at
// the caret, Home and End reach the text's ends, the window answers throughout, the timer tab
// opens and the task tab comes back with the text kept, and Enter stores the whole title.
void TestWalkLongText::keysEditAPastedMegabyteInTheAddBar() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    PointerEventCounter pointer(walk.window());

    const QString pasted = taggedText(1024 * 1024, 11);
    QGuiApplication::clipboard()->setText(pasted);
    QVERIFY(Walker::waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }));
    QQuickItem *field = walk.named(QStringLiteral("addTaskField"));
    QVERIFY(field);
    const auto *edit = field->property("editor").value<QQuickItem *>();
    QVERIFY(edit);
    const auto text = [field] { return field->property("text").toString(); };
    const auto shown = [edit] { return edit->property("text").toString().size(); };

    walk.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(text().size(), pasted.size(), Walker::kTimeoutMs);
    QCOMPARE(text(), pasted);
    QVERIFY(shown() <= TextWindow::kMaxShown);
    QVERIFY(answers(walk.window()));

    walk.type(QStringLiteral(" #last"));
    QCOMPARE(text(), pasted + QStringLiteral(" #last"));
    QVERIFY(answers(walk.window()));
    walk.key(Qt::Key_Home);
    walk.type(QStringLiteral("First "));
    QVERIFY(text().startsWith(QStringLiteral("First ")));
    QVERIFY(shown() <= TextWindow::kMaxShown);
    QVERIFY(answers(walk.window()));
    walk.key(Qt::Key_End);
    walk.type(QStringLiteral(" end"));
    const QString typed = QStringLiteral("First ") + pasted + QStringLiteral(" #last end");
    QCOMPARE(text(), typed);

    // Another tab and back: the field still holds the whole text.
    QVERIFY(walk.tabTo(QStringLiteral("bottomBarItem1")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("startButton")));
    QVERIFY(answers(walk.window()));
    QVERIFY(walk.tabTo(QStringLiteral("bottomBarItem0")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.tabTo(QStringLiteral("addTaskField")));
    QCOMPARE(text(), typed);

    walk.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(), QString(), Walker::kTimeoutMs);
    const ParsedTitle expected = TaskRepository::parseHashtags(typed);
    QVERIFY(expected.tags.size() > 20000);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL");
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), count), QStringLiteral("1"), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT title FROM tasks")), expected.title);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT tags FROM tasks")), expected.tags.join(u','));
    QVERIFY(launch.waitRowTitle(u'#' + expected.tags.first() + u' '));
    QVERIFY(answers(walk.window()));
    QCOMPARE(pointer.count(), 0);
}

// By keys alone: a task stored with a megabyte title opens in the editor from its row; the title
// field holds all of it (its tags in front) through a window, and Enter after a word typed at
// the end stores the whole title with the new tag.
void TestWalkLongText::keysEditAStoredMegabyteTitle() {
    const QString words = taggedText(1024 * 1024, 11).remove(u'#');
    StoreSetup setup;
    setup.write = [&words](AppContainer &container) {
        await(container.taskRepoProvider()->create(QStringLiteral("#work Long note ") + words));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    PointerEventCounter pointer(walk.window());

    QVERIFY(keysToRow(walk, QStringLiteral("Long note")));
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("taskEditSheet")));
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    // The text item may stretch past the window's edges: reached through the field.
    const auto *edit = field->property("editor").value<QQuickItem *>();
    QVERIFY(edit);
    const QString shownFirst = QStringLiteral("#work Long note ") + words;
    QCOMPARE(field->property("text").toString(), shownFirst);
    QVERIFY(edit->property("text").toString().size() <= TextWindow::kMaxShown);
    QVERIFY(Walker::waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
    QVERIFY(answers(walk.window()));

    walk.key(Qt::Key_End);
    walk.type(QStringLiteral(" #more"));
    QVERIFY(answers(walk.window()));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    const ParsedTitle expected = TaskRepository::parseHashtags(shownFirst + QStringLiteral(" #more"));
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), QStringLiteral("SELECT tags FROM tasks")),
                              QStringLiteral("work,more"), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT title FROM tasks")), expected.title);
    QVERIFY(answers(walk.window()));
    QCOMPARE(pointer.count(), 0);
}

QTEST_MAIN(TestWalkLongText)
#include "tst_walk_longtext.moc"
