#pragma once

#include "core/app_palette.h"
#include "core/theme/theme_data.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// The app's look as QML sees it: the theme of the active brightness, switched live. Setting the
// mode to "light", "dark" or "system" (any other text counts as "system", which follows the
// platform's palette) moves every colour to the other brightness over transitionDuration.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY systemDarkChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY
                   transitionDurationChanged)
    Q_PROPERTY(ThemeData current READ current NOTIFY changed)
    Q_PROPERTY(ThemeColorScheme colors READ colors NOTIFY changed)
    Q_PROPERTY(ThemeTextTheme text READ text NOTIFY changed)
    Q_PROPERTY(AppPalette palette READ palette NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor hint READ hint NOTIFY changed)
    Q_PROPERTY(ThemeData lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(ThemeData darkTheme READ darkTheme CONSTANT)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    // Makes the app's families (with the Chinese fallbacks) the default font of every text.
    static void installApplicationFont();
    // Sets up the platform's font database and loads the default font's face now, so that the
    // first text drawn does not wait for them (start-up calls it while the database works).
    static void loadApplicationFont();
    // "light" and "dark" stand for themselves; anything else is "system".
    static QString normalizedMode(const QString &mode);

    QString themeMode() const { return m_mode; }
    void setThemeMode(const QString &mode);
    bool isDark() const { return m_target == Brightness::Dark; }
    bool systemDark() const { return m_systemDark; }
    int transitionDuration() const { return m_animation.duration(); }
    void setTransitionDuration(int ms);

    const ThemeData &current() const { return m_current; }
    ThemeColorScheme colors() const { return m_current.colorScheme(); }
    ThemeTextTheme text() const { return m_current.textTheme(); }
    AppPalette palette() const { return m_current.palette(); }
    QColor background() const { return m_current.scaffoldBackgroundColor(); }
    QColor hint() const { return m_current.hintColor(); }
    ThemeData lightTheme() const { return appTheme(Brightness::Light); }
    ThemeData darkTheme() const { return appTheme(Brightness::Dark); }
    QStringList fontFamilies() const { return appFontFamilies(); }

    // Colour helpers for bindings: the colour with its alpha byte replaced, and a linear mix.
    Q_INVOKABLE QColor withAlpha(const QColor &color, int alpha) const;
    Q_INVOKABLE QColor mix(const QColor &from, const QColor &to, qreal t) const;

signals:
    void themeModeChanged();
    void darkChanged();
    void systemDarkChanged();
    void transitionDurationChanged();
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool platformPrefersDark();
    void retarget();

    QString m_mode = QStringLiteral("system");
    bool m_systemDark = false;
    Brightness m_target = Brightness::Light;
    ThemeData m_from;
    ThemeData m_current;
    QVariantAnimation m_animation;
};
