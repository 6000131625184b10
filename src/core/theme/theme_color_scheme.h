/*
 * Holds the colour roles of one brightness as a plain value that C++ and QML both read. A scheme
 * is normally filled by fromSeed, may have roles overwritten directly since the fields are public,
 * and is blended with another by lerp during a change of brightness. Nothing ties the roles to one
 * another or to the brightness flag, so code that changes one must keep the rest consistent.
 */
#pragma once

#include "core/theme/theme_tokens.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The colour roles of one brightness, named as the controls use them ("on" roles are the colours
// drawn on top of the role of the same name).
class ThemeColorScheme {
    // A gadget has a meta-object but no signals or identity, so QML works with copies. A change is
    // announced by the object that hands the scheme out, as Theme does with its changed signal.
    Q_GADGET
    QML_VALUE_TYPE(themeColorScheme)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint)

public:
    // Says which variant the colours belong to. It is only a label: setting it does not recompute
    // any colour.
    Brightness brightness = Brightness::Light;
    // This and the other roles start as invalid QColors, so a default-constructed scheme is not
    // usable for drawing until it is filled.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    // fromSeed draws the four error roles from a palette that ignores the seed.
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    // Five steps of background for nested areas, declared from the least to the most distinct from
    // the surface.
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    // The inverse roles take roughly the opposite brightness, for parts that must stand out from
    // the rest of the page.
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    // Equal to primary in a scheme from fromSeed; keep the two in step when primary is replaced.
    QColor surfaceTint;

    bool isDark() const { return brightness == Brightness::Dark; }

    // The tonal-spot scheme grown from one seed colour: every role from a tonal palette of the
    // seed's hue (tertiary turned by 60 degrees, error a fixed red).
    static ThemeColorScheme fromSeed(const QColor &seed, Brightness brightness);
    // Every role interpolated towards other's; the brightness switches at the half-way point.
    ThemeColorScheme lerp(const ThemeColorScheme &other, qreal t) const;

    // Compares the brightness as well as each role, and picks up new fields without being edited.
    bool operator==(const ThemeColorScheme &) const = default;
};
