/*
 * Drives the settings page in a window with mouse clicks and keys, and checks what follows in the
 * published settings, the stored copy, the idle timer, the sound player and the page's own texts
 * and pixels. Each test builds its own SettingsScreenFixture, so no settings or open sections
 * carry over, and opens the sections it needs before it works their controls, which it finds by
 * object name. A change is expected in f.settings() first and in f.stored() some time later, so
 * the stored copy is polled with QTRY macros. Tests with a matching _data() slot run once for each
 * of its rows.
 */
#include "support/settings_screen_fixture.h"

#include "features/timer/timer_engine.h"
#include "features/timer/timer_state.h"
#include "support/qml_warnings.h"

#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Refers to the plugin of the QML module by name, so a static link keeps it and the engine can
// resolve the module's types.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using testsupport::await;
using namespace Qt::Literals::StringLiterals;

namespace {
// Every field the page writes, as text, to show that a control changed its own field only.
QStringList pageFields(const AppSettings &s) {
    // An entry looks like "themeMode=dark". Callers compare two such lists position by position,
    // so both rely on toMap() giving its fields in the same order each time.
    QStringList fields;
    for (const auto &[key, value] : s.toMap())
        fields << key + u'=' + value;
    return fields;
}
} // namespace

// Qt Test finds the private slots by name and runs the tests in the order they are declared. A
// slot ending in _data is not a test itself: it fills the table for the test with the same name,
// so the two names must be changed together.
class TestSettingsScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and again before each data row, so the
    // warning check is set up anew for every run.
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void sectionsStartClosedAndOpenWithTheirChevron();
    void eachControlPatchesItsOwnField();
    void languageSwitchesThePageAtOnce();
    void themeAndClockAreLive();
    void launchAtStartupStoresAndApplies();
    void pomodoroEndRowsFollowTheAlertStyle();
    void bellRowTapFlipsTheSetting();
    void slidersOfferTheirDivisions_data();
    void slidersOfferTheirDivisions();
    void workDurationReachesTheIdleTimer();
    void bellPickerWithAnUnknownStoredName();
    void previewButtonFollowsThePlayer();
    void reminderDefaults_data();
    void reminderDefaults();
    void customDaysDialog_data();
    void customDaysDialog();
    void changesMadeElsewhereShow();
    void dropdownListsCloseAfterAChoice_data();
    void dropdownListsCloseAfterAChoice();
    void dividersShowBetweenClosedSections_data();
    void dividersShowBetweenClosedSections();
    void sliderTracksEndBeforeTheirValues_data();
    void sliderTracksEndBeforeTheirValues();
    void noTextIsCutAtTheNarrowWidth_data();
    void noTextIsCutAtTheNarrowWidth();
    void controlsByKeys();
};

void TestSettingsScreen::initTestCase() {
    // Done once, before the first page exists, because the later tests measure text widths, line
    // counts and cut labels, and these depend on the font in use.
    Theme::installApplicationFont();
}

void TestSettingsScreen::sectionsStartClosedAndOpenWithTheirChevron() {
    SettingsScreenFixture f;
    const QStringList sections{u"accountSection"_s, u"displaySection"_s, u"pomodoroEndSection"_s,
                               u"deadlineSection"_s, u"timerSection"_s};
    // A closed section is still found by name, body included; it is closed by having a height of
    // 0. The section's name is passed as the message, so a failure in the loop tells which one it
    // was.
    for (const QString &name : sections) {
        QVERIFY2(!f.object(name)->property("expanded").toBool(), qPrintable(name));
        QCOMPARE(f.item(name + u"Body"_s)->height(), 0.0);
    }
    f.expand(u"displaySection"_s);
    // The rotation is polled until it arrives at 90 degrees. The timer section's chevron must stay
    // at 0, which shows that opening one section leaves another alone.
    QTRY_COMPARE(f.item(u"displaySectionChevron"_s)->rotation(), 90.0);
    QVERIFY(f.item(u"displaySectionBody"_s)->height() > 100);
    QVERIFY(f.item(u"themeRow"_s)->isVisible());
    QCOMPARE(f.item(u"timerSectionChevron"_s)->rotation(), 0.0);

    // A new page starts closed again.
    f.unload();
    f.load();
    QVERIFY(!f.object(u"displaySection"_s)->property("expanded").toBool());
}

