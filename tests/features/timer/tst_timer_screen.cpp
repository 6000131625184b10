/*
 * Checks the timer tab at two levels: the view model by itself, through its getters and change
 * signals, and the real QML screen in a window. Screen tests build a Screen, push state with
 * setTimer or setCounts, then read QML items found by objectName, so those names must match
 * between the QML and this code. Clicks and keys end in actions that only add to counters. Nothing
 * runs a clock or feeds an action back into the model, so the state stays as the test last pushed
 * it.
 */
#include "core/strings.h"
#include "core/theme/theme.h"
#include "core/theme/theme_data.h"
#include "features/timer/timer_ring.h"
#include "features/timer/timer_view_model.h"
#include "support/qml_warnings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and the
// engine cannot load its module.
Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using TimerView = TimerViewModel::TimerView;

namespace {

// Builds the state a test pushes into the model. The display time comes from the remaining
// seconds, so the two always agree: 750 gives "12:30" and 1499 gives "24:59". Minutes are not
// folded into hours.
TimerView view(const QString &phase, const QString &status, int total, int remaining) {
    const auto pad = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return TimerView{phase, status, total, remaining, pad(remaining / 60) + u':' + pad(remaining % 60)};
}

// The timer tab in a window of its own, over a view model whose actions are counted.
struct Screen {
    // Loads the screen at once, so the order matters: import path, strings and the initial "timer"
    // property must be in place before setSource creates the root item and evaluates its bindings.
    explicit Screen(const QString &locale = QStringLiteral("en")) : strings(locale) {
        // The lambdas capture this, so a Screen has to stay at one address. They only count: after
        // a click on start the model still holds the old status until the test calls setTimer.
        model = std::make_unique<TimerViewModel>(TimerViewModel::Actions{
            [this] { ++starts; }, [this] { ++pauses; }, [this] { ++resumes; }, [this] { ++abandons; }});
        window.engine()->addImportPath(QStringLiteral("qrc:/"));
        RunInstance<Strings>::set(&strings);
        window.setInitialProperties({{QStringLiteral("timer"), QVariant::fromValue(model.get())}});
        // The root item follows the window, so the layout tests see the 360 pixel width set here.
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(360, 640);
        window.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/timer/TimerScreen.qml")));
        window.show();
    }

    // Searches the whole object tree under the root. The result is null if the QML failed to load,
    // the name is unknown, or the object is not a QQuickItem.
    QQuickItem *item(const char *name) const {
        return window.rootObject() ? window.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name))
                                   : nullptr;
    }
    // Also finds objects that are not items. A Qt Quick Controls popup is not a QQuickItem, so
    // item() would give null for one.
    QObject *object(const char *name) const {
        return window.rootObject() ? window.rootObject()->findChild<QObject *>(QString::fromLatin1(name))
                                   : nullptr;
    }
    // The marker tells a missing item from one whose text is empty.
    QString text(const char *name) const {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing>");
    }
    // isVisible() also takes the parents into account, so an item inside a hidden container counts
    // as not shown.
    bool shown(const char *name) const {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    // A failed QVERIFY2 records the failure and returns from this helper only; the calling test
    // goes on to its next line.
    void click(const char *name) {
        QQuickItem *i = item(name);
        QVERIFY2(i && i->isVisible(), name);
        // Lets the layouts place the item first.
        window.grabWindow();
        // Scene coordinates match window coordinates here. A 100 by 40 item at (130, 500) is
        // clicked at (180, 520).
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // The key goes to the window, so the item with active focus receives it.
    void key(int key) { QTest::keyClick(&window, Qt::Key(key)); }
    // Empty both when nothing has the focus and when the focused item has no objectName.
    QString focusName() const { return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString(); }

    // Members are destroyed in reverse order, so the window and its QML go first, while the
    // strings and the model they use still exist. Keep these two declared above the window.
    Strings strings;
    std::unique_ptr<TimerViewModel> model;
    QQuickView window;
    int starts = 0;
    int pauses = 0;
    int resumes = 0;
    int abandons = 0;
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The names of such a pair must stay in step.
class TestTimerScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and again before each data row, so the warning check is set up anew
    // every time.
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void progress_data();
    void progress();
    void counters_data();
    void counters();
    void aTickNotifiesOnlyTheRingAndTheTime();
    void countsKeepTheirLastValue();
    void buttonsFollowStatusAndPhase_data();
    void buttonsFollowStatusAndPhase();
    void buttonLinesAreCentred_data();
    void buttonLinesAreCentred();
    void cancelDialogButtonsShareABaseline_data();
    void cancelDialogButtonsShareABaseline();
    void phaseHeader_data();
    void phaseHeader();
    void cancellingWorkAsksFirst();
    void cancellingABreakDoesNotAsk();
    void buttonsAndDialogByKeys();
    void todayCount_data();
    void todayCount();
    void ringColourFollowsThePhase();
};

// Runs once, before the first test. The font decides text widths, and with them whether the
// buttons fit on one line in buttonLinesAreCentred.
void TestTimerScreen::initTestCase() {
    Theme::installApplicationFont();
}

void TestTimerScreen::progress_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("remaining");
    // Row values must have exactly the column's type, so these are written 1.0 and 0.0 rather than
    // as integers.
    QTest::addColumn<qreal>("progress");
    // This row and the next have the same times. Only the status separates a full ring while idle
    // from an empty one at the start of a run.
    QTest::newRow("idle is a full ring") << "idle" << 1500 << 1500 << 1.0;
    QTest::newRow("started") << "running" << 1500 << 1500 << 0.0;
    QTest::newRow("halfway through 25 minutes") << "running" << 1500 << 750 << 0.5;
    // Progress is the elapsed share: (300 - 60) / 300 = 0.8. Pausing does not reset it.
    QTest::newRow("paused") << "paused" << 300 << 60 << 0.8;
    // A total of zero must give 0, not the result of dividing zero by zero.
    QTest::newRow("no length") << "running" << 0 << 0 << 0.0;
}

