/*
 * Checks how stored key and value texts become a settings object and how that object turns back
 * into texts. Most cases go through fromMap: a table row supplies a stored text, the loaded field
 * is turned back into text, and that is compared with the expected text. Other cases cover the
 * written key order, partial copies, optional completion texts and the conversion of minutes to
 * timer seconds. Each test builds its own settings objects, so the tests need no particular order.
 */
#include "data/models/app_settings.h"

#include <QtTest>

using Map = QHash<QString, std::optional<QString>>;

// Qt Test runs each private slot as a test and pairs a slot ending in _data with the slot of the
// same name without that ending. Both names of a pair must change together, or the test loses its
// rows.
class TestAppSettings : public QObject {
    Q_OBJECT
private slots:
    void emptyMapGivesDefaults();
    void parseRules_data();
    void parseRules();
    void legacyNotificationKey_data();
    void legacyNotificationKey();
    void toMapWritesEveryFieldInOrder();
    void copyWithReplacesOnlyGivenFields();
    void completionTextsOrNull();
    void timerSecondsHoldAtTheLimit_data();
    void timerSecondsHoldAtTheLimit();
};

// The first comparison ties loading from an empty map to the default-constructed object. The
// literals after it are needed as well, because the two could drift together and still be equal.
void TestAppSettings::emptyMapGivesDefaults() {
    const AppSettings s = AppSettings::fromMap({});
    QCOMPARE(s, AppSettings());
    QCOMPARE(s.workDuration, 25);
    QCOMPARE(s.longBreakInterval, 4);
    QCOMPARE(s.locale, QStringLiteral("zh"));
    QCOMPARE(s.pomodoroNotifyMode, QStringLiteral("foreground"));
    QCOMPARE(s.deadlineNotifyMode, QStringLiteral("system"));
    QCOMPARE(s.dateOnlyReminderHour, 9);
    QCOMPARE(s.timeReminderMinutesBefore, 30);
    QVERIFY(s.forceFocusOnPhaseEnd);
    QVERIFY(!s.bellSoundEnabled);
    // The break mode is optional and starts with no value, unlike the two modes above, which start
    // with a text.
    QVERIFY(!s.breakNotifyMode);
    QCOMPARE(s.themeMode, ThemeMode::system);
}

