/*
 * Drives the reminder service along its two ways to a message: a timer armed by scheduleReminder,
 * and a catch-up that asks a loader for missed reminders. Either way the text goes to the
 * installed message area in foreground mode, or else to the system hook, and the id is then handed
 * to onFired. The fixtures replace the edges with a clock fixed at one instant and with an area
 * and a hook that record what they get. Since that clock stands still, delays are exact in
 * arithmetic while the timers themselves run in real time.
 */
#include "core/notification_service.h"

#include "support/await.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QDateTime pinnedNow(QDate(2024, 3, 10), QTime(9, 0));
// Tags are expected in this colour and titles in any other, so it must not be the default text
// colour.
const QColor primary(0xE5, 0x48, 0x4D);

struct Shown {
    QString richText;
    int durationMs;
};

// Keeps the messages in call order and drops none, so the size of shown counts the calls and a
// message shown twice is noticed.
class FakeMessageArea : public MessageArea {
public:
    void showMessage(const QString &richText, int durationMs) override {
        shown.append({richText, durationMs});
    }
    QColor primaryColor() const override { return primary; }
    QList<Shown> shown;
};

// Both parts stay optional, so a title that was left out can be told from an empty one.
struct SystemCall {
    std::optional<QString> title;
    std::optional<QString> body;
};

// Records what reaches the system-notification hook, which does nothing on the desktop.
class RecordingService : public NotificationService {
public:
    RecordingService() {
        // Set on construction, so the clock is already fixed when a test arms its first reminder.
        now = [] { return pinnedNow; };
    }
    void showSystemNotification(const std::optional<QString> &title,
                                const std::optional<QString> &body) override {
        // The base is still called, so recording adds to its behaviour and does not replace it.
        NotificationService::showSystemNotification(title, body);
        systemCalls.append({title, body});
    }
    QList<SystemCall> systemCalls;
};

// Parsing as HTML turns entities back into characters: an escaped <b> reads as <b>, while an
// unescaped one becomes formatting and vanishes from the text. This is how a comparison of plain
// text shows whether a title was escaped.
QString plainOf(const QString &richText) {
    QTextDocument doc;
    doc.setHtml(richText);
    return doc.toPlainText();
}

// The colour of the first character of needle in the rendered rich text.
QColor colorAt(const QString &richText, const QString &needle) {
    QTextDocument doc;
    doc.setHtml(richText);
    // A missing needle gives -1, which lies in no fragment, so the result is the invalid colour at
    // the end.
    const int at = int(doc.toPlainText().indexOf(needle));
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragment positions count from the start of the document, as the index into the plain
            // text does. The range is half open: a fragment at 4 with length 5 holds 4 to 8.
            if (at >= f.position() && at < f.position() + f.length())
                return f.charFormat().hasProperty(QTextFormat::ForegroundBrush)
                           ? f.charFormat().foreground().color()
                           : QColor();
        }
    }
    // An invalid colour stands for text not found; text without a foreground of its own gives the
    // same answer.
    return QColor();
}

MissedReminder missed(const QString &id, const QString &title, QStringList tags = {},
                      bool isSubtask = false) {
    // The braces take the subtask flag second and the title last, unlike the parameters above.
    return MissedReminder{id, isSubtask, std::move(tags), title};
}

} // namespace

// All tests but singletonDefaults build a service of their own, so hooks and armed timers do not
// carry over. Where a message area is used, it is declared after the service and so is destroyed
// before it.
class TestNotificationService : public QObject {
    Q_OBJECT
private slots:
    void singletonDefaults();
    void arming_data();
    void arming();
    void rearmingReplaces();
    void cancel();
    void firesAtItsTime();
    void foregroundText_data();
    void foregroundText();
    void systemModeShowsNothing_data();
    void systemModeShowsNothing();
    void destroyedAreaLeavesKey();
    void catchUpOldestFirstAndMarksFired();
    void catchUpWithoutWork();
    void failingLoaderIsLogged();
    void failingOnFiredIsLogged();
    void longWaitArmsInSteps();
    void stepsAddUpToTheDelay();
};

