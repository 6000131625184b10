/*
 * Checks, on plain strings without a window, the functions that cut text to a limit counted in
 * UTF-16 units while keeping user-visible characters whole. Most tests come in pairs: a _data slot
 * fills a table of inputs and expected results, and the slot of the same name runs once per row.
 * The fixed-limit cases cover cutting a text and cutting an edit with its cursor; the display
 * cases take their limit from kDisplayUnits.
 */
#include "core/text_fit.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// One code point stored as two units, so left(1) yields a lone high surrogate and right(1) a lone
// low one.
const QString kTomato = u"\U0001F345"_s;
// A thumbs-up with a skin tone: two code points, four units, one character.
const QString kThumb = u"\U0001F44D\U0001F3FD"_s;
} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the table by name, so a slot and its _data partner must be renamed together.
    void loneSurrogates_data();
    void loneSurrogates();
    void fitWholeCharacters_data();
    void fitWholeCharacters();
    void fitEdit_data();
    void fitEdit();
    void displayText_data();
    void displayText();
    void displayTagsStayWithinTheBound();
};

void TestTextFit::loneSurrogates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lone");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letters") << u"abc"_s << false;
    QTest::newRow("whole pair") << u"ab"_s + kTomato << false;
    QTest::newRow("high at the end") << u"ab"_s + kTomato.left(1) << true;
    QTest::newRow("high before a letter") << kTomato.left(1) + u"x"_s << true;
    QTest::newRow("low alone") << u"a"_s + kTomato.right(1) << true;
    // Both halves are present but in the wrong order, so merely counting highs and lows would miss
    // this.
    QTest::newRow("pair reversed") << kTomato.right(1) + kTomato.left(1) << true;
}

void TestTextFit::loneSurrogates() {
    QFETCH(QString, text);
    QFETCH(bool, lone);
    QCOMPARE(hasLoneSurrogate(text), lone);
}

void TestTextFit::fitWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("fitted");
    QTest::newRow("fits") << u"abc"_s << 3 << u"abc"_s;
    QTest::newRow("cut letters") << u"abcdef"_s << 4 << u"abcd"_s;
    QTest::newRow("pair not split") << u"abc"_s + kTomato << 4 << u"abc"_s;
    QTest::newRow("pair kept whole") << u"abc"_s + kTomato << 5 << u"abc"_s + kTomato;
    // The skin tone starts after three units, so keeping surrogate pairs whole is not enough: the
    // whole emoji has to go.
    QTest::newRow("modifier stays with its emoji") << u"a"_s + kThumb << 4 << u"a"_s;
    QTest::newRow("accent stays with its letter") << u"ae\u0301"_s << 2 << u"a"_s;
    QTest::newRow("nothing fits") << kTomato << 1 << QString();
}

void TestTextFit::fitWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(int, units);
    QFETCH(QString, fitted);
    // The leading :: is required, because the slot of the same name hides the free function inside
    // the class.
    QCOMPARE(::fitWholeCharacters(text, units), fitted);
}

void TestTextFit::fitEdit_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    const QString nineteen = u"abcdefghijklmnopqrs"_s;
    QTest::newRow("within the limit") << u"abc"_s << u"abcd"_s << u"abcd"_s << 4;
    QTest::newRow("emoji past 20 refused") << nineteen << nineteen + kTomato << nineteen << 19;
    QTest::newRow("emoji that fits taken")
        << nineteen.left(18) << nineteen.left(18) + kTomato << nineteen.left(18) + kTomato << 20;
    // The unchanged "ab" and "c" take 3 of the 20 units, leaving 17 for the pasted x's; the cursor
    // lands after them at 2 + 17 = 19.
    QTest::newRow("paste cut to what fits")
        << u"abc"_s << u"ab"_s + QString(30, u'x') + u"c"_s << u"ab"_s + QString(17, u'x') + u"c"_s << 19;
    // 17 letters leave 3 units, room for one two-unit emoji but not two; the cursor follows the
    // inserted part, not the end of the text.
    QTest::newRow("insert at the start")
        << QString(17, u'a') << kTomato + kTomato + QString(17, u'a') << kTomato + QString(17, u'a') << 2;
    // The same high surrogate starts both emoji: the edit still counts as the whole new one.
    QTest::newRow("emoji replaced by a longer one")
        << nineteen.left(17) + kTomato << nineteen.left(17) + u"\U0001F346\U0001F346"_s
        << nineteen.left(17) + u"\U0001F346"_s << 19;
    QTest::newRow("text already too long") << QString() << QString(25, u'z') << QString(20, u'z') << 20;
}

void TestTextFit::fitEdit() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    // The expected texts and cursors in the table are all worked out for this limit of 20.
    const FittedEdit fitted = ::fitEdit(before, after, 20);
    QCOMPARE(fitted.text, text);
    QCOMPARE(fitted.cursor, qsizetype(cursor));
    QVERIFY(!hasLoneSurrogate(fitted.text));
}

QTEST_GUILESS_MAIN(TestTextFit)
#include "tst_text_fit.moc"

void TestTextFit::displayText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString a(kDisplayUnits, u'a');
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short text whole") << u"Call Bob"_s << u"Call Bob"_s;
    QTest::newRow("at the bound whole") << a << a;
    QTest::newRow("one past cut, elided") << a + u"b"_s << a + u"\u2026"_s;
    QTest::newRow("a megabyte cut, elided")
        << QString(1024 * 1024, u'x') << QString(kDisplayUnits, u'x') + u"\u2026"_s;
    QTest::newRow("pair at the cut not split")
        << a.left(kDisplayUnits - 1) + kTomato + u"z"_s << a.left(kDisplayUnits - 1) + u"\u2026"_s;
    // The cut falls exactly between the thumb and its skin tone, where no surrogate pair is split,
    // yet both are dropped.
    QTest::newRow("modifier at the cut stays with its emoji")
        << a.left(kDisplayUnits - 2) + kThumb << a.left(kDisplayUnits - 2) + u"\u2026"_s;
}

// What an item shows of a text: the text itself up to the bound, else its start on whole
// characters and an ellipsis.
void TestTextFit::displayText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::displayText(text), shown);
}

// Tens of thousands of tags: only those that fit in the bound are shown, the first ones first;
// a few short tags are shown whole.
void TestTextFit::displayTagsStayWithinTheBound() {
    QStringList many;
    for (int i = 0; i < 30000; ++i)
        many << u"tag%1"_s.arg(i);
    const QStringList shown = ::displayTags(many);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), u"tag0"_s);
    qsizetype units = 0;
    // Counts two extra units per tag, matching the "#" before it and the blank after it in a
    // tagged title.
    for (const QString &tag : shown)
        units += tag.size() + 2;
    QVERIFY(units <= kDisplayUnits + 64);
    QCOMPARE(::displayTags({u"work"_s, u"home"_s}), QStringList({u"work"_s, u"home"_s}));
    // One tag of a megabyte is cut like any text.
    const QStringList huge = ::displayTags({QString(1024 * 1024, u't')});
    QCOMPARE(huge.size(), 1);
    // The extra unit is the ellipsis, which comes on top of the bound.
    QVERIFY(huge.first().size() <= kDisplayUnits + 1);
}
