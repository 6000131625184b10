/*
 * Checks the light and dark themes from buildAppTheme as plain values, then the live Theme object
 * that switches between them. Expected colours are literal 0xAARRGGBB numbers, so a changed token
 * shows up as a failed comparison. Tests with a matching _data method run once per row of its
 * table. The last three slots each make their own Theme, set its transition duration before
 * changing the mode, and then read its state and signals. With a duration of 0 they assert
 * straight after the change; with a real duration they let the event loop run until the colours
 * arrive.
 */
#include "core/app_palette.h"
#include "core/theme/theme.h"
#include "core/theme/theme_data.h"
#include "core/theme/theme_tonal_palette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

namespace {
// QColor's constructor from a QRgb drops the alpha byte, so fromRgba is used: 0x20E5483B must keep
// its alpha of 32.
QColor argb(QRgb v) {
    return QColor::fromRgba(v);
}

// An extension of some other kind, to show that a palette ignores what is not a palette.
struct OtherExtension {
    int value = 0;
    bool operator==(const OtherExtension &) const = default;
};
} // namespace

// The test table stores its cells by metatype, so Brightness needs one to be a column and to be
// read back with QFETCH.
Q_DECLARE_METATYPE(Brightness)

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void replacedColourRoles_data();
    void replacedColourRoles();
    void seedRolesKeepTheSeedsHue();
    void paletteFromTokens_data();
    void paletteFromTokens();
    void paletteFallsBackToLight();
    void paletteLerp();
    void themeLerpEndsAtBothThemes();
    void textStyles();
    void componentColours();
    void modeNames_data();
    void modeNames();
    void switchesLive();
    void systemModeFollowsThePlatformPalette();
    void animatesTowardsTheNewBrightness();
};

void TestTheme::replacedColourRoles_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QRgb>("expected");
    // Names each row after its brightness and role, such as "dark primary", so a failure tells
    // which cell broke. The values must be streamed in the order of the columns above.
    const auto row = [](Brightness b, const char *role, QRgb v) {
        QTest::addRow("%s %s", b == Brightness::Dark ? "dark" : "light", role)
            << b << QString::fromLatin1(role) << v;
    };
    const Brightness L = Brightness::Light, D = Brightness::Dark;
    row(L, "primary", 0xFFE5483B);
    row(D, "primary", 0xFFFF6A5C);
    row(L, "onPrimary", 0xFFFFFFFF);
    // The containers are the main colour made translucent: alpha 0x20 (32) in light and 0x3C (60)
    // in dark, the same numbers that componentColours expects from containerAlpha.
    row(L, "primaryContainer", 0x20E5483B);
    row(D, "primaryContainer", 0x3CFF6A5C);
    row(D, "onPrimaryContainer", 0xFFFF6A5C);
    row(L, "secondary", 0xFFD6A24A);
    row(L, "onSecondary", 0xFFFFFFFF);
    row(D, "onSecondary", 0xFF000000);
    row(D, "secondaryContainer", 0x3CE0B25E);
    row(L, "onSecondaryContainer", 0xFFD6A24A);
    row(D, "tertiary", 0xFF7FB86F);
    row(D, "onTertiary", 0xFFFFFFFF);
    row(L, "surface", 0xFFFFFFFF);
    row(D, "surface", 0xFF262019);
    row(L, "onSurface", 0xFF2A211B);
    row(D, "onSurface", 0xFFF3ECE3);
    row(L, "surfaceContainerHighest", 0xFFF1E9DC);
    row(D, "surfaceContainerHighest", 0xFF332B22);
    row(L, "onSurfaceVariant", 0xFF8A7E70);
    row(L, "outline", 0xFFE7DED2);
    // The colour of outline with alpha 0x8C, which is 140 of 255 or about 55%.
    row(L, "outlineVariant", 0x8CE7DED2);
    row(D, "outlineVariant", 0x8C3A3128);
    row(L, "error", 0xFFD2483B);
    row(D, "onError", 0xFFFFFFFF);
    row(L, "errorContainer", 0x20D2483B);
    row(D, "errorContainer", 0x3CFF6A5C);
}

