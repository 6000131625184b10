// Walk routes of hashtag titles: the app started through the start-up that `main` runs, used by
// keys and by the clipboard as a user does. Any QML warning fails a route.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/providers.h"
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

class TestWalkTags : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void pasteOfAMegabyteWithTagsIntoTheAddBar();
};

// A megabyte of text with a tag in every five words, pasted into the add bar: the window keeps
// answering with it in the field, Enter stores it as one task with its tags cut out, its row
// shows, and the field takes the next task.
void TestWalkTags::pasteOfAMegabyteWithTagsIntoTheAddBar() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    const QString pasted = taggedText(1024 * 1024, 5);
    const ParsedTitle expected = TaskRepository::parseHashtags(pasted);
    QVERIFY(expected.tags.size() > 20000);
    QGuiApplication::clipboard()->setText(pasted);

    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }));
    QQuickItem *field = walk.named(QStringLiteral("addTaskField"));
    QVERIFY(field);
    walk.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString().size(), pasted.size(), Walker::kTimeoutMs);
    QVERIFY(drawsAFrame(walk.window()));
    // Typing goes on at the caret, behind the pasted text.
    walk.type(QStringLiteral(" #last"));
    QTRY_VERIFY_WITH_TIMEOUT(field->property("text").toString().endsWith(QStringLiteral(" #last")),
                             Walker::kTimeoutMs);
    QVERIFY(drawsAFrame(walk.window()));

    walk.key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QString(), Walker::kTimeoutMs);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM tasks WHERE deleted_at IS NULL");
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), count), QStringLiteral("1"), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT title FROM tasks")), expected.title);
    QStringList tags = expected.tags;
    if (!tags.contains(QStringLiteral("last")))
        tags << QStringLiteral("last");
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT tags FROM tasks")), tags.join(u','));
    // The row shows the tags that fit, the first one first.
    QVERIFY(launch.waitRowTitle(u'#' + tags.first() + u' '));
    QVERIFY(drawsAFrame(walk.window()));

    // The field takes the next one.
    QVERIFY(walk.focusIn(QStringLiteral("addTaskField")));
    walk.type(QStringLiteral("Water the plants"));
    walk.key(Qt::Key_Return);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Water the plants")));
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkTags)
#include "tst_walk_tags.moc"
