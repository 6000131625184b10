/*
 * Paints one icon per call, chosen by comparing the kind with a chain of names; a name that
 * matches none draws nothing. Each call first sets the pen and brush for outlines, and the
 * branches rely on that, except the one that swaps them for a plain fill. Coordinates are units of
 * the 24-unit grid with y growing downwards, and most shapes are laid out around its centre at
 * (12, 12).
 */
#include "features/settings/settings_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

SettingsGlyph::SettingsGlyph(QQuickItem *parent) : KindGlyph(parent, 24, QString()) {}

void SettingsGlyph::paintKind(QPainter *p, const QString &k, const QColor &color) const {
    // Two units wide, so a stroke reaches one unit to each side of its path: an outline at 2.5
    // inks from 1.5, which stays inside the grid.
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);

    if (k == QLatin1String("chevronRight")) {
        p->drawPolyline(QPolygonF({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
    } else if (k == QLatin1String("close")) {
        p->drawLine(QPointF(6, 6), QPointF(18, 18));
        p->drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (k == QLatin1String("cloudOff") || k == QLatin1String("cloud")) {
        // Both cloud kinds share this outline; "cloudOff" only adds the slash afterwards.
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4.2, 18.5, 2.5, 16.6, 2.5, 14.3);
        cloud.cubicTo(2.5, 12, 4.3, 10.2, 6.5, 10.1);
        cloud.cubicTo(7.3, 7.1, 9.6, 5.5, 12.2, 5.5);
        cloud.cubicTo(15.4, 5.5, 17.8, 7.9, 18.2, 10.9);
        cloud.cubicTo(20.2, 11.2, 21.5, 12.9, 21.5, 14.8);
        cloud.cubicTo(21.5, 16.9, 19.9, 18.5, 17.8, 18.5);
        // Draws the flat base, from (17.8, 18.5) back to the start at (7, 18.5).
        cloud.closeSubpath();
        p->drawPath(cloud);
        if (k == QLatin1String("cloudOff"))
            p->drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    } else if (k == QLatin1String("accountCircle")) {
        p->drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p->drawEllipse(QPointF(12, 9.5), 3.2, 3.2);
        QPainterPath shoulders;
        shoulders.moveTo(5.8, 18.6);
        // The two curves mirror each other about x = 12, so a change to one needs its counterpart:
        // 7.2 pairs with 16.8, and 9.4 with 14.6.
        shoulders.cubicTo(7.2, 16.1, 9.4, 15, 12, 15);
        shoulders.cubicTo(14.6, 15, 16.8, 16.1, 18.2, 18.6);
        p->drawPath(shoulders);
    } else if (k == QLatin1String("verifiedUser")) {
        QPainterPath shield;
        shield.moveTo(12, 2.8);
        shield.lineTo(19.5, 5.8);
        shield.lineTo(19.5, 11);
        shield.cubicTo(19.5, 15.8, 16.3, 19.6, 12, 21.2);
        shield.cubicTo(7.7, 19.6, 4.5, 15.8, 4.5, 11);
        shield.lineTo(4.5, 5.8);
        shield.closeSubpath();
        p->drawPath(shield);
        p->drawPolyline(QPolygonF({{8.5, 12}, {11, 14.5}, {15.8, 9.5}}));
    } else if (k == QLatin1String("badge")) {
        p->drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        // The clip spans y 4 to 8.5 and so straddles the card's top edge at 7.
        p->drawRoundedRect(QRectF(9.5, 4, 5, 4.5), 1, 1);
        p->drawEllipse(QPointF(8.5, 13), 2, 2);
        p->drawLine(QPointF(5.8, 17.5), QPointF(11.2, 17.5));
        p->drawLine(QPointF(13.5, 12), QPointF(18, 12));
        p->drawLine(QPointF(13.5, 15.5), QPointF(17, 15.5));
    } else if (k == QLatin1String("globe")) {
        p->drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // As tall as the circle, 2.5 to 21.5, so this meridian touches it at the top and bottom.
        p->drawEllipse(QRectF(8, 2.5, 8, 19));
        p->drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        // At 4.5 units from the centre the circle is about 8.4 units wide to each side, so a line
        // from 4 to 20 ends just inside it.
        p->drawLine(QPointF(4, 7.5), QPointF(20, 7.5));
        p->drawLine(QPointF(4, 16.5), QPointF(20, 16.5));
    } else if (k == QLatin1String("visibilityOff")) {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.cubicTo(4.5, 7.5, 8, 5.5, 12, 5.5);
        eye.cubicTo(16, 5.5, 19.5, 7.5, 22, 12);
        eye.cubicTo(19.5, 16.5, 16, 18.5, 12, 18.5);
        eye.cubicTo(8, 18.5, 4.5, 16.5, 2, 12);
        p->drawPath(eye);
        p->drawEllipse(QPointF(12, 12), 3, 3);
        p->drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    } else if (k == QLatin1String("edit")) {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 16);
        pencil.lineTo(15.5, 5.3);
        pencil.lineTo(18.7, 8.5);
        pencil.lineTo(8, 19.2);
        pencil.closeSubpath();
        p->drawPath(pencil);
        // Runs parallel to the pencil's blunt end, 2.2 units down the shaft on both axes.
        p->drawLine(QPointF(13.3, 7.5), QPointF(16.5, 10.7));
    } else if (k == QLatin1String("arrowDropDown")) {
        // A filled triangle without a stroke; the outline pen would make it one unit larger all
        // round.
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawPolygon(QPolygonF({{7, 10}, {17, 10}, {12, 15}}));
    } else if (k == QLatin1String("volumeUp")) {
        QPainterPath speaker;
        speaker.moveTo(3.5, 9.5);
        speaker.lineTo(7, 9.5);
        speaker.lineTo(11.5, 5.5);
        speaker.lineTo(11.5, 18.5);
        speaker.lineTo(7, 14.5);
        speaker.lineTo(3.5, 14.5);
        speaker.closeSubpath();
        p->drawPath(speaker);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // starts 60 degrees below it and sweeps 120, ending 60 above.
        p->drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
        p->drawArc(QRectF(9.5, 4.5, 11, 15), -60 * 16, 120 * 16);
    } else if (k == QLatin1String("stopCircle")) {
        p->drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // Centred in the circle: 8.75 plus half of 6.5 is 12.
        p->drawRoundedRect(QRectF(8.75, 8.75, 6.5, 6.5), 1, 1);
    }
}
