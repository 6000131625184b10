/*
 * Tests a text field that offers known tags while a word starting with a hash is typed, from its
 * pure functions up to real key, mouse and input method events in a window. The static functions
 * of the state class are checked on their own: one finds the tag at the caret, the other picks the
 * suggestions for it. The other tests build a Field, which shows the QML item in its own view,
 * types into it and reads back its properties. The last group pastes very long texts, of which the
 * inner edit item holds only a window, and checks that keys and commits still act on the whole
 * text.
 */
#include "core/strings.h"
#include "core/tag_autocomplete_field.h"
#include "core/text_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "support/type_text.h"

#include "core/find_named.h"
#include "support/qml_warnings.h"

// Links in the static QML plugin, so that the "import Quillmere" below resolves.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using State = TagAutocompleteFieldState;
using OptToken = std::optional<TagToken>;
// Lets an optional token be stored in a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(OptToken)

namespace {

// The order matters: suggestions keep it, and an empty query takes the first six. The mixed case
// of "Writing" and the hyphen in "w-2" serve the matching tests.
const QStringList kKnown{"work", "home", "Writing", "wow", "errand", "reading", "w-2", "gym"};

// The field in a window of its own, above an empty area, with the known tags above.
struct Field {
    // Builds the scene and returns once the edit item has the keyboard focus, so a test can type
    // straight away. `fieldY` decides how much room is left below the field for the list.
    explicit Field(int fieldY = 20) {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // Set before the component is created, so the strings are there when the QML is first
        // evaluated.
        RunInstance<Strings>::set(&strings);
        QQmlComponent component(view.engine());
        component.setData(QStringLiteral(R"(
            import QtQuick
            import Quillmere
            Item {
                width: 360; height: 480
                property int submits: 0
                TagAutocompleteField {
                    objectName: "field"
                    x: 10; y: %1; width: 300
                    hintText: "hint"
                    autofocus: true
                    onSubmitted: parent.submits++
                }
                Rectangle { objectName: "elsewhere"; x: 10; y: 440; width: 50; height: 30
                            activeFocusOnTab: true }
            })")
                              .arg(fieldY)
                              .toUtf8(),
                          QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qWarning() << component.errors();
        // Only the visual parent: `root` keeps the ownership.
        root->setParentItem(view.contentItem());
        view.resize(360, 480);
        view.show();
        field = qobject_cast<QQuickItem *>(findNamed(root.get(), QStringLiteral("field")));
        field->setProperty("knownTags", kKnown);
        edit = qobject_cast<QQuickItem *>(findNamed(field, QStringLiteral("tagFieldEdit")));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.requestActivate();
        // An item has active focus only in an active window, so the focus check below would fail
        // without this.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_VERIFY(edit->hasActiveFocus());
    }
    // The whole text, taken from the field. The edit item's own text can be shorter, since it
    // holds only a window of a long text.
    QString text() const { return field->property("text").toString(); }
    // Read from the edit item, so it counts from the start of what that item holds; for a short
    // text that is the whole text.
    int cursor() const { return edit->property("cursorPosition").toInt(); }
    QStringList suggestions() const { return field->property("suggestions").toStringList(); }
    int highlighted() const { return field->property("highlightedIndex").toInt(); }
    bool listShown() const { return field->property("listShown").toBool(); }
    // Keys go to the window, which passes them to the item with focus, as with a real user.
    void type(const QString &s) { typeText(&view, s); }
    void key(Qt::Key k) { QTest::keyClick(&view, k); }
    // Ctrl+V with `s` on the clipboard.
    void paste(const QString &s) {
        QGuiApplication::clipboard()->setText(s);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    }
    int submits() const { return root->property("submits").toInt(); }

    // Members are destroyed from last to first: the items go before the view and its engine, and
    // the strings outlive them all.
    Strings strings{QStringLiteral("en")};
    QQuickView view;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *field = nullptr;
    QQuickItem *edit = nullptr;
};

} // namespace

class TestTagAutocompleteField : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each of its data rows.
    void init() { failOnQmlWarnings(); }
    void activeToken_data();
    void activeToken();
    void suggestions_data();
    void suggestions();
    void typingOpensAndNarrows();
    void fullTagCloses();
    void applyInsideTag();
    void applyBeforeBlankKeepsBoth();
    void arrowsWrap();
    void escapeThenEnterSubmits();
    void tabApplies();
    void composingKeysGoToInputMethod();
    void focusLossAndClearClose();
    void clickOnRowApplies();
    void listFlipsAboveNearTheBottom();
    void longTextKeys_data();
    void longTextKeys();
    void longTextSuggestsAndSubmits();
    void inputMethodOverAWideSelection_data();
    void inputMethodOverAWideSelection();
};

