// Walk routes of very long titles: the app started through the start-up that `main` runs, a
// megabyte pasted into the add bar and edited by keys alone as a user does. Any QML warning
// fails a route.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/providers.h"
#include "core/text_fit.h"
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
    void keysEditAPastedMegabyteInTheNotes();
    void keysPasteMixedScriptsIntoTheNotes_data();
    void keysPasteMixedScriptsIntoTheNotes();
};

namespace {

// About `bytes` of note text: lines of words, every tenth line a long paragraph without a break.
QString noteText(qsizetype bytes) {
    const QString words = taggedText(bytes, 7).remove(u'#');
    QString out;
    out.reserve(words.size());
    int line = 0;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool breakHere = words.at(i) == u' ' && i - lineStart > (line % 10 == 9 ? 3000 : 60);
        out += breakHere ? u'\n' : words.at(i);
        if (breakHere) {
            lineStart = i;
            ++line;
        }
    }
    return out;
}

// A store with one task, "Plan the trip".
StoreSetup oneTask() {
    StoreSetup setup;
    setup.write = [](AppContainer &container) {
        await(container.taskRepoProvider()->create(QStringLiteral("Plan the trip")));
    };
    return setup;
}

// By keys: the editor of "Plan the trip" opened from its row, and Tab to its notes; the notes
// field once it has the focus, else null.
QQuickItem *keysToNotes(Walker &walk) {
    if (!keysToRow(walk, QStringLiteral("Plan the trip")))
        return nullptr;
    walk.key(Qt::Key_Return);
    if (!waitOpened(walk, QStringLiteral("taskEditSheet")) || !walk.tabTo(QStringLiteral("notesField")))
        return nullptr;
    return walk.named(QStringLiteral("notesField"));
}

// The task row's title lays out a bounded part of a long title (its markup included).
bool rowTitleBounded(QQuickItem *title) {
    const QString shown = title ? title->property("text").toString() : QString();
    return !shown.isEmpty() && shown.size() < 64 * kDisplayUnits;
}

} // namespace

// By keys alone: a megabyte with a tag in every five words pasted into the add bar. The field
// holds all of it while its text item lays out only a window around the caret; typing goes on at
// the caret, Home and End reach the text's ends, the window answers throughout, the timer tab
// opens and the task tab comes back with the text kept, and Enter stores the whole title.
void TestWalkLongText::keysEditAPastedMegabyteInTheAddBar() {
    Launch launch(false);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    const QString pasted = taggedText(1024 * 1024, 11);
    QGuiApplication::clipboard()->setText(pasted);
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }));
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
    QQuickItem *rowTitle = launch.waitRowTitle(u'#' + expected.tags.first() + u' ');
    QVERIFY(rowTitle);
    // The row lays out only a bounded start of the megabyte, elided.
    QVERIFY(rowTitleBounded(rowTitle));
    QVERIFY(answers(walk.window()));
    QCOMPARE(walk.pointerEvents(), 0);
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
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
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
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a megabyte of lines pasted into the editor's notes. The text item holds only a
// window around the caret; typing goes on at the caret, Ctrl+Home and Ctrl+End reach the text's
// ends, Enter breaks a line, the window answers throughout, and Enter in the title saves the
// whole note. The task's row then shows its title as before.
void TestWalkLongText::keysEditAPastedMegabyteInTheNotes() {
    Launch launch(false, oneTask());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    const QString pasted = noteText(1024 * 1024);
    QVERIFY(pasted.count(u'\n') > 1000);
    QGuiApplication::clipboard()->setText(pasted);
    QQuickItem *notes = keysToNotes(walk);
    QVERIFY(notes);
    const auto whole = [notes] { return notes->property("wholeText").toString(); };
    const auto shown = [notes] { return notes->property("text").toString().size(); };

    walk.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(whole().size(), pasted.size(), Walker::kTimeoutMs);
    QCOMPARE(whole(), pasted);
    QVERIFY(shown() <= TextWindow::kMaxShown);
    QVERIFY(answers(walk.window()));

    walk.type(QStringLiteral(" last"));
    QCOMPARE(whole(), pasted + QStringLiteral(" last"));
    walk.key(Qt::Key_Home, Qt::ControlModifier);
    walk.type(QStringLiteral("First"));
    walk.key(Qt::Key_Return);
    QVERIFY(whole().startsWith(QStringLiteral("First\n") + pasted.left(100)));
    QVERIFY(shown() <= TextWindow::kMaxShown);
    QVERIFY(answers(walk.window()));
    // Down the lines by keys: the window follows the caret.
    for (int i = 0; i < 80; ++i)
        walk.key(Qt::Key_Down);
    QVERIFY(shown() <= TextWindow::kMaxShown);
    walk.key(Qt::Key_End, Qt::ControlModifier);
    walk.key(Qt::Key_Return);
    walk.type(QStringLiteral("end"));
    const QString typed = QStringLiteral("First\n") + pasted + QStringLiteral(" last\nend");
    QCOMPARE(whole(), typed);
    QVERIFY(answers(walk.window()));

    QVERIFY(walk.tabTo(QStringLiteral("titleField"), true));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), QStringLiteral("SELECT length(notes) FROM tasks")),
                              QString::number(typed.size()), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT notes FROM tasks")), typed);
    QVERIFY(launch.waitRowTitle(QStringLiteral("Plan the trip")));
    QVERIFY(answers(walk.window()));
    QCOMPARE(walk.pointerEvents(), 0);
}

