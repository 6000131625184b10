// The app by keyboard: where the focus goes when a layer or a control goes away
// (a cancelled tomato's buttons, a custom range picked, the schedule sheet opened again), the
// break-end question and the row menu showing where Enter goes, and the attribution sheet's Tab
// order as it is drawn. Started through the real start-up as tst_walk is; every route fails if
// any mouse event reaches the window.

#include "app/app_startup.h"
#include "core/app_identity.h"
#include "features/timer/timer_persistence.h"
#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QDateTime>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// An English store with a short break after the first tomato: idle, its 300 seconds to come, or
// running, to end a few seconds after the launch.
StoreSetup aBreak(bool running) {
    StoreSetup setup = english();
    setup.settings << qMakePair(QString::fromLatin1(TimerKeys::phase), QStringLiteral("rest"))
                   << qMakePair(QString::fromLatin1(TimerKeys::status),
                                running ? QStringLiteral("running") : QStringLiteral("idle"))
                   << qMakePair(QString::fromLatin1(TimerKeys::totalSeconds), QStringLiteral("300"))
                   << qMakePair(QString::fromLatin1(TimerKeys::completedWorkCount), QStringLiteral("1"));
    if (running)
        setup.settings << qMakePair(QString::fromLatin1(TimerKeys::endAt),
                                    formatTimerEndAt(QDateTime::currentDateTime().addSecs(6)));
    else
        setup.settings << qMakePair(QString::fromLatin1(TimerKeys::remainingSeconds), QStringLiteral("300"));
    return setup;
}

} // namespace

class TestWalkKeysFocusBack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void keysCancelHandsTheFocusToStart();
    void keysBreakEndShowsItsDefault();
    void keysRowMenuShowsItsCurrentEntry();
    void keysCustomRangeGivesTheFocusBack();
    void keysScheduleSheetStartsOnTheMode();
};

// By keys alone: "Cancel rest" of a break and "Cancel pomodoro" confirmed in the question take
// their button away; Start, in its place, has the focus with its ring, and Space starts a tomato.
void TestWalkKeysFocusBack::keysCancelHandsTheFocusToStart() {
    Launch launch(false, aBreak(false));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY_STEP(keysOpenTab(walk, 1));
    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("cancelButton")));
    QVERIFY_FOCUS_RING(walk, "startButton");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));

    QVERIFY_TAB_TO(walk, "cancelButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitOpened(walk, QStringLiteral("abandonDialog")));
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "confirmAbandonButton");
    walk.key(Qt::Key_Return);
    QVERIFY(walk.waitGone(QStringLiteral("cancelButton")));
    QTRY_COMPARE_WITH_TIMEOUT(sqlValue(launch.file(), QStringLiteral("SELECT status FROM pomodoro_sessions "
                                                                     "WHERE type = 'work'")),
                              QStringLiteral("abandoned"), Walker::kTimeoutMs);
    QVERIFY_FOCUS_RING(walk, "startButton");
    saveShot(walk, QStringLiteral("cancelled"));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QVERIFY(walk.focusIn(QStringLiteral("pauseButton")));
    QCOMPARE(walk.pointerEvents(), 0);
}

// A break that ends while nobody touches the app: the question shows its default, "Start next
// pomodoro", with its ring, so that Enter plainly starts the next tomato; Tab goes to "Rest a
// bit more".
void TestWalkKeysFocusBack::keysBreakEndShowsItsDefault() {
    Launch launch(false, aBreak(true));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("breakEndDialog")); }, 60000));
    QVERIFY_FOCUS_RING(walk, "startNextButton");
    saveShot(walk, QStringLiteral("break-end"));
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "restAgainButton");
    walk.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY_FOCUS_RING(walk, "startNextButton");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] {
        QObject *dialog = walk.object(QStringLiteral("breakEndDialog"));
        return dialog && !dialog->property("visible").toBool();
    }));
    QVERIFY(walk.waitNamed(QStringLiteral("pauseButton")));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the menu key opens a row's menu with its first entry shown as the one Enter
