/*
 * Checks that settings survive the trip through the key-value settings table, with a Db built anew
 * in each test. Every test wraps a SettingsDao in a SettingsRepository, awaits its asynchronous
 * calls one after the other, and judges the outcome through load, getString or a row count in
 * plain SQL. Settings and raw keys, such as a sync cursor, share one table, so the tests also pin
 * how writes of one kind show up in the other.
 */
#include "data/repositories/settings_repository.h"
#include "support/store_fixture.h"

#include <QtTest>

using namespace storetest;

class TestSettingsRepository : public QObject {
    Q_OBJECT
private slots:
    void emptyTableLoadsDefaults();
    void saveAndLoadRoundTripEveryField();
    void rawKeysShareTheTable();
    void legacyKeyIsReadButNeverWritten();
};

void TestSettingsRepository::emptyTableLoadsDefaults() {
    Db db;
    SettingsRepository repo{SettingsDao(db.get())};
    QCOMPARE(await(repo.load()), AppSettings());
    // Loading must not write the defaults back: the table is still empty afterwards.
    QCOMPARE(db.value("SELECT COUNT(*) FROM settings").toInt(), 0);
}

void TestSettingsRepository::saveAndLoadRoundTripEveryField() {
    Db db;
    SettingsRepository repo{SettingsDao(db.get())};
    // Every field away from its default.
    const AppSettings custom{.workDuration = 50,
                             .breakDuration = 10,
                             .longBreakDuration = 20,
                             .longBreakInterval = -2,
                             .bellSoundEnabled = true,
                             .use12HourFormat = true,
                             .autostart = true,
                             .locale = QStringLiteral("en"),
                             .themeMode = ThemeMode::light,
                             .pomodoroNotifyMode = QStringLiteral("system"),
                             .breakNotifyMode = QStringLiteral("foreground"),
                             .splitNotifyMode = true,
                             .deadlineNotifyMode = QStringLiteral("foreground"),
                             .dateOnlyReminderDaysBefore = -1,
                             .dateOnlyReminderHour = 8,
                             .timeReminderDaysBefore = 2,
                             .timeReminderMinutesBefore = 15,
                             .migrationV1Done = true,
                             .migrationV2Done = true,
                             .migrationV3Done = true,
                             .workBellSound = QStringLiteral("class_start"),
                             .breakBellSound = QStringLiteral("class_end"),
                             .workCompleteTitle = QStringLiteral("Tomato ready"),
                             .workCompleteBody = QStringLiteral("番茄完成"),
                             .breakCompleteTitle = QStringLiteral("Break over"),
                             .breakCompleteBody = QStringLiteral("Back, #work"),
                             .forceFocusOnPhaseEnd = false};
    await(repo.save(custom));
    QCOMPARE(await(repo.load()), custom);
    // One row per field: the 27 fields set above give 27 rows. A new field stored under its own
    // key changes this count and needs a non-default value above, or a lost write would go
    // unnoticed.
    QCOMPARE(db.value("SELECT COUNT(*) FROM settings").toInt(), 27);
    // A second repository over the same file (the next start) sees the same value.
    SettingsRepository again{SettingsDao(db.get())};
    QCOMPARE(await(again.load()), custom);

    // Back to the defaults: none is written as the empty text and loads as none again.
    await(repo.save(AppSettings()));
    // An optional holding empty text means the row exists; a key that was never written gives an
    // empty optional instead.
    QCOMPARE(await(repo.getString("breakNotifyMode")), std::optional<QString>(QString()));
    QCOMPARE(await(repo.load()), AppSettings());
}

void TestSettingsRepository::rawKeysShareTheTable() {
    Db db;
    SettingsRepository repo{SettingsDao(db.get())};
    QVERIFY(!await(repo.getString("_sync_cursor_tasks")).has_value());
    await(repo.setString("_sync_cursor_tasks", "2026-03-01T00:00:00.000Z"));
    // The second write to the same key replaces the first value.
    await(repo.setString("_sync_cursor_tasks", "2026-03-02T00:00:00.000Z"));
    await(repo.setString("timer_phase", "work"));
    QCOMPARE(await(repo.getString("_sync_cursor_tasks")),
             std::optional<QString>(QStringLiteral("2026-03-02T00:00:00.000Z")));
    // Saving the settings leaves other keys alone; raw writes of a settings key are seen by load.
    await(repo.save(AppSettings()));
    QCOMPARE(await(repo.getString("timer_phase")), std::optional<QString>(QStringLiteral("work")));
    // Raw values are text, so load has to turn "45" into the number 45.
    await(repo.setString("workDuration", "45"));
    QCOMPARE(await(repo.load()).workDuration, 45);
}

void TestSettingsRepository::legacyKeyIsReadButNeverWritten() {
    Db db;
    SettingsRepository repo{SettingsDao(db.get())};
    // With no pomodoroNotifyMode row, load falls back to this key and translates its value:
    // "notification" becomes "system".
    await(repo.setString("pomodoroCompleteMode", "notification"));
    const AppSettings loaded = await(repo.load());
    QCOMPARE(loaded.pomodoroNotifyMode, QStringLiteral("system"));
    await(repo.save(loaded));
    // The legacy value now disagrees with the stored one, so a load that still preferred it would
    // return "foreground".
    await(repo.setString("pomodoroCompleteMode", "foreground"));
    // Once the current key is stored the legacy one no longer matters.
    QCOMPARE(await(repo.load()).pomodoroNotifyMode, QStringLiteral("system"));
    // The one legacy row comes from setString above. The column name is quoted because KEY is an
    // SQL keyword.
    QCOMPARE(db.value("SELECT COUNT(*) FROM settings WHERE \"key\" = 'pomodoroCompleteMode'").toInt(), 1);
}

// Runs the tests on a QCoreApplication, which gives an event loop without a display. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsRepository)
#include "tst_settings_repository.moc"
