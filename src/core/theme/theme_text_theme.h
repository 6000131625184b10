/*
 * Groups the app's text styles into one value that QML can read by role name. fromTokens makes a
 * complete set, lerp blends two sets, and styles gives C++ code a way to loop over them.
 */
#pragma once

#include "core/theme/theme_text_style.h"
#include "core/theme/theme_tokens.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The fifteen text styles of one brightness, from the large display figures down to small labels.
class ThemeTextTheme {
    // Makes the set a copyable value type whose members QML reads directly.
    Q_GADGET
    QML_VALUE_TYPE(themeTextTheme)
    Q_PROPERTY(ThemeTextStyle displayLarge MEMBER displayLarge)
    Q_PROPERTY(ThemeTextStyle displayMedium MEMBER displayMedium)
    Q_PROPERTY(ThemeTextStyle displaySmall MEMBER displaySmall)
    Q_PROPERTY(ThemeTextStyle headlineLarge MEMBER headlineLarge)
    Q_PROPERTY(ThemeTextStyle headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(ThemeTextStyle headlineSmall MEMBER headlineSmall)
    Q_PROPERTY(ThemeTextStyle titleLarge MEMBER titleLarge)
    Q_PROPERTY(ThemeTextStyle titleMedium MEMBER titleMedium)
    Q_PROPERTY(ThemeTextStyle titleSmall MEMBER titleSmall)
    Q_PROPERTY(ThemeTextStyle bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(ThemeTextStyle bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(ThemeTextStyle bodySmall MEMBER bodySmall)
    Q_PROPERTY(ThemeTextStyle labelLarge MEMBER labelLarge)
    Q_PROPERTY(ThemeTextStyle labelMedium MEMBER labelMedium)
    Q_PROPERTY(ThemeTextStyle labelSmall MEMBER labelSmall)

public:
    // Until fromTokens fills them, the styles hold ThemeTextStyle's defaults: 14 pixels, weight
    // 400 and no valid colour.
    ThemeTextStyle displayLarge;
    ThemeTextStyle displayMedium;
    ThemeTextStyle displaySmall;
    ThemeTextStyle headlineLarge;
    ThemeTextStyle headlineMedium;
    ThemeTextStyle headlineSmall;
    ThemeTextStyle titleLarge;
    ThemeTextStyle titleMedium;
    ThemeTextStyle titleSmall;
    ThemeTextStyle bodyLarge;
    ThemeTextStyle bodyMedium;
    ThemeTextStyle bodySmall;
    ThemeTextStyle labelLarge;
    ThemeTextStyle labelMedium;
    ThemeTextStyle labelSmall;

    // Uses only the text and muted colours of the tokens.
    static ThemeTextTheme fromTokens(const ThemeTokens &tokens);
    // All fifteen, largest first.
    QList<const ThemeTextStyle *> styles() const;
    // A t of 0 gives this set and 1 gives other.
    ThemeTextTheme lerp(const ThemeTextTheme &other, qreal t) const;

    // Equal only when all the styles match in size, weight, line height and colour.
    bool operator==(const ThemeTextTheme &) const = default;
};