void TestTagAutocompleteField::activeToken_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<OptToken>("expected");

    QTest::newRow("lone hash at start") << "#" << 1 << true << OptToken(TagToken{0, 1, ""});
    // A token spans from its hash to the caret, and its query is the text between them: the hash
    // is at 4, the caret at 7, the query "mi".
    QTest::newRow("after a blank") << "buy #mi" << 7 << true << OptToken(TagToken{4, 7, "mi"});
    // The query stops at the caret, not at the end of the word: "wo", though "rk" follows.
    QTest::newRow("caret inside the tag") << "#work" << 3 << true << OptToken(TagToken{0, 3, "wo"});
    // A hash opens a tag only at the start of the text or after a blank; a letter, digit or
    // punctuation mark before it rules it out.
    QTest::newRow("after a letter") << "a#b" << 3 << true << OptToken();
    QTest::newRow("after a digit") << "1#b" << 3 << true << OptToken();
    QTest::newRow("after punctuation") << ",#b" << 3 << true << OptToken();
    // The wide blank U+3000 counts as a blank too. It is one character, so the hash is at 2.
    QTest::newRow("after an ideographic space") << "x\u3000#b" << 4 << true << OptToken(TagToken{2, 4, "b"});
    QTest::newRow("CJK query") << "#工作" << 3 << true << OptToken(TagToken{0, 3, "工作"});
    QTest::newRow("caret after a blank") << "#work " << 6 << true << OptToken();
    QTest::newRow("without focus") << "#wo" << 3 << false << OptToken();
    // The text has 3 characters, so caret 4 lies outside it; the answer is no token, not a clamped
    // one.
    QTest::newRow("caret beyond the text") << "#wo" << 4 << true << OptToken();
}

void TestTagAutocompleteField::activeToken() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, focused);
    QFETCH(OptToken, expected);
    // The two positions are the ends of the selection; equal ones mean a plain caret.
    QCOMPARE(State::activeToken(text, caret, caret, focused), expected);
    // A selection never has a token.
    if (caret > 0)
        QCOMPARE(State::activeToken(text, caret - 1, caret, focused), OptToken());
}

void TestTagAutocompleteField::suggestions_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty query: the six most used")
        << "" << QStringList{"work", "home", "Writing", "wow", "errand", "reading"};
    QTest::newRow("either case, known order") << "w" << QStringList{"work", "Writing", "wow", "w-2"};
    QTest::newRow("upper-case query") << "W" << QStringList{"work", "Writing", "wow", "w-2"};
    // "wow" fits no other known tag, and completing it to itself would be pointless, so nothing is
    // left.
    QTest::newRow("a tag typed in full is not offered") << "wow" << QStringList{};
    QTest::newRow("prefix of a longer tag") << "wo" << QStringList{"work", "wow"};
    QTest::newRow("no match") << "zz" << QStringList{};
}

void TestTagAutocompleteField::suggestions() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The end is the query's length plus one for the hash at 0: "wo" gives {0, 3, "wo"}.
    QCOMPARE(State::suggestionsFor(TagToken{0, int(query.size()) + 1, query}, kKnown), expected);
    QVERIFY(State::suggestionsFor(std::nullopt, kKnown).isEmpty());
}

void TestTagAutocompleteField::typingOpensAndNarrows() {
    Field f;
    QTRY_VERIFY(f.edit->hasActiveFocus());
    QVERIFY(!f.listShown());
    f.type("#");
    QVERIFY(f.listShown());
    // Six of the eight known tags: a lone hash has an empty query and gets the capped list.
    QCOMPARE(f.suggestions().size(), 6);
    auto *list = findNamed(f.field, QStringLiteral("tagSuggestionList"));
    QVERIFY(list && list->property("visible").toBool());
    f.type("W");
    QCOMPARE(f.suggestions(), (QStringList{"work", "Writing", "wow", "w-2"}));
    QCOMPARE(f.highlighted(), 0);
    // The query is now "Wz", which no tag starts with, so the list has to hide as well as empty.
    f.type("z");
    QVERIFY(!f.listShown());
    QVERIFY(!list->property("visible").toBool());
}

