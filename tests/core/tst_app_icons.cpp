#include "core/app_icons/app_icon_geometry.h"
#include "core/app_icons/app_icon_painters.h"
#include "core/app_icons/app_glyph.h"
#include "core/app_icons/basket_icon.h"
#include "core/app_icons/cup_icon.h"
#include "core/app_icons/potato_icon.h"
#include "core/app_icons/tomato_icon.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace AppIconGeometry;

namespace {
using PaintFn = std::function<void(QPainter &, const QSizeF &)>;

// One drawing operation as the painter handed it to the device.
struct Op {
    bool stroke;
    QRgb color;
    qreal width; // pen width of a stroke
    QRectF bounds;
    Qt::PenCapStyle cap;
};

// A paint engine that draws nothing and remembers every fill and stroke, so the order, colours,
// stroke widths and extents of an icon can be checked exactly.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }
    void drawPath(const QPainterPath &path) override { record(path, true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        record(path, mode != PolylineMode);
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    Type type() const override { return User; }

    QList<Op> ops;

private:
    void record(const QPainterPath &path, bool fillable) {
        if (fillable && m_brush.style() != Qt::NoBrush)
            ops.append({false, m_brush.color().rgba(), 0, path.boundingRect(), Qt::FlatCap});
        if (m_pen.style() != Qt::NoPen)
            ops.append({true, m_pen.color().rgba(), m_pen.widthF(), path.boundingRect(), m_pen.capStyle()});
    }
    QPen m_pen;
    QBrush m_brush;
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<Op> ops() const { return m_engine.ops; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 512;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    mutable RecordingEngine m_engine;
};

QList<Op> record(const PaintFn &paint, QSizeF size) {
    RecordingDevice device;
    QPainter painter(&device);
    paint(painter, size);
    painter.end();
    return device.ops();
}

QImage render(const PaintFn &paint, QSizeF size) {
    QImage image(qCeil(size.width()), qCeil(size.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, size);
    painter.end();
    return image;
}

int paintedPixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

// Sequence of ('f'ill or 's'troke, colour) of a recording.
QStringList sequence(const QList<Op> &ops) {
    QStringList out;
    for (const Op &op : ops)
        out.append(QStringLiteral("%1 %2").arg(op.stroke ? 's' : 'f').arg(op.color, 8, 16, QLatin1Char('0')));
    return out;
}

bool near(qreal a, qreal b, qreal eps = 1e-6) {
    return std::abs(a - b) <= eps;
}
bool near(QPointF a, QPointF b, qreal eps = 1e-6) {
    return near(a.x(), b.x(), eps) && near(a.y(), b.y(), eps);
}

const PaintFn tomato = paintTomatoIcon;
const PaintFn potato = paintPotatoIcon;
const PaintFn basket = paintBasketIcon;
const PaintFn cup = paintCupIcon;
} // namespace

Q_DECLARE_METATYPE(PaintFn)

class TestAppIcons : public QObject {
    Q_OBJECT
private slots:
    void radiusFactors_data();
    void radiusFactors();
    void tomatoOutlineIsSymmetric();
    void blobPathHas73PointsAndCloses();
    void starRunsClockwiseFromTheTop();
    void arcsFollowTheScreenConvention();
    void drawingOrderAndColours_data();
    void drawingOrderAndColours();
    void strokeWidthsFollowTheBox();
    void paintsAtAnySize_data();
    void paintsAtAnySize();
    void coloursLandWhereTheShapesAre();
    void painterStateIsRestored();
    void iconItemsLayOutTheirSize();
    void picturesShowWholeInAWindow();
    void repeatedPicturesAreTheSamePixels_data();
    void repeatedPicturesAreTheSamePixels();
};

void TestAppIcons::radiusFactors_data() {
    QTest::addColumn<bool>("isTomato");
    QTest::addColumn<qreal>("degrees");
    QTest::addColumn<qreal>("expected");
    QTest::newRow("tomato 90, lowest point on a bump") << true << 90.0 << 1.0505;
    QTest::newRow("tomato 0") << true << 0.0 << 1.0382;
    QTest::newRow("tomato 54, between bumps") << true << 54.0 << 1.0262;
    QTest::newRow("tomato 270, between bumps") << true << 270.0 << 1.0262;
    QTest::newRow("tomato 360 wraps to 0") << true << 360.0 << 1.0382;
    QTest::newRow("potato 20") << false << 20.0 << 1.2205;
    QTest::newRow("potato 140") << false << 140.0 << 1.1577;
    QTest::newRow("potato 210, the dent") << false << 210.0 << 0.9017;
    QTest::newRow("potato 300") << false << 300.0 << 1.1061;
    QTest::newRow("potato -60 equals 300") << false << -60.0 << 1.1061;
}

void TestAppIcons::radiusFactors() {
    QFETCH(bool, isTomato);
    QFETCH(qreal, degrees);
    QFETCH(qreal, expected);
    const qreal r = radiusFactor(degrees, isTomato ? tomatoBumps() : potatoBumps());
    QVERIFY2(near(r, expected, 5e-5), qPrintable(QString::number(r, 'f', 6)));
}

void TestAppIcons::tomatoOutlineIsSymmetric() {
    // Mirror about the vertical line through the centre: angle 180 - d.
    for (int d = 0; d < 360; d += 5)
        QVERIFY(near(radiusFactor(d, tomatoBumps()), radiusFactor(180 - d, tomatoBumps()), 1e-9));
    const QPainterPath body = blobPath({50, 58}, 42, 38, tomatoBumps());
    for (int i = 0; i <= 36; ++i) {
        const QPointF p = body.elementAt(i);
        const QPointF mirror = body.elementAt(36 - i);
        QVERIFY(near(p.x() - 50, 50 - mirror.x(), 1e-9));
        QVERIFY(near(p.y(), mirror.y(), 1e-9));
    }
}

void TestAppIcons::blobPathHas73PointsAndCloses() {
    const QPainterPath path = blobPath({10, 20}, 5, 3, potatoBumps());
    QVERIFY(path.elementCount() >= 73);
    QVERIFY(path.elementAt(0).isMoveTo());
    for (int i = 1; i < 73; ++i)
        QVERIFY(path.elementAt(i).isLineTo());
    QVERIFY(near(QPointF(path.elementAt(72)), QPointF(path.elementAt(0)), 1e-9));
    // Point 0 is at angle 0 on the radius stretched by the factor there.
    QVERIFY(near(QPointF(path.elementAt(0)), QPointF(10 + 5 * radiusFactor(0, potatoBumps()), 20), 1e-9));
    // Point 18 is 90 degrees on: straight below the centre.
    QVERIFY(near(QPointF(path.elementAt(18)), QPointF(10, 20 + 3 * radiusFactor(90, potatoBumps())), 1e-9));
}

void TestAppIcons::starRunsClockwiseFromTheTop() {
    const QList<QPointF> star = starPoints({50, 26}, 20, 9);
    QCOMPARE(star.size(), 10);
    QVERIFY(near(star[0], QPointF(50, 6)));
    QVERIFY(star[1].x() > 50 && star[1].y() < 26); // upper right, so clockwise on screen
    QVERIFY(near(star[5], QPointF(50, 26 + 9)));   // odd points on the inner radius, 5 straight below
    for (int i = 0; i < 10; ++i)
        QVERIFY(near(QLineF(QPointF(50, 26), star[i]).length(), i % 2 == 0 ? 20.0 : 9.0, 1e-9));
}

void TestAppIcons::arcsFollowTheScreenConvention() {
    // Upper half of an oval: from the left point through the top to the right point.
    QPainterPath handle;
    addArc(handle, centredRect({50, 48}, 46, 34), M_PI, M_PI);
    QVERIFY(near(handle.pointAtPercent(0), QPointF(27, 48), 1e-3));
    QVERIFY(near(handle.pointAtPercent(0.5), QPointF(50, 31), 0.2));
    QVERIFY(near(handle.pointAtPercent(1), QPointF(73, 48), 1e-3));

    // The cup handle: from -99 degrees (above, just left of centre) clockwise through the rightmost
    // point to 99 degrees (below).
    const QPointF c(78, 60);
    const qreal rx = 15, ry = 21;
    QPainterPath cupHandle;
    addArc(cupHandle, centredRect(c, 2 * rx, 2 * ry), -0.55 * M_PI, 1.1 * M_PI);
    const qreal a = -0.55 * M_PI, b = 0.55 * M_PI;
    // QPainterPath places arc ends to within a hundredth of a pixel.
    QVERIFY(
        near(cupHandle.pointAtPercent(0), QPointF(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a)), 0.02));
    QVERIFY(
        near(cupHandle.pointAtPercent(1), QPointF(c.x() + rx * std::cos(b), c.y() + ry * std::sin(b)), 0.02));
    QVERIFY(cupHandle.boundingRect().right() > c.x() + rx - 0.01);
    QVERIFY(cupHandle.boundingRect().left() > c.x() - rx * 0.2);
}

void TestAppIcons::drawingOrderAndColours_data() {
    QTest::addColumn<PaintFn>("paint");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("tomato") << tomato << QStringList{"f ffe5483b", "s ffa51916", "f 46ffffff",
                                                     "f ff43a047", "s ff16501e", "f ff16501e"};
    QTest::newRow("potato") << potato << QStringList{"f ffd9a463", "f 55c99a6b", "f 55c99a6b",
                                                     "f 55c99a6b", "s ff6b4a2b", "f ff5a3d24",
                                                     "f ff5a3d24", "f ff5a3d24", "f ff5a3d24"};
    QStringList basketOps{"f ffd6a24a"};
    for (int i = 0; i < 9; ++i)
        basketOps << "s ffb9863a";
    basketOps << "s ff7a5326"
              << "f ffd6a24a"
              << "s ff7a5326"
              << "s ff7a5326"
              << "f ffe5483b"
              << "f ff5c9a4e";
    QTest::newRow("basket") << basket << basketOps;
    QTest::newRow("cup") << cup << QStringList{"f fffaf8f4", "f ff5e3a20", "f ffd6b58c", "s ff4b372a",
                                               "s ff4b372a", "s fffaf8f4", "s ffaaaaaf", "s ffaaaaaf"};
}

void TestAppIcons::drawingOrderAndColours() {
    QFETCH(PaintFn, paint);
    QFETCH(QStringList, expected);
    QCOMPARE(sequence(record(paint, {100, 100})), expected);
}

void TestAppIcons::strokeWidthsFollowTheBox() {
    // At 24 the basket's weave is 0.84 wide and its outline 1.2.
    const QList<Op> basket24 = record(basket, {24, 24});
    QVERIFY(near(basket24[1].width, 0.84));
    QVERIFY(near(basket24[10].width, 1.2));

    // A non-square box: strokes follow the width, except the basket's, which follow the height.
    const QSizeF wide(40, 20);
    QVERIFY(near(record(tomato, wide)[1].width, 0.07 * 40));
    QVERIFY(near(record(potato, wide)[4].width, 0.055 * 40));
    const QList<Op> cupOps = record(cup, wide);
    QVERIFY(near(cupOps[3].width, 0.045 * 40));
    QVERIFY(near(cupOps[4].width, 0.08 * 40));
    QCOMPARE(cupOps[6].cap, Qt::RoundCap);
    const QList<Op> basketOps = record(basket, wide);
    QVERIFY(near(basketOps[1].width, 0.035 * 20));
    QVERIFY(near(basketOps[10].width, 0.05 * 20));
    QVERIFY(near(basketOps[12].width, 0.045 * 20));

    // Horizontal measures follow w, vertical ones h: the tomato body spans about 0.84w by 0.76h.
    const QRectF body = record(tomato, wide)[0].bounds;
    QVERIFY(body.width() > 0.84 * 40 && body.width() < 0.84 * 40 * 1.06);
    QVERIFY(body.height() > 0.76 * 20 * 0.99 && body.height() < 0.76 * 20 * 1.06);
    // The basket's handle arc spans 0.46w and rises 0.17h above its centre at 0.48h.
    const QRectF handle = basketOps[13].bounds;
    QVERIFY(near(handle.width(), 0.46 * 40, 1e-3));
    QVERIFY(near(handle.top(), (0.48 - 0.17) * 20, 1e-3));
}

void TestAppIcons::paintsAtAnySize_data() {
    QTest::addColumn<PaintFn>("paint");
    QTest::addColumn<qreal>("size");
    const QList<std::pair<const char *, PaintFn>> icons{
        {"tomato", tomato}, {"potato", potato}, {"basket", basket}, {"cup", cup}};
    for (const auto &[name, fn] : icons) {
        for (qreal size : {1.0, 11.0, 24.0, 512.0})
            QTest::addRow("%s %g", name, size) << fn << size;
    }
}

void TestAppIcons::paintsAtAnySize() {
    QFETCH(PaintFn, paint);
    QFETCH(qreal, size);
    const QImage image = render(paint, {size, size});
    const int painted = paintedPixels(image);
    QVERIFY(painted > 0);
    // Covers a good part of its square, never all of it (the corners stay clear).
    if (size >= 11) {
        QVERIFY2(painted > image.width() * image.height() / 5, qPrintable(QString::number(painted)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, 0)), 0);
    }
}

void TestAppIcons::coloursLandWhereTheShapesAre() {
    const qreal s = 256;
    auto at = [s](const QImage &img, qreal fx, qreal fy) { return img.pixel(int(fx * s), int(fy * s)); };

    const QImage t = render(tomato, {s, s});
    QCOMPARE(at(t, 0.5, 0.75), 0xFFE5483B);   // body
    QCOMPARE(at(t, 0.5, 0.26), 0xFF16501E);   // stem
    QCOMPARE(at(t, 0.5, 0.135), 0xFF43A047);  // upper point of the calyx
    QCOMPARE(at(t, 0.5, 0.9945), 0xFFA51916); // bottom of the outline, radius 0.38h x 1.0505

    const QImage p = render(potato, {s, s});
    QCOMPARE(at(p, 0.5 + 0.92 * 0.14, 0.56 + 0.64 * 0.14), 0xFF5A3D24); // an eye
    QCOMPARE(at(p, 0.6, 0.7), 0xFFD9A463);                              // plain skin

    const QImage b = render(basket, {s, s});
    QCOMPARE(at(b, 0.4, 0.42), 0xFFE5483B); // the tomato over the rim
    QCOMPARE(at(b, 0.6, 0.38), 0xFF5C9A4E);
    QCOMPARE(qAlpha(at(b, 0.5, 0.2)), 0); // inside the handle's arch

    const QImage c = render(cup, {s, s});
    QCOMPARE(at(c, 0.3, 0.75), 0xFF5E3A20);   // coffee
    QCOMPARE(at(c, 0.3, 0.4), 0xFFFAF8F4);    // cup wall above the coffee
    QCOMPARE(at(c, 0.42, 0.567), 0xFFD6B58C); // liquid surface
}

void TestAppIcons::painterStateIsRestored() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::blue, 3));
    painter.setBrush(Qt::yellow);
    for (const PaintFn &fn : {tomato, potato, basket, cup}) {
        fn(painter, {32, 32});
        QCOMPARE(painter.pen().color(), QColor(Qt::blue));
        QCOMPARE(painter.brush().color(), QColor(Qt::yellow));
        QVERIFY(!painter.hasClipping());
        QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
    }
}