// takes; Down moves the ring on, Escape gives the row its focus back.
void TestWalkKeysFocusBack::keysRowMenuShowsItsCurrentEntry() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndGoTo(launch, QStringLiteral("Water the plants")));
    walk.key(Qt::Key_Menu);
    QVERIFY(waitOpened(walk, QStringLiteral("taskMenu")));
    QVERIFY_FOCUS_RING(walk, "menuPin");
    saveShot(walk, QStringLiteral("row-menu"));
    walk.key(Qt::Key_Down);
    QVERIFY_FOCUS_RING(walk, "menuEdit");
    walk.key(Qt::Key_Escape);
    QVERIFY(waitFor([&] { return focusOnRow(walk, QStringLiteral("Water the plants")) && ringShows(walk); }));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a custom range of days, then of months, confirmed in its dialog: the range
// bar's "Pick", which took the place of the card that asked, has the focus with its ring, and
// "Custom" stays in view.
void TestWalkKeysFocusBack::keysCustomRangeGivesTheFocusBack() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY_STEP(keysOpenTab(walk, 2, Qt::Key_Return));
    QVERIFY_TAB_TO(walk, "modeTab5");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("grainCard0")));
    QVERIFY_TAB_TO(walk, "grainCard0");
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY_TAB_TO(walk, "dayRangeConfirm");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("dayRangeDialog")));
    QVERIFY_FOCUS_RING(walk, "customRangeRepick");
    QVERIFY(waitTabReady(walk, 2));
    QVERIFY(walk.focusIn(QStringLiteral("customRangeRepick")));
    QVERIFY(walk.named(QStringLiteral("modeTab5")));
    saveShot(walk, QStringLiteral("custom-range-picked"));

    walk.key(Qt::Key_Space);
    QVERIFY_FOCUS_RING(walk, "grainCard0");
    walk.key(Qt::Key_Tab);
    QVERIFY_FOCUS_RING(walk, "grainCard1");
    walk.key(Qt::Key_Space);
    QVERIFY(waitOpened(walk, QStringLiteral("yearMonthRangeDialog")));
    QVERIFY_TAB_TO(walk, "yearMonthConfirm");
    walk.key(Qt::Key_Return);
    QVERIFY(waitClosed(walk, QStringLiteral("yearMonthRangeDialog")));
    QVERIFY_FOCUS_RING(walk, "customRangeRepick");
    QVERIFY(walk.named(QStringLiteral("modeTab5")));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: the schedule sheet starts on its mode at every opening, whatever had the focus
// when it last closed: Cancel, or a weekday chip of a weekly rule that the next opening (one-off
// again) does not show.
void TestWalkKeysFocusBack::keysScheduleSheetStartsOnTheMode() {
    Launch launch(false, english());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;

    QVERIFY(keysAddAndSchedule(launch, QStringLiteral("Water the plants")));
    QVERIFY_FOCUS_RING(walk, "segment0");
    QVERIFY_TAB_TO(walk, "scheduleCancel");
    walk.key(Qt::Key_Return);
    QVERIFY_STEP(keysReopenSchedule(walk));
    QVERIFY_FOCUS_RING(walk, "segment0");

    QVERIFY_TAB_TO(walk, "segment1");
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return scheduleMode(walk) == 1; }));
    QVERIFY_TAB_TO(walk, "typeChip-weekly");
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("weekdayChip-1")));
    QVERIFY_TAB_TO(walk, "weekdayChip-1");
    walk.key(Qt::Key_Escape);
    QVERIFY_STEP(keysReopenSchedule(walk));
    QCOMPARE(scheduleMode(walk), 0);
    QVERIFY_FOCUS_RING(walk, "segment0");
    saveShot(walk, QStringLiteral("schedule-reopened"));
    walk.key(Qt::Key_Escape);
    QCOMPARE(walk.pointerEvents(), 0);
}

QTEST_MAIN(TestWalkKeysFocusBack)
#include "tst_walk_keys_focus_back.moc"
