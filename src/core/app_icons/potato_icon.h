/*
 * Shows the potato picture as a QML item.
 */
#pragma once

#include "core/app_icons/app_icon_item.h"
#include "core/app_icons/app_icon_painters.h"

#include <QtQml/qqmlregistration.h>

// A task.
class PotatoIcon : public AppIconItem {
    Q_OBJECT
    QML_ELEMENT

public:
    // The 8 % overflow enlarges only the painted area: a 24-unit box gets ceil(25.92) = 26 units
    // each way.
    explicit PotatoIcon(QQuickItem *parent = nullptr) : AppIconItem(parent, 0.08) {}

protected:
    void paintIcon(QPainter &painter, const QSizeF &box) const override { paintPotatoIcon(painter, box); }
};
