/*
 * Maps a 24-unit grid onto the item and leaves the drawing to the subclass's paintKind, which gets
 * the stored kind and colour; changing either one notifies and schedules a repaint.
 */
#include "core/app_icons/kind_glyph.h"

#include <QPainter>

#include <algorithm>

KindGlyph::KindGlyph(QQuickItem *parent, qreal implicitSide, const QString &kind)
    : QQuickPaintedItem(parent), m_kind(kind) {
    setAntialiasing(true);
    setImplicitSize(implicitSide, implicitSide);
}

void KindGlyph::setKind(const QString &kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    update();
}

void KindGlyph::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void KindGlyph::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    const qreal s = std::min(width(), height()) / 24.0;
    // Centres the grid before scaling: a 36 by 48 item gives s = 1.5 and a shift of (0, 6).
    painter->translate((width() - 24 * s) / 2, (height() - 24 * s) / 2);
    painter->scale(s, s);
    paintKind(painter, m_kind, m_color);
}