void TestSettingsScreen::eachControlPatchesItsOwnField() {
    // One choice in one dropdown. The index counts from 0 in the dropdown's list, and the stored
    // text is what toMap() gives for the field afterwards, so numbers are written as text too.
    struct Step {
        const char *section;
        const char *dropdown;
        int index;
        const char *field;
        const char *stored;
    };
    // The steps share one page and run in order, each starting from what the earlier ones left.
    // The third step turns the page to Chinese, which does no harm as controls are found by object
    // name. The timed reminder's days go to -1 last: without a reminder its second dropdown is
    // disabled, so the step that picks 120 minutes has to come before.
    const Step steps[] = {
        {"displaySection", "themeRowDropdown", 2, "themeMode", "dark"},
        {"displaySection", "themeRowDropdown", 1, "themeMode", "light"},
        {"displaySection", "languageRowDropdown", 0, "locale", "zh"},
        {"pomodoroEndSection", "pomodoroNotifyModeRowDropdown", 1, "pomodoroNotifyMode", "system"},
        {"deadlineSection", "deadlineNotifyModeRowDropdown", 0, "deadlineNotifyMode", "foreground"},
        {"timerSection", "workBellPickerDropdown", 4, "workBellSound", "chime"},
        {"timerSection", "breakBellPickerDropdown", 3, "breakBellSound", "big_bell"},
        {"deadlineSection", "dateOnlyReminderTileSecond", 3, "dateOnlyReminderHour", "21"},
        {"deadlineSection", "timedReminderTileSecond", 4, "timeReminderMinutesBefore", "120"},
        {"deadlineSection", "dateOnlyReminderTileDays", 3, "dateOnlyReminderDaysBefore", "7"},
        {"deadlineSection", "timedReminderTileDays", 0, "timeReminderDaysBefore", "-1"},
    };
    SettingsScreenFixture f;
    for (const Step &step : steps) {
        const QString name = QString::fromLatin1(step.dropdown);
        // Taken anew for each step, so the expected list is the state just before the choice with
        // one entry replaced. A control that also changed a second field would fail the
        // comparison.
        const AppSettings before = f.settings();
        f.expand(QString::fromLatin1(step.section));
        f.choose(name, step.index);
        // Published at once, before the save...
        QStringList expected = pageFields(before);
        // The prefix includes the equals sign, so a field whose name merely begins with the wanted
        // name keeps its value. For the first step, "themeMode=system" becomes "themeMode=dark".
        for (QString &entry : expected)
            if (entry.startsWith(QString::fromLatin1(step.field) + u'='))
                entry = QString::fromLatin1(step.field) + u'=' + QString::fromLatin1(step.stored);
        QCOMPARE(pageFields(f.settings()), expected);
        // ...and then stored.
        QTRY_COMPARE(pageFields(f.stored()), expected);
    }
}

void TestSettingsScreen::languageSwitchesThePageAtOnce() {
    SettingsScreenFixture f(u"zh"_s);
    QCOMPARE(f.object(u"settingsAppBar"_s)->property("title").toString(), u"偏好设置"_s);
    f.expand(u"displaySection"_s);
    QCOMPARE(f.object(u"languageRowDropdown"_s)->property("displayText").toString(), u"简体中文"_s);
    // Entry 0 is Chinese and entry 1 English. The checks that follow do not wait, so the title,
    // the row's label and the dropdown's own text must already be in English when the choice
    // returns.
    f.choose(u"languageRowDropdown"_s, 1);
    QCOMPARE(f.settings().locale, u"en"_s);
    QCOMPARE(f.object(u"settingsAppBar"_s)->property("title").toString(), u"Preferences"_s);
    QCOMPARE(f.object(u"themeRow"_s)->property("text").toString(), u"Theme"_s);
    QCOMPARE(f.object(u"languageRowDropdown"_s)->property("displayText").toString(), u"English"_s);
}

void TestSettingsScreen::themeAndClockAreLive() {
    SettingsScreenFixture f;
    f.expand(u"displaySection"_s);
    // The same choice is read in three places: as text from the model, as the dropdown's label,
    // and as an enum value from the settings. They have to agree.
    QObject *model = f.settingsModel();
    QCOMPARE(model->property("themeMode").toString(), u"system"_s);
    f.choose(u"themeRowDropdown"_s, 2);
    QCOMPARE(model->property("themeMode").toString(), u"dark"_s);
    QCOMPARE(f.object(u"themeRowDropdown"_s)->property("displayText").toString(), u"Dark"_s);
    QCOMPARE(f.settings().themeMode, ThemeMode::dark);

    QCOMPARE(f.settings().use12HourFormat, false);
    f.click(u"use12HourRowSwitch"_s);
    QCOMPARE(f.settings().use12HourFormat, true);
    QTRY_VERIFY(f.object(u"use12HourRowSwitch"_s)->property("checked").toBool());
    // Tapping the row elsewhere flips it back.
    QQuickItem *row = f.item(u"use12HourRow"_s);
    // The point is 40 from the left edge at half the height, so the click lands on the row itself
    // and not on its switch.
    f.clickAt(row, QPointF(40, row->height() / 2));
    QCOMPARE(f.settings().use12HourFormat, false);
    QTRY_COMPARE(f.stored().use12HourFormat, false);
}

void TestSettingsScreen::launchAtStartupStoresAndApplies() {
    SettingsScreenFixture f;
    f.expand(u"displaySection"_s);
    f.click(u"autostartRowSwitch"_s);
    QCOMPARE(f.settings().autostart, true);
    // The list holds the argument of each call in order, so it proves the number of calls as well:
    // one flip must give exactly one call, and the second flip adds false after true.
    QCOMPARE(f.autostartCalls, QList<bool>{true});
    QTRY_COMPARE(f.stored().autostart, true);
    f.click(u"autostartRowSwitch"_s);
    QCOMPARE(f.autostartCalls, (QList<bool>{true, false}));
    QTRY_COMPARE(f.stored().autostart, false);
}

void TestSettingsScreen::pomodoroEndRowsFollowTheAlertStyle() {
    SettingsScreenFixture f;
    // patch() is given a function that turns the current settings into new ones, here a copy with
    // two fields changed. The test waits for it to finish before it opens the section. The lock is
    // set to false so that the later check can tell whether changing the mode touches it.
    await(f.container->settingsProvider()->patch(
        [](AppSettings s) { return s.copyWith({.pomodoroNotifyMode = u"system"_s, .forceFocusOnPhaseEnd = false}); }));
    f.expand(u"pomodoroEndSection"_s);
    // The two rows still exist under the system notification style and can be found by name; they
    // are only hidden. Entry 0 of the dropdown brings them back, without waiting.
    QVERIFY(!f.item(u"forceFocusRow"_s)->isVisible());
    QVERIFY(!f.item(u"bellSoundTile"_s)->isVisible());
    QCOMPARE(f.object(u"pomodoroNotifyModeRowDropdown"_s)->property("displayText").toString(),
             u"System notification"_s);
    f.choose(u"pomodoroNotifyModeRowDropdown"_s, 0);
    QVERIFY(f.item(u"forceFocusRow"_s)->isVisible());
    QVERIFY(f.item(u"bellSoundTile"_s)->isVisible());
    // The mode change left the lock as stored.
    QCOMPARE(f.object(u"forceFocusRowSwitch"_s)->property("checked").toBool(), false);
    QCOMPARE(f.object(u"forceFocusRow"_s)->property("subtitle").toString(),
             u"Window stays on top until you respond"_s);
    // Gives the rows that have just appeared time to settle before a click is aimed at one of
    // them.
    QTest::qWait(250);
    f.click(u"forceFocusRowSwitch"_s);
    QCOMPARE(f.settings().forceFocusOnPhaseEnd, true);
}