void TestNotificationService::singletonDefaults() {
    NotificationService &service = notificationService();
    // Addresses are compared: two calls must give the same object, not two equal ones.
    QCOMPARE(&service, &notificationService());
    QCOMPARE(service.languageCode, u"zh"_s);
    QCOMPARE(service.deadlineMode, u"system"_s);
    QVERIFY(!service.onFired);
    QVERIFY(!service.missedRemindersLoader);
    QVERIFY(!service.messengerKey.messageArea());
    await(service.init());
}

void TestNotificationService::arming_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<bool>("armed");
    QTest::newRow("in the past") << pinnedNow.addSecs(-60) << false;
    QTest::newRow("now") << pinnedNow << false;
    QTest::newRow("half a second ahead") << pinnedNow.addMSecs(500) << false;
    QTest::newRow("just under a second") << pinnedNow.addMSecs(999) << false;
    // The smallest delay that arms: 999 ms ahead is treated like a time already past.
    QTest::newRow("one second ahead") << pinnedNow.addMSecs(1000) << true;
    QTest::newRow("an hour ahead") << pinnedNow.addSecs(3600) << true;
    // msecsTo gives 0 when either time is invalid, so this delay is too short, as for the row with
    // the current time.
    QTest::newRow("invalid time") << QDateTime() << false;
}

void TestNotificationService::arming() {
    QFETCH(QDateTime, at);
    QFETCH(bool, armed);
    RecordingService service;
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {}, false, at);
    QCOMPARE(service.isArmed(u"t1"_s), armed);
    // The interval is empty for an id that is not armed, so it is dereferenced only in this
    // branch. The hour ahead must give exactly 3600000 ms.
    if (armed)
        QCOMPARE(*service.armedIntervalMs(u"t1"_s), int(pinnedNow.msecsTo(at)));
    else
        QVERIFY(!service.armedIntervalMs(u"t1"_s));
}

void TestNotificationService::rearmingReplaces() {
    RecordingService service;
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {}, false, pinnedNow.addSecs(10));
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {}, false, pinnedNow.addSecs(20));
    // The id is the key: a second arming takes the place of the first, so one timer is left and it
    // has the later delay, 20 s.
    QCOMPARE(service.armedCount(), 1);
    QCOMPARE(*service.armedIntervalMs(u"t1"_s), 20000);
    // Re-arming into the past leaves nothing armed, not the old timer.
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {}, false, pinnedNow.addSecs(-1));
    QCOMPARE(service.armedCount(), 0);

    // Only the second arming fires, with its own title.
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    service.languageCode = u"en"_s;
    service.scheduleReminder(u"t2"_s, u"Old title"_s, {}, false, pinnedNow.addMSecs(1000));
    service.scheduleReminder(u"t2"_s, u"New title"_s, {}, false, pinnedNow.addMSecs(1000));
    QTRY_COMPARE(area.shown.size(), 1);
    // Both armings were due at the same moment, so a surviving first timer would add its message
    // within this wait.
    QTest::qWait(200);
    QCOMPARE(area.shown.size(), 1);
    QCOMPARE(plainOf(area.shown[0].richText), u"⏰ Todo reminder  ·  New title"_s);
}

void TestNotificationService::cancel() {
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    QStringList fired;
    service.onFired = [&fired](QString id) -> QCoro::Task<void> {
        fired << id;
        co_return;
    };
    // Cancelling an id that was never armed must do no harm.
    service.cancelReminder(u"unknown"_s);
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {}, false, pinnedNow.addMSecs(1000));
    service.scheduleReminder(u"t2"_s, u"Keep me"_s, {}, false, pinnedNow.addSecs(60));
    service.cancelReminder(u"t1"_s);
    QVERIFY(!service.isArmed(u"t1"_s));
    QVERIFY(service.isArmed(u"t2"_s));
    // 300 ms longer than the delay of t1, so a timer that outlived its cancelling would have fired
    // by now. t2 is a minute away and stays silent.
    QTest::qWait(1300);
    QVERIFY(area.shown.isEmpty());
    // Both outlets are checked, as a reminder that missed the area could still reach the system
    // hook.
    QVERIFY(service.systemCalls.isEmpty());
    QVERIFY(fired.isEmpty());
}

