#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <span>

// The shapes the painted icons are built from. Angles follow the screen: measured from the positive
// x axis turning towards positive y (clockwise on screen, since y grows downwards).
namespace AppIconGeometry {

// One bump of a blob outline: centred at angle (degrees), raising the radius there by amplitude
// (negative for a dent), spreading over width (degrees).
struct Bump {
    qreal angle;
    qreal amplitude;
    qreal width;
};

std::span<const Bump> tomatoBumps();
std::span<const Bump> potatoBumps();

// Relative radius of a blob at the given angle (degrees): 1 plus each bump's Gaussian.
qreal radiusFactor(qreal degrees, std::span<const Bump> bumps);

// A closed outline of 73 points (the last repeats the first), one every 5 degrees, around an
// ellipse whose radius each bump stretches.
QPainterPath blobPath(QPointF centre, qreal rx, qreal ry, std::span<const Bump> bumps);

// Ten points of a five-pointed star, alternately on the outer and inner radius, starting straight
// above the centre and running clockwise.
QList<QPointF> starPoints(QPointF centre, qreal outer, qreal inner);

// Adds the arc of the ellipse inscribed in rect that starts at startRadians and sweeps sweepRadians,
// both in the screen convention above, as a new subpath.
void addArc(QPainterPath &path, const QRectF &rect, qreal startRadians, qreal sweepRadians);

// The rectangle of the given size centred at centre.
QRectF centredRect(QPointF centre, qreal width, qreal height);

} // namespace AppIconGeometry