// Looks the role up by name through the gadget's meta-object, so a new row in the table needs no
// new code here.
void TestTheme::replacedColourRoles() {
    QFETCH(Brightness, brightness);
    QFETCH(QString, role);
    QFETCH(QRgb, expected);
    const ThemeColorScheme scheme = buildAppTheme(brightness).colorScheme();
    const QMetaObject &mo = ThemeColorScheme::staticMetaObject;
    const QMetaProperty prop = mo.property(mo.indexOfProperty(role.toLatin1()));
    // An unknown name gives index -1 and an invalid property, so a misspelt role fails here and
    // not as a puzzling colour mismatch.
    QVERIFY(prop.isValid());
    const QColor actual = prop.readOnGadget(&scheme).value<QColor>();
    // Compared as hex text so that a failure prints the channels in the form the table uses;
    // rgba() brings the alpha into it.
    QCOMPARE(QString::number(actual.rgba(), 16), QString::number(expected, 16));
}

void TestTheme::seedRolesKeepTheSeedsHue() {
    // A tone is CIELAB lightness, whatever the chroma had to give up to fit sRGB.
    const ThemeTonalPalette palette(ThemeTonalPalette::hueOf(argb(0xFFE5483B)), 36);
    // Going to a colour and back may lose up to 0.6 of a tone: 40 may return as 39.5 but not as
    // 39.3.
    for (qreal tone : {4.0, 10.0, 40.0, 80.0, 98.0})
        QVERIFY(qAbs(ThemeTonalPalette::toneOf(palette.tone(tone)) - tone) < 0.6);
    // White must be exact, while black below may be off by 1 in a channel. rgb() reports full
    // alpha, hence the leading FF.
    QCOMPARE(palette.tone(100).rgb(), 0xFFFFFFFFu);
    const QColor black = palette.tone(0);
    QVERIFY(qMax(black.red(), qMax(black.green(), black.blue())) <= 1);

    // Roles the app does not replace come from the seed: warm, light on light, dark on dark.
    const ThemeColorScheme light = buildAppTheme(Brightness::Light).colorScheme();
    const ThemeColorScheme dark = buildAppTheme(Brightness::Dark).colorScheme();
    const qreal seedHue = ThemeTonalPalette::hueOf(argb(0xFFE5483B));
    // The table of replaced roles has onPrimaryContainer for dark only; the light one is derived
    // from the seed, so its hue can be held against the seed's.
    QVERIFY(qAbs(ThemeTonalPalette::hueOf(light.onPrimaryContainer) - seedHue) < 3);
    QVERIFY(light.tertiaryContainer.lightness() > dark.tertiaryContainer.lightness());
    // Inverse roles run against the theme: dark in the light theme, light in the dark one.
    // lightness() goes from 0 to 255, so 80 and 200 leave a wide gap between the two.
    QVERIFY(light.inverseSurface.lightness() < 80);
    QVERIFY(dark.inverseSurface.lightness() > 200);
    QCOMPARE(light.brightness, Brightness::Light);
    QCOMPARE(dark.brightness, Brightness::Dark);
}

void TestTheme::paletteFromTokens_data() {
    QTest::addColumn<Brightness>("brightness");
    // The values are matched by position, so this order must stay that of the list built in
    // paletteFromTokens.
    QTest::addColumn<QList<QRgb>>(
        "expected"); // gold green outline muted danger warning success successSoft goldSoft
    // The two soft colours repeat success and gold with alpha 0x26, which is 38 of 255 or about
    // 15%.
    QTest::newRow("light") << Brightness::Light
                           << QList<QRgb>{0xFFD6A24A, 0xFF5C9A4E, 0xFFE7DED2, 0xFF8A7E70, 0xFFD2483B,
                                          0xFFE08A2B, 0xFF5C9A4E, 0x265C9A4E, 0x26D6A24A};
    QTest::newRow("dark") << Brightness::Dark
                          << QList<QRgb>{0xFFE0B25E, 0xFF7FB86F, 0xFF3A3128, 0xFFA89A88, 0xFFFF6A5C,
                                         0xFFF0A24A, 0xFF7FB86F, 0x267FB86F, 0x26E0B25E};
}