void TestTagAutocompleteField::fullTagCloses() {
    Field f;
    f.type("x #gy");
    QCOMPARE(f.suggestions(), QStringList{"gym"});
    // Completing "gym" by hand leaves nothing to offer, which closes the list.
    f.type("m");
    QVERIFY(!f.listShown());
    // Enter submits when no list takes it.
    f.key(Qt::Key_Return);
    QCOMPARE(f.submits(), 1);
    QCOMPARE(f.text(), QStringLiteral("x #gym"));
}

void TestTagAutocompleteField::applyInsideTag() {
    Field f;
    f.type("#work");
    QVERIFY(!f.listShown() || !f.suggestions().contains("work"));
    // The caret now stands after "#wo", so the query shrinks from "work" to "wo" and the list
    // comes back though no text changed.
    f.edit->setProperty("cursorPosition", 3);
    QCOMPARE(f.suggestions(), (QStringList{"work", "wow"}));
    f.key(Qt::Key_Return);
    // Only the part up to the caret is replaced: "#wo" becomes "#work " and the "rk" behind it
    // stays. The caret lands after the added blank, at 6.
    QCOMPARE(f.text(), QStringLiteral("#work rk"));
    QCOMPARE(f.cursor(), 6);
    QVERIFY(!f.listShown());
    // The list took the Enter, so it must not reach the submit handler too.
    QCOMPARE(f.submits(), 0);
    QVERIFY(f.edit->hasActiveFocus());
}

void TestTagAutocompleteField::applyBeforeBlankKeepsBoth() {
    Field f;
    f.type("#ho later");
    f.edit->setProperty("cursorPosition", 3);
    QCOMPARE(f.suggestions(), QStringList{"home"});
    // The keypad's Enter, a key of its own, applies like Return.
    f.key(Qt::Key_Enter);
    // Applying adds its own blank and does not merge it with the one already there, hence two.
    QCOMPARE(f.text(), QStringLiteral("#home  later"));
}

void TestTagAutocompleteField::arrowsWrap() {
    Field f;
    f.type("#w");
    QCOMPARE(f.suggestions().size(), 4);
    // Up from the first of four rows wraps to index 3, and Down from there wraps back to 0.
    f.key(Qt::Key_Up);
    QCOMPARE(f.highlighted(), 3);
    f.key(Qt::Key_Down);
    QCOMPARE(f.highlighted(), 0);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    QCOMPARE(f.highlighted(), 2);
    // The caret did not move.
    QCOMPARE(f.cursor(), 2);
    // Index 2 of work, Writing, wow, w-2 is applied, not the first row.
    f.key(Qt::Key_Return);
    QCOMPARE(f.text(), QStringLiteral("#wow "));
}

void TestTagAutocompleteField::escapeThenEnterSubmits() {
    Field f;
    f.type("#w");
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Escape);
    QVERIFY(!f.listShown());
    // Escape empties the suggestions instead of merely hiding them, so the Enter that follows has
    // no list to take it and submits.
    QVERIFY(f.suggestions().isEmpty());
    f.key(Qt::Key_Return);
    QCOMPARE(f.submits(), 1);
    QCOMPARE(f.text(), QStringLiteral("#w"));
    // The next change that yields suggestions opens the list again, first row highlighted.
    f.type("o");
    QVERIFY(f.listShown());
    QCOMPARE(f.highlighted(), 0);
    QCOMPARE(f.suggestions(), (QStringList{"work", "wow"}));
}

void TestTagAutocompleteField::tabApplies() {
    Field f;
    f.type("a #er");
    // With a list open, Tab applies the row and keeps the focus; only "errand" starts with "er".
    f.key(Qt::Key_Tab);
    QCOMPARE(f.text(), QStringLiteral("a #errand "));
    QVERIFY(f.edit->hasActiveFocus());
    // With no list, Tab moves the focus on.
    f.key(Qt::Key_Tab);
    QVERIFY(!f.edit->hasActiveFocus());
}

