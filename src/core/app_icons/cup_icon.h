/*
 * Shows the cup picture as a QML item, with no overflow because the inherited public constructor
 * passes zero.
 */
#pragma once

#include "core/app_icons/app_icon_item.h"
#include "core/app_icons/app_icon_painters.h"

#include <QtQml/qqmlregistration.h>

// A break.
class CupIcon : public AppIconItem {
    Q_OBJECT
    QML_ELEMENT

public:
    using AppIconItem::AppIconItem;

protected:
    void paintIcon(QPainter &painter, const QSizeF &box) const override { paintCupIcon(painter, box); }
};
