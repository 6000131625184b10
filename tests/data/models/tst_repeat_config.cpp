/*
 * Checks how a RepeatConfig is written as JSON, read back, compared and hashed. For the
 * table-driven tests Qt Test calls the slot ending in _data first, then runs the slot of the same
 * name once for each row it added. Writing and reading are also checked against literal text,
 * because a round trip alone would miss a mistake that both directions share. Unusable text reads
 * as no config at all, so the tables carry optionals and one comparison covers both outcomes.
 */
#include "data/models/repeat_config.h"

#include <QJsonArray>
#include <QSet>
#include <QtTest>

using OptConfig = std::optional<RepeatConfig>;
// Test columns are stored through Qt's meta-type system, so addColumn and QFETCH need the optional
// type to be known to it.
Q_DECLARE_METATYPE(OptConfig)

// Failure messages show the stored text.
char *toString(const OptConfig &config) {
    // Qt Test frees the returned text with delete[], so it must be a heap copy. The buffer behind
    // qPrintable dies at the end of this statement, after qstrdup has copied it.
    return qstrdup(config ? qPrintable(config->toJsonString()) : "none");
}

namespace {
// Builds a config with a day list and both lunar fields none. An empty argument gives an empty
// list, not a missing one.
RepeatConfig weekdays(QList<int> days) {
    return RepeatConfig(std::move(days), std::nullopt, std::nullopt);
}
} // namespace

class TestRepeatConfig : public QObject {
    Q_OBJECT
private slots:
    void writesKeysInOrder_data();
    void writesKeysInOrder();
    void toJsonObject();
    void roundTrip_data();
    void roundTrip();
    void tolerantReading_data();
    void tolerantReading();
    void equalityAndHash();
};

void TestRepeatConfig::writesKeysInOrder_data() {
    QTest::addColumn<OptConfig>("config");
    QTest::addColumn<QString>("json");
    QTest::newRow("weekly days") << OptConfig(weekdays({1, 3, 5}))
                                 << QStringLiteral(R"({"days":[1,3,5],"lunarMonth":null,"lunarDay":null})");
    QTest::newRow("all none") << OptConfig(RepeatConfig())
                              << QStringLiteral(R"({"days":null,"lunarMonth":null,"lunarDay":null})");
    // An empty list is written as [] and must not collapse into null, or reading it back would
    // give a different value.
    QTest::newRow("empty days") << OptConfig(weekdays({}))
                                << QStringLiteral(R"({"days":[],"lunarMonth":null,"lunarDay":null})");
    QTest::newRow("lunar") << OptConfig(RepeatConfig(std::nullopt, 8, 15))
                           << QStringLiteral(R"({"days":null,"lunarMonth":8,"lunarDay":15})");
    // Values are written without range checks: -1, 0 and -3 come out as given, and 0 is not taken
    // for a missing month.
    QTest::newRow("negative") << OptConfig(RepeatConfig(QList<int>{-1}, 0, -3))
                              << QStringLiteral(R"({"days":[-1],"lunarMonth":0,"lunarDay":-3})");
}

void TestRepeatConfig::writesKeysInOrder() {
    QFETCH(OptConfig, config);
    QFETCH(QString, json);
    // Comparing whole strings pins the key order and the lack of blanks, which a comparison of
    // parsed objects would not notice. Every row must hold a config, as it is dereferenced
    // unchecked.
    QCOMPARE(config->toJsonString(), json);
}

void TestRepeatConfig::toJsonObject() {
    const QJsonObject json = RepeatConfig(QList<int>{15, 31}, std::nullopt, 7).toJson();
    QCOMPARE(json.size(), 3);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments.
    QCOMPARE(json.value(QStringLiteral("days")).toArray(), (QJsonArray{15, 31}));
    // isNull() is true for a stored null but false for an absent key, so this also proves that the
    // key is written.
    QVERIFY(json.value(QStringLiteral("lunarMonth")).isNull());
    QCOMPARE(json.value(QStringLiteral("lunarDay")).toInt(), 7);
    QVERIFY(RepeatConfig().toJson().value(QStringLiteral("days")).isNull());
}

void TestRepeatConfig::roundTrip_data() {
    QTest::addColumn<OptConfig>("config");
    QTest::newRow("weekly") << OptConfig(weekdays({1, 3, 5}));
    QTest::newRow("monthly") << OptConfig(weekdays({15, 31}));
    QTest::newRow("empty days") << OptConfig(weekdays({}));
    QTest::newRow("all none") << OptConfig(RepeatConfig());
    QTest::newRow("lunar") << OptConfig(RepeatConfig(std::nullopt, 12, 30));
    QTest::newRow("everything") << OptConfig(RepeatConfig(QList<int>{2}, 1, 1));
}