void TestWalkLongText::keysPasteMixedScriptsIntoTheNotes_data() {
    QTest::addColumn<bool>("lines");
    QTest::newRow("lines") << true;
    QTest::newRow("one line") << false;
}

// By keys alone: a megabyte of lines (or one line) that start in Latin and go on in Hebrew with
// its marks, emoji and Chinese, pasted into the notes. The text item's window starts on its
// line (or, in one long line, on a word that runs as the line does) and on a whole character,
// and its lines stand on the left as the whole text's do, at the end and at the start.
void TestWalkLongText::keysPasteMixedScriptsIntoTheNotes() {
    QFETCH(bool, lines);
    Launch launch(false, oneTask());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    const QStringList words = {QStringLiteral("שָׁלוֹם"), QString::fromUcs4(U"\U0001F600"),
                               QStringLiteral("עולם"), QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB"),
                               QStringLiteral("世界"), QStringLiteral("e\u0301\u0323")};
    QString pasted;
    while (pasted.size() < 1024 * 1024) {
        QString line = QStringLiteral("Latin first");
        for (int i = 0; line.size() < 3000; ++i)
            line += u' ' + words.at(i % words.size());
        pasted += line + (lines ? u'\n' : u' ');
    }
    QGuiApplication::clipboard()->setText(pasted);
    QQuickItem *notes = keysToNotes(walk);
    QVERIFY(notes);
    const auto whole = [notes] { return notes->property("wholeText").toString(); };
    walk.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(whole().size(), pasted.size(), Walker::kTimeoutMs);
    QVERIFY(answers(walk.window()));

    const auto check = [&](const char *where) {
        const QString shown = notes->property("text").toString();
        const QString all = whole();
        const qsizetype start = all.indexOf(shown);
        QVERIFY2(start >= 0 && shown.size() < all.size(), where);
        if (start > 0)
            QVERIFY2(all.at(start - 1) == (lines ? u'\n' : u' '), where);
        QVERIFY2(shown.front().category() != QChar::Mark_NonSpacing && !shown.front().isLowSurrogate() &&
                     shown.front() != u'\u200D',
                 where);
        const auto firstStrong = std::find_if(shown.begin(), shown.end(), [](QChar c) {
            return c.direction() == QChar::DirL || c.direction() == QChar::DirR;
        });
        QVERIFY2(firstStrong != shown.end() && firstStrong->direction() == QChar::DirL, where);
        QCOMPARE(notes->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    };
    check("at the end");
    saveShot(walk, QStringLiteral("mixed-notes-") + QString::fromLatin1(QTest::currentDataTag()));
    walk.key(Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(waitFor([&] { return notes->property("cursorPosition").toInt() == 0; }));
    QCOMPARE(notes->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    QCOMPARE(whole(), pasted);
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkLongText)
#include "tst_walk_longtext.moc"