// Needs no window: progress is computed by the model from the pushed timer alone.
void TestTimerScreen::progress() {
    QFETCH(QString, status);
    QFETCH(int, total);
    QFETCH(int, remaining);
    QFETCH(qreal, progress);
    TimerViewModel model;
    model.setTimer(view(QStringLiteral("work"), status, total, remaining));
    QCOMPARE(model.progress(), progress);
}

// While work runs or is paused, the numbers name the pomodoro in progress, one above the completed
// counts: 2 and 10 become #3 and #11. When idle they are the counts themselves. Breaks hide the
// line, and so do zero counts when idle.
void TestTimerScreen::counters_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("english");
    QTest::newRow("never a tomato") << "work"
                                    << "idle" << 0 << 0 << false << "";
    QTest::newRow("first of the day after ten") << "work"
                                                << "running" << 0 << 10 << true << "#1 today · #11 in basket";
    QTest::newRow("paused keeps the ordinals") << "work"
                                               << "paused" << 2 << 10 << true << "#3 today · #11 in basket";
    QTest::newRow("idle shows the counts") << "work"
                                           << "idle" << 2 << 10 << true << "#2 today · #10 in basket";
    QTest::newRow("breaks show none") << "rest"
                                      << "running" << 2 << 10 << false << "";
    QTest::newRow("long breaks show none") << "longRest"
                                           << "idle" << 2 << 10 << false << "";
}

// Checks the model's flag and the QML item separately, so a broken binding shows up even when the
// model is right.
void TestTimerScreen::counters() {
    QFETCH(QString, phase);
    QFETCH(QString, status);
    QFETCH(int, today);
    QFETCH(int, total);
    QFETCH(bool, visible);
    QFETCH(QString, english);

    Screen screen;
    screen.model->setCounts(today, total);
    screen.model->setTimer(view(phase, status, 1500, 1200));
    QCOMPARE(screen.model->countersVisible(), visible);
    QCOMPARE(screen.shown("pomodoroCounters"), visible);
    // Hidden rows carry an empty filler for the text, so it is compared only when the line is
    // visible.
    if (visible)
        QCOMPARE(screen.text("pomodoroCounters"), english);
}

