/*
 * Derives a set of colours from theme tokens and offers blending, selective copying and lookup in
 * a theme. Each operation returns a new palette and leaves its source unchanged. A theme without a
 * palette, like default construction, ends up with the light tokens.
 */
#include "core/app_palette.h"

#include "core/theme/theme_data.h"

AppPalette::AppPalette() : AppPalette(ThemeTokens::of(Brightness::Light)) {}

// Success and the two soft colours are derived from green and gold only here. Afterwards every
// field stands alone: copyWith with a new green leaves success and successSoft as they were.
AppPalette::AppPalette(const ThemeTokens &tokens)
    : m_gold(tokens.gold), m_green(tokens.green), m_outline(tokens.outline), m_muted(tokens.muted),
      m_danger(tokens.error), m_warning(tokens.orange), m_success(tokens.green),
      m_successSoft(withAlpha(tokens.green, 38)), m_goldSoft(withAlpha(tokens.gold, 38)) {}

AppPalette AppPalette::lerp(const AppPalette &other, qreal t) const {
    // Starts from a copy, so a field added to the class keeps this palette's colour, without
    // blending, until it gets a line here.
    AppPalette p = *this;
    p.m_gold = lerpColor(m_gold, other.m_gold, t);
    p.m_green = lerpColor(m_green, other.m_green, t);
    p.m_outline = lerpColor(m_outline, other.m_outline, t);
    p.m_muted = lerpColor(m_muted, other.m_muted, t);
    p.m_danger = lerpColor(m_danger, other.m_danger, t);
    p.m_warning = lerpColor(m_warning, other.m_warning, t);
    p.m_success = lerpColor(m_success, other.m_success, t);
    p.m_successSoft = lerpColor(m_successSoft, other.m_successSoft, t);
    p.m_goldSoft = lerpColor(m_goldSoft, other.m_goldSoft, t);
    return p;
}

AppPalette AppPalette::lerp(const QVariant &other, qreal t) const {
    // The type must match exactly. Without this test, value() on an unrelated variant would yield
    // a default palette, and the blend would drift towards the light colours.
    if (other.metaType() != QMetaType::fromType<AppPalette>())
        return *this;
    return lerp(other.value<AppPalette>(), t);
}

AppPalette AppPalette::copyWith(std::optional<QColor> gold, std::optional<QColor> green,
                                std::optional<QColor> outline, std::optional<QColor> muted,
                                std::optional<QColor> danger, std::optional<QColor> warning,
                                std::optional<QColor> success, std::optional<QColor> successSoft,
                                std::optional<QColor> goldSoft) const {
    AppPalette p = *this;
    // An empty optional keeps the current colour. An optional holding an invalid QColor still
    // counts as given and replaces it.
    p.m_gold = gold.value_or(m_gold);
    p.m_green = green.value_or(m_green);
    p.m_outline = outline.value_or(m_outline);
    p.m_muted = muted.value_or(m_muted);
    p.m_danger = danger.value_or(m_danger);
    p.m_warning = warning.value_or(m_warning);
    p.m_success = success.value_or(m_success);
    p.m_successSoft = successSoft.value_or(m_successSoft);
    p.m_goldSoft = goldSoft.value_or(m_goldSoft);
    return p;
}

AppPalette AppPaletteContext::palette(const ThemeData &theme) {
    if (const auto installed = theme.extension<AppPalette>())
        return *installed;
    return AppPalette::fromTokens(ThemeTokens::of(Brightness::Light));
}