void TestAppIcons::iconItemsLayOutTheirSize() {
    TomatoIcon tomatoItem;
    QCOMPARE(tomatoItem.iconSize(), 24.0);
    QCOMPARE(tomatoItem.implicitWidth(), 24.0);
    tomatoItem.setIconSize(18);
    QCOMPARE(tomatoItem.implicitWidth(), 18.0);
    QCOMPARE(tomatoItem.implicitHeight(), 18.0);
    // Nonsense sizes collapse to nothing instead of painting garbage.
    tomatoItem.setIconSize(-3);
    QCOMPARE(tomatoItem.implicitWidth(), 0.0);
    tomatoItem.setIconSize(qQNaN());
    QCOMPARE(tomatoItem.implicitWidth(), 0.0);

    // Each item paints its own picture into its box.
    CupIcon cupItem;
    cupItem.setSize({64, 64});
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cupItem.paint(&painter);
    painter.end();
    QCOMPARE(image, render(cup, {64, 64}));

    PotatoIcon potatoItem;
    BasketIcon basketItem;
    QCOMPARE(potatoItem.implicitWidth(), 24.0);
    QCOMPARE(basketItem.implicitHeight(), 24.0);
}

// The potato's bump reaches past its box to the right and the tomato's base below it: shown in a
// window, each picture is whole, its outline drawn where it reaches, while each lays out its box.
void TestAppIcons::picturesShowWholeInAWindow() {
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(300, 200);
    PotatoIcon potatoItem(window.contentItem());
    potatoItem.setIconSize(100);
    potatoItem.setSize({100, 100});
    TomatoIcon tomatoItem(window.contentItem());
    tomatoItem.setIconSize(100);
    tomatoItem.setSize({100, 100});
    tomatoItem.setX(150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grabWindow();
    QCOMPARE(potatoItem.width(), 100.0);
    const auto painted = [&shot](QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += shot.pixelColor(x, y) != QColor(Qt::white);
        return n;
    };
    // The potato: its outline right of x = 100, around the bump at 20 degrees.
    QVERIFY(painted(QRect(100, 40, 6, 50)) > 20);
    // The tomato: its outline below y = 100.
    QVERIFY(painted(QRect(170, 100, 60, 2)) > 20);
    // Nothing strays further.
    QCOMPARE(painted(QRect(108, 0, 30, 200)), 0);
}

// Items that show the same picture in the same box paint it once; the others copy its pixels.
// Every item's pixels are those it would paint itself, whatever the device's pixel ratio and the
// painter's place on it, and a change of what decides the picture (the glyph, its colour) or of
// the box shows the new picture.
void TestAppIcons::repeatedPicturesAreTheSamePixels_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<qreal>("side");
    QTest::newRow("1x") << 1.0 << QPointF(0, 0) << 16.0;
    QTest::newRow("2x") << 2.0 << QPointF(0, 0) << 16.0;
    QTest::newRow("1.5x, odd size") << 1.5 << QPointF(0, 0) << 13.0;
    QTest::newRow("moved by part of a pixel") << 1.0 << QPointF(0.5, 0.25) << 11.0;
}

