/*
 * Draws a named line icon with the painter's basic shapes. The setters ignore unchanged values,
 * otherwise store the new one, notify and request a repaint; paint then reads the stored name and
 * colour. It first maps a 24-unit square onto the middle of the item, so every branch can use
 * plain grid coordinates, and picks the branch by comparing the name.
 */
#include "core/app_icons/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

GlyphIcon::GlyphIcon(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(m_size);
    setImplicitHeight(m_size);
}

void GlyphIcon::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void GlyphIcon::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void GlyphIcon::setIconSize(qreal size) {
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    // The size only sets the implicit dimensions. Drawing follows the item's actual width and
    // height, so an explicit width or a layout can override it.
    setImplicitWidth(size);
    setImplicitHeight(size);
    emit sizeChanged();
    update();
}

void GlyphIcon::paint(QPainter *p) {
    // The largest centred square is used, so glyphs are not stretched: a 48 by 24 item gives s =
    // 24 and a shift of 12 to the right. An empty item stops here, before a zero scale.
    const qreal s = qMin(width(), height());
    if (s <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    // The shift comes before the scale because it is measured in item units, not grid units.
    p->translate((width() - s) / 2, (height() - s) / 2);
    // Drawn on a 24-unit grid.
    p->scale(s / 24.0, s / 24.0);
    // The width is in grid units and scales with the glyph: 2 pixels at s = 24, 1 pixel at s = 12.
    QPen pen(m_color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);

    if (m_name == u"close"_s) {
        p->drawLine(QPointF(6, 6), QPointF(18, 18));
        p->drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (m_name == u"add"_s) {
        p->drawLine(QPointF(12, 5), QPointF(12, 19));
        p->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (m_name == u"remove"_s) {
        p->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (m_name == u"chevronRight"_s) {
        p->drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
    } else if (m_name == u"chevronLeft"_s) {
        p->drawPolyline(QPolygonF({QPointF(15, 6), QPointF(9, 12), QPointF(15, 18)}));
    } else if (m_name == u"delete"_s) {
        p->drawLine(QPointF(4, 7), QPointF(20, 7));
        p->drawPolyline(QPolygonF({QPointF(9, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(15, 7)}));
        // The bin is left open at the top; the lid line at y = 7 already closes it.
        p->drawPolyline(QPolygonF({QPointF(6, 7), QPointF(7, 20), QPointF(17, 20), QPointF(18, 7)}));
        p->drawLine(QPointF(10, 11), QPointF(10, 16));
        p->drawLine(QPointF(14, 11), QPointF(14, 16));
    } else if (m_name == u"calendar"_s || m_name == u"event"_s) {
        p->drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p->drawLine(QPointF(4, 10), QPointF(20, 10));
        p->drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p->drawLine(QPointF(16, 3.5), QPointF(16, 7));
        if (m_name == u"event"_s) {
            // The brush is set only after the frame is drawn, which must stay hollow. The pen
            // still applies, so the 3.5-unit square appears 5.5 units wide.
            p->setBrush(m_color);
            p->drawRect(QRectF(13, 13.5, 3.5, 3.5));
        }
    } else if (m_name == u"bell"_s) {
        QPainterPath bell;
        bell.moveTo(5, 17);
        bell.lineTo(19, 17);
        // From the right end of the rim the curves climb to the crown at (12, 5) and come down the
        // left side to (5, 17), the starting point, so the outline closes without closeSubpath.
        bell.cubicTo(17.5, 15.5, 17.5, 14, 17.5, 11);
        bell.cubicTo(17.5, 7.5, 15, 5, 12, 5);
        bell.cubicTo(9, 5, 6.5, 7.5, 6.5, 11);
        bell.cubicTo(6.5, 14, 6.5, 15.5, 5, 17);
        p->drawPath(bell);
        // Angles are in sixteenths of a degree, counted counterclockwise from three o'clock:
        // starting at 180 and sweeping 180 draws the lower half, the clapper.
        p->drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        p->drawLine(QPointF(12, 3), QPointF(12, 5));
    } else if (m_name == u"repeat"_s) {
        p->drawPolyline(QPolygonF({QPointF(5, 11), QPointF(5, 8), QPointF(18, 8)}));
        p->drawPolyline(QPolygonF({QPointF(15, 5), QPointF(18, 8), QPointF(15, 11)}));
        // The second arrow is the first turned half a circle about (12, 12), so (5, 8) becomes
        // (19, 16); change both together to keep the symmetry.
        p->drawPolyline(QPolygonF({QPointF(19, 13), QPointF(19, 16), QPointF(6, 16)}));
        p->drawPolyline(QPolygonF({QPointF(9, 13), QPointF(6, 16), QPointF(9, 19)}));
    } else if (m_name == u"schedule"_s) {
        p->drawEllipse(QRectF(4, 4, 16, 16));
        p->drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
    } else if (m_name == u"one"_s) {
        p->drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
        p->drawPolyline(QPolygonF({QPointF(10, 9.5), QPointF(12.5, 8), QPointF(12.5, 16.5)}));
        p->drawLine(QPointF(10.5, 16.5), QPointF(14.5, 16.5));
    }
}
