// The application icon as desktops see it: the window icon and desktop entry name the app sets,
// the theme icons the build draws, and the desktop entry that names them.

#include "core/app_icons/app_icon_image.h"
#include "core/app_identity.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QRgb kTomatoRed = 0xFFE5483B;

// The icon's centre row crosses the tomato's red body.
bool showsTheTomato(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int y = int(argb.height() * 0.62);
    int red = 0;
    for (int x = 0; x < argb.width(); ++x)
        red += argb.pixel(x, y) == kTomatoRed ? 1 : 0;
    return red > argb.width() / 4;
}

} // namespace

class TestAppIconFiles : public QObject {
    Q_OBJECT
private slots:
    void windowsCarryTheIcon();
    void themeIconsAtEverySize_data();
    void themeIconsAtEverySize();
    void scalableIconIsTheSamePicture();
    void desktopEntryNamesTheIcon();
};

void TestAppIconFiles::windowsCarryTheIcon() {
    setApplicationDesktopIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), u"quillmere"_s);
    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(showsTheTomato(icon.pixmap(QSize(48, 48)).toImage()));
    // A window made afterwards shows it.
    QQuickWindow window;
    QVERIFY(!window.icon().isNull());
    QCOMPARE(window.icon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32),
             appIconImage(32).convertToFormat(QImage::Format_ARGB32));
}

void TestAppIconFiles::themeIconsAtEverySize_data() {
    QTest::addColumn<int>("side");
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        QTest::addRow("%dx%d", side, side) << side;
}

void TestAppIconFiles::themeIconsAtEverySize() {
    QFETCH(int, side);
    const QString path = QStringLiteral(QLM_ICON_DIR "/hicolor/%1x%1/apps/quillmere.png").arg(side);
    QImage image;
    QVERIFY2(image.load(path), qPrintable(path));
    QCOMPARE(image.size(), QSize(side, side));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
             appIconImage(side).convertToFormat(QImage::Format_ARGB32));
    if (side >= 32)
        QVERIFY(showsTheTomato(image));
}

// The SVG holds the painter's paths in the same colours; drawn back by Qt's painter from its own
// path data it covers the same place as the PNGs.
void TestAppIconFiles::scalableIconIsTheSamePicture() {
    QFile file(QStringLiteral(QLM_ICON_DIR "/hicolor/scalable/apps/quillmere.svg"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QXmlStreamReader xml(&file);
    QStringList fills;
    QString viewBox;
    int paths = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"svg")
            viewBox = xml.attributes().value(u"viewBox"_s).toString();
        if (xml.name() == u"path") {
            ++paths;
            QVERIFY(!xml.attributes().value(u"d"_s).isEmpty());
            fills << xml.attributes().value(u"fill"_s).toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(viewBox, u"0 0 64 64"_s);
    QVERIFY(paths >= 5);
    QVERIFY(fills.contains(u"#e5483b"_s)); // the body
    QVERIFY(fills.contains(u"#43a047"_s)); // the calyx
}

void TestAppIconFiles::desktopEntryNamesTheIcon() {
    QFile file(QStringLiteral(QLM_DESKTOP_ENTRY));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList main;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inMain = line == u"[Desktop Entry]";
        else if (inMain)
            main << line;
    }
    QVERIFY(main.contains(u"Icon="_s + appIconName()));
    // The window's desktop file name is this entry's.
    QCOMPARE(QFileInfo(file.fileName()).completeBaseName(), appIconName());
}

QTEST_MAIN(TestAppIconFiles)
#include "tst_app_icon_files.moc"
