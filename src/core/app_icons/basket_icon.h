/*
 * Shows the basket picture as a QML item; the inherited public constructor sets no overflow, so
 * the painted area stays the item's own size.
 */
#pragma once

#include "core/app_icons/app_icon_item.h"
#include "core/app_icons/app_icon_painters.h"

#include <QtQml/qqmlregistration.h>

// The history of harvested tomatoes and tasks.
class BasketIcon : public AppIconItem {
    Q_OBJECT
    QML_ELEMENT

public:
    using AppIconItem::AppIconItem;

protected:
    void paintIcon(QPainter &painter, const QSizeF &box) const override { paintBasketIcon(painter, box); }
};
