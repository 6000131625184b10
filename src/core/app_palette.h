#pragma once

#include "core/theme/theme_tokens.h"

#include <QColor>
#include <QObject>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <optional>

class ThemeData;
ThemeData buildAppTheme(Brightness brightness);

// The app's colours that the colour scheme has no role for. It travels in a theme as one of its
// extensions; views read it through AppPaletteContext::palette.
class AppPalette {
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor successSoft READ successSoft CONSTANT)
    Q_PROPERTY(QColor goldSoft READ goldSoft CONSTANT)

public:
    // The light palette; a value type needs a default, and light is the fallback everywhere.
    AppPalette();

    QColor gold() const { return m_gold; }
    QColor green() const { return m_green; }
    QColor outline() const { return m_outline; }
    QColor muted() const { return m_muted; }
    QColor danger() const { return m_danger; }
    QColor warning() const { return m_warning; }
    QColor success() const { return m_success; }
    QColor successSoft() const { return m_successSoft; }
    QColor goldSoft() const { return m_goldSoft; }

    // Field-by-field colour interpolation at t towards other.
    AppPalette lerp(const AppPalette &other, qreal t) const;
    // The same for any theme extension: anything that is not an AppPalette gives this palette.
    Q_INVOKABLE AppPalette lerp(const QVariant &other, qreal t) const;

    // The extension's copy operation: the given colours replace, the others are kept.
    AppPalette copyWith(std::optional<QColor> gold = {}, std::optional<QColor> green = {},
                        std::optional<QColor> outline = {}, std::optional<QColor> muted = {},
                        std::optional<QColor> danger = {}, std::optional<QColor> warning = {},
                        std::optional<QColor> success = {}, std::optional<QColor> successSoft = {},
                        std::optional<QColor> goldSoft = {}) const;

    bool operator==(const AppPalette &) const = default;

private:
    friend ThemeData buildAppTheme(Brightness brightness);
    ThemeData buildAppTheme(Brightness brightness);
    friend struct AppPaletteContext;
    static AppPalette fromTokens(const ThemeTokens &tokens) { return AppPalette(tokens); }
    explicit AppPalette(const ThemeTokens &tokens);

    QColor m_gold, m_green, m_outline, m_muted, m_danger, m_warning, m_success, m_successSoft, m_goldSoft;
};

// How a view finds the palette of its theme.
struct AppPaletteContext {
    // The palette installed in the theme, or a new light palette when the theme carries none
    // (whatever the theme's brightness).
    static AppPalette palette(const ThemeData &theme);
};
