#include "core/tagged_title.h"

#include "core/text_fit.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// One run of equally formatted text as Qt's rich-text engine lays it out.
struct Run {
    QString text;
    QColor color; // invalid: no colour of its own
    int weight;
    bool strikeOut;
    qreal pixelSize; // -1: none of its own
};

// Parses the rich text the way a rich-text Text item does and returns its formatted runs.
QList<Run> runsOf(const QString &html) {
    QTextDocument doc;
    doc.setHtml(html);
    QList<Run> runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor color =
                format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
            const qreal pixelSize = format.hasProperty(QTextFormat::FontPixelSize)
                                        ? format.property(QTextFormat::FontPixelSize).toReal()
                                        : -1;
            runs.append({fragment.text(), color, format.fontWeight(), format.fontStrikeOut(), pixelSize});
        }
    }
    return runs;
}

QString plainOf(const QString &html) {
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

class TestTaggedTitle : public QObject {
    Q_OBJECT
private slots:
    void plain_data();
    void plain();
    void spanWithoutTags();
    void spanWithTags();
    void spanKeepsCallerStyle();
    void spanEscapesUserText_data();
    void spanEscapesUserText();
    void elidedSpanKeepsWhatFits_data();
    void elidedSpanKeepsWhatFits();
    void megabyteTitleLaysOutABoundedPart_data();
    void megabyteTitleLaysOutABoundedPart();
    void fitInOneCallMatchesTheControlsBindings_data();
    void fitInOneCallMatchesTheControlsBindings();
};

void TestTaggedTitle::plain_data() {
    QTest::addColumn<bool>("isSubtask");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two tags") << false << QStringList{u"work"_s, u"home"_s} << u"Call Bob"_s
                              << u"#work #home Call Bob"_s;
    QTest::newRow("no tags") << false << QStringList() << u"Call Bob"_s << u"Call Bob"_s;
    QTest::newRow("subtask with tags") << true << QStringList{u"work"_s} << u"Call Bob"_s << u"Call Bob"_s;
    QTest::newRow("empty title") << false << QStringList{u"work"_s} << QString() << u"#work "_s;
    QTest::newRow("markup stays text") << false << QStringList{u"a"_s} << u"<b>x</b>"_s << u"#a <b>x</b>"_s;
}

void TestTaggedTitle::plain() {
    QFETCH(bool, isSubtask);
    QFETCH(QStringList, tags);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(tagPrefixedPlain(isSubtask, tags, title), expected);
}

void TestTaggedTitle::spanWithoutTags() {
    const QList<Run> runs = runsOf(tagPrefixedTitleSpan(std::nullopt, Qt::red, {}, u"Call  Bob"_s));
    QCOMPARE(runs.size(), 1);
    // Blanks as typed: HTML would otherwise collapse the double blank.
    QCOMPARE(runs[0].text, u"Call  Bob"_s);
    QVERIFY(!runs[0].color.isValid());
    QCOMPARE(runs[0].weight, int(QFont::Normal));
}

void TestTaggedTitle::spanWithTags() {
    const QColor tagColor(0xFF, 0x63, 0x47);
    const QString html = tagPrefixedTitleSpan(std::nullopt, tagColor, {u"work"_s, u"home"_s}, u"Call Bob"_s);
    QCOMPARE(plainOf(html), u"#work #home Call Bob"_s);
    const QList<Run> runs = runsOf(html);
    // Adjacent tag pieces share one format, so they come back as one run with both trailing blanks.
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].text, u"#work #home "_s);
    QCOMPARE(runs[0].color, tagColor);
    QCOMPARE(runs[0].weight, 600);
    QCOMPARE(runs[1].text, u"Call Bob"_s);
    QVERIFY(!runs[1].color.isValid());
    QCOMPARE(runs[1].weight, int(QFont::Normal));

    // No blank after the title; an empty title leaves the tag's own trailing blank.
    QCOMPARE(plainOf(tagPrefixedTitleSpan(std::nullopt, tagColor, {u"work"_s}, QString())), u"#work "_s);
}

