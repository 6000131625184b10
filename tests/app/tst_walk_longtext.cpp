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
#include "support/temp_home.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// About `bytes` of words, one token in five a hashtag of a random word.
QString taggedText(qsizetype bytes) {
    QRandomGenerator rng(11);
    QString out;
    out.reserve(bytes + 16);
    int token = 0;
    while (out.size() < bytes) {
        if (!out.isEmpty())
            out += u' ';
        if (token++ % 5 == 4)
            out += u'#';
        const int length = 3 + int(rng.bounded(7));
        for (int i = 0; i < length; ++i)
            out += QChar(u'a' + int(rng.bounded(26)));
    }
    return out;
}

// The window answers: a queued timer comes round, and the window draws a new frame.
bool answers(QQuickWindow *window) {
    bool fired = false;
    QTimer::singleShot(0, window, [&fired] { fired = true; });
    if (!Walker::waitFor([&] { return fired; }))
        return false;
    bool swapped = false;
    const auto c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    const bool ok = Walker::waitFor([&] { return swapped; });
    QObject::disconnect(c);
    return ok;
}

} // namespace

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

    const QString pasted = taggedText(1024 * 1024);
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
    const QString words = taggedText(1024 * 1024).remove(u'#');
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
