// Draws the application icon for the desktop's icon theme into a folder, as the freedesktop
// hicolor theme lays it out:
//
//   gen_app_icons <output-dir>
//     <output-dir>/hicolor/<n>x<n>/apps/quillmere.png   for n = 16, 22, 24, 32, 48, 64, 128, 256, 512
//     <output-dir>/hicolor/scalable/apps/quillmere.svg
//
// The build runs it (the files are installed, not committed); every form comes from the same
// painter as the window icon and the tray's idle image.

#include "core/app_icons/app_icon_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace {

// The PNG sizes are rendered straight from the shared painter code into images, while the scalable
// form is captured by running that same code through a QPainter whose paint engine records instead
// of rasterising. SvgDevice gives the painter a square of fixed side and hands out its SvgEngine,
// which turns each drawing call into a finished path element or notes a problem. main reads those
// two lists once painting has ended and writes the SVG only if no problem was noted. Failures are
// printed to stderr and turned into the exit code.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// The scalable form's own coordinate square.
constexpr int kSvgSide = 64;

// Three decimals are always printed first, so there is a point that shields the zeros of the whole
// part: 12.500 becomes 12.5 and 100.000 becomes 100, not 1.
QString number(qreal v) {
    return QString::number(v, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// HexRgb leaves out alpha, so callers write the opacity as an attribute of its own.
QString colour(const QColor &c) {
    return c.name(QColor::HexRgb);
}

// Records every path the painter fills or strokes as an SVG path element, in device coordinates.
// The icons are drawn with solid fills and strokes alone; anything else is reported.
class SvgEngine final : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating gradients, transforms or opacity
    // itself, so calls arrive with the original state and draw() can apply the transform or report
    // what it cannot express.
    SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Nothing is cached here, because draw() reads pen, brush, clip and transform from the painter
    // at each call.
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return User; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { unsupported("a pixmap"); }
    // Polygons become paths so that there is one place that writes elements. A polyline stays open
    // and is never filled, whatever brush is set.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        if (count <= 0)
            return;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // Closing adds the line back to the first point where it is missing, which is what later
        // makes pathData() end the subpath with Z.
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        draw(path, mode != PolylineMode);
    }
    void drawPath(const QPainterPath &path) override { draw(path, true); }

    // Kept in painting order, which is also SVG's stacking order: later elements cover earlier
    // ones.
    QStringList elements;
    QStringList problems;

private:
    // Recording goes on after a problem, so one run can report several; main then refuses to write
    // the SVG.
    void unsupported(const char *what) {
        problems << QStringLiteral("cannot write %1").arg(QLatin1String(what));
    }

    // Builds one element from the painter's current state. The geometry is mapped to device
    // coordinates at the end, so the element needs no transform attribute, but the pen width has
    // to be scaled separately.
    void draw(const QPainterPath &path, bool fillable) {
        QPainter *p = painter();
        const QTransform t = p->transform();
        if (p->hasClipping())
            unsupported("a clip");
        const QBrush brush = fillable ? p->brush() : QBrush();
        const QPen pen = p->pen();
        if (brush.style() != Qt::NoBrush && brush.style() != Qt::SolidPattern)
            unsupported("a patterned or gradient fill");
        QString attrs;
        if (brush.style() == Qt::SolidPattern) {
            attrs += QStringLiteral(" fill=\"%1\"").arg(colour(brush.color()));
            if (brush.color().alpha() != 255)
                attrs += QStringLiteral(" fill-opacity=\"%1\"").arg(number(brush.color().alphaF()));
            // SVG fills by the nonzero rule unless told otherwise, which matches Qt::WindingFill,
            // so only the odd-even rule has to be written.
            if (path.fillRule() == Qt::OddEvenFill)
                attrs += QStringLiteral(" fill-rule=\"evenodd\"");
        } else {
            // Must be explicit, since an SVG path without a fill attribute is painted black.
            attrs += QStringLiteral(" fill=\"none\"");
        }
        if (pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern) {
            // The icons scale uniformly, so one factor turns the pen width into device units.
            const qreal scale = std::sqrt(std::abs(t.determinant()));
            // The determinant is the area factor, so its root is the length factor: under a scale
            // of 2 it is 4, the root is 2, and a pen of 1.5 is written as 3.
            attrs += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(colour(pen.color()), number(pen.widthF() * scale));
            if (pen.color().alpha() != 255)
                attrs += QStringLiteral(" stroke-opacity=\"%1\"").arg(number(pen.color().alphaF()));
            const char *cap = pen.capStyle() == Qt::RoundCap    ? "round"
                              : pen.capStyle() == Qt::SquareCap ? "square"
                                                                : "butt";
            const char *join = pen.joinStyle() == Qt::RoundJoin   ? "round"
                               : pen.joinStyle() == Qt::BevelJoin ? "bevel"
                                                                  : "miter";
            attrs += QStringLiteral(" stroke-linecap=\"%1\" stroke-linejoin=\"%2\"")
                         .arg(QLatin1String(cap), QLatin1String(join));
            if (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin)
                attrs += QStringLiteral(" stroke-miterlimit=\"%1\"").arg(number(pen.miterLimit()));
        } else if (pen.style() != Qt::NoPen) {
            unsupported("a dashed or patterned stroke");
        }
        elements << QStringLiteral("<path d=\"%1\"%2/>").arg(pathData(t.map(path)), attrs);
    }

    // A subpath whose last point is its first is closed, as Qt's stroker treats it.
    static QString pathData(const QPainterPath &path) {
        QStringList parts;
        QPointF start;
        QPointF last;
        // The check for empty parts matters at the first move, when start and last are both still
        // the null point and would compare equal.
        auto closeIfBack = [&] {
            if (!parts.isEmpty() && last == start)
                parts << QStringLiteral("Z");
        };
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                // Ends the previous subpath, so it has to run before start and last are
                // overwritten.
                closeIfBack();
                start = last = e;
                parts << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
                break;
            case QPainterPath::LineToElement:
                last = e;
                parts << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
                break;
            // Qt stores a cubic curve as three elements: this one holds the first control point,
            // and the two data elements after it hold the second control point and the end point.
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                last = end;
                parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                             .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                                  number(end.y));
                // Steps over the two data elements already used; the loop's own increment then
                // moves to the next real element.
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
            }
        }
        closeIfBack();
        return parts.join(QLatin1Char(' '));
    }
};