void TestTagAutocompleteField::composingKeysGoToInputMethod() {
    Field f;
    f.type("#");
    QVERIFY(f.listShown());
    // An input method composing "w" behind the hash: the list follows the composed text...
    QInputMethodEvent compose(QStringLiteral("w"), {});
    // Sent straight to the edit item. The "w" is preedit text, not yet part of the text, and still
    // has to count for the query.
    QCoreApplication::sendEvent(f.edit, &compose);
    QCOMPARE(f.suggestions(), (QStringList{"work", "Writing", "wow", "w-2"}));
    // ...but its keys are the input method's.
    f.key(Qt::Key_Down);
    // Had the list taken Down, the highlight would be at 1; likewise Escape must not close the
    // list while composing.
    QCOMPARE(f.highlighted(), 0);
    f.key(Qt::Key_Escape);
    QVERIFY(f.listShown());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("工"));
    QCoreApplication::sendEvent(f.edit, &commit);
    // The commit replaces the composed "w", so no trace of it stays behind the hash.
    QCOMPARE(f.text(), QStringLiteral("#工"));
}

void TestTagAutocompleteField::focusLossAndClearClose() {
    Field f;
    f.type("#");
    QVERIFY(f.listShown());
    auto *elsewhere = qobject_cast<QQuickItem *>(findNamed(f.root.get(), QStringLiteral("elsewhere")));
    // The text is still "#", but without focus there is no active token. Giving the focus back
    // finds the token again and reopens the list.
    elsewhere->forceActiveFocus();
    QVERIFY(!f.listShown());
    f.edit->forceActiveFocus();
    QVERIFY(f.listShown());
    QMetaObject::invokeMethod(f.field, "clear");
    QCOMPARE(f.text(), QString());
    QVERIFY(!f.listShown());
}

void TestTagAutocompleteField::clickOnRowApplies() {
    Field f;
    f.type("go #r");
    QCOMPARE(f.suggestions(), QStringList{"reading"});
    // Renders a frame, so the rows are laid out before their positions are read.
    f.view.grabWindow();
    auto *row = qobject_cast<QQuickItem *>(findNamed(f.field, QStringLiteral("tagSuggestion_reading")));
    QVERIFY(row);
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    // The row lies below the field's lower edge: with room beneath, the list opens downwards.
    QVERIFY(centre.y() > f.field->mapToScene(QPointF(0, f.field->height())).y());
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(f.text(), QStringLiteral("go #reading "));
    // The click must not take the focus away, or the user could not go on typing.
    QVERIFY(f.edit->hasActiveFocus());
    QVERIFY(!f.listShown());
}

void TestTagAutocompleteField::listFlipsAboveNearTheBottom() {
    // At y 400 in a window 480 high there is too little room under the field for six rows.
    Field f(400);
    f.type("#");
    f.view.grabWindow();
    auto *list = findNamed(f.field, QStringLiteral("tagSuggestionList"));
    QVERIFY(list->property("above").toBool());
    // Measured from its parent item, a negative y puts the list's top above that item's top.
    QVERIFY(list->property("y").toReal() < 0);
}

namespace {

// About `n` characters of words, a tag in every five, no two stretches alike.
QString longText(int n) {
    QString out;
    out.reserve(n + 16);
    // Yields "w0 w1 w2 w3 #t4 w5 " and so on. The running number makes stretches differ, so a text
    // cut or joined at the wrong place can't pass for the right one. The last word may overshoot
    // `n`, and the text ends with a blank, so no tag is open at its end.
    for (int i = 0; out.size() < n; ++i)
        out += (i % 5 == 4 ? QStringLiteral("#t%1 ") : QStringLiteral("w%1 ")).arg(i);
    return out;
}

// Runs the steps of a script as a user types them: "type:abc" types, "Left*300" repeats a key, "S+Home" / "C+a"
// add Shift / Control.
void play(Field &f, const QStringList &steps) {
    for (const QString &step : steps) {
        // Tested first, so that a "*" or "+" in typed text is not read as a repeat count or a
        // modifier.
        if (step.startsWith(u"type:")) {
            f.type(step.sliced(5));
            QCoreApplication::processEvents();
            continue;
        }
        QString name = step;
        int times = 1;
        // "Left*3000" splits into the key name "Left" and 3000 presses; a step without a star is
        // pressed once.
        if (const qsizetype star = name.indexOf(u'*'); star > 0) {
            times = name.sliced(star + 1).toInt();
            name.truncate(star);
        }
        Qt::KeyboardModifiers mods;
        if (name.startsWith(u"S+"))
            mods |= Qt::ShiftModifier;
        if (name.startsWith(u"C+"))
            mods |= Qt::ControlModifier;
        // Drops one two-character prefix, so a step carries one modifier at most: "S+Home" leaves
        // "Home".
        if (mods)
            name = name.sliced(2);
        // QKeySequence turns names such as "Home", "Del" or "a" into key codes.
        const QKeySequence seq(name);
        const Qt::Key key = seq.isEmpty() ? Qt::Key_unknown : Qt::Key(seq[0].key());
        // The event loop runs between a user's keys.
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&f.view, key, mods);
            QCoreApplication::processEvents();
        }
    }
}

} // namespace