void TestSettingsScreen::bellRowTapFlipsTheSetting() {
    SettingsScreenFixture f;
    f.expand(u"pomodoroEndSection"_s);
    QQuickItem *tile = f.item(u"bellSoundTile"_s);
    QCOMPARE(f.settings().bellSoundEnabled, false);
    // Half the width and 12 below the top edge is a spot on the tile away from its switch and its
    // preview button, which are clicked separately further down.
    f.clickAt(tile, QPointF(tile->width() / 2, 12));
    QCOMPARE(f.settings().bellSoundEnabled, true);
    f.clickAt(tile, QPointF(tile->width() / 2, 12));
    QCOMPARE(f.settings().bellSoundEnabled, false);
    f.click(u"bellSoundSwitch"_s);
    QCOMPARE(f.settings().bellSoundEnabled, true);
    // The preview button previews and does not flip the setting.
    f.click(u"bellTilePreview"_s);
    QCOMPARE(f.settings().bellSoundEnabled, true);
    // The pointer is tested first because there may be no player yet when the polling starts. The
    // newest entry of its sources is the file asked for last.
    QTRY_VERIFY(f.player && f.player->playing);
    QCOMPARE(f.player->sources.last(), u"sounds/bell.wav"_s);
    // The tag tells which preview is sounding, so that several preview buttons can share one
    // player.
    QTRY_COMPARE(f.settingsModel()->property("previewTag").toString(), u"reminderBell"_s);
}

void TestSettingsScreen::slidersOfferTheirDivisions_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("unitText");
    // The lists are the exact stops expected of the sliders: 5, 10 up to 60 gives 12 values for
    // work and long break, 1 to 30 gives 30 for the break, and 2 to 8 gives 7 for the interval.
    QList<int> work, breaks, interval;
    for (int v = 5; v <= 60; v += 5)
        work << v;
    for (int v = 1; v <= 30; ++v)
        breaks << v;
    for (int v = 2; v <= 8; ++v)
        interval << v;
    // The last column is the text shown before anything is changed, so it depends on the fixture's
    // starting settings. Its part after the number is used again for the text at the top value.
    QTest::newRow("work") << "workDurationTile" << "workDuration" << work << "25 min";
    QTest::newRow("break") << "breakDurationTile" << "breakDuration" << breaks << "5 min";
    QTest::newRow("long break") << "longBreakDurationTile" << "longBreakDuration" << work << "15 min";
    QTest::newRow("interval") << "longBreakIntervalTile" << "longBreakInterval" << interval << "4 pomodoros";
}

void TestSettingsScreen::slidersOfferTheirDivisions() {
    QFETCH(QString, tile);
    QFETCH(QString, field);
    QFETCH(QList<int>, values);
    QFETCH(QString, unitText);
    SettingsScreenFixture f;
    f.expand(u"timerSection"_s);
    QCOMPARE(f.object(tile + u"Value"_s)->property("text").toString(), unitText);
    auto *slider = f.item(tile + u"Slider"_s);
    QVERIFY(slider);
    // From the lowest division, arrow keys walk the divisions one by one; each step is stored.
    slider->forceActiveFocus();
    QList<int> seen;
    // Builds the setter's name from the field's: "workDuration" becomes "setWorkDuration".
    const QByteArray setter = "set" + field.left(1).toUpper().toLatin1() + field.mid(1).toLatin1();
    // Puts the slider on its lowest stop through the model. invokeMethod() looks the method up by
    // name and argument type at run time and returns false if there is none, so a renamed setter
    // fails here. The argument must be passed as a double.
    QVERIFY(QMetaObject::invokeMethod(f.settingsModel(), setter.constData(), Q_ARG(double, values.first())));
    // Looks the field up by its name, as the row supplies it. The result is -1 if no field has
    // that name, a number that none of the expected lists contains.
    const auto fieldValue = [&f, &field] {
        for (const auto &[key, value] : f.settings().toMap())
            if (key == field)
                return value.toInt();
        return -1;
    };
    seen << fieldValue();
    // Three presses more than there are values, so the slider is also pushed against its end. For
    // work that is 15 presses of which 11 move it, from 5 to 60.
    for (int i = 0; i < values.size() + 3; ++i) {
        QTest::keyClick(f.window.get(), Qt::Key_Right);
        // Only changes are noted, so presses at the end add nothing. A skipped stop would be
        // missing from the list, and a step past the end or back to the start would add a value;
        // either fails the comparison.
        if (fieldValue() != seen.last())
            seen << fieldValue();
    }
    QCOMPARE(seen, values);
    // Takes the unit from the starting text, space included: "25 min" gives " min", and with the
    // last value 60 the expected text is "60 min".
    QCOMPARE(f.object(tile + u"Value"_s)->property("text").toString(),
             QString::number(values.last()) + unitText.mid(unitText.indexOf(u' ')));
}

