/*
 * Paints one of four button shapes, picked by comparing the kind string; a name that matches none
 * of the three tested falls through to the play triangle. Coordinates are fixed numbers around the
 * centre (12, 12) and the item's size is not read here, so scaling must already be set on the
 * painter. Each branch sets its own pen and brush.
 */
#include "features/timer/timer_glyph.h"

#include <QPainter>
#include <QPainterPath>

TimerGlyph::TimerGlyph(QQuickItem *parent) : KindGlyph(parent, 18, QStringLiteral("play")) {}

void TimerGlyph::paintKind(QPainter *painter, const QString &kind, const QColor &color) const {
    if (kind == QLatin1String("pause")) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRoundedRect(QRectF(6, 5, 4, 14), 1.5, 1.5);
        painter->drawRoundedRect(QRectF(14, 5, 4, 14), 1.5, 1.5);
    } else if (kind == QLatin1String("cancel")) {
        // Half the pen's width lies outside the circle, so radius 9 reaches 10 from the centre: 2
        // to 22 on both axes.
        QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QPointF(12, 12), 9, 9);
        painter->drawLine(QPointF(9, 9), QPointF(15, 15));
        painter->drawLine(QPointF(15, 9), QPointF(9, 15));
    } else if (kind == QLatin1String("fire")) {
        QPainterPath flame;
        flame.moveTo(12, 2.5);
        flame.cubicTo(13, 6.5, 18.5, 9, 18.5, 14.5);
        flame.cubicTo(18.5, 18.5, 15.5, 21.5, 12, 21.5);
        flame.cubicTo(8.5, 21.5, 5.5, 18.5, 5.5, 14.5);
        flame.cubicTo(5.5, 11.5, 7.5, 9.5, 8.5, 8.5);
        flame.cubicTo(8.7, 10.5, 9.6, 11.8, 10.8, 12.4);
        flame.cubicTo(10.6, 8.6, 11.2, 5.2, 12, 2.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawPath(flame);
    } else {
        // play: a triangle with rounded corners.
        QPainterPath triangle;
        triangle.moveTo(8, 5.5);
        triangle.lineTo(18.5, 12);
        triangle.lineTo(8, 18.5);
        triangle.closeSubpath();
        // Stroking in the fill colour rounds the corners through the round join and adds 1.25 on
        // each side: the left edge at x = 8 shows at 6.75.
        QPen pen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(color);
        painter->drawPath(triangle);
    }
}