void TestRepeatConfig::roundTrip() {
    QFETCH(OptConfig, config);
    // Text and object have separate entry points for reading, so both are checked. The result is
    // an optional, which makes a failed read show up as none instead of a config.
    QCOMPARE(RepeatConfig::fromJsonString(config->toJsonString()), config);
    QCOMPARE(RepeatConfig::fromJson(config->toJson()), config);
}

void TestRepeatConfig::tolerantReading_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<OptConfig>("expected");
    // The row stream checks a value's type against its column. Passing through these parameters
    // turns std::nullopt, a QString or a bare RepeatConfig into the exact optional types declared
    // above.
    const auto row = [](const char *name, std::optional<QString> text, OptConfig expected) {
        QTest::newRow(name) << text << expected;
    };
    const OptConfig none;
    row("none", std::nullopt, none);
    // Here the optional does hold a string, just an empty one, unlike the row before it.
    row("empty text", QString(), none);
    row("not json", QStringLiteral("weekly on mondays"), none);
    row("truncated", QStringLiteral(R"({"days":[1,3)"), none);
    row("trailing garbage", QStringLiteral(R"({"days":[1]}x)"), none);
    row("array", QStringLiteral("[1,3,5]"), none);
    row("json null", QStringLiteral("null"), none);
    row("number", QStringLiteral("3"), none);
    row("days not a list", QStringLiteral(R"({"days":3})"), none);
    // One bad element rejects the whole text. The result is none, not a config with the remaining
    // day 1.
    row("day as text", QStringLiteral(R"({"days":[1,"3"]})"), none);
    row("day with fraction", QStringLiteral(R"({"days":[1.5]})"), none);
    row("null day", QStringLiteral(R"({"days":[1,null]})"), none);
    // 3000000000 is a whole number but exceeds the largest 32-bit int, 2147483647, so it must be
    // refused rather than wrapped.
    row("day beyond int", QStringLiteral(R"({"days":[3000000000]})"), none);
    row("lunar month as text", QStringLiteral(R"({"lunarMonth":"8"})"), none);
    row("lunar day as bool", QStringLiteral(R"({"lunarDay":true})"), none);

    // From here on the text is usable. An absent key and an explicit null read the same, so {}
    // equals a default config.
    row("empty object", QStringLiteral("{}"), RepeatConfig());
    row("null days", QStringLiteral(R"({"days":null})"), RepeatConfig());
    row("lunar absent", QStringLiteral(R"({"days":[2,4]})"), weekdays({2, 4}));
    // Days are not sorted on reading: [5,1] stays 5, 1. This matters because equality depends on
    // the order.
    row("stored order kept", QStringLiteral(R"({"days":[5,1]})"), weekdays({5, 1}));
    row("blanks and extra keys", QStringLiteral(R"( { "days" : [ 7 ] , "lunarDay" : 3 , "x" : "y" } )"),
        RepeatConfig(QList<int>{7}, std::nullopt, 3));
}

void TestRepeatConfig::tolerantReading() {
    QFETCH(std::optional<QString>, text);
    QFETCH(OptConfig, expected);
    QCOMPARE(RepeatConfig::fromJsonString(text), expected);
}

void TestRepeatConfig::equalityAndHash() {
    QCOMPARE(weekdays({1, 3}), weekdays({1, 3}));
    // Equal configs must have equal hashes, otherwise the set below could keep both copies of the
    // same value.
    QCOMPARE(qHash(weekdays({1, 3})), qHash(weekdays({1, 3})));
    QVERIFY(weekdays({1, 3}) != weekdays({3, 1}));
    QVERIFY(weekdays({1, 3}) != weekdays({1, 3, 5}));
    // No list and an empty list are different values, though both mean "no listed days".
    QVERIFY(RepeatConfig() != weekdays({}));
    QVERIFY(!RepeatConfig().hasDays() && !weekdays({}).hasDays());
    QVERIFY(RepeatConfig(std::nullopt, 8, 15) != RepeatConfig(std::nullopt, 8, 16));
    // The same number in different fields must not compare equal: month 8 without a day is not day
    // 8 without a month.
    QVERIFY(RepeatConfig(std::nullopt, 8, std::nullopt) != RepeatConfig(std::nullopt, std::nullopt, 8));

    const QSet<RepeatConfig> set{weekdays({1}), weekdays({1}), weekdays({2}), RepeatConfig(), weekdays({})};
    // Five entries leave four: the repeated {1} counts once, while the missing list and the empty
    // list stay separate members.
    QCOMPARE(set.size(), 4);
}

QTEST_GUILESS_MAIN(TestRepeatConfig)
#include "tst_repeat_config.moc"
