/*
 * Checks that the texts reach QML through the Strings singleton and follow a change of language
 * while the program runs. A fixed list of keys is matched against the meta-object, where plain
 * texts must be notifying properties and formatters invokable methods. Other tests create small
 * inline QML objects, switch the language on the C++ side and read the bound properties back. They
 * also settle which Strings object an engine uses: the one registered for the run, which the
 * engine must not destroy, or one the engine makes for itself.
 */
#include "core/strings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Every key screens use, plain texts and formatters alike.
static const char *const kAllKeys[] = {"cancel",
                                       "confirm",
                                       "confirmCap",
                                       "save",
                                       "delete",
                                       "close",
                                       "plant",
                                       "start",
                                       "pause",
                                       "resumeAction",
                                       "appTitle",
                                       "startUpFailed",
                                       "startUpStoreFailed",
                                       "startUpStoreBusyHint",
                                       "startUpStoreDamagedHint",
                                       "saveFailedBusy",
                                       "saveFailedFull",
                                       "saveFailedReadOnly",
                                       "saveFailedMoved",
                                       "saveFailedDisk",
                                       "saveFailedOther",
                                       "tabPotato",
                                       "tabTomato",
                                       "tabWarehouse",
                                       "cancelPomodoro",
                                       "cancelRest",
                                       "attributionNeedSelect",
                                       "pomodoroCounters",
                                       "todayCompletedCount",
                                       "addTaskHint",
                                       "settingsTooltip",
                                       "plantPotato",
                                       "plantSubPotato",
                                       "editPotato",
                                       "potatoNameHint",
                                       "estimatedPomodoros",
                                       "notesOptional",
                                       "notSet",
                                       "scheduleLabel",
                                       "scheduleModeOneOff",
                                       "scheduleModeRepeat",
                                       "scheduleCancel",
                                       "widgetQuickAddHint",
                                       "quickAddCancel",
                                       "quickAddPlant",
                                       "reminderTime",
                                       "noReminder",
                                       "reminderDaysSameDay",
                                       "reminderDaysOneDay",
                                       "reminderDaysOneWeek",
                                       "reminderDaysCustom",
                                       "reminderDaysNBefore",
                                       "reminderMinutes0",
                                       "reminderMinutes15",
                                       "reminderMinutes30",
                                       "reminderMinutes60",
                                       "reminderMinutes120",
                                       "timeReminderLabel",
                                       "dateOnlyReminderLabel",
                                       "defaultReminderTimeLabel",
                                       "preferencesTitle",
                                       "sectionAccount",
                                       "sectionInterfaceDisplay",
                                       "sectionDeadlineReminder",
                                       "sectionPomodoroEndReminder",
                                       "sectionTimer",
                                       "language",
                                       "langEn",
                                       "langZh",
                                       "theme",
                                       "themeSystem",
                                       "themeLight",
                                       "themeDark",
                                       "use12Hour",
                                       "autostart",
                                       "notifyModeLabel",
                                       "forceFocusLabel",
                                       "forceFocusSub",
                                       "workDuration",
                                       "breakDuration",
                                       "longBreakDuration",
                                       "longBreakInterval",
                                       "minutesUnit",
                                       "pomodorosUnit",
                                       "workBellPicker",
                                       "breakBellPicker",
                                       "countrySearchHint",
                                       "loginErrorNotALink",
                                       "loginErrorNoSession",
                                       "loginErrorOneTimeCode",
                                       "loginErrorUnavailable",
                                       "today",
                                       "thisWeekRange",
                                       "todayHarvestSummary",
                                       "formatLongDate",
                                       "noRecords",
                                       "noPotatoRankingRecords",
                                       "potatoRankingTitle",
                                       "periodTagTitle",
                                       "tagDonutTitle",
                                       "untagged",
                                       "viewDetailedRecords",
                                       "chartDailyAverage",
                                       "rangeDetailSheetTitle",
                                       "customRangePickHint",
                                       "customRangePickAction",
                                       "customGrainPickPrompt",
                                       "customGrainDay",
                                       "customGrainMonth",
                                       "customGrainYear",
                                       "customGrainDayHint",
                                       "customGrainMonthHint",
                                       "customGrainYearHint",
                                       "allTimeTotalTasks",
                                       "allTimeTotalPomodoros",
                                       "myWarehouse",
                                       "confirmDeleteDaysMsg",
                                       "confirmDeleteSelectedMsg",
                                       "confirmDeleteTasksMsg",
                                       "confirmUncompleteTasksMsg",
                                       "pomodoroDetailTitle",
                                       "pomodoroMinutes",
                                       "minutesLabel",
                                       "statusLabel",
                                       "typeLabel",
                                       "durationLabel",
                                       "timeLabel",
                                       "noteLabel",
                                       "noNote",
                                       "editNoteTitle",
                                       "attributedPotatoLabel",
                                       "noAttribution",
                                       "sessionStatusCompleted",
                                       "sessionStatusAbandoned",
                                       "sessionTypeWork",
                                       "sessionTypeBreak",
                                       "leaderboardTabTitle",
                                       "leaderboardRefreshHint",
                                       "leaderboardTopCountries",
                                       "leaderboardCountryStats",
                                       "leaderboardAvgPerDay"};