void TestTimerScreen::aTickNotifiesOnlyTheRingAndTheTime() {
    TimerViewModel model;
    model.setCounts(3, 12);
    model.setTimer(view(QStringLiteral("work"), QStringLiteral("running"), 1500, 1500));
    // The spies are created after the first state is set, so they record only what the later calls
    // change.
    QSignalSpy phase(&model, &TimerViewModel::phaseChanged);
    QSignalSpy status(&model, &TimerViewModel::statusChanged);
    QSignalSpy progress(&model, &TimerViewModel::progressChanged);
    QSignalSpy time(&model, &TimerViewModel::displayTimeChanged);
    QSignalSpy counters(&model, &TimerViewModel::countersChanged);
    QSignalSpy today(&model, &TimerViewModel::todayCountChanged);

    // One second passes: 1500 to 1499. Only the ring and the time may notify, so a tick does not
    // make the rest of the screen update.
    model.setTimer(view(QStringLiteral("work"), QStringLiteral("running"), 1500, 1499));
    QCOMPARE(progress.size(), 1);
    QCOMPARE(time.size(), 1);
    // Sizes cannot be negative, so a sum of zero means that none of the four signals was emitted.
    QCOMPARE(phase.size() + status.size() + counters.size() + today.size(), 0);

    // Pausing changes the buttons, not the ordinals or the ring.
    model.setTimer(view(QStringLiteral("work"), QStringLiteral("paused"), 1500, 1499));
    // Spies add up over the whole test. Progress still at 1 means that pausing emitted nothing
    // new.
    QCOMPARE(status.size(), 1);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(counters.size(), 0);
}

// An empty optional leaves the stored count alone: 0 before any count has arrived, then 4 and 9
// after the real ones.
void TestTimerScreen::countsKeepTheirLastValue() {
    TimerViewModel model;
    model.setCounts(std::nullopt, std::nullopt);
    QCOMPARE(model.todayCount(), 0);
    model.setCounts(4, 9);
    model.setCounts(std::nullopt, std::nullopt);
    QCOMPARE(model.todayCount(), 4);
    // No timer was set, so the ordinal is the plain count, without the extra one for a pomodoro in
    // progress.
    QCOMPARE(model.totalOrdinal(), 9);
}

// An empty cancelText means the cancel button must be hidden. Idle work has nothing to cancel,
// whereas an idle break can still be cancelled.
void TestTimerScreen::buttonsFollowStatusAndPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("primaryText");
    QTest::addColumn<QString>("cancelText");
    QTest::newRow("idle work") << "work"
                               << "idle"
                               << "startButton"
                               << "Start"
                               << "";
    QTest::newRow("running work") << "work"
                                  << "running"
                                  << "pauseButton"
                                  << "Pause"
                                  << "Cancel pomodoro";
    QTest::newRow("paused work") << "work"
                                 << "paused"
                                 << "resumeButton"
                                 << "Resume"
                                 << "Cancel pomodoro";
    QTest::newRow("idle break") << "rest"
                                << "idle"
                                << "startButton"
                                << "Start"
                                << "Cancel rest";
    QTest::newRow("running long break") << "longRest"
                                        << "running"
                                        << "pauseButton"
                                        << "Pause"
                                        << "Cancel rest";
}

void TestTimerScreen::buttonsFollowStatusAndPhase() {
    QFETCH(QString, phase);
    QFETCH(QString, status);
    QFETCH(QString, primary);
    QFETCH(QString, primaryText);
    QFETCH(QString, cancelText);

    Screen screen;
    screen.model->setTimer(view(phase, status, 1500, 1000));
    // Reads the text without checking visibility; the click below fails if the button is hidden.
    QCOMPARE(screen.text(primary.toLatin1().constData()), primaryText);
    QCOMPARE(screen.shown("cancelButton"), !cancelText.isEmpty());
    if (!cancelText.isEmpty())
        QCOMPARE(screen.text("cancelButton"), cancelText);

    // The temporary byte array lives until the end of the full expression, which covers the whole
    // click call.
    screen.click(primary.toLatin1().constData());
    // The status decides which action the primary button must trigger, and one click must trigger
    // it exactly once.
    if (status == QLatin1String("running"))
        QCOMPARE(screen.pauses, 1);
    else if (status == QLatin1String("paused"))
        QCOMPARE(screen.resumes, 1);
    else
        QCOMPARE(screen.starts, 1);
}

