/*
 * Checks how hashtags in a text are found and styled, first as plain data and then in a live text
 * field. buildTextSpan() cuts a text into plain and tag pieces and splits them again at the edges
 * of an input method's composing range. The parser test holds those pieces against the tags that
 * the repository cuts out, so the field cannot highlight something else than what is stored. The
 * remaining tests load a QML TextEdit with the controller attached and read the formats that it
 * puts on the text layout.
 */
#include "core/hashtag_text_controller.h"
#include "core/text_window.h"
#include "data/repositories/task_repository.h"

#include <QInputMethodEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "support/qml_warnings.h"
#include "support/type_text.h"

// Links the statically built QML module into the test. Without it, the import in the Edit fixture
// would not find the controller type.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using Pieces = QList<HashtagPiece>;
// Lets QTest store lists of pieces in a data column and fetch them again.
Q_DECLARE_METATYPE(HashtagPiece)

namespace {

// Plain / tag pieces, written as (start, length).
HashtagPiece plain(int start, int length, bool underline = false) {
    return {start, length, false, underline};
}
HashtagPiece tag(int start, int length, bool underline = false) {
    return {start, length, true, underline};
}

// The highlighted tag names of a text, as the repository would store them.
QStringList highlightedTags(const QString &text) {
    QStringList out;
    // Called without a composing range, because such a range could split one tag into two pieces
    // and give two names.
    for (const HashtagPiece &p : HashtagTextEditingController::buildTextSpan(text, -1, -1, false)) {
        if (!p.tag)
            continue;
        const QString piece = text.mid(p.start, p.length);
        // A piece may begin with the blank before the hash, so the name starts after the "#" and
        // not at a fixed offset: " #Milk" gives "milk".
        const QString name = piece.mid(piece.indexOf(u'#') + 1).toLower();
        // Duplicates are dropped after lower-casing, and the first place is kept: "#Work #work"
        // gives the single name "work".
        if (!out.contains(name))
            out << name;
    }
    return out;
}

} // namespace

class TestHashtagTextController : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnQmlWarnings(); }
    void pieces_data();
    void pieces();
    void parserAgrees_data();
    void parserAgrees();
    void stylesTextDocument();
    void underlinesPreedit();
    void stylesAFullWindow();
};

void TestHashtagTextController::pieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("composingStart");
    QTest::addColumn<int>("composingEnd");
    QTest::addColumn<bool>("withComposing");
    QTest::addColumn<Pieces>("expected");

    QTest::newRow("tag at the start") << "#milk now" << -1 << -1 << true << Pieces{tag(0, 5), plain(5, 4)};
    QTest::newRow("blank before the hash joins the tag")
        << "buy #milk" << -1 << -1 << true << Pieces{plain(0, 3), tag(3, 6)};
    // The tag stops before the "é", so "#caf" is highlighted and the last letter is plain. CJK
    // characters, in contrast, do belong to a tag, as a later row shows.
    QTest::newRow("accented letter ends the tag")
        << "#café" << -1 << -1 << true << Pieces{tag(0, 4), plain(4, 1)};
    // A hash starts a tag at the beginning or after a blank. The second one follows an "a", so
    // "#b" stays plain.
    QTest::newRow("second hash after a tag character")
        << "#a#b" << -1 << -1 << true << Pieces{tag(0, 2), plain(2, 2)};
    QTest::newRow("upper case as typed") << "#Work" << -1 << -1 << true << Pieces{tag(0, 5)};
    QTest::newRow("CJK tag whole") << "买 #工作 好" << -1 << -1 << true
                                   << Pieces{plain(0, 1), tag(1, 4), plain(5, 2)};
    QTest::newRow("mixed tag characters") << "#a-b_9" << -1 << -1 << true << Pieces{tag(0, 6)};
    QTest::newRow("hash after a letter") << "a#b" << -1 << -1 << true << Pieces{plain(0, 3)};
    QTest::newRow("hash without tag characters") << "# x" << -1 << -1 << true << Pieces{plain(0, 3)};
    QTest::newRow("kana is no tag character") << "#かな" << -1 << -1 << true << Pieces{plain(0, 3)};
    QTest::newRow("empty") << "" << -1 << -1 << true << Pieces{};
    // The end of the composing range is exclusive: 0 to 3 underlines "#wo" and leaves "rk" as a
    // second tag piece.
    QTest::newRow("composing the first three of a tag")
        << "#work" << 0 << 3 << true << Pieces{tag(0, 3, true), tag(3, 2)};
    // Positions 1 to 5 cover "b", the blank, "#" and "c". The plain text is cut at 1, and the tag,
    // which starts with its blank at 2, is underlined whole.
    QTest::newRow("composing across plain and tag")
        << "ab #c d" << 1 << 5 << true
        << Pieces{plain(0, 1), plain(1, 1, true), tag(2, 3, true), plain(5, 2)};
    QTest::newRow("no composing without focus") << "#work" << 0 << 3 << false << Pieces{tag(0, 5)};
    QTest::newRow("composing range reversed") << "#work" << 3 << 1 << true << Pieces{tag(0, 5)};
    // A range that reaches past the text is ignored as a whole and not cut down to it: nothing is
    // underlined from 2 on.
    QTest::newRow("composing beyond the text") << "#work" << 2 << 9 << true << Pieces{tag(0, 5)};
    QTest::newRow("empty composing range") << "#work" << 2 << 2 << true << Pieces{tag(0, 5)};
}

