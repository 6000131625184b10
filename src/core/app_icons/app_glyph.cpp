/*
 * Paints the interface's line icons from code, on a grid of 24 by 24 units. Setting a new name or
 * colour stores it, schedules a repaint and then notifies; the repaint runs through paintGlyph(),
 * which is static and so also serves callers without an item. It scales the grid to the box and
 * picks the drawing by comparing the name with one branch after another. The helpers for
 * polylines, dots, pin and gear work in grid units and rely on that scaling.
 */
#include "core/app_icons/app_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

AppGlyph::AppGlyph(QQuickItem *parent) : AppIconItem(parent) {}

// Nothing ties this list to the branches of paintGlyph(): a new glyph needs an entry here and a
// branch there, spelled alike.
QStringList AppGlyph::names() {
    return {QStringLiteral("drag_indicator"),
            QStringLiteral("more_horiz"),
            QStringLiteral("expand_more"),
            QStringLiteral("expand_less"),
            QStringLiteral("event"),
            QStringLiteral("notifications"),
            QStringLiteral("repeat"),
            QStringLiteral("push_pin"),
            QStringLiteral("push_pin_outlined"),
            QStringLiteral("settings_outlined"),
            QStringLiteral("edit_outlined"),
            QStringLiteral("add_task"),
            QStringLiteral("delete_outlined"),
            QStringLiteral("check"),
            QStringLiteral("add"),
            QStringLiteral("close"),
            QStringLiteral("block"),
            QStringLiteral("chevron_right"),
            QStringLiteral("cancel"),
            QStringLiteral("chevron_left"),
            QStringLiteral("remove"),
            QStringLiteral("delete"),
            QStringLiteral("calendar"),
            QStringLiteral("calendar_month"),
            QStringLiteral("calendar_notes"),
            QStringLiteral("bell"),
            QStringLiteral("repeat_bold"),
            QStringLiteral("schedule"),
            QStringLiteral("one")};
}

// The name is stored without a check against names(). An equal name returns early, so it causes
// neither a repaint nor a notification.
void AppGlyph::setName(const QString &name) {
    if (m_name == name)
        return;
    m_name = name;
    update();
    emit nameChanged();
}

void AppGlyph::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

namespace {

// Leaves the path open, and empty for an empty list. The first point has to be a move, since a
// path's lines would otherwise start at (0, 0).
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path = polyline(points);
    path.closeSubpath();
    return path;
}

// Fills with the brush the caller has set, and leaves the painter without a pen, so lines drawn
// afterwards need the pen set again.
void dots(QPainter &p, std::initializer_list<QPointF> centres, qreal r) {
    p.setPen(Qt::NoPen);
    for (const QPointF &c : centres)
        p.drawEllipse(c, r, r);
}

// Head and collar of the pin, mirrored about x = 12. The needle is not part of it: both pin glyphs
// draw it as a line from the lower edge at y = 15.5.
QPainterPath pinPath() {
    return polygon({{8.5, 3.5},
                    {15.5, 3.5},
                    {15.5, 5},
                    {14.5, 5.5},
                    {14.5, 11},
                    {17.5, 14},
                    {17.5, 15.5},
                    {6.5, 15.5},
                    {6.5, 14},
                    {9.5, 11},
                    {9.5, 5.5},
                    {8.5, 5}});
}

