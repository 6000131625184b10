/*
 * Fills the text styles from a brightness's tokens, lists them, and blends two sets style by
 * style. Sizes, weights and line heights are the same for both brightnesses, so a blend between
 * two sets made by fromTokens changes only the colours.
 */
#include "core/theme/theme_text_theme.h"

ThemeTextTheme ThemeTextTheme::fromTokens(const ThemeTokens &tokens) {
    ThemeTextTheme t;
    // The arguments are pixel size, weight, line height as a multiple of the size, and colour;
    // here the line is 48 * 1.1 = 52.8 pixels high.
    t.displayLarge = ThemeTextStyle(48, 700, 1.1, tokens.text);
    t.displayMedium = ThemeTextStyle(38, 700, 1.12, tokens.text);
    t.displaySmall = ThemeTextStyle(30, 700, 1.15, tokens.text);
    t.headlineLarge = ThemeTextStyle(26, 700, 1.2, tokens.text);
    t.headlineMedium = ThemeTextStyle(22, 700, 1.22, tokens.text);
    t.headlineSmall = ThemeTextStyle(19, 600, 1.25, tokens.text);
    t.titleLarge = ThemeTextStyle(19, 700, 1.3, tokens.text);
    t.titleMedium = ThemeTextStyle(16, 600, 1.3, tokens.text);
    t.titleSmall = ThemeTextStyle(14, 600, 1.3, tokens.text);
    t.bodyLarge = ThemeTextStyle(16, 400, 1.45, tokens.text);
    t.bodyMedium = ThemeTextStyle(14, 400, 1.45, tokens.text);
    // The smallest body and label styles use the muted colour, which sets secondary text back from
    // the main text.
    t.bodySmall = ThemeTextStyle(12, 400, 1.4, tokens.muted);
    t.labelLarge = ThemeTextStyle(14, 600, 1.2, tokens.text);
    t.labelMedium = ThemeTextStyle(12, 600, 1.2, tokens.text);
    t.labelSmall = ThemeTextStyle(11, 600, 1.2, tokens.muted);
    return t;
}

// The pointers lead into this object, so they must not outlive it; calling this on a temporary
// leaves them dangling.
QList<const ThemeTextStyle *> ThemeTextTheme::styles() const {
    return {&displayLarge, &displayMedium, &displaySmall, &headlineLarge, &headlineMedium,
            &headlineSmall, &titleLarge,   &titleMedium,   &titleSmall,    &bodyLarge,
            &bodyMedium,   &bodySmall,     &labelLarge,    &labelMedium,   &labelSmall};
}

ThemeTextTheme ThemeTextTheme::lerp(const ThemeTextTheme &other, qreal f) const {
    // Starts from default styles, so a style left out here would fall back to 14 pixels with an
    // invalid colour during a blend.
    ThemeTextTheme t;
    t.displayLarge = displayLarge.lerp(other.displayLarge, f);
    t.displayMedium = displayMedium.lerp(other.displayMedium, f);
    t.displaySmall = displaySmall.lerp(other.displaySmall, f);
    t.headlineLarge = headlineLarge.lerp(other.headlineLarge, f);
    t.headlineMedium = headlineMedium.lerp(other.headlineMedium, f);
    t.headlineSmall = headlineSmall.lerp(other.headlineSmall, f);
    t.titleLarge = titleLarge.lerp(other.titleLarge, f);
    t.titleMedium = titleMedium.lerp(other.titleMedium, f);
    t.titleSmall = titleSmall.lerp(other.titleSmall, f);
    t.bodyLarge = bodyLarge.lerp(other.bodyLarge, f);
    t.bodyMedium = bodyMedium.lerp(other.bodyMedium, f);
    t.bodySmall = bodySmall.lerp(other.bodySmall, f);
    t.labelLarge = labelLarge.lerp(other.labelLarge, f);
    t.labelMedium = labelMedium.lerp(other.labelMedium, f);
    t.labelSmall = labelSmall.lerp(other.labelSmall, f);
    return t;
}