void TestTaggedTitle::spanKeepsCallerStyle() {
    TaggedTitleStyle style;
    style.color = QColor(0x33, 0x33, 0x33);
    style.pixelSize = 14;
    style.strikeOut = true;
    const QColor tagColor(0x11, 0x88, 0x44);
    const QList<Run> runs = runsOf(tagPrefixedTitleSpan(style, tagColor, {u"work"_s}, u"Done"_s));
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].text, u"#work "_s);
    QCOMPARE(runs[0].color, tagColor);
    QCOMPARE(runs[0].weight, 600);
    QVERIFY(runs[0].strikeOut);
    QCOMPARE(runs[0].pixelSize, 14.0);
    QCOMPARE(runs[1].text, u"Done"_s);
    QCOMPARE(runs[1].color, *style.color);
    QVERIFY(runs[1].strikeOut);
    QCOMPARE(runs[1].pixelSize, 14.0);

    // A translucent colour keeps its alpha.
    style.color = QColor(0x33, 0x33, 0x33, 0x80);
    style.strikeOut = false;
    const QList<Run> faded = runsOf(tagPrefixedTitleSpan(style, tagColor, {}, u"Later"_s));
    QCOMPARE(faded.size(), 1);
    QCOMPARE(faded[0].color, *style.color);
}

void TestTaggedTitle::spanEscapesUserText_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("title");
    QTest::newRow("tags in title") << QStringList() << u"<b>bold</b> & <i>x</i>"_s;
    QTest::newRow("closing span") << QStringList{u"a"_s} << u"</span><span style=\"color:red\">x"_s;
    QTest::newRow("entity") << QStringList{u"a&amp;b"_s} << u"&lt;kept&gt;"_s;
    QTest::newRow("quotes") << QStringList{u"q\"t"_s} << u"\"quoted\" 'single'"_s;
}

void TestTaggedTitle::spanEscapesUserText() {
    QFETCH(QStringList, tags);
    QFETCH(QString, title);
    const QString html = tagPrefixedTitleSpan(std::nullopt, Qt::blue, tags, title);
    QCOMPARE(plainOf(html), tagPrefixedPlain(false, tags, title));
    // Nothing the user typed becomes formatting: the title is one unstyled run.
    const QList<Run> runs = runsOf(html);
    QCOMPARE(runs.last().text, title);
    QVERIFY(!runs.last().color.isValid());
    QCOMPARE(runs.last().weight, int(QFont::Normal));
}

void TestTaggedTitle::elidedSpanKeepsWhatFits_data() {
    QTest::addColumn<int>("tagCount");
    QTest::addColumn<bool>("titleShown");
    QTest::newRow("two tags") << 2 << true;
    // A pasted text with tens of thousands of tags: only those that reach into the row are laid
    // out, and the title has no room left.
    QTest::newRow("thirty thousand tags") << 30000 << false;
}

void TestTaggedTitle::elidedSpanKeepsWhatFits() {
    QFETCH(int, tagCount);
    QFETCH(bool, titleShown);
    QStringList tags;
    for (int i = 0; i < tagCount; ++i)
        tags << u"tag%1"_s.arg(i);
    QFont font;
    font.setPixelSize(14);
    const qreal width = 240;
    const QString plain = plainOf(
        TaggedTitle().tagPrefixedTitleSpanElided(tags, u"Call Bob about the plan"_s, Qt::red, font, width));
    QVERIFY2(plain.startsWith(u"#tag0 #tag1 "_s), qPrintable(plain.left(80)));
    QCOMPARE(plain.contains(u"Call"_s), titleShown);
    // What is kept is no wider than the row and one tag more.
    QFont tagFont = font;
    tagFont.setWeight(QFont::DemiBold);
    QVERIFY2(QFontMetricsF(tagFont).horizontalAdvance(plain) < width + 100, qPrintable(plain.left(80)));
}