void TestSettingsScreen::workDurationReachesTheIdleTimer() {
    SettingsScreenFixture f;
    TimerEngine *timer = f.container->timerProvider();
    // The timer counts in seconds and the setting in minutes, so the starting 25 minutes must show
    // as 1500. Waiting for this first makes sure that the later change to 1800 comes from the key
    // press.
    QTRY_COMPARE(timer->state().totalSeconds, 25 * 60);
    f.expand(u"timerSection"_s);
    auto *slider = f.item(u"workDurationTileSlider"_s);
    slider->forceActiveFocus();
    QTest::keyClick(f.window.get(), Qt::Key_Right);
    QCOMPARE(f.settings().workDuration, 30);
    QTRY_COMPARE(timer->state().totalSeconds, 30 * 60);
    // A timer that has not been started has its whole time left, so the remaining time must move
    // along with the total and not stay at 1500.
    QCOMPARE(timer->state().remainingSeconds, 30 * 60);
}

void TestSettingsScreen::bellPickerWithAnUnknownStoredName() {
    SettingsScreenFixture f;
    // No bell in the picker has this name, so it stands for a stored value that the list does not
    // know.
    await(f.container->settingsProvider()->patch(
        [](AppSettings s) { return s.copyWith({.workBellSound = u"gong"_s}); }));
    f.expand(u"timerSection"_s);
    QObject *dropdown = f.object(u"workBellPickerDropdown"_s);
    QVariantList model = dropdown->property("model").toList();
    // The unknown name is put in front of the five known bells and shown as it is stored, so the
    // user's current value stays visible. This moves each known bell down by one.
    QCOMPARE(model.size(), 6);
    QCOMPARE(model.first().toMap().value(u"text"_s).toString(), u"gong"_s);
    QCOMPARE(dropdown->property("displayText").toString(), u"gong"_s);
    QCOMPARE(model.at(1).toMap().value(u"text"_s).toString(), u"Mechanical Bell"_s);
    // Chime is entry 5 here and entry 4 in a list without the extra name. Once it is chosen
    // nothing refers to the unknown name, so the list is back to five entries. The local list is a
    // copy and has to be read again to see that.
    f.choose(u"workBellPickerDropdown"_s, 5);
    QCOMPARE(f.settings().workBellSound, u"chime"_s);
    model = dropdown->property("model").toList();
    QCOMPARE(model.size(), 5);
    QCOMPARE(dropdown->property("displayText").toString(), u"Chime"_s);
}

void TestSettingsScreen::previewButtonFollowsThePlayer() {
    SettingsScreenFixture f;
    f.expand(u"timerSection"_s);
    // Both buttons follow the same player, so each must show as playing only for its own preview.
    // The break button is checked to stay idle while the work bell sounds, and the other way
    // round.
    QObject *work = f.object(u"workBellPickerPreview"_s);
    QObject *brk = f.object(u"breakBellPickerPreview"_s);
    QCOMPARE(work->property("toolTipText").toString(), u"Preview"_s);
    f.click(u"workBellPickerPreview"_s);
    QTRY_VERIFY(work->property("playing").toBool());
    QCOMPARE(work->property("toolTipText").toString(), u"Stop"_s);
    QVERIFY(!brk->property("playing").toBool());
    // The sound ends: the preview icon again.
    f.player->finish();
    QTRY_VERIFY(!work->property("playing").toBool());
    // Pressing again while it plays stops it.
    f.click(u"workBellPickerPreview"_s);
    QTRY_VERIFY(f.player->playing);
    f.click(u"workBellPickerPreview"_s);
    // The player stops first and the button follows, so both are polled rather than read once.
    QTRY_VERIFY(!f.player->playing);
    QTRY_VERIFY(!work->property("playing").toBool());
    // The break picker previews its own bell under its own tag.
    await(f.container->settingsProvider()->patch(
        [](AppSettings s) { return s.copyWith({.breakBellSound = u"class_end"_s}); }));
    f.click(u"breakBellPickerPreview"_s);
    QTRY_VERIFY(brk->property("playing").toBool());
    // The file comes from the stored bell name: "class_end" is played from sounds/class_end.wav.
    QCOMPARE(f.player->sources.last(), u"sounds/class_end.wav"_s);
    QVERIFY(!work->property("playing").toBool());
}

void TestSettingsScreen::reminderDefaults_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("storedDays");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("secondEnabled");
    // The four fixed choices stand for the stored values -1, 0, 1 and 7. A stored value outside
    // these, such as 3, gets an entry of its own just before "Custom…", while 7 matches the week
    // entry and adds none.
    const QStringList en{u"No reminder"_s, u"Same day"_s, u"1 day before"_s, u"1 week before"_s};
    QTest::newRow("same day") << "en" << 0 << (en + QStringList{u"Custom…"_s}) << "Same day" << true;
    QTest::newRow("none") << "en" << -1 << (en + QStringList{u"Custom…"_s}) << "No reminder" << false;
    QTest::newRow("custom 3") << "en" << 3 << (en + QStringList{u"3 days before"_s, u"Custom…"_s})
                              << "3 days before" << true;
    QTest::newRow("custom 3 zh") << "zh" << 3
                                 << QStringList{u"不提醒"_s, u"当天"_s, u"前一天"_s, u"提前一周"_s,
                                                u"提前 3 天"_s, u"自定义…"_s}
                                 << "提前 3 天" << true;
    QTest::newRow("week") << "en" << 7 << (en + QStringList{u"Custom…"_s}) << "1 week before" << true;
}