// Each row: one stored key and value, then the field as text after loading.
void TestAppSettings::parseRules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("int") << "workDuration"
                         << "50"
                         << "50";
    QTest::newRow("int not a number") << "workDuration"
                                      << "abc"
                                      << "25";
    QTest::newRow("int empty") << "breakDuration"
                               << ""
                               << "5";
    // Minus one is a valid number of days here and is kept, while the same text for the hour
    // setting further down gives the default.
    QTest::newRow("int negative") << "dateOnlyReminderDaysBefore"
                                  << "-1"
                                  << "-1";
    // A fraction does not parse as an integer, so the result is the default 4 and not 2 cut down
    // from 2.5.
    QTest::newRow("int fraction") << "longBreakInterval"
                                  << "2.5"
                                  << "4";
    // Stored integers are read as 64-bit numbers; one outside the setting's range reads as the
    // default (and is logged), so that no 64-bit value reaches a 32-bit slider wrapped round.
    QTest::newRow("int past 32 bits") << "longBreakDuration"
                                      << "4294967296"
                                      << "15";
    // This is 2^32 + 10. Cut to 32 bits it would become 10, a believable break length, so a range
    // check made after narrowing would let it through. The row above would wrap to 0 instead.
    QTest::newRow("int past 32 bits, wrapping to 10") << "longBreakDuration"
                                                      << "4294967306"
                                                      << "15";
    QTest::newRow("int 64-bit max") << "workDuration"
                                    << "9223372036854775807"
                                    << "25";
    QTest::newRow("int 64-bit min") << "timeReminderDaysBefore"
                                    << "-9223372036854775808"
                                    << "0";
    // One more than the largest 64-bit value, so parsing itself fails. The default is the same as
    // for the row above, but parseRules expects a log warning only for the row that parses.
    QTest::newRow("int past 64-bit max") << "workDuration"
                                         << "9223372036854775808"
                                         << "25";
    QTest::newRow("int past 64-bit min") << "timeReminderMinutesBefore"
                                         << "-9223372036854775809"
                                         << "30";
    // This is -2^32 - 1, which wraps to -1 in 32 bits. Since -1 is accepted for this key, only a
    // check on the 64-bit value gives the default 0.
    QTest::newRow("int large negative") << "dateOnlyReminderDaysBefore"
                                        << "-4294967297"
                                        << "0";
    // The interval is not held to the 999 limit of the durations; the largest 32-bit value is kept
    // as it is.
    QTest::newRow("int 32-bit max") << "longBreakInterval"
                                    << "2147483647"
                                    << "2147483647";
    // Negative intervals are kept too, so a range check shared with the durations would break this
    // row.
    QTest::newRow("interval of never") << "longBreakInterval"
                                       << "-2"
                                       << "-2";
    QTest::newRow("interval past 32 bits") << "longBreakInterval"
                                           << "4294967306"
                                           << "4";
    // A duration is 1 to 999 minutes: never negative, and never more than three digits of minutes.
    QTest::newRow("duration negative") << "workDuration"
                                       << "-5"
                                       << "25";
    QTest::newRow("duration zero") << "breakDuration"
                                   << "0"
                                   << "5";
    QTest::newRow("duration one minute") << "breakDuration"
                                         << "1"
                                         << "1";
    QTest::newRow("duration 999") << "longBreakDuration"
                                  << "999"
                                  << "999";
    QTest::newRow("duration 1000") << "longBreakDuration"
                                   << "1000"
                                   << "15";
    // The number fits in 32 bits as minutes, but times 60 it is 2147483700 seconds, 53 more than a
    // 32-bit int can hold. The limit on durations turns it away at loading.
    QTest::newRow("duration past the timer") << "workDuration"
                                             << "35791395"
                                             << "25";
    QTest::newRow("hour 23") << "dateOnlyReminderHour"
                             << "23"
                             << "23";
    // The last hour accepted is 23, so 24 gives the default 9 and is not carried over to hour 0.
    QTest::newRow("hour 24") << "dateOnlyReminderHour"
                             << "24"
                             << "9";
    QTest::newRow("hour negative") << "dateOnlyReminderHour"
                                   << "-1"
                                   << "9";
    // The whole text has to be a number. Reading only the leading digits would give 12, a valid
    // hour, and hide the damaged value.
    QTest::newRow("int trailing garbage") << "dateOnlyReminderHour"
                                          << "12abc"
                                          << "9";
    QTest::newRow("int exponent") << "breakDuration"
                                  << "1e3"
                                  << "5";
    QTest::newRow("int hex") << "longBreakInterval"
                             << "0x10"
                             << "4";
    QTest::newRow("bool true") << "bellSoundEnabled"
                               << "true"
                               << "true";
    // Only the exact lowercase text counts as true; other spellings, such as the 1 in the next
    // row, load as false.
    QTest::newRow("bool TRUE") << "bellSoundEnabled"
                               << "TRUE"
                               << "false";
    QTest::newRow("bool 1") << "autostart"
                            << "1"
                            << "false";
    QTest::newRow("force focus false") << "forceFocusOnPhaseEnd"
                                       << "false"
                                       << "false";
    // The default of this field is true, so the row shows that an unknown text loads as false and
    // does not fall back to the default, as an unreadable integer does.
    QTest::newRow("force focus other") << "forceFocusOnPhaseEnd"
                                       << "yes"
                                       << "false";
    QTest::newRow("locale as is") << "locale"
                                  << "en"
                                  << "en";
    QTest::newRow("locale empty") << "locale"
                                  << ""
                                  << "";
    QTest::newRow("theme dark") << "themeMode"
                                << "dark"
                                << "dark";
    // Theme names are matched by case, and an unmatched name gives the system theme.
    QTest::newRow("theme Dark") << "themeMode"
                                << "Dark"
                                << "system";
    QTest::newRow("theme light") << "themeMode"
                                 << "light"
                                 << "light";
    QTest::newRow("notify mode empty") << "pomodoroNotifyMode"
                                       << ""
                                       << "";
    QTest::newRow("notify mode system") << "pomodoroNotifyMode"
                                        << "system"
                                        << "system";
    QTest::newRow("break mode empty") << "breakNotifyMode"
                                      << ""
                                      << "<none>";
    QTest::newRow("break mode set") << "breakNotifyMode"
                                    << "system"
                                    << "system";
    QTest::newRow("bell empty") << "workBellSound"
                                << ""
                                << "bell";
    QTest::newRow("bell set") << "breakBellSound"
                              << "chime"
                              << "chime";
    QTest::newRow("title empty") << "workCompleteTitle"
                                 << ""
                                 << "<none>";
    QTest::newRow("title set") << "breakCompleteBody"
                               << "Back to work"
                               << "Back to work";
}