void TestTaggedTitle::megabyteTitleLaysOutABoundedPart_data() {
    QTest::addColumn<int>("tagCount");
    QTest::newRow("no tags") << 0;
    QTest::newRow("two tags") << 2;
    QTest::newRow("thirty thousand tags") << 30000;
}

// Every form of a tagged title that an item lays out holds a bounded part of a megabyte title
// (and of its tags), starting as the whole does; the width is that of the bounded part.
void TestTaggedTitle::megabyteTitleLaysOutABoundedPart() {
    QFETCH(int, tagCount);
    QStringList tags;
    for (int i = 0; i < tagCount; ++i)
        tags << u"tag%1"_s.arg(i);
    const QString title = u"Call Bob "_s + QString(1024 * 1024, u'x');
    QFont font;
    font.setPixelSize(14);
    const TaggedTitle t;
    const QString span = t.tagPrefixedTitleSpan(tags, title, Qt::red);
    const QString elided = t.tagPrefixedTitleSpanElided(tags, title, Qt::red, font, 5000);
    // Markup included: a few dozen characters per tag piece.
    const qsizetype bound = 64 * kDisplayUnits;
    QVERIFY(span.size() < bound);
    QVERIFY(elided.size() < bound);
    const QString plain = plainOf(span);
    QVERIFY(plain.size() <= 2 * kDisplayUnits + 2);
    QVERIFY(plain.endsWith(u'\u2026'));
    QVERIFY(plain.startsWith(tagCount > 0 ? u"#tag0 "_s : u"Call Bob x"_s));
    QVERIFY(plainOf(elided).startsWith(tagCount > 0 ? u"#tag0 "_s : u"Call Bob x"_s));
    if (tagCount == 0)
        QVERIFY(plainOf(elided).endsWith(u'\u2026'));
    QFont tagFont = font;
    tagFont.setWeight(QFont::DemiBold);
    const qreal wide = QFontMetricsF(font).horizontalAdvance(QString(kDisplayUnits + 10, u'x')) +
                       QFontMetricsF(tagFont).horizontalAdvance(QString(kDisplayUnits + 10, u'x'));
    QVERIFY(t.tagPrefixedTitleWidth(tags, title, font) < wide);
}

void TestTaggedTitle::fitInOneCallMatchesTheControlsBindings_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qreal>("maxWidth");
    QTest::newRow("fits") << QStringList{u"work"_s} << u"Write"_s << qreal(300);
    QTest::newRow("elided") << QStringList{u"study"_s, u"reading"_s}
                            << u"Read Chapter 4 of the systems design book before the review"_s << qreal(180);
    QTest::newRow("no tags") << QStringList{} << u"Draft outline"_s << qreal(300);
    QTest::newRow("nothing") << QStringList{} << QString() << qreal(300);
    QTest::newRow("no room") << QStringList{u"work"_s} << u"Write"_s << qreal(-4);
}

// The ranking lays its titles out from one call; what it shows is what TaggedTitleText's bindings
// give for the same tags, title, font and width.
void TestTaggedTitle::fitInOneCallMatchesTheControlsBindings() {
    QFETCH(QStringList, tags);
    QFETCH(QString, title);
    QFETCH(qreal, maxWidth);
    QFont font;
    font.setPixelSize(14);
    const TaggedTitle t;
    const qreal natural = std::ceil(t.tagPrefixedTitleWidth(tags, title, font)) + 1;
    const qreal width = std::max<qreal>(0, std::min(natural, maxWidth));
    const QVariantMap fit = t.tagPrefixedTitleFit(tags, title, Qt::red, font, maxWidth);
    QCOMPARE(fit.value(u"naturalWidth"_s).toReal(), natural);
    QCOMPARE(fit.value(u"width"_s).toReal(), width);
    QCOMPARE(fit.value(u"text"_s).toString(), t.tagPrefixedTitleSpanElided(tags, title, Qt::red, font, width));
}

QTEST_MAIN(TestTaggedTitle)
#include "tst_tagged_title.moc"
