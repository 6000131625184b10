#include "core/app_icons/app_icon_item.h"

#include <QPainter>

#include <cmath>

AppIconItem::AppIconItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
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