void TestNotificationService::firesAtItsTime() {
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.languageCode = u"en"_s;
    QStringList fired;
    service.onFired = [&fired](QString id) -> QCoro::Task<void> {
        fired << id;
        co_return;
    };
    QElapsedTimer elapsed;
    // Started before the arming, so the time measured can only be longer than the timer's own
    // wait.
    elapsed.start();
    service.scheduleReminder(u"t1"_s, u"Call Bob"_s, {u"work"_s}, false, pinnedNow.addMSecs(1000));
    // The mode is read when the reminder fires, not when it is armed.
    service.deadlineMode = u"foreground"_s;
    QTRY_COMPARE(area.shown.size(), 1);
    // A coarse QTimer may end up to 5% early, here 50 ms, and that would fail this check.
    QVERIFY(elapsed.elapsed() >= 1000);
    QCOMPARE(area.shown[0].durationMs, 5000);
    QCOMPARE(plainOf(area.shown[0].richText), u"⏰ Todo reminder  ·  #work Call Bob"_s);
    // The message is shown before the id is reported, so the list is polled and not read at once.
    QTRY_COMPARE(fired, QStringList{u"t1"_s});
    QVERIFY(!service.isArmed(u"t1"_s));
    QVERIFY(service.systemCalls.isEmpty());
}

void TestNotificationService::foregroundText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<MissedReminder>("reminder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en, one tag") << u"en"_s << missed(u"a"_s, u"Call Bob"_s, {u"work"_s})
                                 << u"⏰ Todo reminder  ·  #work Call Bob"_s;
    QTest::newRow("en, two tags") << u"en"_s << missed(u"a"_s, u"Call Bob"_s, {u"work"_s, u"home"_s})
                                  << u"⏰ Todo reminder  ·  #work #home Call Bob"_s;
    // The tag is passed in on purpose: a subtask is shown by its title alone.
    QTest::newRow("en, subtask") << u"en"_s << missed(u"a"_s, u"Buy milk"_s, {u"stale"_s}, true)
                                 << u"⏰ Todo reminder  ·  Buy milk"_s;
    QTest::newRow("zh, no tags") << u"zh"_s << missed(u"a"_s, u"买菜"_s) << u"⏰ 土豆提醒  ·  买菜"_s;
    QTest::newRow("unknown language falls back to zh")
        << u"fr"_s << missed(u"a"_s, u"Call Bob"_s) << u"⏰ 土豆提醒  ·  Call Bob"_s;
    // The title must come out character for character, so its markup has to be escaped before it
    // enters the rich text.
    QTest::newRow("markup in title") << u"en"_s << missed(u"a"_s, u"<b>1 < 2</b> & co"_s, {u"x"_s})
                                     << u"⏰ Todo reminder  ·  #x <b>1 < 2</b> & co"_s;
}

// Goes through the catch-up because it shows the message without the second or more that a timer
// needs.
void TestNotificationService::foregroundText() {
    QFETCH(QString, language);
    QFETCH(MissedReminder, reminder);
    QFETCH(QString, expected);
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    service.languageCode = language;
    // The reminder is captured by value and lives in the closure, not in the coroutine's frame.
    // The closure is kept in the service, which outlives the awaited call.
    service.missedRemindersLoader = [reminder]() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{reminder};
    };
    await(service.fireCatchUpReminders());
    QCOMPARE(area.shown.size(), 1);
    QCOMPARE(area.shown[0].durationMs, 5000);
    QCOMPARE(plainOf(area.shown[0].richText), expected);
    // Only these rows render a tag; in the others there is no # to look for.
    if (!reminder.isSubtask && !reminder.tags.isEmpty()) {
        // The first # in the text belongs to the first tag.
        QCOMPARE(colorAt(area.shown[0].richText, u"#"_s), primary);
        QVERIFY(colorAt(area.shown[0].richText, reminder.title) != primary);
    }
    QVERIFY(service.systemCalls.isEmpty());
}

