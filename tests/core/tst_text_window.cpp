#include "core/text_window.h"

#include <QtTest>

namespace {

constexpr int R = TextWindow::kReach;
constexpr int E = TextWindow::kEdge;
constexpr int M = TextWindow::kMaxShown;

// `n` characters, each telling its place (digits going round), so a slice shows where it came from.
QString numbered(int n) {
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        s[i] = QChar(u'0' + i % 10);
    return s;
}

} // namespace

class TestTextWindow : public QObject {
    Q_OBJECT
private slots:
    void place_data();
    void place();
    void followMovesOnlyNearAHiddenSide_data();
    void followMovesOnlyNearAHiddenSide();
    void replaceKeepsTheWholeText();
    void replaceAcrossTheHiddenSides_data();
    void replaceAcrossTheHiddenSides();
    void surrogatePairsStayWhole();
    void clustersStayWhole_data();
    void clustersStayWhole();
    void multiLineWindowEndsAtLineBreaks();
    void multiLineWindowStartsOnItsLine();
    void rightToLeftFollowsTheWholeText();
};

void TestTextWindow::place_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("short text held whole") << M << 5 << 5 << 0 << M;
    QTest::newRow("long, caret in the middle") << 100000 << 50000 << 50000 << 50000 - R << 50000 + R;
    QTest::newRow("long, caret at the start") << 100000 << 0 << 0 << 0 << R;
    QTest::newRow("long, caret at the end") << 100000 << 100000 << 100000 << 100000 - R << 100000;
    QTest::newRow("selection kept inside") << 100000 << 50000 << 53000 << 50000 - R << 53000 + R;
    QTest::newRow("wide selection: around the caret") << 100000 << 0 << 100000 << 100000 - R << 100000;
    QTest::newRow("out of range clamped") << 100000 << -4 << 200000 << 100000 - R << 100000;
}

// The window holds the selection with kReach on each side (never past the text), and the whole
// text is what it was.
void TestTextWindow::place() {
    QFETCH(int, length);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(int, from);
    QFETCH(int, to);
    const QString text = numbered(length);
    TextWindow w;
    const TextWindow::View v = w.place(text, anchor, cursor);
    QCOMPARE(w.before().size(), from);
    QCOMPARE(v.text.size(), to - from);
    QCOMPARE(w.whole(v.text), text);
    QCOMPARE(w.toWhole(v.cursor), std::clamp(cursor, 0, length));
    QCOMPARE(w.toWhole(v.anchor), std::clamp(std::clamp(anchor, 0, length), from, to));
}

void TestTextWindow::followMovesOnlyNearAHiddenSide_data() {
    QTest::addColumn<int>("caret"); // in the whole text of 100,000, the window placed at 50,000
    QTest::addColumn<bool>("moves");
    QTest::newRow("well inside") << 50000 << false;
    QTest::newRow("just inside the start margin") << 50000 - R + E << false;
    QTest::newRow("in the start margin") << 50000 - R + E - 1 << true;
    QTest::newRow("in the end margin") << 50000 + R - E + 1 << true;
    QTest::newRow("at the window's end") << 50000 + R << true;
}

void TestTextWindow::followMovesOnlyNearAHiddenSide() {
    QFETCH(int, caret);
    QFETCH(bool, moves);
    const QString text = numbered(100000);
    TextWindow w;
    const TextWindow::View v = w.place(text, 50000, 50000);
    const int shown = caret - int(w.before().size());
    const std::optional<TextWindow::View> next = w.follow(v.text, shown, shown);
    QCOMPARE(next.has_value(), moves);
    if (!next)
        return;
    QCOMPARE(w.whole(next->text), text);
    QCOMPARE(w.toWhole(next->cursor), caret);
    // Where it moved to, it stays.
    QVERIFY(!w.follow(next->text, next->cursor, next->cursor));
}

