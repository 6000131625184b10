/*
 * Derives a full set of colour roles from one seed colour and blends two such sets. fromSeed makes
 * six tonal palettes, five from the seed's hue and one with a fixed hue for errors, then reads
 * each role off a palette at a tone chosen by brightness. lerp walks the same roles through
 * lerpColor. Both fill a default-constructed scheme field by field, so a role added to the class
 * needs a line in each, or it stays an invalid QColor.
 */
#include "core/theme/theme_color_scheme.h"

#include "core/theme/theme_tonal_palette.h"

ThemeColorScheme ThemeColorScheme::fromSeed(const QColor &seed, Brightness brightness) {
    const qreal hue = ThemeTonalPalette::hueOf(seed);
    // The floor of 36 keeps a greyish seed from giving a dull primary: chroma 20 is raised to 36,
    // while 70 stays 70. The other palettes take only the hue from the seed, and their chroma is
    // fixed.
    const ThemeTonalPalette p(hue, qMax(ThemeTonalPalette::chromaOf(seed), 36.0));
    const ThemeTonalPalette s(hue, 16.0);
    // The sum is passed on as it is, so a seed hue of 330 arrives as 390.
    const ThemeTonalPalette t(hue + 60.0, 24.0);
    const ThemeTonalPalette n(hue, 6.0);
    const ThemeTonalPalette nv(hue, 8.0);
    // Independent of the seed, so errors look the same whatever colour the scheme grows from.
    const ThemeTonalPalette e(25.0, 84.0);
    const bool dark = brightness == Brightness::Dark;
    // Tone in the light scheme, tone in the dark one.
    auto pick = [dark](const ThemeTonalPalette &palette, qreal light, qreal darkTone) {
        return palette.tone(dark ? darkTone : light);
    };

    ThemeColorScheme c;
    c.brightness = brightness;
    // Tone is lightness from 0 (black) to 100 (white). Each accent and its "on" colour stay 60
    // tones apart in both schemes: 40 against 100 in light, 80 against 20 in dark.
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.surface = pick(n, 98, 6);
    c.onSurface = pick(n, 10, 90);
    c.surfaceDim = pick(n, 87, 6);
    c.surfaceBright = pick(n, 98, 24);
    // The container steps run in opposite directions: from lowest to highest they darken from 100
    // to 90 in light and lighten from 4 to 22 in dark, so a higher step stands out more from the
    // surface in both.
    c.surfaceContainerLowest = pick(n, 100, 4);
    c.surfaceContainerLow = pick(n, 96, 10);
    c.surfaceContainer = pick(n, 94, 12);
    c.surfaceContainerHigh = pick(n, 92, 17);
    c.surfaceContainerHighest = pick(n, 90, 22);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    // Tone 0 in both brightnesses, hence no pick.
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    // The tones of primary swapped, so that it reads on inverseSurface, which is dark in the light
    // scheme and light in the dark one.
    c.inversePrimary = pick(p, 80, 40);
    // A copy of the value, not a link: a caller that replaces primary afterwards must set the tint
    // again.
    c.surfaceTint = c.primary;
    return c;
}

ThemeColorScheme ThemeColorScheme::lerp(const ThemeColorScheme &other, qreal t) const {
    ThemeColorScheme s;
    // Brightness has no middle value, so it flips while the colours glide: at t = 0.49 it is still
    // this scheme's, at 0.5 it is other's.
    s.brightness = t < 0.5 ? brightness : other.brightness;
    s.primary = lerpColor(primary, other.primary, t);
    s.onPrimary = lerpColor(onPrimary, other.onPrimary, t);
    s.primaryContainer = lerpColor(primaryContainer, other.primaryContainer, t);
    s.onPrimaryContainer = lerpColor(onPrimaryContainer, other.onPrimaryContainer, t);
    s.secondary = lerpColor(secondary, other.secondary, t);
    s.onSecondary = lerpColor(onSecondary, other.onSecondary, t);
    s.secondaryContainer = lerpColor(secondaryContainer, other.secondaryContainer, t);
    s.onSecondaryContainer = lerpColor(onSecondaryContainer, other.onSecondaryContainer, t);
    s.tertiary = lerpColor(tertiary, other.tertiary, t);
    s.onTertiary = lerpColor(onTertiary, other.onTertiary, t);
    s.tertiaryContainer = lerpColor(tertiaryContainer, other.tertiaryContainer, t);
    s.onTertiaryContainer = lerpColor(onTertiaryContainer, other.onTertiaryContainer, t);
    s.error = lerpColor(error, other.error, t);
    s.onError = lerpColor(onError, other.onError, t);
    s.errorContainer = lerpColor(errorContainer, other.errorContainer, t);
    s.onErrorContainer = lerpColor(onErrorContainer, other.onErrorContainer, t);
    s.surface = lerpColor(surface, other.surface, t);
    s.onSurface = lerpColor(onSurface, other.onSurface, t);
    s.surfaceDim = lerpColor(surfaceDim, other.surfaceDim, t);
    s.surfaceBright = lerpColor(surfaceBright, other.surfaceBright, t);
    s.surfaceContainerLowest = lerpColor(surfaceContainerLowest, other.surfaceContainerLowest, t);
    s.surfaceContainerLow = lerpColor(surfaceContainerLow, other.surfaceContainerLow, t);
    s.surfaceContainer = lerpColor(surfaceContainer, other.surfaceContainer, t);
    s.surfaceContainerHigh = lerpColor(surfaceContainerHigh, other.surfaceContainerHigh, t);
    s.surfaceContainerHighest = lerpColor(surfaceContainerHighest, other.surfaceContainerHighest, t);
    s.onSurfaceVariant = lerpColor(onSurfaceVariant, other.onSurfaceVariant, t);
    s.outline = lerpColor(outline, other.outline, t);
    s.outlineVariant = lerpColor(outlineVariant, other.outlineVariant, t);
    s.shadow = lerpColor(shadow, other.shadow, t);
    s.scrim = lerpColor(scrim, other.scrim, t);
    s.inverseSurface = lerpColor(inverseSurface, other.inverseSurface, t);
    s.onInverseSurface = lerpColor(onInverseSurface, other.onInverseSurface, t);
    s.inversePrimary = lerpColor(inversePrimary, other.inversePrimary, t);
    s.surfaceTint = lerpColor(surfaceTint, other.surfaceTint, t);
    return s;
}