// The slots need no shared setup, as each creates its own Strings or engine. Where a Strings
// object is registered for an engine, it is declared first so that it is destroyed after the
// engine that uses it.
class TestStrings : public QObject {
    Q_OBJECT
private slots:
    void everyKeyReachesQml();
    void propertiesFollowTheLanguage();
    void switchingNotifiesOnlyOnChange();
    void qmlBindingsFollowASwitch();
    void engineWithoutRunTextsMakesItsOwn();
    void badWeekdayRaisesAScriptError();
    void ofNeedsAnEngine();
};

namespace {

// Wraps the body in a complete QML document and creates it at once from memory. The caller owns
// the result and must destroy it before the engine. If the document does not compile or cannot be
// created, the errors are logged and null is returned, so callers check the pointer first.
QObject *createQml(QQmlEngine *engine, const QByteArray &body) {
    QQmlComponent component(engine);
    component.setData("import QtQml\nimport Quillmere\nQtObject {\n" + body + "\n}\n", QUrl(u"inline.qml"_s));
    QObject *object = component.create();
    if (!object)
        qWarning() << component.errors();
    return object;
}

} // namespace

void TestStrings::everyKeyReachesQml() {
    // Pins the length of the list. With the count check at the end, it fixes the split: the keys
    // that are not properties, 141 less textKeyCount, have to be found as methods.
    QCOMPARE(std::size(kAllKeys), 141u);
    const QMetaObject &meta = Strings::staticMetaObject;
    QSet<QString> methods;
    // Starting at methodOffset leaves out what is inherited from QObject. The type filter then
    // drops signals and slots, so that only invokable methods count as formatters.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Method)
            methods.insert(QString::fromLatin1(meta.method(i).name()));
    int plain = 0;
    for (const char *key : kAllKeys) {
        // indexOfProperty gives -1 when there is no such property, and that sends the key to the
        // method check. A key that is neither fails there under its own name.
        const int p = meta.indexOfProperty(key);
        if (p >= 0) {
            ++plain;
            // QML re-evaluates a binding only when a property it has read signals a change. A text
            // property without a notify signal, or with a different one, would keep showing the
            // old language after a switch.
            QVERIFY2(meta.property(p).hasNotifySignal(), key);
            QCOMPARE(meta.property(p).notifySignal().name(), QByteArray("languageChanged"));
        } else {
            QVERIFY2(methods.contains(QString::fromLatin1(key)), key);
        }
    }
    // Ties the list to the enum: a new plain text has to be added to kAllKeys as well, or the
    // counts no longer agree.
    QCOMPARE(plain, textKeyCount);
}

// Reads every text by its run-time name, as QML does, and compares it with the table for that
// language. This catches a property that is wired to the wrong key, which the check on names alone
// would let pass.
void TestStrings::propertiesFollowTheLanguage() {
    Strings strings;
    // A new Strings starts in Chinese, so the first pass reads the starting language and the
    // second one follows a real switch to English.
    for (const QString &code : {u"zh"_s, u"en"_s}) {
        strings.setLocaleName(code);
        const auto texts = appStringsFor(code);
        for (int k = 0; k < textKeyCount; ++k) {
            const auto key = static_cast<TextKey>(k);
            const QString name = AppLocalizations::keyName(key);
            const QVariant value = strings.property(name.toLatin1().constData());
            // property() returns an invalid variant for an unknown name, and that converts to
            // empty text. A missing property therefore fails here, with its language and name in
            // the message.
            QVERIFY2(!value.toString().isEmpty(), qPrintable(code + u' ' + name));
            QCOMPARE(value.toString(), texts->text(key));
        }
    }
}

void TestStrings::switchingNotifiesOnlyOnChange() {
    Strings strings;
    QCOMPARE(strings.localeName(), u"zh"_s);
    QVERIFY(strings.isZh());
    QSignalSpy spy(&strings, &Strings::languageChanged);
    // Setting the language that is already active must stay silent, otherwise each binding would
    // be evaluated again for nothing.
    strings.setLocaleName(u"zh"_s);
    QCOMPARE(spy.count(), 0);
    strings.setLocaleName(u"en"_s);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!strings.isZh());
    QVERIFY(!strings.texts()->isZh());
    // The expectation has to be set before the call that logs. It keeps the warning out of the
    // output and also fails the test if the warning never comes. The pattern is unanchored, so it
    // matches inside a longer message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unsupported locale \"fr\""_s));
    strings.setLocaleName(u"fr"_s);
    // A refused language changes nothing: there is no second signal, and English stays active
    // instead of a fallback to the starting language.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(strings.localeName(), u"en"_s);
    // A holder of the old texts keeps its language.
    const auto held = strings.texts();
    strings.setLocaleName(u"zh"_s);
    QCOMPARE(held->localeName(), u"en"_s);
}

