/*
 * Builds the app's theme from the tokens of a brightness, keeps one shared copy for each, and
 * blends two themes. buildAppTheme starts from the seeded colour scheme, overwrites the roles the
 * tokens define, then derives the control colours from the same tokens. appTheme caches the
 * results, and the default constructor copies the cached light one, so code that runs during a
 * build must not default-construct a ThemeData.
 */
#include "core/theme/theme_data.h"

#include <cmath>

ThemeData::ThemeData() : ThemeData(appTheme(Brightness::Light)) {}

const ThemeData &appTheme(Brightness brightness) {
    // Each static sits in its own path, so a brightness is built only when first asked for.
    // Initialisation of local statics is thread-safe, and the returned reference stays valid until
    // the program's static objects are destroyed.
    if (brightness == Brightness::Dark) {
        static const ThemeData dark = buildAppTheme(Brightness::Dark);
        return dark;
    }
    static const ThemeData light = buildAppTheme(Brightness::Light);
    return light;
}

ThemeData buildAppTheme(Brightness brightness) {
    const ThemeTokens &k = ThemeTokens::of(brightness);
    const bool dark = brightness == Brightness::Dark;
    // Alpha out of 255 for the tinted containers: about 24% in dark and 13% in light.
    const int a = dark ? 60 : 32;
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    const QColor black = QColor::fromRgba(0xFF000000);

    // Roles not replaced below, such as inversePrimary, tertiaryContainer and the lower surface
    // containers, keep their seeded colours.
    ThemeColorScheme s = ThemeColorScheme::fromSeed(k.primary, brightness);
    s.primary = k.primary;
    s.onPrimary = white;
    s.primaryContainer = withAlpha(k.primary, a);
    s.onPrimaryContainer = k.primary;
    s.secondary = k.gold;
    s.onSecondary = dark ? black : white;
    s.secondaryContainer = withAlpha(k.gold, a);
    s.onSecondaryContainer = k.gold;
    s.tertiary = k.green;
    s.onTertiary = white;
    s.surface = k.surface;
    s.onSurface = k.text;
    s.surfaceContainerHighest = QColor::fromRgba(dark ? 0xFF332B22 : 0xFFF1E9DC);
    s.onSurfaceVariant = k.muted;
    s.outline = k.outline;
    s.outlineVariant = withAlpha(k.outline, 140);
    s.error = k.error;
    s.onError = white;
    s.errorContainer = withAlpha(k.error, a);
    // Follows the replaced primary, as the seed scheme's tint followed its own.
    s.surfaceTint = k.primary;

    // The default constructor would call appTheme(Light), which may be the very call that is
    // running this build, and so re-enter its static's initialisation. Blank avoids that.
    ThemeData t{ThemeData::Blank{}};
    t.m_colorScheme = s;
    t.m_textTheme = ThemeTextTheme::fromTokens(k);
    t.m_extensions = {QVariant::fromValue(AppPalette::fromTokens(k))};
    t.m_scaffoldBackground = k.background;
    t.m_hint = k.muted;
    t.m_divider = k.outline;
    t.m_containerAlpha = a;
    // Dark cards get a fully transparent shadow and no elevation.
    t.m_cardShadow = withAlpha(k.text, dark ? 0 : 18);
    t.m_cardElevation = dark ? 0 : 1;
    t.m_inputFill = dark ? k.surface : k.background;
    t.m_switchTrackOn = withAlpha(k.primary, 110);
    t.m_sliderOverlay = withAlpha(k.primary, 30);
    t.m_progressTrack = withAlpha(k.primary, 30);
    t.m_chipBackground = withAlpha(k.outline, 90);
    return t;
}

ThemeData ThemeData::withExtensions(const QVariantList &extensions) const {
    ThemeData t = *this;
    t.m_extensions = extensions;
    return t;
}

ThemeData ThemeData::lerp(const ThemeData &other, qreal t) const {
    ThemeData r = *this;
    r.m_colorScheme = m_colorScheme.lerp(other.m_colorScheme, t);
    r.m_textTheme = m_textTheme.lerp(other.m_textTheme, t);
    // The result follows this theme's list: an extension found only in other is dropped. If other
    // holds several of one type, the last one wins.
    r.m_extensions.clear();
    for (const QVariant &mine : m_extensions) {
        QVariant theirs;
        for (const QVariant &e : other.m_extensions) {
            if (e.metaType() == mine.metaType())
                theirs = e;
        }
        if (mine.metaType() == QMetaType::fromType<AppPalette>())
            r.m_extensions.append(QVariant::fromValue(mine.value<AppPalette>().lerp(theirs, t)));
        else
            r.m_extensions.append(t < 0.5 || !theirs.isValid() ? mine : theirs);
    }
    r.m_scaffoldBackground = lerpColor(m_scaffoldBackground, other.m_scaffoldBackground, t);
    r.m_hint = lerpColor(m_hint, other.m_hint, t);
    r.m_divider = lerpColor(m_divider, other.m_divider, t);
    // From light to dark, 32 moves to 60, so t = 0.25 gives 39.
    r.m_containerAlpha = int(std::lround(m_containerAlpha + (other.m_containerAlpha - m_containerAlpha) * t));
    r.m_cardShadow = lerpColor(m_cardShadow, other.m_cardShadow, t);
    r.m_cardElevation = t < 0.5 ? m_cardElevation : other.m_cardElevation;
    r.m_inputFill = lerpColor(m_inputFill, other.m_inputFill, t);
    r.m_switchTrackOn = lerpColor(m_switchTrackOn, other.m_switchTrackOn, t);
    r.m_sliderOverlay = lerpColor(m_sliderOverlay, other.m_sliderOverlay, t);
    r.m_progressTrack = lerpColor(m_progressTrack, other.m_progressTrack, t);
    r.m_chipBackground = lerpColor(m_chipBackground, other.m_chipBackground, t);
    return r;
}