void TestTagAutocompleteField::longTextKeys_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected"); // "P" stands for the pasted text
    QTest::addColumn<QString>("clipboard"); // after the steps; empty: the pasted text

    // The window moves every kReach characters or so: 3000 steps cross its edge at least once.
    QTest::newRow("typing at the end") << QStringList{"type:xy"} << "Pxy" << "";
    // The Z has to land 3000 characters before the end of the whole text, although the window
    // moved on the way.
    QTest::newRow("left across the window's edge")
        << QStringList{"Left*3000", "type:Z"} << "P[-3000]ZP[3000]" << "";
    QTest::newRow("home, then typing") << QStringList{"Home", "type:a"} << "aP" << "";
    QTest::newRow("home, end, typing") << QStringList{"Home", "End", "type:e"} << "Pe" << "";
    // Five steps left of the end, Shift+Home selects all that lies before, hidden text included,
    // so only the last five characters survive the Backspace.
    QTest::newRow("shift+home, backspace") << QStringList{"Left*5", "S+Home", "Backspace"} << "P[5]" << "";
    // The mirror case: all but the first three characters are selected and deleted.
    QTest::newRow("shift+end from the start, delete")
        << QStringList{"Home", "Right*3", "S+End", "Del"} << "P[-0:3]" << "";
    QTest::newRow("select all, typing over it") << QStringList{"C+a", "type:q"} << "q" << "";
    // The clipboard must get the whole text, not just the part the edit item holds.
    QTest::newRow("select all, cut") << QStringList{"C+a", "C+x"} << "" << "P";
    QTest::newRow("select all, copy, end, paste") << QStringList{"C+a", "C+c", "End", "C+v"} << "PP" << "P";
}

// A text far longer than the text item holds: every key that reaches past its window acts on the
// whole text, and the text item never holds more than a window.
void TestTagAutocompleteField::longTextKeys() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    QFETCH(QString, clipboard);
    const QString pasted = longText(100000);
    Field f;
    // The field has a single line: "\n" and "\r\n" each become one blank, so a Windows line end
    // does not give two.
    f.paste(QStringLiteral("a\nline\r\nbreak ") + pasted);
    const QString whole = QStringLiteral("a line break ") + pasted;
    QCOMPARE(f.text(), whole);
    // Checked before the keys and again after them, since moving the window must not make it grow
    // either.
    QVERIFY(f.edit->property("text").toString().size() <= TextWindow::kMaxShown);

    play(f, steps);
    // "P" is the whole text; "P[-k]Z P[k]" its first n-k characters, Z, then the rest; "P[k]" its
    // last k characters; "P[-0:k]" its first k.
    const auto expand = [&whole](QString pattern) {
        static const QRegularExpression cut(QStringLiteral("P\\[-(\\d+)\\]ZP\\[(\\d+)\\]"));
        if (const auto m = cut.match(pattern); m.hasMatch()) {
            const int k = m.captured(1).toInt();
            // For k = 3000 this is all but the last 3000 characters, a Z, then those 3000.
            return whole.first(whole.size() - k) + u'Z' + whole.last(k);
        }
        static const QRegularExpression last(QStringLiteral("^P\\[(\\d+)\\]$"));
        if (const auto m = last.match(pattern); m.hasMatch())
            return whole.last(m.captured(1).toInt());
        static const QRegularExpression first(QStringLiteral("^P\\[-0:(\\d+)\\]$"));
        if (const auto m = first.match(pattern); m.hasMatch())
            return whole.first(m.captured(1).toInt());
        // Other patterns just have each P replaced: "Pxy" is the text with xy behind it, "PP" the
        // text twice.
        return pattern.replace(u'P', whole);
    };
    QCOMPARE(f.text(), expand(expected));
    // A row with an empty clipboard column never copies, so the clipboard still holds what was
    // pasted, with its original line breaks.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             clipboard.isEmpty() ? QStringLiteral("a\nline\r\nbreak ") + pasted : expand(clipboard));
    QVERIFY(f.edit->property("text").toString().size() <= TextWindow::kMaxShown);
    // The hint depends on the whole text; of these rows only the cut leaves it empty.
    QCOMPARE(findNamed(f.field, QStringLiteral("tagFieldHint"))->property("visible").toBool(), f.text().isEmpty());
}

