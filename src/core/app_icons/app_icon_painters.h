#pragma once

#include <QPainter>
#include <QSizeF>

// The app's four pictures, drawn with vector paths into the box (0, 0, size) of the painter's
// current coordinates, in fixed colours of their own. A non-square box stretches the shape.
// The painter's state is left as it was found.
void paintTomatoIcon(QPainter &painter, const QSizeF &size);
void paintPotatoIcon(QPainter &painter, const QSizeF &size);
void paintBasketIcon(QPainter &painter, const QSizeF &size);
void paintCupIcon(QPainter &painter, const QSizeF &size);
