/*
 * Checks two conversions around two-letter country codes: a code into its flag emoji, and a locale
 * name into the code it carries. Both run from data tables, one row per input with its expected
 * result. The platform's own locale differs by machine, so that answer is checked for its form
 * alone.
 */
#include "core/locale_country.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestLocaleCountry : public QObject {
    Q_OBJECT
private slots:
    void flagEmoji_data();
    void flagEmoji();
    void countryFromLocaleName_data();
    void countryFromLocaleName();
    void countryFromPlatformLocale();
};

void TestLocaleCountry::flagEmoji_data() {
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QString>("expected");
    // A flag is a pair of regional indicator symbols counted from A at 0x1F1E6: C is 2 further,
    // 0x1F1E8, and N is 13 further, 0x1F1F3. Both lie above the 16-bit range, so the string is
    // built from UCS-4.
    const QString china = QString::fromUcs4(std::array<char32_t, 2>{0x1F1E8, 0x1F1F3}.data(), 2);
    QTest::newRow("lower case") << std::optional<QString>(u"cn"_s) << china;
    QTest::newRow("upper case") << std::optional<QString>(u"CN"_s) << china;
    QTest::newRow("A and Z") << std::optional<QString>(u"AZ"_s)
                             << QString::fromUcs4(std::array<char32_t, 2>{0x1F1E6, 0x1F1FF}.data(), 2);
    QTest::newRow("absent") << std::optional<QString>() << QString();
    QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
    QTest::newRow("three letters") << std::optional<QString>(u"USA"_s) << QString();
    QTest::newRow("one letter") << std::optional<QString>(u"U"_s) << QString();
    QTest::newRow("digit") << std::optional<QString>(u"C1"_s) << QString();
    // Two characters long, so a length check alone would let it through; outside A to Z there is
    // no symbol to map to.
    QTest::newRow("non-ASCII letter") << std::optional<QString>(u"\u00e9s"_s) << QString();
    // Upper-cases to three letters.
    QTest::newRow("sharp s") << std::optional<QString>(u"\u00dfx"_s) << QString();
}

void TestLocaleCountry::flagEmoji() {
    QFETCH(std::optional<QString>, code);
    QFETCH(QString, expected);
    QCOMPARE(countryFlagEmoji(code), expected);
}

void TestLocaleCountry::countryFromLocaleName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("en_US") << u"en_US"_s << std::optional<QString>(u"US"_s);
    // The country is the last part here, not the second, which names the script.
    QTest::newRow("zh_Hans_CN") << u"zh_Hans_CN"_s << std::optional<QString>(u"CN"_s);
    QTest::newRow("with encoding") << u"de_DE.UTF-8"_s << std::optional<QString>(u"DE"_s);
    QTest::newRow("en") << u"en"_s << std::optional<QString>();
    QTest::newRow("en-US") << u"en-US"_s << std::optional<QString>();
    QTest::newRow("en_us") << u"en_us"_s << std::optional<QString>();
    QTest::newRow("empty") << QString() << std::optional<QString>();
}

void TestLocaleCountry::countryFromLocaleName() {
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(guessCountryFromLocaleName(name), expected);
}

void TestLocaleCountry::countryFromPlatformLocale() {
    // Whatever the machine's locale, the answer is none or two capital letters.
    const std::optional<QString> country = guessCountryFromLocale();
    // A locale such as C names no country, so an empty answer passes.
    if (country)
        QVERIFY(QRegularExpression(u"^[A-Z]{2}$"_s).match(*country).hasMatch());
}

QTEST_GUILESS_MAIN(TestLocaleCountry)
#include "tst_locale_country.moc"
