/*
 * Holds the fixed base colours of both brightnesses and the colour blend that the theme classes
 * share.
 */
#include "core/theme/theme_tokens.h"

#include <QtGlobal>

#include <cmath>

namespace {
// fromRgba keeps the alpha byte, which QColor's own QRgb constructor ignores.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
} // namespace

const ThemeTokens &ThemeTokens::of(Brightness brightness) {
    // Values are matched to fields by position, so both lists must keep the same order.
    static const ThemeTokens light{
        argb(0xFFFAF6F0), argb(0xFFFFFFFF), argb(0xFFE5483B), argb(0xFFD6A24A), argb(0xFF5C9A4E),
        argb(0xFFE7DED2), argb(0xFF2A211B), argb(0xFF8A7E70), argb(0xFFD2483B), argb(0xFFE08A2B),
    };
    static const ThemeTokens dark{
        argb(0xFF1B1714), argb(0xFF262019), argb(0xFFFF6A5C), argb(0xFFE0B25E), argb(0xFF7FB86F),
        argb(0xFF3A3128), argb(0xFFF3ECE3), argb(0xFFA89A88), argb(0xFFFF6A5C), argb(0xFFF0A24A),
    };
    return brightness == Brightness::Dark ? dark : light;
}

QColor lerpColor(const QColor &a, const QColor &b, qreal t) {
    // The ends return the input itself, so a finished blend compares equal to its target.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    // For example, 250 towards 27 at t = 0.5 is 138.5, rounded to 139.
    auto channel = [t](int from, int to) { return qBound(0, int(std::lround(from + (to - from) * t)), 255); };
    return QColor(channel(qRed(x), qRed(y)), channel(qGreen(x), qGreen(y)), channel(qBlue(x), qBlue(y)),
                  channel(qAlpha(x), qAlpha(y)));
}
