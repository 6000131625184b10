/*
 * Turns a style's numbers into a QFont and blends two styles; the with-style methods return
 * changed copies and leave the original alone.
 */
#include "core/theme/theme_text_style.h"

#include "core/theme/theme_tokens.h"

#include <cmath>

QStringList appFontFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")};
}

ThemeTextStyle::ThemeTextStyle(int size, int weight, qreal height, const QColor &color)
    : m_size(size), m_weight(weight), m_height(height), m_color(color) {}

// Line height and colour are not part of a QFont, so the user of the font must apply them
// separately.
QFont ThemeTextStyle::font() const {
    QFont f;
    f.setFamilies(appFontFamilies());
    f.setPixelSize(m_size);
    f.setWeight(QFont::Weight(m_weight));
    return f;
}

ThemeTextStyle ThemeTextStyle::withColor(const QColor &color) const {
    ThemeTextStyle s = *this;
    s.m_color = color;
    return s;
}

ThemeTextStyle ThemeTextStyle::lerp(const ThemeTextStyle &other, qreal t) const {
    ThemeTextStyle s = *this;
    // Pixel sizes are whole numbers, so size moves in steps: 14 towards 16 at t = 0.25 is 14.5,
    // rounded to 15.
    s.m_size = int(std::lround(m_size + (other.m_size - m_size) * t));
    s.m_weight = int(std::lround(m_weight + (other.m_weight - m_weight) * t));
    s.m_height = m_height + (other.m_height - m_height) * t;
    s.m_color = lerpColor(m_color, other.m_color, t);
    return s;
}