void TestTheme::paletteFromTokens() {
    QFETCH(Brightness, brightness);
    QFETCH(QList<QRgb>, expected);
    const AppPalette p = AppPaletteContext::palette(buildAppTheme(brightness));
    // rgba() keeps the alpha, without which successSoft and success would compare as equal.
    const QList<QRgb> actual{p.gold().rgba(),    p.green().rgba(),       p.outline().rgba(),
                             p.muted().rgba(),   p.danger().rgba(),      p.warning().rgba(),
                             p.success().rgba(), p.successSoft().rgba(), p.goldSoft().rgba()};
    QCOMPARE(actual, expected);
}

// A theme that carries no AppPalette yields the light one. Both themes here are dark, which shows
// that the fallback does not look at the theme's brightness.
void TestTheme::paletteFallsBackToLight() {
    const AppPalette light = AppPaletteContext::palette(buildAppTheme(Brightness::Light));
    const ThemeData bareDark = buildAppTheme(Brightness::Dark).withExtensions({});
    QCOMPARE(AppPaletteContext::palette(bareDark), light);
    // An extension of a foreign type must be passed over, giving the same result as an empty list.
    const ThemeData foreignOnly =
        buildAppTheme(Brightness::Dark).withExtensions({QVariant::fromValue(OtherExtension{1})});
    QCOMPARE(AppPaletteContext::palette(foreignOnly), light);
    QCOMPARE(bareDark.palette(), light);
    QCOMPARE(AppPalette(), light);
}

void TestTheme::paletteLerp() {
    const AppPalette light = buildAppTheme(Brightness::Light).palette();
    const AppPalette dark = buildAppTheme(Brightness::Dark).palette();
    QCOMPARE(light.lerp(dark, 0), light);
    QCOMPARE(light.lerp(dark, 1), dark);
    // The same blend through a QVariant, as a caller that holds extensions without knowing their
    // type would ask for it.
    QCOMPARE(light.lerp(QVariant::fromValue(dark), 1), dark);
    // With nothing to blend towards, a foreign type or an empty variant, the palette comes back
    // unchanged whatever the fraction.
    QCOMPARE(light.lerp(QVariant::fromValue(OtherExtension{2}), 0.5), light);
    QCOMPARE(light.lerp(QVariant(), 0.5), light);
    // Half way: each channel in the middle, alpha included.
    const AppPalette half = light.lerp(dark, 0.5);
    // Red E0 and F0 meet at E8, green 8A and A2 at 96. Blue is 43 and 74, whose middle 58.5 rounds
    // up to 59, or 3B.
    QCOMPARE(half.warning(), QColor(0xE8, 0x96, 0x3B)); // between E08A2B and F0A24A
    // Both ends have alpha 0x26, so the middle is 38 as well; a blend that dropped alpha would
    // give 255.
    QCOMPARE(half.successSoft().alpha(), 38);
    // The copy operation keeps what it is not given.
    const AppPalette copy = light.copyWith(argb(0xFF000001));
    QCOMPARE(copy.gold(), argb(0xFF000001));
    QCOMPARE(copy.warning(), light.warning());
}

void TestTheme::themeLerpEndsAtBothThemes() {
    const ThemeData light = buildAppTheme(Brightness::Light);
    const ThemeData dark = buildAppTheme(Brightness::Dark);
    // The ends must be equal in every compared part, not just close, because the tests of the live
    // theme compare current() with a freshly built theme once a transition is over.
    QCOMPARE(light.lerp(dark, 0), light);
    QCOMPARE(light.lerp(dark, 1), dark);
    const ThemeData mid = light.lerp(dark, 0.5);
    QCOMPARE(mid.palette(), light.palette().lerp(dark.palette(), 0.5));
    // From white to 262019: red (255 + 38) / 2 = 146.5 rounds to 147 (93), green 143.5 to 144
    // (90), blue is exactly 140 (8C).
    QCOMPARE(mid.colorScheme().surface, QColor(0x93, 0x90, 0x8C));
}