void TestSettingsScreen::reminderDefaults() {
    QFETCH(QString, locale);
    QFETCH(int, storedDays);
    QFETCH(QStringList, entries);
    QFETCH(QString, shown);
    QFETCH(bool, secondEnabled);
    SettingsScreenFixture f(locale);
    await(f.container->settingsProvider()->patch([storedDays](AppSettings s) {
        // Both kinds of reminder get the same number of days, so the loop below can hold the two
        // tiles to the same entries, text and enabled state. The second dropdown is disabled only
        // for -1, where there is no reminder to give a time to.
        return s.copyWith({.dateOnlyReminderDaysBefore = storedDays, .timeReminderDaysBefore = storedDays});
    }));
    f.expand(u"deadlineSection"_s);
    for (const QString &tile : {u"dateOnlyReminderTile"_s, u"timedReminderTile"_s}) {
        QObject *days = f.object(tile + u"Days"_s);
        QStringList texts;
        for (const QVariant &entry : days->property("model").toList())
            texts << entry.toMap().value(u"text"_s).toString();
        QCOMPARE(texts, entries);
        QCOMPARE(days->property("displayText").toString(), shown);
        QCOMPARE(f.item(tile + u"Second"_s)->isEnabled(), secondEnabled);
    }
    QObject *hour = f.object(u"dateOnlyReminderTileSecond"_s);
    // The hour and the lead time were not patched, so these are the texts of the starting
    // settings. The hour reads the same in both languages; the lead time is translated.
    QCOMPARE(hour->property("displayText").toString(), u"09:00"_s);
    QObject *lead = f.object(u"timedReminderTileSecond"_s);
    QCOMPARE(lead->property("displayText").toString(), locale == u"zh" ? u"提前 30 分钟"_s : u"30 min before"_s);
    QCOMPARE(f.object(u"defaultReminderHeader"_s)->property("text").toString(),
             locale == u"zh" ? u"默认提醒时间"_s : u"Default reminder time"_s);
}

void TestSettingsScreen::customDaysDialog_data() {
    QTest::addColumn<int>("storedDays");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("storedAfter");
    QTest::addColumn<QString>("shownAfter");
    // Whole numbers from 1 to 60 are accepted, so 0 and 61 lie just outside on either side. The
    // others are empty, blank, not a number, negative and not whole. The rows below cover both
    // ends, 1 and 60, as good answers.
    const QStringList bad{u"0"_s, u"61"_s, u""_s, u"  "_s, u"abc"_s, u"-3"_s, u"2.5"_s};
    // Spaces around a number are ignored, so " 3 " is stored as 3. The field opens with the stored
    // days if they are 1 or more, and with 1 for the same day and for no reminder.
    QTest::newRow("from same day, 3") << 0 << "1" << bad << " 3 " << 3 << "3 days before";
    QTest::newRow("from 3") << 3 << "3" << QStringList{} << "60" << 60 << "60 days before";
    // A typed answer that equals a fixed choice shows as that choice: 7 reads "1 week before", not
    // "7 days before".
    QTest::newRow("from 1 day") << 1 << "1" << QStringList{} << "7" << 7 << "1 week before";
    QTest::newRow("answer 1") << 3 << "3" << QStringList{} << "1" << 1 << "1 day before";
    QTest::newRow("from none") << -1 << "1" << QStringList{} << "12" << 12 << "12 days before";
}

void TestSettingsScreen::customDaysDialog() {
    QFETCH(int, storedDays);
    QFETCH(QString, prefilled);
    QFETCH(QStringList, refused);
    QFETCH(QString, answer);
    QFETCH(int, storedAfter);
    QFETCH(QString, shownAfter);
    SettingsScreenFixture f;
    await(f.container->settingsProvider()->patch(
        [storedDays](AppSettings s) { return s.copyWith({.dateOnlyReminderDaysBefore = storedDays}); }));
    const int hourBefore = f.settings().dateOnlyReminderHour;
    f.expand(u"deadlineSection"_s);
    QObject *days = f.object(u"dateOnlyReminderTileDays"_s);
    // "Custom…" is the last entry, but its index varies: 4 when 0 days are stored, 5 when 3 days
    // are stored and have their own entry. That is why the list's size is read again before the
    // dialog is opened a second time below.
    const int customIndex = days->property("model").toList().size() - 1;
    f.choose(u"dateOnlyReminderTileDays"_s, customIndex);
    QObject *dialog = f.object(u"dateOnlyReminderTileDaysCustomDialog"_s);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject *field = f.object(u"dateOnlyReminderTileDaysCustomDialogField"_s);
    QCOMPARE(field->property("text").toString(), prefilled);
    // A refused text must leave the dialog on screen and the stored days as they were. The dialog
    // is used again for the next text without being reopened, so one that closed would fail at
    // once.
    for (const QString &text : refused) {
        field->setProperty("text", text);
        f.click(u"dateOnlyReminderTileDaysCustomDialogOk"_s);
        QVERIFY2(dialog->property("visible").toBool(), qPrintable(text));
        QCOMPARE(f.settings().dateOnlyReminderDaysBefore, storedDays);
    }
    field->setProperty("text", answer);
    f.click(u"dateOnlyReminderTileDaysCustomDialogOk"_s);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.settings().dateOnlyReminderDaysBefore, storedAfter);
    // The days and the hour belong to the same reminder, so this makes sure that the dialog writes
    // the days alone.
    QCOMPARE(f.settings().dateOnlyReminderHour, hourBefore);
    QCOMPARE(days->property("displayText").toString(), shownAfter);

    // Cancel changes nothing.
    f.choose(u"dateOnlyReminderTileDays"_s, days->property("model").toList().size() - 1);
    QTRY_VERIFY(dialog->property("opened").toBool());
    // 5 is a valid answer and differs from the value stored in each row, so only Cancel can be the
    // reason that it is not kept.
    field->setProperty("text", u"5"_s);
    f.click(u"dateOnlyReminderTileDaysCustomDialogCancel"_s);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.settings().dateOnlyReminderDaysBefore, storedAfter);
}

