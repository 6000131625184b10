/*
 * Paints four fixed pictures from filled and stroked paths whose coordinates are fractions of the
 * given box. Each painter opens a PaintScope, builds its shapes and lays them down back to front,
 * so a later shape covers an earlier one and the order of the calls is part of the picture. The
 * small helpers take their colour or pen as an argument and leave the painter's own pen and brush
 * alone; only the basket's slats and the cup's liquid change painter state, each inside its own
 * save and restore.
 */
#include "core/app_icons/app_icon_painters.h"

#include "core/app_icons/app_icon_geometry.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

using namespace AppIconGeometry;

namespace {
// Keeps the alpha byte, which the QColor constructor taking a QRgb would ignore; the tomato's
// highlight and the potato's spots depend on it.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// Widths are in the painter's units, so callers pass a fraction of the box to keep outlines in
// proportion. The miter limit bounds how far sharp corners, such as the star's tips, may stick
// out.
QPen strokePen(QRgb color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen pen(argb(color), width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(4.0);
    return pen;
}

void fill(QPainter &p, const QPainterPath &path, QRgb color) {
    p.fillPath(path, argb(color));
}

void stroke(QPainter &p, const QPainterPath &path, const QPen &pen) {
    p.strokePath(path, pen);
}

QPainterPath oval(QPointF centre, qreal width, qreal height) {
    QPainterPath path;
    path.addEllipse(centredRect(centre, width, height));
    return path;
}

// One radius serves both axes, so a disc sized from the box's width stays round even where a
// non-square box stretches the rest.
QPainterPath disc(QPointF centre, qreal radius) {
    return oval(centre, 2 * radius, 2 * radius);
}

QPainterPath roundedRect(const QRectF &rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Sets up antialiasing and restores the caller's state afterwards.
class PaintScope {
public:
    explicit PaintScope(QPainter &p) : m_p(p) {
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, true);
    }
    ~PaintScope() { m_p.restore(); }
    // A copy would call restore a second time for a single save.
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;

private:
    QPainter &m_p;
};
} // namespace

void paintTomatoIcon(QPainter &p, const QSizeF &size) {
    // The scope needs a name: an unnamed temporary would end on this line and restore the painter
    // before anything is drawn.
    const PaintScope scope(p);
    const qreal w = size.width(), h = size.height();

    const QPointF c(0.5 * w, 0.58 * h);
    const qreal rx = 0.42 * w, ry = 0.38 * h;
    const QPainterPath body = blobPath(c, rx, ry, tomatoBumps());
    fill(p, body, 0xFFE5483B);
    // The outline is centred on the path, so half its width, 0.035 w, falls outside the body and
    // half covers the edge of the fill.
    stroke(p, body, strokePen(0xFFA51916, 0.07 * w));

    fill(p, oval({c.x() - 0.4 * rx, c.y() - 0.45 * ry}, 0.22 * w, 0.16 * h), 0x46FFFFFF);

    const QPointF starCentre(0.5 * w, 0.26 * h);
    QPainterPath calyx;
    calyx.addPolygon(QPolygonF(starPoints(starCentre, 0.2 * w, 0.09 * w)));
    // addPolygon does not close the outline itself; closing it gives the stroke a proper join at
    // the first point.
    calyx.closeSubpath();
    fill(p, calyx, 0xFF43A047);
    stroke(p, calyx, strokePen(0xFF16501E, 0.012 * w));

    fill(p, disc(starCentre, 0.045 * w), 0xFF16501E);
}

void paintPotatoIcon(QPainter &p, const QSizeF &size) {
    const PaintScope scope(p);
    const qreal w = size.width(), h = size.height();

    const QPointF c(0.5 * w, 0.56 * h);
    // These are half extents, hence the doubling in at(): at(-0.12, -0.3) lies 0.1104 w left of
    // and 0.192 h above the centre, at (0.3896 w, 0.368 h).
    const qreal rx = 0.46 * w, ry = 0.32 * h;
    // Spots and eyes sit at fractions of the body's full width and height from its centre.
    auto at = [&](qreal u, qreal v) { return QPointF(c.x() + 2 * rx * u, c.y() + 2 * ry * v); };

    const QPainterPath body = blobPath(c, rx, ry, potatoBumps());
    fill(p, body, 0xFFD9A463);
    for (const QPointF &spot : {at(-0.12, -0.3), at(0.26, 0.05), at(-0.26, 0.2)})
        fill(p, oval(spot, 0.2 * w, 0.14 * h), 0x55C99A6B);
    // Stroked after the spots so the outline stays unbroken where a spot comes near the edge; the
    // eyes go on top of both.
    stroke(p, body, strokePen(0xFF6B4A2B, 0.055 * w));
    for (const QPointF &eye : {at(-0.16, -0.06), at(0.14, 0.14), at(0.02, -0.16), at(-0.2, 0.16)})
        fill(p, disc(eye, 0.05 * w), 0xFF5A3D24);
}

void paintBasketIcon(QPainter &p, const QSizeF &size) {
    const PaintScope scope(p);
    const qreal w = size.width(), h = size.height();

    QPainterPath body;
    body.moveTo(0.16 * w, 0.5 * h);
    body.lineTo(0.84 * w, 0.5 * h);
    body.lineTo(0.76 * w, 0.86 * h);
    body.quadTo(0.5 * w, 0.9 * h, 0.24 * w, 0.86 * h);
    body.closeSubpath();
    fill(p, body, 0xFFD6A24A);

    // The clip and the pen belong to the slats alone; restoring here keeps the clip from cutting
    // the outline, rim and handle drawn next.
    p.save();
    p.setClipPath(body);
    p.setPen(strokePen(0xFFB9863A, 0.035 * h));
    // The slanted lines start beyond the left side (top x = -0.1 w at i = -2) and end beyond the
    // right (bottom x = 1.04 w at i = 6), so the clipped body is covered from side to side.
    for (int i = -2; i <= 6; ++i)
        p.drawLine(QPointF(0.16 * w + 0.13 * w * i, 0.45 * h), QPointF(0.26 * w + 0.13 * w * i, 0.91 * h));
    p.restore();

    stroke(p, body, strokePen(0xFF7A5326, 0.05 * h));

    const QPainterPath rim =
        roundedRect(QRectF(QPointF(0.12 * w, 0.43 * h), QPointF(0.88 * w, 0.55 * h)), 0.04 * h);
    fill(p, rim, 0xFFD6A24A);
    stroke(p, rim, strokePen(0xFF7A5326, 0.045 * h));

    QPainterPath handle;
    addArc(handle, centredRect({0.5 * w, 0.48 * h}, 0.46 * w, 0.34 * h), M_PI, M_PI);
    stroke(p, handle, strokePen(0xFF7A5326, 0.05 * h));

    fill(p, disc({0.4 * w, 0.42 * h}, 0.1 * w), 0xFFE5483B);
    fill(p, disc({0.6 * w, 0.38 * h}, 0.07 * w), 0xFF5C9A4E);
}

void paintCupIcon(QPainter &p, const QSizeF &size) {
    const PaintScope scope(p);
    const qreal w = size.width(), h = size.height();

    const QRectF bodyRect(QPointF(0.1 * w, 0.3 * h), QPointF(0.74 * w, 0.9 * h));
    const QPainterPath body = roundedRect(bodyRect, 0.08 * w);
    const QRectF inside(QPointF(0.16 * w, 0.42 * h), QPointF(0.68 * w, 0.84 * h));
    // The liquid surface lies 35 % of the way down the inside.
    const qreal surfaceY = inside.top() + 0.35 * inside.height();

    fill(p, body, 0xFFFAF8F4);

    p.save();
    // Clipping to the inside's rounded shape keeps the liquid within it, however high the surface
    // is set.
    p.setClipPath(roundedRect(inside, 0.05 * w));
    fill(p, roundedRect(QRectF(QPointF(inside.left(), surfaceY), inside.bottomRight()), 0.05 * w),
         0xFF5E3A20);
    p.restore();

    fill(p, oval({inside.center().x(), surfaceY}, inside.width(), 0.025 * h), 0xFFD6B58C);

    stroke(p, body, strokePen(0xFF4B372A, 0.045 * w));

    QPainterPath handle;
    // The sweep is centred on angle zero, from -0.55 pi to 0.55 pi, a little over half a turn, so
    // both ends reach back towards the body.
    addArc(handle, centredRect({0.78 * w, 0.6 * h}, 0.3 * w, 0.42 * h), -0.55 * M_PI, 1.1 * M_PI);
    stroke(p, handle, strokePen(0xFF4B372A, 0.08 * w));
    // The narrower light stroke over the dark one leaves a dark border of (0.08 - 0.045) / 2 =
    // 0.0175 w on each side, which makes the handle look like a tube.
    stroke(p, handle, strokePen(0xFFFAF8F4, 0.045 * w));

    for (const qreal base : {0.32, 0.66}) {
        const qreal x0 = bodyRect.left() + base * bodyRect.width();
        QPainterPath steam;
        // Eleven points climb from 0.27 h to 0.07 h while the sine runs through 1.1 waves, swaying
        // 0.05 w to either side of x0; straight segments between them are enough for a curve this
        // small.
        for (int j = 0; j <= 10; ++j) {
            const QPointF pt(x0 + 0.05 * w * std::sin(2.2 * M_PI * j / 10.0), 0.27 * h - 0.02 * h * j);
            if (j == 0)
                steam.moveTo(pt);
            else
                steam.lineTo(pt);
        }
        stroke(p, steam, strokePen(0xFFAAAAAF, 0.045 * w, Qt::RoundCap));
    }
}