// Tags typed behind a long text are offered and applied as in a short one, Enter hands over the
// whole text, and clear() empties all of it.
void TestTagAutocompleteField::longTextSuggestsAndSubmits() {
    const QString pasted = longText(300000);
    Field f;
    f.paste(pasted);
    // The caret is behind the pasted text, so the token sits far beyond the length of one window.
    f.type(" #er");
    QCOMPARE(f.suggestions(), QStringList{"errand"});
    f.key(Qt::Key_Tab);
    QCOMPARE(f.text(), pasted + QStringLiteral(" #errand "));
    // Applying closed the list, so this Enter submits; the text must come through unchanged.
    f.key(Qt::Key_Return);
    QCOMPARE(f.submits(), 1);
    QCOMPARE(f.text(), pasted + QStringLiteral(" #errand "));
    // An untyped parameter of a QML function is a QVariant to C++, so the string is wrapped to
    // match the call.
    QMetaObject::invokeMethod(f.field, "setText", Q_ARG(QVariant, QVariant(pasted)));
    QCOMPARE(f.text(), pasted);
    QVERIFY(f.edit->property("text").toString().size() <= TextWindow::kMaxShown);
    QMetaObject::invokeMethod(f.field, "clear");
    QCOMPARE(f.text(), QString());
    // The edit item is checked as well, since it holds a copy of part of the text.
    QCOMPARE(f.edit->property("text").toString(), QString());
}

void TestTagAutocompleteField::inputMethodOverAWideSelection_data() {
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("composes");
    QTest::addColumn<QString>("committed");
    QTest::newRow("over all: composed, then committed") << true << true << "工";
    QTest::newRow("over all: committed at once") << true << false << "工";
    // Past the window's length: the window moves once the input method's event is over.
    QTest::newRow("a long commit at the caret") << false << true << QString(u'字').repeated(7000);
}

// An input method's text typed into a long text: over all of it selected, the text is replaced
// whole, not only the part the text item holds; at the caret, it is inserted. Undo, the text
// item's own key, acts on what the text item holds (nothing to undo after a window was placed)
// and leaves the hidden text alone.
void TestTagAutocompleteField::inputMethodOverAWideSelection() {
    QFETCH(bool, selectAll);
    QFETCH(bool, composes);
    QFETCH(QString, committed);
    const QString pasted = longText(100000);
    Field f;
    f.paste(pasted);
    // Selects the whole text, which is far more than the edit item holds.
    if (selectAll)
        QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
    if (composes) {
        // Composing over the selection comes before the commit here; neither "gong" nor any of the
        // selected text may be left once it is over.
        QInputMethodEvent compose(QStringLiteral("gong"), {});
        QCoreApplication::sendEvent(f.edit, &compose);
        QCoreApplication::processEvents();
    }
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QCoreApplication::sendEvent(f.edit, &commit);
    // Lets work put off until after the input method's event finish before the text and window
    // size are read.
    QCoreApplication::processEvents();
    QCOMPARE(f.text(), selectAll ? committed : pasted + committed);
    QVERIFY(f.edit->property("text").toString().size() <= TextWindow::kMaxShown);

    // Starts afresh from a newly placed window, so that the undo below has no earlier edit to
    // bring back.
    QMetaObject::invokeMethod(f.field, "setText", Q_ARG(QVariant, QVariant(pasted)));
    QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // An undo that reached behind the new window would bring back the committed text or lose part
    // of this one.
    QCOMPARE(f.text(), pasted);
}

// Makes an application with a GUI, which the window, the clipboard and the input events need.
QTEST_MAIN(TestTagAutocompleteField)
#include "tst_tag_autocomplete_field.moc"