void TestNotificationService::systemModeShowsNothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("withArea");
    QTest::newRow("system") << u"system"_s << true;
    // Foreground mode with nowhere to show falls back to the system hook, so the reminder is not
    // lost.
    QTest::newRow("foreground without message area") << u"foreground"_s << false;
    // A mode that is not known behaves like system, even with an area installed.
    QTest::newRow("unknown mode") << u"popup"_s << true;
}

void TestNotificationService::systemModeShowsNothing() {
    QFETCH(QString, mode);
    QFETCH(bool, withArea);
    RecordingService service;
    FakeMessageArea area;
    if (withArea)
        service.messengerKey.install(&area);
    service.deadlineMode = mode;
    service.languageCode = u"en"_s;
    QStringList fired;
    service.onFired = [&fired](QString id) -> QCoro::Task<void> {
        fired << id;
        co_return;
    };
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{missed(u"a"_s, u"Call Bob"_s, {u"work"_s, u"home"_s}),
                                        missed(u"b"_s, u"Buy milk"_s, {u"work"_s}, true)};
    };
    await(service.fireCatchUpReminders());
    QVERIFY(area.shown.isEmpty());
    QCOMPARE(service.systemCalls.size(), 2);
    QVERIFY(!service.systemCalls[0].title);
    // Tags and title only: the heading that foreground messages start with is left out here.
    QCOMPARE(service.systemCalls[0].body, u"#work #home Call Bob"_s);
    // This reminder has a tag too, dropped because it is a subtask.
    QCOMPARE(service.systemCalls[1].body, u"Buy milk"_s);
    // Shown or not, the reminders count as fired.
    QCOMPARE(fired, (QStringList{u"a"_s, u"b"_s}));
}

void TestNotificationService::destroyedAreaLeavesKey() {
    RecordingService service;
    service.deadlineMode = u"foreground"_s;
    {
        FakeMessageArea area;
        service.messengerKey.install(&area);
        QCOMPARE(service.messengerKey.messageArea(), &area);
    }
    // The area ended with the block above while the service lives on; a key that still held its
    // pointer would send the next message to a destroyed object.
    QVERIFY(!service.messengerKey.messageArea());
    FakeMessageArea first;
    FakeMessageArea second;
    service.messengerKey.install(&first);
    // Installing over another area needs no uninstall first: the latest one wins.
    service.messengerKey.install(&second);
    service.messengerKey.uninstall(&first); // not the installed one: no effect
    QCOMPARE(service.messengerKey.messageArea(), &second);
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{missed(u"a"_s, u"Call Bob"_s)};
    };
    await(service.fireCatchUpReminders());
    QVERIFY(first.shown.isEmpty());
    QCOMPARE(second.shown.size(), 1);
}