class SvgDevice final : public QPaintDevice {
public:
    explicit SvgDevice(int side) : m_side(side) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    SvgEngine &engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return m_side;
        case PdmWidthMM:
        case PdmHeightMM:
            // Millimetres at the 96 dpi reported below: a side of 64 gives 16.93, rounded to 17.
            return qRound(m_side * 25.4 / 96);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale, so the ratio comes out as 1 and painter
            // units equal viewBox units.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_side;
    // Mutable because paintEngine() is const but must return a pointer through which the painter
    // records.
    mutable SvgEngine m_engine;
};

// Creates missing parent folders and replaces an existing file. A short write counts as a failure,
// and the message is already printed when false is returned.
bool writeFile(const QString &path, const QByteArray &bytes, QTextStream &err) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        err << "cannot create the folder of " << path << "\n";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        err << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: gen_app_icons <output-dir>\n";
        return 2;
    }
    const QDir root(args.at(1) + QStringLiteral("/hicolor"));
    const QString name = appIconName();

    for (int side : kSizes) {
        // The first arg() fills both places of %1, so 48 gives the folder 48x48, and the second
        // fills in the name.
        const QString path = root.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(side).arg(name));
        // The first failure ends the run with code 1; images written before it stay in the folder.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !appIconImage(side).convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            err << "cannot write " << path << "\n";
            return 1;
        }
    }

    SvgDevice device(kSvgSide);
    {
        // The inner block destroys the painter, and so ends painting, before the engine's lists
        // are read.
        QPainter painter(&device);
        paintAppIcon(painter, kSvgSide);
    }
    // Checked before any SVG text is built, so an incomplete drawing never reaches the disk.
    if (!device.engine().problems.isEmpty()) {
        err << "the icon uses what the SVG writer cannot write: "
            << device.engine().problems.join(QStringLiteral("; ")) << "\n";
        return 1;
    }
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 "
                          "0 %1 %1\">\n")
               .arg(kSvgSide);
    for (const QString &element : device.engine().elements)
        out << "  " << element << "\n";
    out << "</svg>\n";
    out.flush();
    // toUtf8() has to agree with the encoding named in the XML declaration.
    if (!writeFile(root.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name)), svg.toUtf8(), err))
        return 1;
    return 0;
}