// Walks 16 flats, 22.5 degrees apart: even steps are tooth tops at radius 9, odd ones the gaps at
// radius 7. The line from one flat to the next forms the flank.
QPainterPath gearPath() {
    QPainterPath path;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Each tooth is a flat top between two flanks.
        const qreal a0 = (i - 0.28) * std::numbers::pi / teeth;
        // A flat reaches 0.28 of a step to either side. For i = 0 that is -6.3 to 6.3 degrees,
        // which leaves 9.9 degrees for the flank up to the next flat at 16.2.
        const qreal a1 = (i + 0.28) * std::numbers::pi / teeth;
        const qreal r = i % 2 == 0 ? 9.0 : 7.0;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// Name and colour both change the picture, so both join the base key; any further property that
// affects the painting belongs here too. The 64-bit colour value includes alpha, so two shades
// that differ only in opacity get different keys.
QString AppGlyph::pictureKey() const {
    return AppIconItem::pictureKey() + u'|' + m_name + u'|' + QString::number(m_color.rgba64(), 16);
}

// The painter's state is saved and restored around the drawing, so the caller's pen, brush and
// transform survive. An empty box returns before the save, which keeps the two calls paired.
void AppGlyph::paintGlyph(QPainter &p, const QSizeF &box, const QString &name, const QColor &color) {
    if (box.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph stays square and centred in an oblong box. For 32 by 20 the side is 20, the origin
    // moves 6 to the right, and one grid unit becomes 20 / 24 = 0.83.
    const qreal side = std::min(box.width(), box.height());
    p.translate((box.width() - side) / 2, (box.height() - side) / 2);
    p.scale(side / 24.0, side / 24.0);
    // The width is in grid units too, so strokes get thicker with the icon: 2 units in a box of 48
    // are 4 wide.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Without this an open polyline would be filled as if its ends were joined.
    p.setBrush(Qt::NoBrush);
    // Switches from strokes to solid shapes. The pen goes away so that the shape keeps its exact
    // size instead of growing by half a stroke; a branch that strokes afterwards must set the pen
    // again.
    const auto fill = [&p, &color] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    };

    if (name == QLatin1String("drag_indicator")) {
        p.setBrush(color);
        dots(p, {{9, 6}, {15, 6}, {9, 12}, {15, 12}, {9, 18}, {15, 18}}, 2);
    } else if (name == QLatin1String("more_horiz")) {
        p.setBrush(color);
        dots(p, {{6, 12}, {12, 12}, {18, 12}}, 2);
    } else if (name == QLatin1String("expand_more")) {
        p.drawPath(polyline({{7, 9.5}, {12, 14.5}, {17, 9.5}}));
    } else if (name == QLatin1String("expand_less")) {
        p.drawPath(polyline({{7, 14.5}, {12, 9.5}, {17, 14.5}}));
    } else if (name == QLatin1String("event")) {
        // The painter holds its own copy of the pen, so a new width takes effect only with the
        // setPen() that follows.
        pen.setWidthF(1.8);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(4, 5.5, 16, 15), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
        // Comes after the outlines, because fill() drops the pen they need.
        fill();
        p.drawRect(QRectF(13, 13, 4, 4));
    } else if (name == QLatin1String("notifications")) {
        fill();
        QPainterPath bell;
        bell.moveTo(6, 16.5);
        bell.lineTo(6, 11);
        bell.cubicTo(6, 7.3, 8.5, 5, 12, 5);
        bell.cubicTo(15.5, 5, 18, 7.3, 18, 11);
        bell.lineTo(18, 16.5);
        bell.lineTo(19.5, 18);
        bell.lineTo(4.5, 18);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(12, 20), 2, 2);
        p.drawEllipse(QPointF(12, 4.2), 1.3, 1.3);
    } else if (name == QLatin1String("repeat")) {
        pen.setWidthF(1.8);
        p.setPen(pen);
        // The lower arrow is the upper one turned by half a turn about (12, 12): (6, 8) becomes
        // (18, 16). Change both together.
        p.drawPath(polyline({{6, 12}, {6, 8}, {17, 8}}));
        p.drawPath(polyline({{14.5, 5}, {17.5, 8}, {14.5, 11}}));
        p.drawPath(polyline({{18, 12}, {18, 16}, {7, 16}}));
        p.drawPath(polyline({{9.5, 13}, {6.5, 16}, {9.5, 19}}));
    } else if (name == QLatin1String("push_pin")) {
        fill();
        p.drawPath(pinPath());
        // fill() removed the pen, and the needle is a bare line that would not show without one.
        p.setPen(pen);
        p.drawLine(QPointF(12, 15.5), QPointF(12, 21));
    } else if (name == QLatin1String("push_pin_outlined")) {
        pen.setWidthF(1.7);
        p.setPen(pen);
        p.drawPath(pinPath());
        p.drawLine(QPointF(12, 15.5), QPointF(12, 21));
    } else if (name == QLatin1String("settings_outlined")) {
        pen.setWidthF(1.7);
        p.setPen(pen);
        p.drawPath(gearPath());
        p.drawEllipse(QPointF(12, 12), 3, 3);
    } else if (name == QLatin1String("edit_outlined")) {
        pen.setWidthF(1.7);
        p.setPen(pen);
        p.drawPath(polygon({{4, 20}, {4.5, 16}, {15.5, 5}, {19, 8.5}, {8, 19.5}}));
        // Both ends lie on the long edges of the outline, where x + y is 20.5 and 27.5, so the
        // line crosses the pencil exactly.
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    } else if (name == QLatin1String("add_task")) {
        p.drawPath(polyline({{3.5, 12}, {7.5, 16}, {15, 8.5}}));
        p.drawLine(QPointF(19, 11.5), QPointF(19, 19.5));
        // The plus is centred on (19, 15.5). Its right arm ends at 23, and the round cap adds 1,
        // which just reaches the edge of the grid.
        p.drawLine(QPointF(15, 15.5), QPointF(23, 15.5));
    } else if (name == QLatin1String("delete_outlined")) {
        pen.setWidthF(1.7);
        p.setPen(pen);
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawPath(polyline({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
        p.drawPath(polyline({{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}}));
        p.drawLine(QPointF(10.25, 10), QPointF(10.25, 16.5));
        p.drawLine(QPointF(13.75, 10), QPointF(13.75, 16.5));
    } else if (name == QLatin1String("check")) {
        p.drawPath(polyline({{5, 12.5}, {10, 17.5}, {19, 7.5}}));
    } else if (name == QLatin1String("add")) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (name == QLatin1String("close")) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (name == QLatin1String("block")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The ends lie 6.4 units from the centre on both axes, about 9.05 along the diagonal, so
        // the slash meets the ring of radius 9.
        p.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
    } else if (name == QLatin1String("chevron_right")) {
        p.drawPath(polyline({{9, 6}, {15, 12}, {9, 18}}));
    } else if (name == QLatin1String("cancel")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    } else if (name == QLatin1String("chevron_left")) {
        p.drawPath(polyline({{15, 6}, {9, 12}, {15, 18}}));
    } else if (name == QLatin1String("remove")) {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (name == QLatin1String("delete")) {
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(15, 7)}));
        p.drawPolyline(QPolygonF({QPointF(6, 7), QPointF(7, 20), QPointF(17, 20), QPointF(18, 7)}));
        p.drawLine(QPointF(10, 11), QPointF(10, 16));
        p.drawLine(QPointF(14, 11), QPointF(14, 16));
    } else if (name == QLatin1String("calendar")) {
        p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
    } else if (name == QLatin1String("calendar_month") || name == QLatin1String("calendar_notes")) {
        // Both names share this frame and differ only in what fills the page below the line at y =
        // 10.
        p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
        if (name == QLatin1String("calendar_month")) {
            // The days of the month: a grid of three by two.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Columns start at 7, 11 and 15 and rows at 12.5 and 16, so the squares span 7 to 17,
            // centred on x = 12.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 3; ++col)
                    p.drawRect(QRectF(7 + col * 4, 12.5 + row * 3.5, 2, 2));
        } else {
            // Lines of notes.
            p.drawLine(QPointF(7.5, 13.5), QPointF(16.5, 13.5));
            // Shorter than the line above, like the last line of a paragraph.
            p.drawLine(QPointF(7.5, 16.5), QPointF(13.5, 16.5));
        }
    } else if (name == QLatin1String("bell")) {
        QPainterPath bell;
        // Starts at the left end of the rim, runs along it to the right and returns over the dome
        // to the same point, so the outline needs no closing call.
        bell.moveTo(5, 17);
        bell.lineTo(19, 17);
        bell.cubicTo(17.5, 15.5, 17.5, 14, 17.5, 11);
        bell.cubicTo(17.5, 7.5, 15, 5, 12, 5);
        bell.cubicTo(9, 5, 6.5, 7.5, 6.5, 11);
        bell.cubicTo(6.5, 14, 6.5, 15.5, 5, 17);
        p.drawPath(bell);
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 and sweeping 180 gives the lower half of the ellipse, the clapper under
        // the rim.
        p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 5));
    } else if (name == QLatin1String("repeat_bold")) {
        // Each bent line ends at the tip of its arrowhead, here (18, 8), so that the two strokes
        // join.
        p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(5, 8), QPointF(18, 8)}));
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(18, 8), QPointF(15, 11)}));
        p.drawPolyline(QPolygonF({QPointF(19, 13), QPointF(19, 16), QPointF(6, 16)}));
        p.drawPolyline(QPolygonF({QPointF(9, 13), QPointF(6, 16), QPointF(9, 19)}));
    } else if (name == QLatin1String("schedule")) {
        p.drawEllipse(QRectF(4, 4, 16, 16));
        // One stroke for both hands: from near twelve o'clock to the centre, then out towards
        // four.
        p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
    } else if (name == QLatin1String("one")) {
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(10, 9.5), QPointF(12.5, 8), QPointF(12.5, 16.5)}));
        p.drawLine(QPointF(10.5, 16.5), QPointF(14.5, 16.5));
    }
    // An unknown name also ends up here, with nothing drawn.
    p.restore();
}