void TestSettingsScreen::changesMadeElsewhereShow() {
    SettingsScreenFixture f;
    f.expand(u"timerSection"_s);
    // Goes straight to the provider and not through a control of the page, as a change from
    // another place would. The open page must pick it up in both the text and the slider's
    // position.
    await(f.container->settingsProvider()->patch(
        [](AppSettings s) { return s.copyWith({.longBreakInterval = 6}); }));
    QCOMPARE(f.object(u"longBreakIntervalTileValue"_s)->property("text").toString(), u"6 pomodoros"_s);
    QCOMPARE(f.object(u"longBreakIntervalTileSlider"_s)->property("value").toDouble(), 6.0);
}

void TestSettingsScreen::dropdownListsCloseAfterAChoice_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("dropdown");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    // The index is the entry to click, and the last two columns name the field and the text it
    // must hold afterwards.
    QTest::newRow("theme") << "en" << "displaySection" << "themeRowDropdown" << 2 << "themeMode" << "dark";
    // The language and the bells rebuild their entries on the choice.
    QTest::newRow("language en to zh") << "en" << "displaySection" << "languageRowDropdown" << 0 << "locale"
                                       << "zh";
    QTest::newRow("language zh to en") << "zh" << "displaySection" << "languageRowDropdown" << 1 << "locale"
                                       << "en";
    QTest::newRow("work bell") << "en" << "timerSection" << "workBellPickerDropdown" << 4 << "workBellSound"
                               << "chime";
    QTest::newRow("break bell") << "zh" << "timerSection" << "breakBellPickerDropdown" << 3 << "breakBellSound"
                                << "big_bell";
    QTest::newRow("alert style") << "en" << "pomodoroEndSection" << "pomodoroNotifyModeRowDropdown" << 1
                                 << "pomodoroNotifyMode" << "system";
}

// A click on an entry of an open list stores it and closes the list, so the page takes the next
// click again.
void TestSettingsScreen::dropdownListsCloseAfterAChoice() {
    QFETCH(QString, locale);
    QFETCH(QString, section);
    QFETCH(QString, dropdown);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    SettingsScreenFixture f(locale);
    f.expand(section);
    QObject *control = f.object(dropdown);
    QVERIFY(control);
    // Opens the list with a real click and waits until it reports itself open, since its entries
    // can only be clicked then.
    f.click(dropdown);
    QTRY_VERIFY(control->property("menuOpen").toBool());
    // The entry's name is made of the dropdown's name and the index, such as
    // "themeRowDropdownItem2". The search starts at the window's content item, because the list
    // need not be a child of the control that opens it.
    QQuickItem *entry = qobject_cast<QQuickItem *>(
        findNamed(f.window->contentItem(), dropdown + u"Item"_s + QString::number(index)));
    QVERIFY(entry);
    // Let the opening fade end, so the entry sits where it is drawn.
    QTRY_COMPARE(findNamed(f.window->contentItem(), dropdown + u"Menu"_s)->property("opacity").toDouble(), 1.0);
    f.clickAt(entry, QPointF(entry->width() / 2, entry->height() / 2));
    // Gives an empty text if no field has the name, which matches none of the expected values.
    const auto fieldValue = [&f, &field] {
        for (const auto &[key, value] : f.settings().toMap())
            if (key == field)
                return value;
        return QString();
    };
    QCOMPARE(fieldValue(), stored);
    QTRY_VERIFY(!control->property("menuOpen").toBool());
    // Waiting for menuOpen alone is not enough: a list that is still visible could take the next
    // click in place of the page.
    QObject *menu = findNamed(f.window->contentItem(), dropdown + u"Menu"_s);
    QTRY_VERIFY(!menu->property("visible").toBool());
    // The page below takes clicks again: a click on the dropdown opens its list anew.
    f.click(dropdown);
    QTRY_VERIFY(control->property("menuOpen").toBool());
}

void TestSettingsScreen::dividersShowBetweenClosedSections_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<qreal>("pixelRatio");
    // The offset is how far the whole page is moved down, in the window's own units, so that the
    // lines fall between whole pixels.
    QTest::addColumn<qreal>("offset");
    QTest::newRow("light") << "light" << 1.0 << 0.0;
    QTest::newRow("dark") << "dark" << 1.0 << 0.0;
    // The page need not sit on whole pixels (a sliding page, a scrolled list).
    QTest::newRow("light, half a pixel down") << "light" << 1.0 << 0.5;
    QTest::newRow("dark, 0.3 down") << "dark" << 1.0 << 0.3;
    QTest::newRow("light, ratio 1.5") << "light" << 1.5 << 0.4;
    QTest::newRow("dark, ratio 2") << "dark" << 2.0 << 0.5;
}