namespace {

QString fieldText(const AppSettings &s, const QString &key) {
    for (const auto &[k, v] : s.toMap()) {
        if (k != key)
            continue;
        if (key == QLatin1String("breakNotifyMode"))
            return s.breakNotifyMode.value_or(QStringLiteral("<none>"));
        if (key == QLatin1String("workCompleteTitle"))
            return s.workCompleteTitle.value_or(QStringLiteral("<none>"));
        if (key == QLatin1String("breakCompleteBody"))
            return s.breakCompleteBody.value_or(QStringLiteral("<none>"));
        return v;
    }
    // A misspelt key in a row ends up here and fails the comparison with a readable text.
    return QStringLiteral("<no such key>");
}

} // namespace

void TestAppSettings::parseRules() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    // A number that parses but is out of range says so in the log.
    static const QStringList integerKeys{"workDuration",           "breakDuration",
                                         "longBreakDuration",      "longBreakInterval",
                                         "dateOnlyReminderDaysBefore", "dateOnlyReminderHour",
                                         "timeReminderDaysBefore", "timeReminderMinutesBefore"};
    // The text is parsed here separately, to tell a number out of range, which is logged, from a
    // text that is no number, which is not expected to be.
    bool parses = false;
    stored.toLongLong(&parses);
    // A changed value after a successful parse means the range check replaced it: "1000" loading
    // as "15" must warn, "abc" loading as "25" need not. The key list is needed because autostart
    // stored as "1" also parses and loads as "false", yet is no range error. Qt Test fails the
    // test if the announced message never comes, so this must stand before the load.
    if (integerKeys.contains(key) && parses && loaded != stored)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Setting out of range: ") + key + QLatin1Char('=')));
    QCOMPARE(fieldText(AppSettings::fromMap({{key, stored}}), key), loaded);
}

void TestAppSettings::legacyNotificationKey_data() {
    // Optional columns keep a key that is absent apart from one stored with empty text.
    QTest::addColumn<std::optional<QString>>("legacy");
    QTest::addColumn<std::optional<QString>>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << std::optional<QString>("both") << std::optional<QString>() << "system";
    QTest::newRow("notification") << std::optional<QString>("notification") << std::optional<QString>()
                                  << "system";
    QTest::newRow("foreground") << std::optional<QString>("foreground") << std::optional<QString>()
                                << "foreground";
    // An unknown legacy value gives the same mode as having no legacy value.
    QTest::newRow("other") << std::optional<QString>("banner") << std::optional<QString>() << "foreground";
    QTest::newRow("no legacy") << std::optional<QString>() << std::optional<QString>() << "foreground";
    // The expected mode differs from what "both" would give, which proves that the current key was
    // used.
    QTest::newRow("stored mode wins")
        << std::optional<QString>("both") << std::optional<QString>("foreground") << "foreground";
    // Presence of the current key decides, not its content: even an empty text keeps the legacy
    // value from being used.
    QTest::newRow("stored empty wins") << std::optional<QString>("both") << std::optional<QString>("") << "";
}

void TestAppSettings::legacyNotificationKey() {
    QFETCH(std::optional<QString>, legacy);
    QFETCH(std::optional<QString>, current);
    QFETCH(QString, expected);
    // Keys are inserted only when the row has a value, so an absent one is really missing from the
    // map.
    Map m;
    if (legacy)
        m.insert(QString::fromLatin1(AppSettings::kLegacyPomodoroCompleteModeKey), legacy);
    if (current)
        m.insert(QStringLiteral("pomodoroNotifyMode"), current);
    QCOMPARE(AppSettings::fromMap(m).pomodoroNotifyMode, expected);
}

void TestAppSettings::toMapWritesEveryFieldInOrder() {
    const auto map = AppSettings().toMap();
    // Adding or removing a setting changes this count, and the key list compared below has to
    // follow.
    QCOMPARE(map.size(), 27);
    QCOMPARE(map.first(), qMakePair(QStringLiteral("workDuration"), QStringLiteral("25")));
    QCOMPARE(map.last(), qMakePair(QStringLiteral("forceFocusOnPhaseEnd"), QStringLiteral("true")));
    QStringList keys;
    for (const auto &[k, v] : map)
        keys << k;
    QCOMPARE(keys, AppSettings::keys());
    // The legacy key is read by fromMap but never written back, so saving leaves only the current
    // key.
    QVERIFY(!keys.contains(QString::fromLatin1(AppSettings::kLegacyPomodoroCompleteModeKey)));
    // None is written as the empty text.
    QCOMPARE(map.at(keys.indexOf("breakNotifyMode")).second, QString());
    QCOMPARE(map.at(keys.indexOf("themeMode")).second, QStringLiteral("system"));
}

