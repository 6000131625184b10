#pragma once

#include "core/app_palette.h"
#include "core/theme/theme_color_scheme.h"
#include "core/theme/theme_text_theme.h"
#include "core/theme/theme_tokens.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The whole look of one brightness: colour scheme, text styles, the colours the controls derive from
// them, corner radii and the extensions (the app's palette) that views look up by type.
class ThemeData {
    Q_GADGET
    QML_VALUE_TYPE(themeData)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(ThemeColorScheme colorScheme READ colorScheme CONSTANT)
    Q_PROPERTY(ThemeTextTheme textTheme READ textTheme CONSTANT)
    Q_PROPERTY(AppPalette palette READ palette CONSTANT)
    Q_PROPERTY(QVariantList extensions READ extensions CONSTANT)
    Q_PROPERTY(QColor scaffoldBackgroundColor READ scaffoldBackgroundColor CONSTANT)
    Q_PROPERTY(QColor hintColor READ hintColor CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    Q_PROPERTY(qreal dividerThickness READ dividerThickness CONSTANT)
    Q_PROPERTY(int containerAlpha READ containerAlpha CONSTANT)
    Q_PROPERTY(QColor cardShadowColor READ cardShadowColor CONSTANT)
    Q_PROPERTY(int cardElevation READ cardElevation CONSTANT)
    Q_PROPERTY(QColor inputFillColor READ inputFillColor CONSTANT)
    Q_PROPERTY(QColor switchTrackOnColor READ switchTrackOnColor CONSTANT)
    Q_PROPERTY(QColor sliderOverlayColor READ sliderOverlayColor CONSTANT)
    Q_PROPERTY(QColor progressTrackColor READ progressTrackColor CONSTANT)
    Q_PROPERTY(QColor chipBackgroundColor READ chipBackgroundColor CONSTANT)
    Q_PROPERTY(int radiusSmall READ radiusSmall CONSTANT)
    Q_PROPERTY(int radiusMedium READ radiusMedium CONSTANT)
    Q_PROPERTY(int radiusLarge READ radiusLarge CONSTANT)
    Q_PROPERTY(int radiusXLarge READ radiusXLarge CONSTANT)
    Q_PROPERTY(int radiusPill READ radiusPill CONSTANT)

public:
    // The light theme.
    ThemeData();

    Brightness brightness() const { return m_colorScheme.brightness; }
    bool isDark() const { return brightness() == Brightness::Dark; }
    const ThemeColorScheme &colorScheme() const { return m_colorScheme; }
    const ThemeTextTheme &textTheme() const { return m_textTheme; }
    AppPalette palette() const { return AppPaletteContext::palette(*this); }
    QVariantList extensions() const { return m_extensions; }

    // The installed extension of type T, if any.
    template <typename T> std::optional<T> extension() const {
        for (const QVariant &e : m_extensions) {
            if (e.metaType() == QMetaType::fromType<T>())
                return e.value<T>();
        }
        return std::nullopt;
    }
    // The same theme with its extensions replaced.
    ThemeData withExtensions(const QVariantList &extensions) const;

    QColor scaffoldBackgroundColor() const { return m_scaffoldBackground; }
    QColor hintColor() const { return m_hint; }
    QColor dividerColor() const { return m_divider; }
    qreal dividerThickness() const { return 0.6; }
    // Alpha of the translucent containers (selected segments and chips, primary container).
    int containerAlpha() const { return m_containerAlpha; }
    QColor cardShadowColor() const { return m_cardShadow; }
    int cardElevation() const { return m_cardElevation; }
    QColor inputFillColor() const { return m_inputFill; }
    QColor switchTrackOnColor() const { return m_switchTrackOn; }
    QColor sliderOverlayColor() const { return m_sliderOverlay; }
    QColor progressTrackColor() const { return m_progressTrack; }
    QColor chipBackgroundColor() const { return m_chipBackground; }

    int radiusSmall() const { return 8; }
    int radiusMedium() const { return 12; }
    int radiusLarge() const { return 16; }
    int radiusXLarge() const { return 20; }
    int radiusPill() const { return 999; }

    // Every colour interpolated towards other's, extensions through their own interpolation; used
    // while the app animates from one brightness to the other.
    ThemeData lerp(const ThemeData &other, qreal t) const;

    bool operator==(const ThemeData &) const = default;

private:
    friend ThemeData buildAppTheme(Brightness brightness);
    struct Blank {};
    explicit ThemeData(Blank) {}

    ThemeColorScheme m_colorScheme;
    ThemeTextTheme m_textTheme;
    QVariantList m_extensions;
    QColor m_scaffoldBackground, m_hint, m_divider;
    int m_containerAlpha = 32;
    QColor m_cardShadow;
    int m_cardElevation = 1;
    QColor m_inputFill, m_switchTrackOn, m_sliderOverlay, m_progressTrack, m_chipBackground;
};

// The theme of the light or the dark variant, built afresh from that brightness's tokens.
ThemeData buildAppTheme(Brightness brightness);

// The same theme, built once per brightness on first use and then shared: the tokens are
// constant, so every build gives this value. Safe from any thread.
const ThemeData &appTheme(Brightness brightness);