void TestTheme::textStyles() {
    const ThemeData light = buildAppTheme(Brightness::Light);
    const ThemeTextTheme &t = light.textTheme();
    // The order matters: a font tries its families in turn, so Inter serves Latin text and the
    // later ones fill in the Chinese characters.
    const QStringList families{"Inter", "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC",
                               "Source Han Sans SC"};
    QCOMPARE(appFontFamilies(), families);
    QCOMPARE(t.bodyMedium.font().families(), families);

    // Same size, different weight and height.
    QCOMPARE(t.headlineSmall.size(), 19);
    QCOMPARE(t.titleLarge.size(), 19);
    QCOMPARE(t.headlineSmall.weight(), 600);
    QCOMPARE(t.titleLarge.weight(), 700);
    QCOMPARE(t.headlineSmall.height(), 1.25);
    QCOMPARE(t.titleLarge.height(), 1.3);
    QCOMPARE(t.titleLarge.font().pixelSize(), 19);
    // QFont::Bold is 700, so the style's weight reaches the font unchanged.
    QCOMPARE(t.titleLarge.font().weight(), QFont::Bold);
    QCOMPARE(t.displayLarge.size(), 48);
    QCOMPARE(t.labelSmall.size(), 11);
    // The height is a factor of the size: 16 * 1.45 gives a line of 23.2 pixels.
    QCOMPARE(t.bodyLarge.lineHeight(), 16 * 1.45);

    // Text colour, except the two muted styles.
    QCOMPARE(t.bodyMedium.color(), argb(0xFF2A211B));
    QCOMPARE(t.bodySmall.color(), argb(0xFF8A7E70));
    QCOMPARE(t.labelSmall.color(), argb(0xFF8A7E70));
    const ThemeData dark = buildAppTheme(Brightness::Dark);
    const ThemeTextTheme &d = dark.textTheme();
    QCOMPARE(d.bodyMedium.color(), argb(0xFFF3ECE3));
    QCOMPARE(d.labelSmall.color(), argb(0xFFA89A88));
}

void TestTheme::componentColours() {
    const ThemeData light = buildAppTheme(Brightness::Light);
    const ThemeData dark = buildAppTheme(Brightness::Dark);
    QCOMPARE(light.scaffoldBackgroundColor(), argb(0xFFFAF6F0));
    QCOMPARE(dark.scaffoldBackgroundColor(), argb(0xFF1B1714));
    QCOMPARE(light.hintColor(), argb(0xFF8A7E70));
    QCOMPARE(light.containerAlpha(), 32);
    QCOMPARE(dark.containerAlpha(), 60);
    // The light text colour 2A211B at alpha 0x12. The dark theme draws no card shadow, so just its
    // alpha is checked there, along with an elevation of 0.
    QCOMPARE(light.cardShadowColor(), argb(0x122A211B));
    QCOMPARE(dark.cardShadowColor().alpha(), 0);
    QCOMPARE(light.cardElevation(), 1);
    QCOMPARE(dark.cardElevation(), 0);
    // The fill comes from different roles: the page background in light, the surface colour in
    // dark.
    QCOMPARE(light.inputFillColor(), argb(0xFFFAF6F0));
    QCOMPARE(dark.inputFillColor(), argb(0xFF262019));
    // Here and in the next two lines the primary colour of the theme is used at a lower alpha:
    // 0x6E is 110, 0x1E is 30.
    QCOMPARE(light.switchTrackOnColor(), argb(0x6EE5483B));
    QCOMPARE(light.sliderOverlayColor(), argb(0x1EE5483B));
    QCOMPARE(dark.progressTrackColor(), argb(0x1EFF6A5C));
    QCOMPARE(light.chipBackgroundColor(), argb(0x5AE7DED2));
    QCOMPARE(light.dividerColor(), argb(0xFFE7DED2));
    QCOMPARE(light.dividerThickness(), 0.6);
    QCOMPARE(QList<int>({light.radiusSmall(), light.radiusMedium(), light.radiusLarge(), light.radiusXLarge(),
                         light.radiusPill()}),
             QList<int>({8, 12, 16, 20, 999}));
}

void TestTheme::modeNames_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("mode");
    QTest::newRow("light") << "light"
                           << "light";
    QTest::newRow("dark") << "dark"
                          << "dark";
    QTest::newRow("system") << "system"
                            << "system";
    // Names match by exact case, so a stored "Dark" falls back to system like an empty or unknown
    // text.
    QTest::newRow("capitalised") << "Dark"
                                 << "system";
    QTest::newRow("empty") << ""
                           << "system";
    QTest::newRow("junk") << "purple"
                          << "system";
}

void TestTheme::modeNames() {
    QFETCH(QString, stored);
    QFETCH(QString, mode);
    QCOMPARE(Theme::normalizedMode(stored), mode);
}