// Edits through the window reach the whole text; a shown text that grew past the window (text
// that came in some other way) is cut back to a window.
void TestTextWindow::replaceKeepsTheWholeText() {
    const QString text = numbered(100000);
    TextWindow w;
    TextWindow::View v = w.place(text, 100000, 100000);
    v = w.replace(v.text, 0, 10, QStringLiteral("a\nb\r\nc"));
    QString expected = QStringLiteral("a b c") + text.sliced(10);
    QCOMPARE(w.whole(v.text), expected);
    QCOMPARE(w.toWhole(v.cursor), 5);
    QCOMPARE(w.before().size(), 0);

    v = w.replace(v.text, 0, int(expected.size()), QString());
    QCOMPARE(w.whole(v.text), QString());
    QCOMPARE(w.hiddenLength(), 0);

    v = w.place(QStringLiteral("short"), 5, 5);
    const QString grown = v.text + numbered(3 * M);
    const std::optional<TextWindow::View> cut = w.follow(grown, int(grown.size()), int(grown.size()));
    QVERIFY(cut);
    QVERIFY(cut->text.size() <= M);
    QCOMPARE(w.whole(cut->text), grown);
    QCOMPARE(w.toWhole(cut->cursor), grown.size());
}

void TestTextWindow::replaceAcrossTheHiddenSides_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");

    // The window over [50,000 - R, 50,000 + R) of 100,000 characters.
    const int lo = 50000 - R;
    const int hi = 50000 + R;
    const QString pasted = numbered(3 * M);
    QTest::newRow("inside the text before") << 100 << 200 << pasted;
    QTest::newRow("inside the window") << lo + 10 << lo + 20 << QStringLiteral("typed");
    QTest::newRow("inside the text after") << hi + 100 << hi + 200 << pasted;
    QTest::newRow("from before into the window") << lo - 10 << lo + 10 << pasted;
    QTest::newRow("from the window into after") << hi - 10 << hi + 10 << QString();
    QTest::newRow("over all three") << 10 << 99990 << QStringLiteral("x");
    QTest::newRow("out of range clamped") << -5 << 300000 << pasted;
}

// Whatever stretch of the whole text an edit replaces, before, in or after the window, the
// whole text is the plain replacement's and the caret stands behind what came in.
void TestTextWindow::replaceAcrossTheHiddenSides() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    const QString original = numbered(100000);
    TextWindow w;
    const TextWindow::View shown = w.place(original, 50000, 50000);
    QCOMPARE(w.before().size(), 50000 - R);
    const int start = std::clamp(from, 0, int(original.size()));
    const int end = std::clamp(to, start, int(original.size()));
    const TextWindow::View v = w.replace(shown.text, from, to, text);
    QCOMPARE(w.whole(v.text), QString(original).replace(start, end - start, text));
    QCOMPARE(w.toWhole(v.cursor), start + text.size());
    QVERIFY(v.text.size() <= M);
}

void TestTextWindow::surrogatePairsStayWhole() {
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString text = pair.repeated(50000);
    TextWindow w;
    for (int caret : {50001, 50002, 50003}) {
        const TextWindow::View v = w.place(text, caret, caret);
        QVERIFY(!v.text.front().isLowSurrogate());
        QVERIFY(!v.text.back().isHighSurrogate());
        QCOMPARE(w.whole(v.text), text);
    }
}

void TestTextWindow::clustersStayWhole_data() {
    QTest::addColumn<QString>("cluster");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0323");
    QTest::newRow("emoji sequence") << QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB");
}

// A letter with its marks, or an emoji sequence, is never split between the window and the rest.
void TestTextWindow::clustersStayWhole() {
    QFETCH(QString, cluster);
    const QString text = cluster.repeated(M / int(cluster.size()) * 4);
    for (bool multiLine : {false, true}) {
        TextWindow w;
        w.setMultiLine(multiLine);
        for (int caret = 3 * M / 2; caret < 3 * M / 2 + int(cluster.size()); ++caret) {
            const TextWindow::View v = w.place(text, caret, caret);
            QCOMPARE(w.before().size() % cluster.size(), 0);
            QCOMPARE(w.after().size() % cluster.size(), 0);
            QCOMPARE(w.whole(v.text), text);
        }
    }
}

