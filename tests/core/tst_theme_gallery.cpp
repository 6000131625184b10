/*
 * Loads the gallery scene into a real window, grabs it in light and in dark, and compares pixels
 * at chosen points with the expected colours. A second test lays out mixed Chinese and Latin text
 * and checks that real glyphs were found for it. The application font is installed once before
 * both, and the check for QML warnings is set up before each. The pixel helpers map an item's box
 * to scene coordinates and use these directly as image coordinates, so they expect one image pixel
 * per scene unit.
 */
#include "core/theme/theme.h"
#include "core/theme/theme_data.h"
#include "support/qml_warnings.h"

#include <QDir>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRawFont>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// A static plugin that nothing refers to is left out by the linker; this reference keeps it in, so
// that the scene can import the module.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {
QColor argb(QRgb v) {
    return QColor::fromRgba(v);
}

// Pixels of the item's box in the grabbed image that differ clearly from the given background.
int inkPixels(const QImage &image, const QQuickItem *item, QColor background) {
    // The box must lie inside the image, since its coordinates are used for reading pixels without
    // clamping.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int ink = 0;
    for (int y = int(box.top()); y < int(box.bottom()); ++y) {
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The sum runs from 0 to 765. On a background of FAF6F0, a smoothed edge of EAE6E0
            // differs by 48 and is not counted, while 8A7E70 differs by 360 and is.
            const int diff = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                             qAbs(c.blue() - background.blue());
            ink += diff > 120 ? 1 : 0;
        }
    }
    return ink;
}

// The fractions move the point away from the middle, so a caller can avoid a label or hit a
// certain part of an icon.
QColor centreOf(const QImage &image, const QQuickItem *item, qreal fx = 0.5, qreal fy = 0.5) {
    const QPointF p = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
    return image.pixelColor(int(p.x()), int(p.y()));
}

// Fails on a null, empty, single-coloured or fully transparent picture.
void verifyHasContent(const QImage &image) {
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 100 && image.height() > 100);
    QSet<QRgb> colours;
    int opaque = 0;
    // Every second pixel both ways is a quarter of the picture, so the limit of an eighth below
    // asks for more than half of the samples to be opaque. At 800 by 600 that is over 60,000 of
    // 120,000.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb px = image.pixel(x, y);
            opaque += qAlpha(px) == 255 ? 1 : 0;
            colours.insert(px);
        }
    }
    QVERIFY2(opaque > image.width() * image.height() / 8, "picture is transparent");
    // Flat areas alone give a handful of colours; smoothed text and icon edges bring in the many
    // shades this asks for.
    QVERIFY2(colours.size() > 200, qPrintable(QStringLiteral("only %1 colours").arg(colours.size())));
}
} // namespace

class TestThemeGallery : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void chineseAndLatinTextHaveRealGlyphs();
    void rendersBothBrightnesses();

private:
    // Searches the whole tree below the root and gives null for an unknown name, so the results
    // are verified before use.
    QQuickItem *child(QQuickView &view, const char *name) {
        return view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
};

void TestThemeGallery::initTestCase() {
    // Must come before the tests, which expect Inter as the application's first font family and in
    // the scene's text.
    Theme::installApplicationFont();
}

void TestThemeGallery::chineseAndLatinTextHaveRealGlyphs() {
    const QFont font = buildAppTheme(Brightness::Light).textTheme().bodyMedium.font();
    const QString text = QStringLiteral("番茄 Tomato 土豆仓库 Warehouse");
    QTextLayout layout(text, font);
    // Glyph runs exist only after a layout pass, so a line is made before they are asked for.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    QStringList families;
    int glyphs = 0;
    for (const QGlyphRun &run : runs) {
        // A run has a single font, so text that needs Inter and a Chinese font comes back as
        // several runs, each naming its family.
        families << run.rawFont().familyName();
        for (quint32 index : run.glyphIndexes()) {
            // Glyph 0 is the font's box for a missing character.
            QVERIFY2(index != 0, qPrintable("missing glyph in " + run.rawFont().familyName()));
            ++glyphs;
        }
    }
    // This holds because the sample has no surrogate pairs, which would count twice in size(), and
    // forms no ligatures.
    QCOMPARE(glyphs, text.size()); // one real glyph per character, blanks included
    QVERIFY2(families.contains(QStringLiteral("Inter")), qPrintable(families.join(", ")));
    const QStringList cjk{"PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC"};
    // Which Chinese font is present depends on the machine, so any one of the fallback families
    // will do.
    QVERIFY2(std::any_of(families.begin(), families.end(), [&](const QString &f) { return cjk.contains(f); }),
             qPrintable(families.join(", ")));
    QCOMPARE(QGuiApplication::font().families().first(), QStringLiteral("Inter"));
}