void TestTheme::switchesLive() {
    Theme theme;
    // Without a transition the colours are in place when setThemeMode returns, which the checks
    // straight after each call depend on.
    theme.setTransitionDuration(0);
    QCOMPARE(theme.themeMode(), QStringLiteral("system"));
    QVERIFY(!theme.isDark()); // the offscreen platform's palette is light
    QSignalSpy changed(&theme, &Theme::changed);
    QSignalSpy darkChanged(&theme, &Theme::darkChanged);

    theme.setThemeMode(QStringLiteral("dark"));
    QVERIFY(theme.isDark());
    // One switch gives exactly one signal of each kind, so listeners do not refresh twice.
    QCOMPARE(darkChanged.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(theme.colors().primary, argb(0xFFFF6A5C));
    QCOMPARE(theme.palette().warning(), argb(0xFFF0A24A));
    QCOMPARE(theme.background(), argb(0xFF1B1714));
    QCOMPARE(theme.current(), buildAppTheme(Brightness::Dark));

    // Unknown text counts as system, which is light here.
    theme.setThemeMode(QStringLiteral("Dark"));
    QCOMPARE(theme.themeMode(), QStringLiteral("system"));
    QVERIFY(!theme.isDark());
    QCOMPARE(theme.current(), buildAppTheme(Brightness::Light));

    // The same brightness again changes nothing.
    changed.clear();
    // The mode does move from system to light here, but both resolve to light, so listeners hear
    // nothing.
    theme.setThemeMode(QStringLiteral("light"));
    QCOMPARE(changed.size(), 0);
}

void TestTheme::systemModeFollowsThePlatformPalette() {
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // switchesLive and others count on a light platform.
    const QPalette original = QGuiApplication::palette();
    Theme theme;
    theme.setTransitionDuration(0);
    QSignalSpy systemChanged(&theme, &Theme::systemDarkChanged);

    QPalette darkPalette = original;
    // Darkening the Window role alone is enough to make the platform count as dark.
    darkPalette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(darkPalette);
    // No event loop turn comes before this check, so the theme must have reacted by the time
    // setPalette returns.
    QCOMPARE(systemChanged.size(), 1);
    QVERIFY(theme.systemDark());
    QVERIFY(theme.isDark());

    // An explicit mode wins over the platform.
    theme.setThemeMode(QStringLiteral("light"));
    QVERIFY(!theme.isDark());
    theme.setThemeMode(QStringLiteral("system"));
    QVERIFY(theme.isDark());

    // Putting the palette back also tests the way from dark to light while the mode is system.
    QGuiApplication::setPalette(original);
    QVERIFY(!theme.systemDark());
    QVERIFY(!theme.isDark());
    QCOMPARE(theme.colors().primary, argb(0xFFE5483B));
}

void TestTheme::animatesTowardsTheNewBrightness() {
    Theme theme;
    theme.setTransitionDuration(60);
    QList<QColor> seen;
    // The lambda runs inside the emit, so each entry is the surface colour as it stood at that
    // step.
    connect(&theme, &Theme::changed, this, [&] { seen.append(theme.colors().surface); });

    theme.setThemeMode(QStringLiteral("dark"));
    QVERIFY(theme.isDark()); // the target switches at once, the colours follow
    // Spins the event loop until the themes are equal or the time limit passes; the transition
    // needs that loop to advance.
    QTRY_COMPARE(theme.current(), buildAppTheme(Brightness::Dark));
    QVERIFY(!seen.isEmpty());
    // Every step lies on the way from white to the dark surface.
    for (const QColor &c : seen) {
        // The dark surface is 262019, so red may not fall below 26 nor blue below 19. This catches
        // a step that overshoots its target.
        QVERIFY(c.red() <= 0xFF && c.red() >= 0x26);
        QVERIFY(c.blue() <= 0xFF && c.blue() >= 0x19);
    }

    // Reversing mid-way heads back and ends exactly on the light theme.
    theme.setThemeMode(QStringLiteral("light"));
    // No event loop turn lies between these calls, so each one meets the transition before it
    // still unfinished.
    theme.setThemeMode(QStringLiteral("dark"));
    theme.setThemeMode(QStringLiteral("light"));
    QTRY_COMPARE(theme.current(), buildAppTheme(Brightness::Light));
}

// Palettes and the platform's colours need a QGuiApplication, which this macro creates before it
// runs the tests.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