void TestAppSettings::copyWithReplacesOnlyGivenFields() {
    // The source holds values that differ from the defaults, so a copy that started from a fresh
    // object would fail the comparisons.
    AppSettings source{.breakNotifyMode = QStringLiteral("system"),
                       .splitNotifyMode = true,
                       .workCompleteTitle = QStringLiteral("t"),
                       .breakCompleteBody = QStringLiteral("b")};
    const AppSettings onlyWork = source.copyWith({.workDuration = 40});
    AppSettings expected = source;
    expected.workDuration = 40;
    QCOMPARE(onlyWork, expected);
    QCOMPARE(source.copyWith({}), source);

    // Every field is given except the break mode, the split flag and the four completion texts.
    // The fields left out must come through from the source, as the next four checks confirm for
    // those set there.
    const AppSettings all = source.copyWith({.workDuration = 1,
                                             .breakDuration = 2,
                                             .longBreakDuration = 3,
                                             .longBreakInterval = 0,
                                             .bellSoundEnabled = true,
                                             .use12HourFormat = true,
                                             .autostart = true,
                                             .locale = QStringLiteral("en"),
                                             .themeMode = ThemeMode::dark,
                                             .pomodoroNotifyMode = QStringLiteral("system"),
                                             .deadlineNotifyMode = QStringLiteral("foreground"),
                                             .dateOnlyReminderDaysBefore = -1,
                                             .dateOnlyReminderHour = 7,
                                             .timeReminderDaysBefore = -1,
                                             .timeReminderMinutesBefore = 5,
                                             .migrationV1Done = true,
                                             .migrationV2Done = true,
                                             .migrationV3Done = true,
                                             .workBellSound = QStringLiteral("chime"),
                                             .breakBellSound = QStringLiteral("big_bell"),
                                             .forceFocusOnPhaseEnd = false});
    QCOMPARE(all.breakNotifyMode, source.breakNotifyMode);
    QCOMPARE(all.splitNotifyMode, true);
    QCOMPARE(all.workCompleteTitle, source.workCompleteTitle);
    QCOMPARE(all.breakCompleteBody, source.breakCompleteBody);
    QCOMPARE(all.themeMode, ThemeMode::dark);
    // Zero and false are real values to copyWith, not signs of a field left out: the source has 4
    // here and true for the forced focus.
    QCOMPARE(all.longBreakInterval, 0);
    QVERIFY(!all.forceFocusOnPhaseEnd);
    QCOMPARE(all.breakBellSound, QStringLiteral("big_bell"));
}

void TestAppSettings::completionTextsOrNull() {
    const AppSettings s = AppSettings::fromMap({{"workCompleteTitle", ""}, {"workCompleteBody", "Done"}});
    QVERIFY(!s.workCompleteTitleOrNull());
    QCOMPARE(s.workCompleteBodyOrNull(), std::optional<QString>(QStringLiteral("Done")));
    // Setting the field directly bypasses fromMap, so the accessor itself has to turn an empty
    // text into no value. The title after it was never set and gives the same answer.
    AppSettings direct;
    direct.breakCompleteTitle = QString(QLatin1String(""));
    QVERIFY(!direct.breakCompleteTitleOrNull());
    QVERIFY(!direct.breakCompleteBodyOrNull());
}

void TestAppSettings::timerSecondsHoldAtTheLimit_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<int>("seconds");
    // Dividing before multiplying rounds down to whole minutes: 2147483647 / 60 is 35791394, and
    // times 60 that is 2147483640. The limit is therefore slightly below the largest int.
    constexpr int kMost = std::numeric_limits<int>::max() / 60 * 60;
    // Integer division rounds toward zero, so the lower limit is -2147483640, the mirror image of
    // the upper one.
    constexpr int kLeast = std::numeric_limits<int>::min() / 60 * 60;
    QTest::newRow("default work") << qint64(25) << 1500;
    QTest::newRow("zero") << qint64(0) << 0;
    // Negative minutes within range are converted as they are and not raised to zero.
    QTest::newRow("negative") << qint64(-1) << -60;
    // This is 2^32 minutes, which would become 0 if narrowed to 32 bits before the limit is
    // applied.
    QTest::newRow("past 32 bits") << qint64(4294967296) << kMost;
    // Multiplying this by 60 would overflow even 64 bits, so the limit has to take effect before
    // the multiplication.
    QTest::newRow("64-bit max") << std::numeric_limits<qint64>::max() << kMost;
    QTest::newRow("64-bit min") << std::numeric_limits<qint64>::min() << kLeast;
}

// A stored duration too long for the timer's seconds is held at the limit, never wrapped round.
void TestAppSettings::timerSecondsHoldAtTheLimit() {
    QFETCH(qint64, minutes);
    QFETCH(int, seconds);
    QCOMPARE(timerSecondsOfMinutes(minutes), seconds);
}

// Runs the tests without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
