/*
 * Converts between sRGB colours and CIELAB LCh, so that a palette can give one hue at any
 * lightness. The static readers all go through toLab(), which runs sRGB to linear light to XYZ to
 * Lab, and tone() goes the opposite way through fromLch(). fromLch() reports a colour outside the
 * sRGB gamut as none, and tone() relies on that answer to search for the largest chroma that fits.
 */
#include "core/theme/theme_tonal_palette.h"

#include <QtMath>

#include <array>
#include <cmath>
#include <optional>

namespace {
// D65 white point.
constexpr qreal Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

qreal toLinear(qreal c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
qreal fromLinear(qreal c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}
// Cube root with a straight line near black; the two branches meet at t = 216 / 24389, where both
// give 6 / 29.
qreal labF(qreal t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}
qreal labFInv(qreal f) {
    return f * f * f > 216.0 / 24389.0 ? f * f * f : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

std::array<qreal, 3> toLab(const QColor &color) {
    const qreal r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const qreal x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const qreal y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const qreal z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const qreal fx = labF(x / Xn), fy = labF(y / Yn), fz = labF(z / Zn);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The sRGB colour of an LCh value, or none when it lies outside the sRGB gamut.
std::optional<QColor> fromLch(qreal l, qreal c, qreal hueDegrees) {
    const qreal h = qDegreesToRadians(hueDegrees);
    const qreal fy = (l + 16.0) / 116.0;
    const qreal fx = fy + c * std::cos(h) / 500.0;
    const qreal fz = fy - c * std::sin(h) / 200.0;
    const qreal x = Xn * labFInv(fx), y = Yn * labFInv(fy), z = Zn * labFInv(fz);
    const std::array<qreal, 3> rgb{
        3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
        -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
        0.0556434 * x - 0.2040259 * y + 1.0572252 * z,
    };
    // Absorbs the rounding of the matrix constants, so that black, white and saturated edge
    // colours are not refused. Values within the slack are clamped by byte() below.
    constexpr qreal slack = 1e-4;
    for (qreal v : rgb) {
        if (v < -slack || v > 1.0 + slack)
            return std::nullopt;
    }
    auto byte = [](qreal linear) { return qBound(0, int(std::lround(fromLinear(linear) * 255.0)), 255); };
    return QColor(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}
} // namespace

qreal ThemeTonalPalette::hueOf(const QColor &color) {
    const auto lab = toLab(color);
    qreal h = qRadiansToDegrees(std::atan2(lab[2], lab[1]));
    // atan2 answers from -180 to 180 degrees, so -30 becomes 330.
    return h < 0 ? h + 360.0 : h;
}

qreal ThemeTonalPalette::chromaOf(const QColor &color) {
    const auto lab = toLab(color);
    return std::hypot(lab[1], lab[2]);
}

qreal ThemeTonalPalette::toneOf(const QColor &color) {
    return toLab(color)[0];
}

QColor ThemeTonalPalette::tone(qreal tone) const {
    const qreal l = qBound(0.0, tone, 100.0);
    if (auto exact = fromLch(l, m_chroma, m_hue))
        return *exact;
    // Largest chroma that fits, by bisection; chroma 0 (a grey) always fits.
    qreal lo = 0.0, hi = m_chroma;
    // Each pass halves the interval; after 30 a chroma of 80 is narrowed to less than 0.0000001.
    for (int i = 0; i < 30; ++i) {
        const qreal mid = (lo + hi) / 2.0;
        (fromLch(l, mid, m_hue) ? lo : hi) = mid;
    }
    // lo is 0 or a chroma that fromLch() accepted, so this grey serves only if chroma 0 itself
    // were refused. Tone 40 gives 102.
    const int grey = qBound(0, int(std::lround(l * 2.55)), 255);
    return fromLch(l, lo, m_hue).value_or(QColor(grey, grey, grey));
}