void TestHashtagTextController::pieces() {
    QFETCH(QString, text);
    QFETCH(int, composingStart);
    QFETCH(int, composingEnd);
    QFETCH(bool, withComposing);
    QFETCH(Pieces, expected);
    QCOMPARE(HashtagTextEditingController::buildTextSpan(text, composingStart, composingEnd, withComposing),
             expected);
}

void TestHashtagTextController::parserAgrees_data() {
    QTest::addColumn<QString>("text");
    // The rows hold no expected result, as the test only asks whether both sides agree. They
    // therefore gather the doubtful cases: tabs, line breaks, wide and no-break blanks, repeated
    // tags and a hash with nothing usable behind it.
    for (const char *t : {"buy #milk", "#café au lait", "#a#b #c", "#Work #work", "学 #工作 #学习x",
                          "tab\t#x, and\u3000#y", "a#b # #-_ end", "#one\n#two", "x\u00a0#nbsp"})
        QTest::newRow(t) << QString::fromUtf8(t);
}

// The repository cuts out exactly the tags the field highlights.
void TestHashtagTextController::parserAgrees() {
    QFETCH(QString, text);
    QCOMPARE(TaskRepository::parseHashtags(text).tags, highlightedTags(text));
}

namespace {

// A shown window with one TextEdit and its controller. The constructor loads the QML, puts the
// item into the window and asks for the focus, on which withComposing depends.
struct Edit {
    Edit() {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view.engine());
        component.setData(R"(
            import QtQuick
            import Quillmere
            TextEdit {
                id: edit
                width: 300; height: 40
                focus: true
                property alias styler: styler
                HashtagTextEditingController {
                    id: styler
                    textDocument: edit.textDocument
                    tagColor: "#ff0000"
                    withComposing: edit.activeFocus
                }
            })",
                          QUrl());
        item.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!item)
            qWarning() << component.errors();
        // Sets the visual parent only. The item is still owned by the unique_ptr.
        item->setParentItem(view.contentItem());
        view.resize(320, 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.requestActivate();
        item->forceActiveFocus();
    }
    QTextDocument *document() const {
        return item->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    }
    // The styling lies in the layout's extra formats and not in the document's own character
    // formats. Just the first block is read, so the texts used with this fixture have a single
    // line.
    QList<QTextLayout::FormatRange> formats() const { return document()->firstBlock().layout()->formats(); }

    QQuickView view;
    // Declared after the view so that it is destroyed first, while the view's engine still exists.
    std::unique_ptr<QQuickItem> item;
};

} // namespace

void TestHashtagTextController::stylesTextDocument() {
    Edit edit;
    QVERIFY(edit.item);
    edit.item->setProperty("text", QStringLiteral("buy #milk"));
    QList<QTextLayout::FormatRange> f = edit.formats();
    QCOMPARE(f.size(), 1);
    QCOMPARE(f[0].start, 3);
    QCOMPARE(f[0].length, 6);
    QCOMPARE(f[0].format.foreground().color(), QColor(0xff0000));
    QCOMPARE(f[0].format.fontWeight(), 600);
    QVERIFY(!f[0].format.fontUnderline());

    // Typing on restyles; the colour follows the theme.
    edit.item->setProperty("cursorPosition", 9);
    typeText(&edit.view, QStringLiteral(" #x"));
    f = edit.formats();
    QCOMPARE(f.size(), 2);
    QCOMPARE(f[1].start, 9);
    QCOMPARE(f[1].length, 3);
    // The text does not change here, so the new colour can only appear if setting the property
    // restyles the document.
    edit.item->property("styler").value<QObject *>()->setProperty("tagColor", QColor(0x00ff00));
    QCOMPARE(edit.formats()[0].format.foreground().color(), QColor(0x00ff00));

    edit.item->setProperty("text", QStringLiteral("no tags"));
    QVERIFY(edit.formats().isEmpty());
}