void TestNotificationService::catchUpOldestFirstAndMarksFired() {
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    service.languageCode = u"en"_s;
    QStringList started;
    QStringList finished;
    int shownWhenFirstMarked = -1;
    // The id is taken by value, so the coroutine's frame holds its own copy across the sleep. Ids
    // enter started before the suspension and finished after it, which tells a call that was made
    // from one that ran to its end.
    service.onFired = [&](QString id) -> QCoro::Task<void> {
        // True for the first call only, so the count is the number of messages already shown when
        // marking began.
        if (started.isEmpty())
            shownWhenFirstMarked = int(area.shown.size());
        started << id;
        co_await QCoro::sleepFor(50ms);
        finished << id;
    };
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        // Suspends before answering, so the catch-up has to await the loader to see the list.
        co_await QCoro::sleepFor(10ms);
        co_return QList<MissedReminder>{missed(u"old"_s, u"First"_s), missed(u"mid"_s, u"Second"_s),
                                        missed(u"new"_s, u"Third"_s)};
    };
    QElapsedTimer elapsed;
    elapsed.start();
    await(service.fireCatchUpReminders());
    QCOMPARE(area.shown.size(), 3);
    QCOMPARE(plainOf(area.shown[0].richText), u"⏰ Todo reminder  ·  First"_s);
    QCOMPARE(plainOf(area.shown[1].richText), u"⏰ Todo reminder  ·  Second"_s);
    QCOMPARE(plainOf(area.shown[2].richText), u"⏰ Todo reminder  ·  Third"_s);
    // Marked after every message was shown, all at once, and awaited before the catch-up ends.
    QCOMPARE(shownWhenFirstMarked, 3);
    // The ids keep the order in which the loader gave them.
    QCOMPARE(started, (QStringList{u"old"_s, u"mid"_s, u"new"_s}));
    // Read right after the await: had the 50 ms marks been left running, fewer than three would be
    // in. Their order is not compared, since equal sleeps need not end in turn.
    QCOMPARE(finished.size(), 3);
}

void TestNotificationService::catchUpWithoutWork() {
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    int firedCount = 0;
    service.onFired = [&firedCount](QString) -> QCoro::Task<void> {
        ++firedCount;
        co_return;
    };
    // No loader.
    await(service.fireCatchUpReminders());
    // Nothing missed.
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> { co_return {}; };
    await(service.fireCatchUpReminders());
    // Missed reminders but nobody marks them.
    service.onFired = nullptr;
    // With onFired cleared, the message must still be shown and the empty hook must not be called.
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{missed(u"a"_s, u"Call Bob"_s)};
    };
    await(service.fireCatchUpReminders());
    // The area collects over all three catch-ups, so the single message is from the last one and
    // the first two showed nothing.
    QCOMPARE(area.shown.size(), 1);
    QCOMPARE(firedCount, 0);
}

void TestNotificationService::failingLoaderIsLogged() {
    RecordingService service;
    FakeMessageArea area;
    service.messengerKey.install(&area);
    service.deadlineMode = u"foreground"_s;
    int firedCount = 0;
    service.onFired = [&firedCount](QString) -> QCoro::Task<void> {
        ++firedCount;
        co_return;
    };
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        co_await QCoro::sleepFor(5ms);
        // Thrown after a suspension, so the exception is kept in the task and comes out where the
        // service awaits it.
        throw std::runtime_error("database is closed");
    };
    // Must come before the call that logs. It is a check as well: the test fails if the expected
    // message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "Missed reminders skipped: database is closed");
    await(service.fireCatchUpReminders());
    // A loader that throws before it returns a task is caught the same way.
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        // Without a co_await or co_return this lambda is an ordinary function, so it throws while
        // being called and there is no task to await.
        throw std::runtime_error("no repository");
    };
    QTest::ignoreMessage(QtWarningMsg, "Missed reminders skipped: no repository");
    await(service.fireCatchUpReminders());
    QVERIFY(area.shown.isEmpty());
    QVERIFY(service.systemCalls.isEmpty());
    QCOMPARE(firedCount, 0);
}

void TestNotificationService::failingOnFiredIsLogged() {
    RecordingService service;
    QStringList fired;
    service.onFired = [&fired](QString id) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        if (id == u"bad")
            throw std::runtime_error("write failed");
        fired << id;
    };
    service.missedRemindersLoader = []() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{missed(u"bad"_s, u"A"_s), missed(u"good"_s, u"B"_s)};
    };
    QTest::ignoreMessage(QtWarningMsg, "Reminder mark skipped: write failed");
    await(service.fireCatchUpReminders());
    // The failure of the first id does not keep the second from being marked.
    QCOMPARE(fired, QStringList{u"good"_s});

    // A timer's call is not awaited by anyone: its failure is logged too.
    QTest::ignoreMessage(QtWarningMsg, "Reminder mark skipped: write failed");
    service.scheduleReminder(u"bad"_s, u"A"_s, {}, false, pinnedNow.addMSecs(1000));
    // Two calls came from the catch-up and the third is from the timer. The failing mark does not
    // hold back the message, which goes out first.
    QTRY_COMPARE(service.systemCalls.size(), 3);
    // The mark fails 5 ms after the message. Without this wait the test could end before the
    // warning is logged, and the expected message would count as missing.
    QTest::qWait(100);
    QVERIFY(!service.isArmed(u"bad"_s));
}