// With every section closed, each divider between them is a line in the outline colour that
// covers at least one device pixel wherever it sits, so no renderer can drop it.
void TestSettingsScreen::dividersShowBetweenClosedSections() {
    QFETCH(QString, theme);
    QFETCH(qreal, pixelRatio);
    QFETCH(qreal, offset);
    SettingsScreenFixture f;
    // Gets the Theme object that the page's engine itself uses, so changes made here reach the
    // page.
    auto *themeObject = f.window->engine()->singletonInstance<Theme *>(qmlTypeId("Quillmere", 1, 0, "Theme"));
    // Has to come before the mode is set: with no transition the new colours hold at once, and the
    // colours read below and the picture taken after them are final ones.
    themeObject->setTransitionDuration(0);
    themeObject->setThemeMode(theme);
    QQuickItem *page = f.window->rootObject();
    page->setY(offset);
    const QColor background = themeObject->background();
    const QColor outline = themeObject->current().dividerColor();
    // Adds up the differences in red, green and blue: 0 for equal colours, 765 between black and
    // white.
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };

    // The page as drawn at the pixel ratio, as a screen or a screenshot of that ratio shows it.
    QImage image = f.window->grabWindow();
    QPointF origin;
    if (pixelRatio != 1) {
        // The page is drawn at its size times the ratio, so a width of 400 at a ratio of 1.5 gives
        // 600 pixels. The grab finishes later, so the result object is held here and the image is
        // read only after its ready signal.
        const QSharedPointer<QQuickItemGrabResult> grab = page->grabToImage((page->size() * pixelRatio).toSize());
        QVERIFY(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(5000));
        image = grab->image();
        // This picture starts at the page's own corner and not at the window's, so the page's
        // position is taken off the scene coordinates below. For a picture of the window the
        // origin stays at 0.
        origin = page->position();
    }
    // Five sections have four gaps, so the dividers are numbered 0 to 3.
    for (int i = 0; i < 4; ++i) {
        const QString name = u"sectionDivider"_s + QString::number(i);
        QQuickItem *divider = f.item(name);
        QVERIFY2(divider && divider->isVisible(), qPrintable(name));
        // The visible line is the divider's first child. value(0) gives null if there is no child,
        // and the check below turns that into a failure.
        QQuickItem *line = divider->childItems().value(0);
        QVERIFY(line);
        const QRectF drawn = line->mapRectToScene(QRectF(0, 0, line->width(), line->height())).translated(-origin);
        // Some device pixel's centre k + 0.5 lies inside the line.
        const qreal top = drawn.top() * pixelRatio, bottom = drawn.bottom() * pixelRatio;
        // A line from 10.5 to 11.5 gives 10 <= 11 and passes. One from 10.6 to 11.4 gives 11 <= 10
        // and fails: it lies between the centres at 10.5 and 11.5, so a renderer could leave it
        // out.
        QVERIFY2(std::ceil(top - 0.5) <= std::floor(bottom - 0.5),
                 qPrintable(name + u" spans "_s + QString::number(top) + u".."_s + QString::number(bottom)));
        QVERIFY(drawn.width() >= divider->width() - 0.5);
        // And that pixel shows the outline colour, not the background.
        int best = 1 << 30;
        // Samples the rows that the line touches, and one past its end, in the column at its
        // middle, and keeps the one closest to the outline colour. Rows beside the line show the
        // background and do not matter.
        for (int y = int(std::floor(top)); y <= int(std::ceil(bottom)); ++y)
            best = std::min(best, distance(image.pixelColor(int(drawn.center().x() * pixelRatio), y), outline));
        // The best row may be off by a third of the distance between background and outline. If
        // those are 60 apart, 20 still passes, which leaves room for rounding but not for a line
        // that has faded into the background.
        QVERIFY2(best * 3 <= distance(background, outline), qPrintable(name + u": "_s + QString::number(best)));
    }
}

void TestSettingsScreen::sliderTracksEndBeforeTheirValues_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// Each slider's track ends before the value text at its end, and the text shows whole.
void TestSettingsScreen::sliderTracksEndBeforeTheirValues() {
    QFETCH(QString, locale);
    SettingsScreenFixture f(locale);
    f.expand(u"timerSection"_s);
    for (const QString &tile : {u"workDurationTile"_s, u"breakDurationTile"_s, u"longBreakDurationTile"_s,
                                u"longBreakIntervalTile"_s}) {
        QQuickItem *slider = f.item(tile + u"Slider"_s);
        QQuickItem *value = f.item(tile + u"Value"_s);
        QVERIFY(slider && value);
        // A slider's background item is its track, which can be shorter than the slider itself, so
        // the track's own right edge is measured, in scene coordinates.
        auto *track = slider->property("background").value<QQuickItem *>();
        QVERIFY(track);
        const qreal trackEnd = track->mapToScene(QPointF(track->width(), 0)).x();
        // The width that the text needs, as opposed to the width of the item that holds it. If it
        // were larger the text would run out of its item; half a unit is allowed for rounding.
        const qreal textWidth = value->property("contentWidth").toReal();
        QVERIFY2(textWidth <= value->width() + 0.5, qPrintable(tile));
        // On one line: "4 pomodoros" broken inside its word read "4 / pomodoro / s".
        QCOMPARE(value->property("lineCount").toInt(), 1);
        // The text stands at the right edge of its item, so it starts at the item's width less its
        // own: a text of 50 in an item of 80 starts at 30. The track has to end before that point.
        const qreal textStart = value->mapToScene(QPointF(value->width() - textWidth, 0)).x();
        QVERIFY2(trackEnd < textStart,
                 qPrintable(tile + u": track ends at "_s + QString::number(trackEnd) + u", text starts at "_s +
                            QString::number(textStart)));
        QVERIFY(value->mapToScene(QPointF(value->width(), 0)).x() <= f.window->width());
        // All four tracks end at one place, also beside a longer value ("4 pomodoros").
        if (tile != u"workDurationTile"_s) {
            // The work slider is the reference for the other three, so a longer value text must
            // not shorten the track next to it.
            auto *firstTrack =
                f.item(u"workDurationTileSlider"_s)->property("background").value<QQuickItem *>();
            QCOMPARE(trackEnd, firstTrack->mapToScene(QPointF(firstTrack->width(), 0)).x());
        }
    }
}

