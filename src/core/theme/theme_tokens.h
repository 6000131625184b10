#pragma once

#include <QColor>

enum class Brightness { Light, Dark };

// The ten fixed colours from which each brightness of the app's look is built.
struct ThemeTokens {
    QColor background; // window and app-bar background
    QColor surface;    // cards, dialogs, sheets, menus
    QColor primary;    // tomato red: buttons, focus, work phase
    QColor gold;       // secondary colour, breaks
    QColor green;      // tertiary colour, success
    QColor outline;    // borders and dividers
    QColor text;       // text on surfaces
    QColor muted;      // hints, secondary text, inactive controls
    QColor error;
    QColor orange; // warnings

    static const ThemeTokens &of(Brightness brightness);
};

// The same red, green and blue with the alpha byte replaced (0 to 255).
inline QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Channel-wise linear interpolation of 8-bit ARGB; t = 0 gives a, t = 1 gives b.
QColor lerpColor(const QColor &a, const QColor &b, qreal t);
