/*
 * Holds the current theme and blends it towards the light or dark one. A new mode and a platform
 * palette change both end in retarget(), which picks the brightness and starts the animation. Its
 * ticks rewrite m_current, so m_target is already the new side while m_current is still on its
 * way.
 */
#include "core/theme/theme.h"

#include "data/models/app_settings.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

Theme::Theme(QObject *parent) : QObject(parent) {
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(200);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // A value can also arrive outside a run, when m_from is left over from an earlier blend or
        // was never set.
        if (m_animation.state() != QAbstractAnimation::Running)
            return;
        m_current = m_from.lerp(appTheme(m_target), value.toReal());
        emit changed();
    });
    // Lands exactly on the target theme; a run cut short by stop() does not come through here.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_current = appTheme(m_target);
        emit changed();
    });

    m_systemDark = platformPrefersDark();
    m_target = m_systemDark ? Brightness::Dark : Brightness::Light;
    m_current = appTheme(m_target);
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

void Theme::installApplicationFont() {
    QGuiApplication::setFont(appTheme(Brightness::Light).textTheme().bodyMedium.font());
}

void Theme::loadApplicationFont() {
    // Measures with the font set at the time of the call, so installApplicationFont() has to come
    // first.
    QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Ag"));
}

QString Theme::normalizedMode(const QString &mode) {
    // An unknown name becomes the system mode, so m_mode only holds names that retarget() can
    // compare.
    return themeModeName(themeModeFromName(mode).value_or(ThemeMode::system));
}

void Theme::setThemeMode(const QString &mode) {
    const QString normalized = normalizedMode(mode);
    if (normalized == m_mode)
        return;
    m_mode = normalized;
    emit themeModeChanged();
    retarget();
}

void Theme::setTransitionDuration(int ms) {
    ms = qMax(0, ms);
    if (ms == m_animation.duration())
        return;
    m_animation.setDuration(ms);
    emit transitionDurationChanged();
}

QColor Theme::withAlpha(const QColor &color, int alpha) const {
    // The leading :: picks the free function; without it this method would call itself.
    return ::withAlpha(color, qBound(0, alpha, 255));
}

QColor Theme::mix(const QColor &from, const QColor &to, qreal t) const {
    return lerpColor(from, to, t);
}

bool Theme::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = platformPrefersDark();
        if (dark != m_systemDark) {
            // Tracked under a fixed mode too, so a later return to "system" starts from the right
            // value.
            m_systemDark = dark;
            emit systemDarkChanged();
            retarget();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool Theme::platformPrefersDark() {
    // Qt 6.4 has no colour-scheme hint; a dark window colour in the platform palette is the sign.
    if (!qGuiApp)
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void Theme::retarget() {
    const bool dark = m_mode == QLatin1String("dark") || (m_mode == QLatin1String("system") && m_systemDark);
    const Brightness target = dark ? Brightness::Dark : Brightness::Light;
    if (target == m_target)
        return;
    m_target = target;
    emit darkChanged();
    // start() does nothing on a running animation, so a reversal halfway needs this stop to begin
    // again from 0.
    m_animation.stop();
    if (m_animation.duration() <= 0) {
        m_current = appTheme(m_target);
        emit changed();
        return;
    }
    // Start from wherever a running change had got to.
    m_from = m_current;
    m_animation.start();
}