void TestAppIcons::repeatedPicturesAreTheSamePixels() {
    QFETCH(qreal, ratio);
    QFETCH(QPointF, offset);
    QFETCH(qreal, side);
    const QSize pixels(qCeil((side + 2) * ratio), qCeil((side + 2) * ratio));
    // As a painted item's node paints it: over a transparent fill, scaled to the device.
    const auto onDevice = [&](const std::function<void(QPainter &)> &paint) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(offset);
        paint(painter);
        painter.end();
        return image;
    };
    const auto glyphPainted = [&](const QString &name, const QColor &color, qreal box) {
        return onDevice([&](QPainter &p) { AppGlyph::paintGlyph(p, {box, box}, name, color); });
    };
    const auto itemPainted = [&](AppIconItem &item) { return onDevice([&](QPainter &p) { item.paint(&p); }); };

    AppGlyph first;
    AppGlyph second;
    for (AppGlyph *g : {&first, &second}) {
        g->setSize({side, side});
        g->setName(QStringLiteral("push_pin"));
        g->setColor(QColor(0x12, 0x34, 0x56));
    }
    const QImage pin = glyphPainted(QStringLiteral("push_pin"), QColor(0x12, 0x34, 0x56), side);
    QVERIFY(paintedPixels(pin) > 0);
    QCOMPARE(itemPainted(first), pin);
    QCOMPARE(itemPainted(second), pin);
    QCOMPARE(itemPainted(first), pin);

    second.setColor(QColor(0xc0, 0x10, 0x20, 0x80));
    QCOMPARE(itemPainted(second), glyphPainted(QStringLiteral("push_pin"), QColor(0xc0, 0x10, 0x20, 0x80), side));
    second.setName(QStringLiteral("more_horiz"));
    QCOMPARE(itemPainted(second), glyphPainted(QStringLiteral("more_horiz"), QColor(0xc0, 0x10, 0x20, 0x80), side));
    second.setSize({side - 2, side - 2});
    QCOMPARE(itemPainted(second),
             glyphPainted(QStringLiteral("more_horiz"), QColor(0xc0, 0x10, 0x20, 0x80), side - 2));
    QCOMPARE(itemPainted(first), pin);

    // A picture that reaches past its box, and one of another kind in the same box.
    TomatoIcon tomatoA;
    TomatoIcon tomatoB;
    tomatoA.setSize({side, side});
    tomatoB.setSize({side, side});
    const QImage tomatoPicture = onDevice([&](QPainter &p) { paintTomatoIcon(p, {side, side}); });
    QCOMPARE(itemPainted(tomatoA), tomatoPicture);
    QCOMPARE(itemPainted(tomatoB), tomatoPicture);
    PotatoIcon potatoItem;
    potatoItem.setSize({side, side});
    QCOMPARE(itemPainted(potatoItem), onDevice([&](QPainter &p) { paintPotatoIcon(p, {side, side}); }));
}

QTEST_MAIN(TestAppIcons)
#include "tst_app_icons.moc"