void TestStrings::qmlBindingsFollowASwitch() {
    Strings strings(u"zh"_s);
    {
        // The engine lives in an inner scope so that it is destroyed while strings still exists,
        // which the last check of this test depends on.
        QQmlEngine engine;
        // The instance has to be registered before the QML object is created, because its bindings
        // ask for Strings as soon as they are first evaluated.
        RunInstance<Strings>::set(&strings);
        std::unique_ptr<QObject> item(createQml(&engine, R"(
            property string plain: Strings.cancel
            property string keyword: Strings.delete
            property string counted: Strings.fmt.todayCompletedCount(1)
            property string weekday: Strings.fmt.weekdayLabel(1)
            property string flag: Strings.countryFlagEmoji("cn")
            property bool zh: Strings.zh)"));
        QVERIFY(item);
        QCOMPARE(item->property("plain").toString(), u"\u53d6\u6d88"_s);
        // QML can read this property as Strings.delete, since JavaScript allows a keyword after a
        // dot. In C++ the same text needs the getter name delete_.
        QCOMPARE(item->property("keyword").toString(), u"\u5220\u9664"_s);
        QCOMPARE(item->property("counted").toString(),
                 u"\u4eca\u65e5\u5df2\u5b8c\u6210 1 \u4e2a\u756a\u8304"_s);
        QCOMPARE(item->property("weekday").toString(), u"\u5468\u4e00"_s);
        QCOMPARE(item->property("zh").toBool(), true);
        // A flag emoji consists of two regional indicator characters. Each lies outside the basic
        // plane and takes two UTF-16 units, so the size is 2 x 2 = 4.
        QCOMPARE(item->property("flag").toString().size(), 4);

        // From here nothing touches the QML object: the new values can only come from bindings
        // re-evaluated by the change signal. A method call alone gives a binding nothing to track,
        // so the counted and weekday texts depend on the read of Strings.fmt.
        strings.setLocaleName(u"en"_s);
        QCOMPARE(item->property("plain").toString(), u"Cancel"_s);
        QCOMPARE(item->property("keyword").toString(), u"Delete"_s);
        QCOMPARE(item->property("counted").toString(), u"1 pomodoro completed today"_s);
        QCOMPARE(item->property("weekday").toString(), u"Mon"_s);
        QCOMPARE(item->property("zh").toBool(), false);
        // Compares addresses: the QML side must use this very object, not a copy or a second
        // instance that happens to hold the same language.
        QCOMPARE(Strings::of(item.get()), &strings);
    }
    // The engine did not take the run's instance with it.
    QCOMPARE(strings.cancel(), u"Cancel"_s);
}

// No instance is registered in this test, and the one from the test before has gone out of scope
// by now. The engine must then supply its own Strings, starting in Chinese like any other new one.
void TestStrings::engineWithoutRunTextsMakesItsOwn() {
    QQmlEngine engine;
    std::unique_ptr<QObject> item(createQml(&engine, "property string title: Strings.tabTomato"));
    QVERIFY(item);
    QCOMPARE(item->property("title").toString(), u"\u756a\u8304"_s);
    // The pointer is only borrowed: this object came with the engine and must not be deleted here
    // or used after the engine is gone.
    Strings *own = Strings::of(item.get());
    QVERIFY(own);
    own->setLocaleName(u"en"_s);
    QCOMPARE(item->property("title").toString(), u"Tomato"_s);
}

// Asks for weekday 8 from a script. The call must surface as a JavaScript RangeError that the
// script can catch, instead of a C++ exception passing through the engine. The function returns
// the error's name, so the outcome can be read as plain text.
void TestStrings::badWeekdayRaisesAScriptError() {
    Strings strings;
    QQmlEngine engine;
    RunInstance<Strings>::set(&strings);
    std::unique_ptr<QObject> item(createQml(&engine, R"(
        function attempt(day) {
            try { return "ok:" + Strings.weekdayShortLabel(day) } catch (e) { return e.name }
        })"));
    QVERIFY(item);
    QVariant result;
    // A QML function without type annotations takes and returns QVariant, so both the argument and
    // the result must be declared as such or the method is not found.
    QVERIFY(
        QMetaObject::invokeMethod(item.get(), "attempt", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, 8)));
    QCOMPARE(result.toString(), u"RangeError"_s);
    // Uses the same object again with 7, the highest valid day. It shows both that the limit is
    // inclusive and that the engine still works after the error.
    QVERIFY(
        QMetaObject::invokeMethod(item.get(), "attempt", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, 7)));
    QCOMPARE(result.toString(), u"ok:\u65e5"_s);
}

// Strings::of finds its answer through the QML engine an object belongs to. A plain QObject has
// none, and neither does null; both raise std::logic_error, so callers never have to test for a
// null result in these cases.
void TestStrings::ofNeedsAnEngine() {
    QObject loose;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Strings::of(&loose));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Strings::of(nullptr));
}

QTEST_MAIN(TestStrings)
#include "tst_strings.moc"
