/*
 * Draws a progress ring over a blurred glow. The setters skip unchanged values, otherwise store
 * the new one, emit its signal and schedule a repaint; paint then works from those stored values,
 * back to front: glow, track, arc.
 */
#include "features/timer/timer_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

TimerRing::TimerRing(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    updateImplicitSize();
}

void TimerRing::setProgress(qreal progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    // qFuzzyCompare is relative and hardly ever matches against zero, so both sides are moved up
    // by one. Clamping comes first: 1.2 on a full ring changes nothing.
    if (qFuzzyCompare(progress + 1.0, m_progress + 1.0))
        return;
    m_progress = progress;
    emit progressChanged();
    update();
}

void TimerRing::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void TimerRing::setRingSize(qreal size) {
    if (size == m_ringSize)
        return;
    m_ringSize = size;
    // Resized before the signal, so its handlers already see the new implicit size.
    updateImplicitSize();
    emit ringSizeChanged();
    update();
}

void TimerRing::updateImplicitSize() {
    setImplicitSize(m_ringSize + 2 * kGlowMargin, m_ringSize + 2 * kGlowMargin);
}

void TimerRing::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(width() / 2, height() / 2);

    // Glow: the shadow of a disc (radius + spread) blurred with a Gaussian, drawn as a radial
    // gradient of the disc's blurred edge profile.
    const qreal sigma = kGlowBlur * 0.57735 + 0.5;
    const qreal disc = m_ringSize / 2 + kGlowSpread;
    // At the default size of 220 the disc is 112 and sigma about 28.2, so the gradient ends near
    // 196.6, where coverage is only about 0.001.
    const qreal outer = disc + 3 * sigma;
    QRadialGradient glow(centre, outer);
    constexpr int kStops = 24;
    for (int i = 0; i <= kStops; ++i) {
        const qreal r = outer * i / kStops;
        // Coverage is one half exactly at the disc's edge, nears 1 inside and 0 outside.
        const qreal coverage = 0.5 * std::erfc((r - disc) / (sigma * std::sqrt(2.0)));
        QColor c = m_color;
        c.setAlphaF(kGlowAlpha / 255.0 * coverage);
        glow.setColorAt(qreal(i) / kStops, c);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawEllipse(centre, outer, outer);

    // Track and arc, centred on the stroke inside the ring's box.
    const qreal radius = (m_ringSize - kStrokeWidth) / 2;
    // The stroke straddles its path: for 220 the radius is 104.5, and half the stroke, 5.5, brings
    // the outer edge to 110.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QColor track = m_color;
    track.setAlpha(kTrackAlpha);
    QPen pen(track, kStrokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(pen);
    painter->drawEllipse(box);

    // No arc is drawn at zero, where round caps could leave a dot. The negative span runs
    // clockwise: 0.25 gives -1440, a quarter turn.
    if (m_progress > 0) {
        pen.setColor(m_color);
        painter->setPen(pen);
        // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
        painter->drawArc(box, 90 * 16, -int(std::round(m_progress * 360 * 16)));
    }
}