namespace {
// The visible texts under `root` that are cut (elided or beyond their line limit).
void collectCut(QQuickItem *root, QStringList &out) {
    // An item hidden through its parent also reports itself as not visible, so leaving the branch
    // here loses no text that is on screen.
    if (!root->isVisible())
        return;
    // QQuickText is the C++ class behind the QML Text type. Asking by class name reaches types
    // derived from it as well and needs no private Qt header.
    if (root->inherits("QQuickText") && root->property("truncated").toBool())
        out << root->property("text").toString();
    for (QQuickItem *child : root->childItems())
        collectCut(child, out);
}
} // namespace

void TestSettingsScreen::noTextIsCutAtTheNarrowWidth_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// At the window's default width every label of the page shows whole: long ones take more lines.
void TestSettingsScreen::noTextIsCutAtTheNarrowWidth() {
    QFETCH(QString, locale);
    SettingsScreenFixture f(locale);
    // The width is the one under test; the large height gives the opened sections room below each
    // other.
    f.window->resize(360, 2400);
    for (const QString &section : {u"accountSection"_s, u"displaySection"_s, u"pomodoroEndSection"_s,
                                   u"deadlineSection"_s, u"timerSection"_s})
        f.expand(section);
    // Taking a picture makes the window lay out and draw at its new size, so the texts report
    // whether they are cut at this width and not at the former one. The picture itself is not
    // used.
    f.window->grabWindow();
    // Hidden rows are passed over when the texts are collected, so this makes sure that the row
    // with a long label is on screen and really gets checked.
    QVERIFY(f.item(u"forceFocusRow"_s)->isVisible());
    QStringList cut;
    collectCut(f.window->contentItem(), cut);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | "_s)));
}

void TestSettingsScreen::controlsByKeys() {
    SettingsScreenFixture f;
    QQuickView *w = f.window.get();
    // Keys go to the item with the active focus, and there is one only while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w));
    const auto key = [w](int k) {
        QTest::keyClick(w, Qt::Key(k));
        QTest::qWait(20);
    };
    const auto focusName = [w] { return w->activeFocusItem() ? w->activeFocusItem()->objectName() : QString(); };
    // Presses Tab from wherever the focus is now, and not at all if it is already there. It gives
    // up after 40 presses and returns false, so a control that cannot be reached fails the test
    // instead of looping for ever.
    const auto tabTo = [&](const QString &name) {
        for (int i = 0; i < 40 && focusName() != name; ++i)
            key(Qt::Key_Tab);
        return focusName() == name;
    };
    QObject *display = f.object(u"displaySection"_s);

    // A section header: Enter and Space flip it, Right opens and Left closes it.
    QVERIFY(tabTo(u"displaySectionHeader"_s));
    key(Qt::Key_Return);
    QVERIFY(display->property("expanded").toBool());
    key(Qt::Key_Left);
    QVERIFY(!display->property("expanded").toBool());
    key(Qt::Key_Right);
    QVERIFY(display->property("expanded").toBool());
    key(Qt::Key_Space);
    QVERIFY(!display->property("expanded").toBool());
    key(Qt::Key_Space);
    QVERIFY(display->property("expanded").toBool());
    // Lets the section finish opening, so that its controls can be reached by Tab.
    QTest::qWait(250);

    // A dropdown: Space opens its menu, the arrows move, Enter chooses.
    QVERIFY(tabTo(u"themeRowDropdown"_s));
    // The menu must be open before the arrows are pressed. It starts at the current choice, entry
    // 0 for the system theme, and two presses down lead to entry 2, the dark one.
    key(Qt::Key_Space);
    QObject *menu = f.object(u"themeRowDropdownMenu"_s);
    QTRY_VERIFY(menu->property("opened").toBool());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    QTRY_COMPARE(f.settings().themeMode, ThemeMode::dark);
    QTRY_VERIFY(!menu->property("visible").toBool());
    // The focus has to come back to the dropdown once the menu is gone; otherwise the next Tab
    // would start from some other place.
    QTRY_COMPARE(focusName(), u"themeRowDropdown"_s);

    // A switch row: Space and Enter flip it; the switch inside is not a stop of its own.
    QVERIFY(tabTo(u"use12HourRow"_s));
    key(Qt::Key_Space);
    QTRY_VERIFY(f.settings().use12HourFormat);
    // Key_Enter is the key on the number pad and Key_Return the main one, which the section header
    // above was tried with.
    key(Qt::Key_Enter);
    QTRY_VERIFY(!f.settings().use12HourFormat);
    // One press must lead from this row straight to the next one. If the switch inside took the
    // focus as well, it would be the item found here.
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"autostartRow"_s);

    // A slider: the arrows move it a division at a time.
    QVERIFY(tabTo(u"timerSectionHeader"_s));
    key(Qt::Key_Return);
    QTest::qWait(250);
    QVERIFY(tabTo(u"workDurationTileSlider"_s));
    // Read instead of assumed, so the check holds for whatever the setting is, provided one more
    // step of 5 still fits below the top of 60.
    const int work = f.settings().workDuration;
    key(Qt::Key_Right);
    QTRY_COMPARE(f.settings().workDuration, work + 5);
    key(Qt::Key_Left);
    QTRY_COMPARE(f.settings().workDuration, work);
}

// Makes the main() that runs the class. The moc file is included after it because the class with
// Q_OBJECT is declared in this source file and not in a header; without it the meta-object code
// would be missing at link time.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