void TestTimerScreen::buttonLinesAreCentred_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("status");
    // Says whether the two buttons need a line each at the default width. This depends on the
    // translated texts and the font, so a change to either can flip a row.
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("en running work") << "en"
                                     << "work"
                                     << "running" << true;
    QTest::newRow("en paused work") << "en"
                                    << "work"
                                    << "paused" << true;
    QTest::newRow("en idle break") << "en"
                                   << "rest"
                                   << "idle" << false;
    QTest::newRow("zh running work") << "zh"
                                     << "work"
                                     << "running" << false;
    QTest::newRow("zh paused work") << "zh"
                                    << "work"
                                    << "paused" << false;
    QTest::newRow("idle work") << "en"
                               << "work"
                               << "idle" << false;
}

// At the default width: both buttons on one line, the pair centred; or, when they do not fit
// (English while a tomato runs), one line each, each centred, 12 apart.
void TestTimerScreen::buttonLinesAreCentred() {
    QFETCH(QString, locale);
    QFETCH(QString, phase);
    QFETCH(QString, status);
    QFETCH(bool, wrapped);
    Screen screen(locale);
    screen.model->setTimer(view(phase, status, 1500, 1000));
    // Rendering a frame makes the layouts settle before positions are read.
    screen.window.grabWindow();
    const qreal centre = screen.window.width() / 2.0;
    QList<QRectF> boxes;
    // The list puts the cancel button last, so boxes[0] is the primary button and boxes[1] is
    // cancel. The gap checks below rely on that order.
    for (const char *name : {"startButton", "pauseButton", "resumeButton", "cancelButton"})
        if (QQuickItem *b = screen.item(name); b && b->isVisible())
            boxes << QRectF(b->mapToScene(QPointF(0, 0)), b->size());
    QVERIFY(!boxes.isEmpty());
    // Wrapping only makes sense with two buttons; a wrapped row with a single visible one fails
    // here.
    QVERIFY(boxes.size() == 2 || !wrapped);
    if (boxes.size() == 2 && wrapped) {
        // For a QRectF, bottom is exactly top plus height, so the difference is the true gap.
        QCOMPARE(boxes[1].top() - boxes[0].bottom(), 12.0);
        for (const QRectF &box : boxes)
            QVERIFY2(qAbs(box.center().x() - centre) <= 1, qPrintable(QString::number(box.left())));
    } else {
        for (const QRectF &box : boxes)
            QCOMPARE(box.top(), boxes[0].top());
        if (boxes.size() == 2)
            QCOMPARE(boxes[1].left() - boxes[0].right(), 12.0);
        // Centres the pair as a whole, not each button. In a 360 wide window, boxes from 60 to 170
        // and 182 to 300 are 12 apart and (60 + 300) / 2 = 180. With one box, first and last are
        // the same.
        QVERIFY(qAbs((boxes.first().left() + boxes.last().right()) / 2 - centre) <= 1);
    }
    // Leaves a margin of at least 24 on both sides: 24 to 336 at a width of 360.
    for (const QRectF &box : boxes)
        QVERIFY(box.left() >= 24 && box.right() <= screen.window.width() - 24);
}

void TestTimerScreen::cancelDialogButtonsShareABaseline_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// Opens the dialog by a real click and compares the text baselines of its two buttons in window
// coordinates.
void TestTimerScreen::cancelDialogButtonsShareABaseline() {
    QFETCH(QString, locale);
    Screen screen(locale);
    screen.model->setTimer(view(QStringLiteral("work"), QStringLiteral("running"), 1500, 1000));
    QObject *dialog = screen.object("abandonDialog");
    screen.click("cancelButton");
    // "opened" turns true only once the enter transition has finished, so the positions read
    // afterwards are final.
    QTRY_VERIFY(dialog->property("opened").toBool());
    screen.window.grabWindow();
    // Returns the baseline's y in the window, or -1 if the button or its content item is missing.
    const auto baseline = [&](const char *name) {
        auto *button = dialog->findChild<QQuickItem *>(QString::fromLatin1(name));
        auto *text = button ? button->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!text)
            return -1.0;
        // The baseline of the first line (the text item places it after its alignment).
        return text->mapToScene(QPointF(0, text->baselineOffset())).y();
    };
    const qreal keep = baseline("keepGrowingButton");
    const qreal confirm = baseline("confirmAbandonButton");
    // Without this check two missing buttons would both give -1 and pass as aligned.
    QVERIFY(keep > 0 && confirm > 0);
    QVERIFY2(qAbs(keep - confirm) < 0.5,
             qPrintable(QString::number(keep) + u" vs "_qs + QString::number(confirm)));
}

