/*
 * Computes the outlines and points that the painted icons are made of. A blob is an ellipse
 * sampled by angle, with radiusFactor() stretching the radius at each sample by a table of bumps.
 * The functions keep no state, and the bump tables are constants, so the spans handed out stay
 * valid for the whole run.
 */
#include "core/app_icons/app_icon_geometry.h"

#include <QtMath>

#include <array>
#include <cmath>

namespace AppIconGeometry {

namespace {
// Five equal bumps 72 degrees apart; 90 points down on screen.
constexpr std::array<Bump, 5> kTomatoBumps{{
    {90, 0.05, 22},
    {162, 0.05, 22},
    {234, 0.05, 22},
    {306, 0.05, 22},
    {18, 0.05, 22},
}};
constexpr std::array<Bump, 4> kPotatoBumps{{
    {20, 0.22, 30},
    {140, 0.16, 35},
    {210, -0.12, 25},
    {300, 0.1, 20},
}};
} // namespace

std::span<const Bump> tomatoBumps() {
    return kTomatoBumps;
}
std::span<const Bump> potatoBumps() {
    return kPotatoBumps;
}

// Bumps add up, and each works across the 0/360 seam. For 10 degrees and a bump at 306, fmod gives
// -116, which becomes 244 and then 64, the short way round.
qreal radiusFactor(qreal degrees, std::span<const Bump> bumps) {
    qreal r = 1.0;
    for (const Bump &b : bumps) {
        // Signed angular distance, -180 to 180.
        qreal delta = std::fmod(degrees - b.angle + 180.0, 360.0);
        if (delta < 0)
            delta += 360.0;
        delta -= 180.0;
        r += b.amplitude * std::exp(-(delta * delta) / (2.0 * b.width * b.width));
    }
    return r;
}

// The angle is the ellipse's parameter: with rx and ry unequal, a bump appears somewhat off its
// nominal direction.
QPainterPath blobPath(QPointF centre, qreal rx, qreal ry, std::span<const Bump> bumps) {
    constexpr int steps = 72;
    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const qreal theta = i * 2.0 * M_PI / steps;
        const qreal r = radiusFactor(qRadiansToDegrees(theta), bumps);
        const QPointF p(centre.x() + rx * r * std::cos(theta), centre.y() + ry * r * std::sin(theta));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QList<QPointF> starPoints(QPointF centre, qreal outer, qreal inner) {
    QList<QPointF> points;
    points.reserve(10);
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal phi = i * M_PI / 5.0;
        points.append({centre.x() + radius * std::sin(phi), centre.y() - radius * std::cos(phi)});
    }
    return points;
}

void addArc(QPainterPath &path, const QRectF &rect, qreal startRadians, qreal sweepRadians) {
    // QPainterPath counts degrees counter-clockwise on screen: the opposite sign.
    const qreal start = -qRadiansToDegrees(startRadians);
    const qreal sweep = -qRadiansToDegrees(sweepRadians);
    // Moving to the arc's start first keeps arcTo() from drawing a line there from the path's last
    // point.
    path.arcMoveTo(rect, start);
    path.arcTo(rect, start, sweep);
}

QRectF centredRect(QPointF centre, qreal width, qreal height) {
    return {centre.x() - width / 2.0, centre.y() - height / 2.0, width, height};
}

} // namespace AppIconGeometry