void TestNotificationService::longWaitArmsInSteps() {
    RecordingService service;
    // About 2592000000 ms, above the 2147483647 that an int interval can hold.
    const QDateTime at = pinnedNow.addDays(30);
    service.scheduleReminder(u"t1"_s, u"Far ahead"_s, {}, false, at);
    QVERIFY(service.isArmed(u"t1"_s));
    // 30 days do not fit in one timer interval: the first step is the longest one there is.
    QCOMPARE(*service.armedIntervalMs(u"t1"_s), std::numeric_limits<int>::max());
    // Just inside one interval: a single step of the exact delay.
    const int justInside = std::numeric_limits<int>::max() - 1;
    service.scheduleReminder(u"t2"_s, u"Near"_s, {}, false, pinnedNow.addMSecs(justInside));
    QCOMPARE(*service.armedIntervalMs(u"t2"_s), justInside);
    // Some 31536000000 ms, over 14 times the longest interval. Only the first step is armed now,
    // and a delay cut down to an int would show up here as another number.
    service.scheduleReminder(u"t3"_s, u"Year"_s, {}, false, pinnedNow.addDays(365));
    QCOMPARE(*service.armedIntervalMs(u"t3"_s), std::numeric_limits<int>::max());
}

void TestNotificationService::stepsAddUpToTheDelay() {
    // Steps of 300 ms stand in for steps of 24.8 days: the reminder must fire once, after the
    // whole delay, not after the first step.
    RecordingService service;
    // Set before the arming, as the first step is already cut to this length.
    service.setMaxTimerStepMs(300);
    QStringList fired;
    service.onFired = [&fired](QString id) -> QCoro::Task<void> {
        fired << id;
        co_return;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    service.scheduleReminder(u"t1"_s, u"Stepped"_s, {}, false, pinnedNow.addMSecs(1000));
    // Each step's interval is read as the step before it ends, after the service has handled
    // that end, so a busy machine cannot make a short step pass unseen.
    QList<int> intervals{*service.armedIntervalMs(u"t1"_s)};
    const QList<QTimer *> timers = service.findChildren<QTimer *>();
    // One timer must serve all the steps, because the connection below is made to this object
    // only.
    QCOMPARE(timers.size(), 1);
    // Slots run in the order they were connected, so the service's own slot has armed the next
    // step before this one reads it. After the last step nothing is armed, the interval is empty
    // and no value is added.
    connect(timers.first(), &QTimer::timeout, &service, [&] {
        if (const auto interval = service.armedIntervalMs(u"t1"_s))
            intervals << *interval;
    });
    QTRY_VERIFY(!service.isArmed(u"t1"_s));
    QCOMPARE(fired, QStringList{u"t1"_s});
    QVERIFY(elapsed.elapsed() >= 1000);
    // One message for four timeouts: the steps in between stay silent.
    QCOMPARE(service.systemCalls.size(), 1);
    QCOMPARE(service.systemCalls[0].body, u"Stepped"_s);
    // The remainder goes 1000, 700, 400, 100, and each step is the smaller of it and 300. The
    // fixed clock still gives 1000 at every step, so the remainder must come from the steps
    // already taken; measured by that clock anew, it would never shrink.
    QCOMPARE(intervals, (QList<int>{300, 300, 300, 100}));
}

// The helpers lay out rich text with QTextDocument, which needs the fonts of a GUI application, so
// the guiless main will not do here.
QTEST_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