void TestTimerScreen::phaseHeader_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("label");
    QTest::newRow("en work") << "en"
                             << "work"
                             << "Growing";
    QTest::newRow("en rest") << "en"
                             << "rest"
                             << "Resting";
    QTest::newRow("en long") << "en"
                             << "longRest"
                             << "Long break";
    QTest::newRow("zh work") << "zh"
                             << "work"
                             << "番茄生长";
    QTest::newRow("zh rest") << "zh"
                             << "rest"
                             << "休息一下";
    QTest::newRow("zh long") << "zh"
                             << "longRest"
                             << "长休息";
}

void TestTimerScreen::phaseHeader() {
    QFETCH(QString, locale);
    QFETCH(QString, phase);
    QFETCH(QString, label);
    Screen screen(locale);
    // Status and times are the same for all rows, so the label can depend only on phase and
    // locale.
    screen.model->setTimer(view(phase, QStringLiteral("idle"), 300, 300));
    QCOMPARE(screen.text("phaseLabel"), label);
}

// Goes through the dialog twice, first closing it and then confirming, with the abandon count
// checked after each step.
void TestTimerScreen::cancellingWorkAsksFirst() {
    Screen screen;
    screen.model->setTimer(view(QStringLiteral("work"), QStringLiteral("running"), 1500, 1000));
    QObject *dialog = screen.object("abandonDialog");
    QVERIFY(dialog);

    screen.click("cancelButton");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(screen.abandons, 0);
    // "Keep growing" only closes.
    QMetaObject::invokeMethod(dialog, "close");
    // The popup stays visible during its exit transition. Waiting for it to go lets the second
    // click reach the screen's own cancel button.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(screen.abandons, 0);

    screen.click("cancelButton");
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *confirm = dialog->findChild<QQuickItem *>(QStringLiteral("confirmAbandonButton"));
    QVERIFY(confirm);
    QCOMPARE(confirm->property("text").toString(), QStringLiteral("Cancel pomodoro"));
    // Emits the signal directly instead of sending a mouse event. The handler runs before the call
    // returns, so the count can be checked at once.
    QMetaObject::invokeMethod(confirm, "clicked");
    QCOMPARE(screen.abandons, 1);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestTimerScreen::buttonsAndDialogByKeys() {
    Screen screen;
    // Key focus needs an active window; without it no item has active focus and the checks on
    // focusName() fail.
    QVERIFY(QTest::qWaitForWindowActive(&screen.window));
    // Space and Enter press the focused button.
    screen.key(Qt::Key_Tab);
    QCOMPARE(screen.focusName(), QStringLiteral("startButton"));
    // Searched under the start button, so the ring found belongs to that button.
    auto *ring = screen.item("startButton")->findChild<QQuickItem *>(QStringLiteral("focusRing"));
    QVERIFY(ring && ring->isVisible());
    screen.key(Qt::Key_Space);
    QCOMPARE(screen.starts, 1);
    // Key_Enter is the keypad key and Key_Return the main one; this test uses both. The model is
    // still idle after the first press, so the start button is there to be pressed again.
    screen.key(Qt::Key_Enter);
    QCOMPARE(screen.starts, 2);

    // The cancel question: Escape keeps the tomato and gives the focus back to the button;
    // Enter presses "Keep growing", which holds the focus; Tab and Enter confirm.
    screen.model->setTimer(view(QStringLiteral("work"), QStringLiteral("running"), 1500, 1000));
    QTRY_VERIFY(screen.shown("cancelButton"));
    // The Tab reason gives the button the focus as if the user had reached it by keyboard.
    screen.item("cancelButton")->forceActiveFocus(Qt::TabFocusReason);
    QObject *dialog = screen.object("abandonDialog");
    screen.key(Qt::Key_Return);
    QTRY_VERIFY(dialog->property("opened").toBool());
    screen.key(Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(screen.abandons, 0);
    // Focus may come back a little after the dialog has gone, so this retries instead of checking
    // once.
    QTRY_COMPARE(screen.focusName(), QStringLiteral("cancelButton"));
    screen.key(Qt::Key_Space);
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The next key must reach the dialog's button, so the test waits for the focus to move there
    // first.
    QTRY_COMPARE(screen.focusName(), QStringLiteral("keepGrowingButton"));
    screen.key(Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(screen.abandons, 0);
    QTRY_COMPARE(screen.focusName(), QStringLiteral("cancelButton"));
    screen.key(Qt::Key_Space);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTRY_COMPARE(screen.focusName(), QStringLiteral("keepGrowingButton"));
    screen.key(Qt::Key_Tab);
    // Confirming takes a deliberate Tab, because the dialog opens with the focus on the button
    // that keeps the pomodoro.
    QCOMPARE(screen.focusName(), QStringLiteral("confirmAbandonButton"));
    screen.key(Qt::Key_Return);
    QCOMPARE(screen.abandons, 1);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

// The same cancel button that opens a dialog during work acts at once in a break: one click, one
// abandon, and no dialog.
void TestTimerScreen::cancellingABreakDoesNotAsk() {
    Screen screen;
    screen.model->setTimer(view(QStringLiteral("rest"), QStringLiteral("running"), 300, 200));
    screen.click("cancelButton");
    QCOMPARE(screen.abandons, 1);
    QVERIFY(!screen.object("abandonDialog")->property("visible").toBool());
}

// Zero hides the line, so its label is a filler. English needs separate forms for one and for
// more.
void TestTimerScreen::todayCount_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << "en" << 0 << "";
    QTest::newRow("one") << "en" << 1 << "1 pomodoro completed today";
    QTest::newRow("two") << "en" << 2 << "2 pomodoros completed today";
    QTest::newRow("zh") << "zh" << 3 << "今日已完成 3 个番茄";
}

void TestTimerScreen::todayCount() {
    QFETCH(QString, locale);
    QFETCH(int, count);
    QFETCH(QString, label);
    Screen screen(locale);
    // The total of 20 must not appear in the label, which is about today's count only.
    screen.model->setCounts(count, 20);
    QCOMPARE(screen.shown("todayCount"), count > 0);
    if (count > 0)
        QCOMPARE(screen.text("todayCountLabel"), label);
}

// The theme may be light or dark depending on where the test runs, so both are built and either
// colour is accepted.
void TestTimerScreen::ringColourFollowsThePhase() {
    Screen screen;
    auto *ring = qobject_cast<TimerRing *>(screen.item("clockRing"));
    QVERIFY(ring);
    const ThemeData light = buildAppTheme(Brightness::Light);
    const ThemeData dark = buildAppTheme(Brightness::Dark);
    const auto isOneOf = [](const QColor &c, const QColor &a, const QColor &b) { return c == a || c == b; };
    QVERIFY(isOneOf(ring->color(), light.colorScheme().primary, dark.colorScheme().primary));
    // No timer has been set yet, and the ring must already be full, as it is when idle.
    QCOMPARE(ring->progress(), 1.0);

    screen.model->setTimer(view(QStringLiteral("rest"), QStringLiteral("idle"), 300, 300));
    QVERIFY(isOneOf(ring->color(), light.palette().gold(), dark.palette().gold()));
    QCOMPARE(ring->progress(), 1.0);

    // The ring is drawn in its colour: a pixel on the track at the top of the circle.
    const QImage image = screen.window.grabWindow();
    // Five pixels inside the glow margin at the middle of the top edge lies on the ring's stroke.
    // The ring is full here, so that point has the phase colour.
    const QPointF top = ring->mapToScene(QPointF(ring->width() / 2, TimerRing::kGlowMargin + 5));
    // The grabbed image is in device pixels. At a ratio of 2, the point (180, 50) is read at (360,
    // 100).
    const QColor pixel = image.pixelColor(top.toPoint() * image.devicePixelRatio());
    // Adds up the differences of the three channels and allows for blending at the edges: 10 + 15
    // + 20 = 45 passes, while 60 or more fails.
    QVERIFY2(qAbs(pixel.red() - ring->color().red()) + qAbs(pixel.green() - ring->color().green()) +
                     qAbs(pixel.blue() - ring->color().blue()) <
                 60,
             qPrintable(pixel.name()));
}

// The class is declared in a .cpp file, so its moc output has to be included at the end for the
// Q_OBJECT code to be compiled.
QTEST_MAIN(TestTimerScreen)
#include "tst_timer_screen.moc"
