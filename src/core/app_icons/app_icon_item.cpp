#include "core/app_icons/app_icon_item.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

AppIconItem::AppIconItem(QQuickItem *parent, qreal overflow)
    : QQuickPaintedItem(parent), m_overflow(std::max<qreal>(0, overflow)) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    fitPaintedArea();
}

void AppIconItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        fitPaintedArea();
}

void AppIconItem::fitPaintedArea() {
    if (m_overflow <= 0)
        return;
    const qreal w = std::isfinite(width()) ? std::max<qreal>(0, width()) : 0;
    const qreal h = std::isfinite(height()) ? std::max<qreal>(0, height()) : 0;
    setContentsSize(QSize(int(std::ceil(w * (1 + m_overflow))), int(std::ceil(h * (1 + m_overflow)))));
}

void AppIconItem::setIconSize(qreal size) {
    if (!std::isfinite(size) || size < 0)
        size = 0;
    if (qFuzzyCompare(size + 1, m_size + 1))
        return;
    m_size = size;
    setImplicitSize(size, size);
    update();
    emit sizeChanged();
}

void AppIconItem::paint(QPainter *painter) {
    if (width() <= 0 || height() <= 0)
        return;
    paintIcon(*painter, size());
}