void TestHashtagTextController::underlinesPreedit() {
    Edit edit;
    QVERIFY(edit.item);
    // The window may become active some time after the request. Until the item has the focus,
    // withComposing is false and nothing would be underlined.
    QTRY_VERIFY(edit.item->hasActiveFocus());
    edit.item->setProperty("text", QStringLiteral("#"));
    edit.item->setProperty("cursorPosition", 1);
    // An input method composing "wor" behind the "#": "#wor" is one tag, its last three
    // characters underlined.
    QInputMethodEvent compose(QStringLiteral("wor"), {});
    QCoreApplication::sendEvent(edit.item.get(), &compose);
    // Composed text is not part of the text property yet, but the layout shows it. The formats
    // below therefore reach further than the stored "#".
    QCOMPARE(edit.item->property("text").toString(), QStringLiteral("#"));
    QList<QTextLayout::FormatRange> f = edit.formats();
    // The tag is split where the composed text begins: "#" at 0 and "wor" at 1 to 3. Both are tag
    // pieces, and the underline tells them apart.
    QCOMPARE(f.size(), 2);
    QCOMPARE(f[0].start, 0);
    QCOMPARE(f[0].length, 1);
    QVERIFY(!f[0].format.fontUnderline());
    QCOMPARE(f[1].start, 1);
    QCOMPARE(f[1].length, 3);
    QVERIFY(f[1].format.fontUnderline());
    QCOMPARE(f[1].format.foreground().color(), QColor(0xff0000));
    QCOMPARE(f[1].format.fontWeight(), 600);

    // Without the focus nothing is underlined.
    edit.item->property("styler").value<QObject *>()->setProperty("withComposing", false);
    for (const QTextLayout::FormatRange &r : edit.formats())
        QVERIFY(!r.format.fontUnderline());
    edit.item->property("styler").value<QObject *>()->setProperty("withComposing", true);

    // Committing ends the underline and keeps the tag.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("work"));
    QCoreApplication::sendEvent(edit.item.get(), &commit);
    QCOMPARE(edit.item->property("text").toString(), QStringLiteral("#work"));
    f = edit.formats();
    // With nothing being composed, the two ranges join into one that covers all five characters of
    // "#work".
    QCOMPARE(f.size(), 1);
    QCOMPARE(f[0].length, 5);
    QVERIFY(!f[0].format.fontUnderline());
}

// The longest text a text item holds (a longer one is edited through a window): every tag in
// it is styled, not only those near the caret.
void TestHashtagTextController::stylesAFullWindow() {
    Edit edit;
    QVERIFY(edit.item);
    QString text;
    // A step adds ten characters plus the digits of the number, no more than 16 for numbers of up
    // to six digits. Stopping 16 short thus keeps the text within kMaxShown.
    for (int i = 0; text.size() < TextWindow::kMaxShown - 16; ++i)
        text += QStringLiteral("word #tag%1 ").arg(i);
    edit.item->setProperty("text", text);
    QList<std::pair<int, int>> tags;
    // The expected ranges come from buildTextSpan() on the whole text, so the field is measured
    // against the same rules that pieces() checks.
    for (const HashtagPiece &p : HashtagTextEditingController::buildTextSpan(text, -1, -1, false))
        if (p.tag)
            tags.append({p.start, p.length});
    QList<std::pair<int, int>> styled;
    for (const QTextLayout::FormatRange &r : edit.formats())
        styled.append({r.start, r.length});
    QCOMPARE(styled, tags);
    // The text ends with a blank, so the last styled range must end one character before it. This
    // shows that styling reached the very end.
    QCOMPARE(styled.constLast().first + styled.constLast().second, text.size() - 1);
}

// A full application object is needed here, because the fixture opens a window.
QTEST_MAIN(TestHashtagTextController)
#include "tst_hashtag_text_controller.moc"