void TestThemeGallery::rendersBothBrightnesses() {
    QQuickView view;
    // Has to be set before the source is loaded, as the module's import is resolved during
    // loading.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    const QString source = QFINDTESTDATA("core/gallery/ThemeGallery.qml");
    QVERIFY(!source.isEmpty());
    view.setSource(QUrl::fromLocalFile(source));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
    // The module's types are registered once the scene has imported it.
    Theme *theme = view.engine()->singletonInstance<Theme *>(qmlTypeId("Quillmere", 1, 0, "Theme"));
    QVERIFY(theme);
    // With no transition, colours read right after a mode change are final, and no grab catches a
    // shade half way.
    theme->setTransitionDuration(0);
    theme->setThemeMode(QStringLiteral("light"));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QMetaObject::invokeMethod(view.rootObject(), "openPopups");
    QObject *dialog = view.rootObject()->findChild<QObject *>(QStringLiteral("dialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::qWait(300); // let the sheet finish sliding in

    auto grab = [&] {
        // Asks for a new frame and lets the event loop run briefly, so that changed bindings are
        // drawn before the window is read.
        view.update();
        QTest::qWait(50);
        return view.grabWindow();
    };

    const QImage light = grab();
    verifyHasContent(light);
    QQuickItem *bigTomato = child(view, "bigTomato");
    QQuickItem *bigCup = child(view, "bigCup");
    QQuickItem *chinese = child(view, "chineseSample");
    QQuickItem *english = child(view, "englishSample");
    QQuickItem *card = child(view, "cardSurface");
    QQuickItem *button = child(view, "filledButton");
    QVERIFY(bigTomato && bigCup && chinese && english && card && button);
    // At 6% of the width the point lies near the button's left end, clear of a label in the
    // middle.
    QCOMPARE(centreOf(light, button, 0.06, 0.5), argb(0xFFE5483B));
    QCOMPARE(centreOf(light, bigTomato, 0.5, 0.75), argb(0xFFE5483B));
    QCOMPARE(centreOf(light, bigCup, 0.3, 0.75), argb(0xFF5E3A20));
    QCOMPARE(light.pixelColor(light.width() - 2, light.height() - 2), argb(0xFFFAF6F0));
    QCOMPARE(card->property("color").value<QColor>(), argb(0xFFFFFFFF));
    QVERIFY(inkPixels(light, chinese, argb(0xFFFAF6F0)) > 150);
    QVERIFY(inkPixels(light, english, argb(0xFFFAF6F0)) > 150);
    QCOMPARE(chinese->property("font").value<QFont>().families().first(), QStringLiteral("Inter"));

    // Live switch: the loaded scene follows without being reloaded; the icons keep their colours.
    theme->setThemeMode(QStringLiteral("dark"));
    // Read before any event loop turn: the binding must have followed the theme by the time
    // setThemeMode returns.
    QCOMPARE(card->property("color").value<QColor>(), argb(0xFF262019));
    const QImage dark = grab();
    verifyHasContent(dark);
    QCOMPARE(dark.pixelColor(dark.width() - 2, dark.height() - 2), argb(0xFF1B1714));
    QCOMPARE(centreOf(dark, button, 0.06, 0.5), argb(0xFFFF6A5C));
    // The tomato keeps E5483B, while the button, the same colour in light, has moved to FF6A5C. An
    // icon wrongly tied to the primary colour would fail here.
    QCOMPARE(centreOf(dark, bigTomato, 0.5, 0.75), argb(0xFFE5483B));
    QCOMPARE(centreOf(dark, bigCup, 0.3, 0.75), argb(0xFF5E3A20));
    // The ink is counted against the dark background; against the light one, the background itself
    // would count as ink.
    QVERIFY(inkPixels(dark, chinese, argb(0xFF1B1714)) > 150);
    QVERIFY(inkPixels(dark, english, argb(0xFF1B1714)) > 150);
    QVERIFY(light != dark);

    // Light beside dark, for a person to look at.
    QImage both(light.width() + dark.width(), qMax(light.height(), dark.height()), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the strip below the shorter picture would show them
    // if the heights differed.
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, light);
    painter.drawImage(light.width(), 0, dark);
    // Painting has to be finished before the image is saved.
    painter.end();
    const QDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    // Creates the artifacts folder itself, and succeeds too when it is already there.
    QVERIFY(out.mkpath(QStringLiteral(".")));
    const QString path = out.filePath(QStringLiteral("theme_gallery.png"));
    QVERIFY(both.save(path));
    qInfo().noquote() << "Gallery written to" << path;
}

QTEST_MAIN(TestThemeGallery)
#include "tst_theme_gallery.moc"
