/*
 * Shows the tomato picture as a QML item.
 */
#pragma once

#include "core/app_icons/app_icon_item.h"
#include "core/app_icons/app_icon_painters.h"

#include <QtQml/qqmlregistration.h>

// A focus period.
class TomatoIcon : public AppIconItem {
    Q_OBJECT
    QML_ELEMENT

public:
    // With 8 % overflow a 50-unit box gets a 54-unit painted area, while paintIcon still receives
    // 50.
    explicit TomatoIcon(QQuickItem *parent = nullptr) : AppIconItem(parent, 0.08) {}

protected:
    void paintIcon(QPainter &painter, const QSizeF &box) const override { paintTomatoIcon(painter, box); }
};