// A note: the window reaches out to a line break near each of its edges (so that its lines wrap
// as in the whole text), stays within its size, and keeps the line breaks of an edit; with no
// line break near, it is placed as a one-line text's.
void TestTextWindow::multiLineWindowEndsAtLineBreaks() {
    QString text = numbered(100000);
    // Breaks a little outside the window that a caret at 50,000 needs.
    text[50000 - R - 100] = u'\n';
    text[50000 + R + 200] = u'\n';
    TextWindow w;
    w.setMultiLine(true);
    TextWindow::View v = w.place(text, 50000, 50000);
    QCOMPARE(w.before().size(), 50000 - R - 100 + 1);
    QCOMPARE(w.toWhole(int(v.text.size())), 50000 + R + 200);
    QVERIFY(v.text.size() <= M);
    QCOMPARE(w.whole(v.text), text);
    QCOMPARE(w.toWhole(v.cursor), 50000);

    // Far from a break: as a one-line window.
    v = w.place(text, 20000, 20000);
    QCOMPARE(w.before().size(), 20000 - R);
    QCOMPARE(v.text.size(), 2 * R);

    v = w.replace(v.text, 0, 10, QStringLiteral("a\nb\r\nc\rd\u2029e"));
    QVERIFY(w.whole(v.text).startsWith(QStringLiteral("a\nb\nc\nd\ne") + text.mid(10, 20)));
}

// A note's window starts on the start of the line it falls in where its size allows, so that the
// text item lays that line out as the whole text does. In a line too long for that, it starts on
// a word from which its first strong character runs as the line does (here left to right, the
// line starting in Latin among Hebrew words).
void TestTextWindow::multiLineWindowStartsOnItsLine() {
    const QString line = QStringLiteral("Latin first ") + QStringLiteral("שלום abc ").repeated(300);
    QString text = (line + u'\n').repeated(40);
    TextWindow w;
    w.setMultiLine(true);
    for (int caret : {int(text.size()) / 2, int(text.size()) - 10}) {
        const TextWindow::View v = w.place(text, caret, caret);
        QVERIFY(w.before().isEmpty() || w.before().endsWith(u'\n'));
        QVERIFY(v.text.startsWith(QStringLiteral("Latin first")));
        QVERIFY(v.text.size() <= M);
        QCOMPARE(w.whole(v.text), text);
        QCOMPARE(w.toWhole(v.cursor), caret);
    }

    const QString longLine =
        QStringLiteral("Latin first ") + QStringLiteral("שלום עולם abc ").repeated(20000);
    const int caret = int(longLine.size()) / 2;
    const TextWindow::View v = w.place(longLine, caret, caret);
    QVERIFY(w.before().endsWith(u' '));
    const auto firstStrong = std::find_if(v.text.begin(), v.text.end(), [](QChar c) {
        return c.direction() == QChar::DirL || c.direction() == QChar::DirR;
    });
    QVERIFY(firstStrong != v.text.end());
    QCOMPARE(firstStrong->direction(), QChar::DirL);
    QCOMPARE(w.whole(v.text), longLine);
    QCOMPARE(w.toWhole(v.cursor), caret);
}

// The side of a windowed text is its first strong character's, wherever the window is.
void TestTextWindow::rightToLeftFollowsTheWholeText() {
    TextWindow w;
    w.setMultiLine(true);
    const QString hebrew = QStringLiteral("שלום ").repeated(M);
    const QString latin = QStringLiteral("hello ").repeated(M);
    w.place(QStringLiteral("12 ") + hebrew + latin, 3 * M, 3 * M);
    QVERIFY(w.rightToLeft());
    w.place(QStringLiteral("12 ") + latin + hebrew, 5 * M, 5 * M);
    QVERIFY(!w.rightToLeft());
    w.place(QStringLiteral("short שלום"), 0, 0);
    QVERIFY(!w.rightToLeft());
}

QTEST_APPLESS_MAIN(TestTextWindow)
#include "tst_text_window.moc"
