#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>

// The application's icon: the painted tomato that the tray shows while the timer is idle, centred
// in a square with a small margin. One painter serves the window icon, the installed theme icons
// (PNG sizes and the scalable SVG, drawn at build time) and the tray's idle image.

// Draws the icon into the square (0, 0, side, side) of the painter's current coordinates.
void paintAppIcon(QPainter &painter, qreal side);

// The icon as a square image of side x side pixels on a transparent background.
QImage appIconImage(int side);

// The icon at any size, painted when a size is first asked for.
QIcon appIcon();

// The name of the icon in the icon theme and of the desktop entry ("quillmere").
QString appIconName();
