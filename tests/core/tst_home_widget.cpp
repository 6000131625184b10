// The home widget's payload in the widget store, and its background actions on the stored timer
// keys and tasks, also through the shipped binary's --widget-action entry.

#include "app/main_shell_controller.h"
#include "core/clock.h"
#include "core/home_widget_store.h"
#include "core/home_widget_sync.h"
#include "core/text_fit.h"
#include "core/widget_background.h"
#include "data/local/settings_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/quick_add_screen.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/fake_auth.h"
#include "support/store_fixture.h"
#include "support/timer_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using testsupport::await;

namespace {

// A private home with the app's database, repositories over it, and a widget store beside it.
struct Rig {
    // Members are built in declaration order and destroyed in reverse. The repositories take a
    // pointer to the database and to the auth object, so both must stay declared above them and
    // outlive them.
    storetest::Db db;
    FakeAuth auth;
    NotificationService reminders;
    TaskRepository tasks{db.get(), &auth, &reminders};
    PomodoroRepository sessions{db.get(), &auth};
    SettingsRepository settings{SettingsDao(db.get())};
    // Lies inside the database's temporary home. act() hands this same object to the callback, so
    // what an action writes can be read back here.
    HomeWidgetStore store{db.home.path() + u"/widget/home_widget.json"_s};
    // Shared with the clock's callback, which holds its own copy of the pointer. Assigning to *now
    // therefore moves the time for code that reads the scoped clock. It must stay declared before
    // clock, whose initializer captures it.
    std::shared_ptr<QDateTime> now;
    ScopedClock clock;

    // Starts at 10:00 local time on 14 March 2024, so expected ends can be computed exactly,
    // without a tolerance for the time a test takes.
    Rig()
        : now(std::make_shared<QDateTime>(storetest::local(2024, 3, 14, 10, 0))),
          clock([n = now] { return *n; }) {}

    // Waits for the repository and returns the task, whose id the tests then use. A parent id
    // makes it a subtask; without one it is a top-level task.
    Task create(const QString &title, std::optional<QString> parent = std::nullopt) {
        TaskCreateOptions o;
        o.parentId = parent;
        return await(tasks.create(title, o));
    }
    void set(const char *key, const QString &value) { await(settings.setString(QString::fromLatin1(key), value)); }
    // A key with no stored value gives nullopt, which the tests tell apart from a key cleared to
    // an empty text, such as the session id after a cancel.
    std::optional<QString> get(const char *key) { return await(settings.getString(QString::fromLatin1(key))); }
    // Runs one widget action to its end, so its effects can be checked on the next line. The
    // callback gets the database as a file path, not the rig's repositories, so state passes
    // between the two through what is stored.
    void act(const QString &link) {
        await(homeWidgetBackgroundCallback(QUrl(link), {.databasePath = db.db->filePath(), .store = &store}));
    }
    // The store keeps the rows as JSON text under one key. A missing key becomes an empty text and
    // parses to an empty array, so here it can't be told from a stored "[]".
    QJsonArray rows() {
        return QJsonDocument::fromJson(store.getWidgetData(u"task_rows"_s).value_or(QString()).toUtf8()).array();
    }
    // Counts in SQL, past the repository, so sessions of every status and owner are included.
    int sessionCount() { return db.value(u"SELECT COUNT(*) FROM pomodoro_sessions"_s).toInt(); }
};

// The shipped binary's environment for a private home.
QProcessEnvironment environmentOf(const TempHome &home) {
    // Starts from the inherited environment and then overrides it. Both XDG variables are set
    // besides HOME, because an inherited XDG_DATA_HOME would otherwise take precedence and lead
    // the binary to the real user's data.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/.local/share"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    // Inherited logging rules could switch on messages on standard error, which binaryRunsAnAction
    // expects to be empty.
    env.remove(u"QT_LOGGING_RULES"_s);
    return env;
}

// Keeps the order of the rows, since the tests check positions too. A row without an id yields an
// empty text, so the list is as long as the array.
QStringList idsOf(const QJsonArray &rows) {
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids << row.toObject().value(u"id"_s).toString();
    return ids;
}

} // namespace

// Most tests here set up tasks and timer keys through a Rig, run an action or push a payload, then
// read back the settings, the tasks and the widget store. The last two start the real binary and
// can look only at its exit code, its output and its files.
class TestHomeWidget : public QObject {
    Q_OBJECT
private slots:
    // Must run before any Rig is built, because the rig's start time is given in local time.
    void initTestCase() { storetest::pinTimeZone(); }

    // Pushes the same tasks twice, first with the parent closed and then with its id in
    // expanded_parent_ids, so the differences between the two results come from that key alone.
    void rowsCountSubtasksAndOpenExpandedParents() {
        Rig r;
        const Task parent = r.create(u"Trip #family"_s);
        const Task a = r.create(u"Book"_s, parent.id);
        const Task b = r.create(u"Pack"_s, parent.id);
        const Task c = r.create(u"Visa"_s, parent.id);
        await(r.tasks.complete(c.id));
        const Task doneParent = r.create(u"Old"_s);
        // An open subtask whose parent gets completed next. It has no open parent row to stand
        // under, yet must still appear, exactly once and at the end.
        const Task orphan = r.create(u"Leftover"_s, doneParent.id);
        await(r.tasks.complete(doneParent.id));
        const QList<Task> all = await(r.tasks.getAllActive());
        // The counts need completed tasks that get no row of their own. With Book and Pack open
        // and Visa added here as completed, the parent shows 1 of 3; from the open tasks alone it
        // could not reach 3.
        QList<Task> counting = all;
        counting << *await(r.tasks.getById(c.id)) << *await(r.tasks.getById(doneParent.id));

        TimerState idle;
        await(pushHomeWidgetData(all, counting, idle, &r.store));
        QJsonArray rows = r.rows();
        QJsonObject top;
        // If the parent has no row, top stays an empty object and the first comparison below fails
        // with 0 instead of 1.
        for (const QJsonValue &row : rows)
            if (row.toObject().value(u"id"_s) == parent.id)
                top = row.toObject();
        QCOMPARE(top.value(u"completedSubCount"_s).toInt(), 1);
        QCOMPARE(top.value(u"totalSubCount"_s).toInt(), 3);
        QCOMPARE(top.value(u"hasChildren"_s).toBool(), true);
        QCOMPARE(top.value(u"isExpanded"_s).toBool(), false);
        QCOMPARE(top.value(u"tags"_s).toArray(), QJsonArray{u"family"_s});
        // Closed: no subtask rows after the parent; the subtask of a completed parent comes last.
        QCOMPARE(idsOf(rows).indexOf(a.id), -1);
        QCOMPARE(idsOf(rows).constLast(), orphan.id);
        QVERIFY(rows.last().toObject().value(u"isSubtask"_s).toBool());

        // The expanded ids are stored as the text of a JSON array. The push reads them from the
        // same store it writes the rows to, so this must come before the push.
        r.store.saveWidgetData(u"expanded_parent_ids"_s, QStringLiteral("[\"%1\"]").arg(parent.id));
        await(pushHomeWidgetData(all, counting, idle, &r.store));
        rows = r.rows();
        const QStringList ids = idsOf(rows);
        const qsizetype at = ids.indexOf(parent.id);
        QVERIFY(rows.at(at).toObject().value(u"isExpanded"_s).toBool());
        // Takes the two rows right after the parent, positions at + 1 and at + 2. They are
        // compared as a set, so the order of the two subtasks is left open.
        QCOMPARE(QSet<QString>(ids.begin() + at + 1, ids.begin() + at + 3), (QSet<QString>{a.id, b.id}));
        QCOMPARE(rows.at(at + 1).toObject().value(u"tags"_s).toArray(), QJsonArray{});
        QCOMPARE(ids.constLast(), orphan.id);
        QCOMPARE(ids.count(orphan.id), 1);

        // The widget reads the members in a fixed order.
        const QString text = r.store.getWidgetData(u"task_rows"_s).value();
        // Checked on the raw text, because a parsed QJsonObject sorts its keys and would hide the
        // written order. The quotes belong to the search text, so a name is not found inside a
        // longer one.
        const QStringList members{u"\"id\""_s,           u"\"title\""_s,         u"\"tags\""_s,
                                  u"\"isCompleted\""_s,  u"\"isSubtask\""_s,     u"\"completedSubCount\""_s,
                                  u"\"totalSubCount\""_s, u"\"hasChildren\""_s, u"\"isExpanded\""_s};
        qsizetype last = -1;
        for (const QString &m : members) {
            const qsizetype pos = text.indexOf(m);
            // Each first occurrence must lie beyond the previous one. A missing member gives -1,
            // which fails even on the first round, where last is -1 as well.
            QVERIFY2(pos > last, qPrintable(m));
            last = pos;
        }
    }

    void expandedIds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSet<QString>>("ids");
        // An element that is not a text is skipped without spoiling the rest: the 5 is dropped
        // while a and b are kept.
        QTest::newRow("texts and a number") << u"[\"a\",\"b\",5]"_s << QSet<QString>{u"a"_s, u"b"_s};
        QTest::newRow("not json") << u"a,b"_s << QSet<QString>{};
        QTest::newRow("object") << u"{\"a\":1}"_s << QSet<QString>{};
        QTest::newRow("empty") << QString() << QSet<QString>{};
    }
    void expandedIds() {
        QFETCH(QString, text);
        QFETCH(QSet<QString>, ids);
        // Text that isn't a JSON array gives an empty set, not an error, so a damaged key just
        // shows the parents closed.
        QCOMPARE(parseExpandedParentIds(text), ids);
    }

    void timerKeys_data() {
        QTest::addColumn<TimerStatus>("status");
        // How far the stored end lies ahead of the current time. -1 marks the states without an
        // end, for which the payload holds "0".
        QTest::addColumn<qint64>("endOffsetMs");
        QTest::newRow("running") << TimerStatus::running << qint64(600'000);
        QTest::newRow("paused") << TimerStatus::paused << qint64(-1);
        QTest::newRow("idle") << TimerStatus::idle << qint64(-1);
    }
    // Builds the timer state by hand, so just the mapping from state to widget keys is tested. A
    // running timer with 600 s left ends 600 * 1000 = 600,000 ms from now. The remaining seconds,
    // the phase and the title are the same in all three states.
    void timerKeys() {
        QFETCH(TimerStatus, status);
        QFETCH(qint64, endOffsetMs);
        Rig r;
        const Task task = r.create(u"Write"_s);
        TimerState state;
        state.status = status;
        state.phase = TimerPhase::rest;
        state.remainingSeconds = 600;
        state.activeTaskId = task.id;
        await(pushHomeWidgetData({task}, {}, state, &r.store));
        const QString expectedEnd =
            endOffsetMs < 0 ? u"0"_s : QString::number(r.now->toMSecsSinceEpoch() + endOffsetMs);
        QCOMPARE(r.store.getWidgetData(u"timer_end_at_millis"_s), expectedEnd);
        QCOMPARE(r.store.getWidgetData(u"timer_remaining_seconds"_s), u"600"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_status"_s), timerStatusName(status));
        QCOMPARE(r.store.getWidgetData(u"timer_phase"_s), u"rest"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_title"_s), u"Write"_s);
    }

    // A megabyte title with thousands of tags: the widget's rows and timer title carry a bounded
    // start of it, elided, while the stored task keeps it whole.
    void megabyteTitlesAreBoundedInThePayload() {
        Rig r;
        // Five characters, then 1,048,576 letters, then 3,000 tags, so both the title and the tag
        // list would swell the payload if either were copied whole.
        QString typed = u"Plan "_s + QString(1024 * 1024, u'p');
        for (int i = 0; i < 3000; ++i)
            typed += u" #tag%1"_s.arg(i);
        const Task parent = r.create(typed);
        const Task child = r.create(u"Sub "_s + QString(1024 * 1024, u's'), parent.id);
        // Makes sure the repository did not shorten the title itself. Otherwise the bounds checked
        // below would prove nothing about the payload.
        QVERIFY(parent.title.size() > 1024 * 1024);
        QCOMPARE(await(r.tasks.getById(parent.id))->title, parent.title);
        r.store.saveWidgetData(u"expanded_parent_ids"_s, QStringLiteral("[\"%1\"]").arg(parent.id));
        TimerState state;
        state.activeTaskId = parent.id;
        await(pushHomeWidgetData({parent, child}, {}, state, &r.store));
        // The limit is for the text of both rows together, tags and member names included, so
        // bounding the titles alone would not be enough.
        QVERIFY(r.store.getWidgetData(u"task_rows"_s)->size() < 8 * kDisplayUnits);
        const QJsonArray rows = r.rows();
        QCOMPARE(rows.size(), 2);
        const QString top = rows.at(0).toObject().value(u"title"_s).toString();
        QVERIFY(top.startsWith(u"Plan pp"_s));
        QVERIFY(top.endsWith(u'\u2026'));
        QCOMPARE(rows.at(0).toObject().value(u"tags"_s).toArray().first().toString(), u"tag0"_s);
        QVERIFY(rows.at(1).toObject().value(u"title"_s).toString().startsWith(u"Sub ss"_s));
        // The timer title must be cut at the same place as the row's title, since both show the
        // same task.
        QCOMPARE(r.store.getWidgetData(u"timer_title"_s), top);
    }

    // Covers a pause and a resume in turn. Pausing turns the stored end into a remaining time: 300
    // s ahead becomes "300". Resuming turns it back into an end.
    void toggleTimerPausesAndResumes() {
        Rig r;
        r.set(TimerKeys::phase, u"work"_s);
        r.set(TimerKeys::status, u"running"_s);
        r.set(TimerKeys::endAt, formatTimerEndAt(r.now->addSecs(300)));
        r.act(u"quillmere-widget://toggle_timer"_s);
        QCOMPARE(r.get(TimerKeys::status), u"paused"_s);
        QCOMPARE(r.get(TimerKeys::remainingSeconds), u"300"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_status"_s), u"paused"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_remaining_seconds"_s), u"300"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_title"_s), QString());

        *r.now = r.now->addSecs(3600);
        // An hour has passed while paused, so it is now 11:00. The new end must be 11:05, counted
        // from the moment of resuming; the old end of 10:05 would already be over.
        r.act(u"quillmere-widget://toggle_timer"_s);
        QCOMPARE(r.get(TimerKeys::status), u"running"_s);
        QCOMPARE(parseTimerEndAt(r.get(TimerKeys::endAt).value()), r.now->addSecs(300));
        QCOMPARE(r.store.getWidgetData(u"timer_end_at_millis"_s),
                 QString::number(r.now->toMSecsSinceEpoch() + 300'000));
    }

    // A zone change or a clock set back leaves an end far ahead, and the store can hold junk: the
    // widget and a pause from it keep the time left within the period (1,500 s here).
    void timeLeftStaysWithinThePeriod_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("total");
        // Used by the running rows only; the paused ones pass 0 here and give storedRemaining
        // instead.
        QTest::addColumn<qint64>("endInSeconds");
        QTest::addColumn<QString>("storedRemaining");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterToggle");
        // 8.5 h is 30,600 s, far above the period of 1,500 s, so both the display and the pause
        // are cut to 1,500.
        QTest::newRow("running, end 8.5 h ahead") << u"running"_s << u"1500"_s << qint64(30600) << QString()
                                                  << u"1500"_s << u"1500"_s;
        // A total that isn't a number can't serve as the limit, so the work period's own 1,500 s
        // takes its place.
        QTest::newRow("running, junk total") << u"running"_s << u"junk"_s << qint64(30600) << QString()
                                             << u"1500"_s << u"1500"_s;
        QTest::newRow("paused above the total") << u"paused"_s << u"1500"_s << qint64(0) << u"8693"_s
                                                << u"1500"_s << u"1500"_s;
        // The lower bound: -1 is raised to 0, and resuming then sets an end equal to the current
        // time.
        QTest::newRow("paused below 0") << u"paused"_s << u"1500"_s << qint64(0) << u"-1"_s << u"0"_s << u"0"_s;
    }
    void timeLeftStaysWithinThePeriod() {
        QFETCH(QString, status);
        QFETCH(QString, total);
        QFETCH(qint64, endInSeconds);
        QFETCH(QString, storedRemaining);
        QFETCH(QString, shown);
        QFETCH(QString, afterToggle);
        Rig r;
        r.set(TimerKeys::phase, u"work"_s);
        r.set(TimerKeys::status, status);
        r.set(TimerKeys::totalSeconds, total);
        // A running timer is described by its end and a paused one by its remaining seconds, so
        // just the key that belongs to the status is stored.
        if (status == u"running"_s)
            r.set(TimerKeys::endAt, formatTimerEndAt(r.now->addSecs(endInSeconds)));
        else
            r.set(TimerKeys::remainingSeconds, storedRemaining);
        // Refreshing comes first, to see what is shown for the stored values before the toggle
        // rewrites them.
        r.act(u"quillmere-widget://refresh_widget"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_remaining_seconds"_s), shown);
        r.act(u"quillmere-widget://toggle_timer"_s);
        if (status == u"running"_s) {
            // afterToggle is read in two ways. A running timer gets paused, so it is the stored
            // remaining time; a paused one gets resumed, so it is the distance from now to the new
            // end.
            QCOMPARE(r.get(TimerKeys::remainingSeconds), afterToggle);
        } else {
            QCOMPARE(r.get(TimerKeys::status), u"running"_s);
            QCOMPARE(parseTimerEndAt(r.get(TimerKeys::endAt).value()), r.now->addSecs(afterToggle.toInt()));
        }
    }

    // Starting needs more than a status change: a session row is created for the active task and
    // its id is kept in the settings. With no total stored, the period is 25 minutes, so the total
    // and the distance to the end are both 1,500 s.
    void toggleTimerStartsFromIdle() {
        Rig r;
        const Task task = r.create(u"Focus"_s);
        r.set(TimerKeys::phase, u"work"_s);
        r.set(TimerKeys::status, u"idle"_s);
        r.set(TimerKeys::activeTaskId, task.id);
        r.act(u"quillmere-widget://toggle_timer"_s);
        QCOMPARE(r.get(TimerKeys::status), u"running"_s);
        QCOMPARE(r.get(TimerKeys::totalSeconds), u"1500"_s);
        const std::optional<PomodoroSession> s = await(r.sessions.getById(r.get(TimerKeys::activeSessionId).value()));
        QVERIFY(s);
        QCOMPARE(s->type, u"work"_s);
        QCOMPARE(s->taskId, task.id);
        QCOMPARE(parseTimerEndAt(r.get(TimerKeys::endAt).value()), r.now->addSecs(1500));
    }

    // The end passed 5 s ago, so the toggle completes the session instead of pausing it. The timer
    // then waits idle in the break's phase, and the stored work count goes from 2 to 3.
    void toggleTimerCompletesAPassedEnd() {
        Rig r;
        const QString sid = await(r.sessions.startSession(25, std::nullopt, u"work"_s));
        r.set(TimerKeys::phase, u"work"_s);
        r.set(TimerKeys::status, u"running"_s);
        r.set(TimerKeys::activeSessionId, sid);
        r.set(TimerKeys::completedWorkCount, u"2"_s);
        r.set(TimerKeys::endAt, formatTimerEndAt(r.now->addSecs(-5)));
        r.act(u"quillmere-widget://toggle_timer"_s);
        QCOMPARE(await(r.sessions.getById(sid))->status, u"completed"_s);
        // The first work period of today's run is followed by a short break.
        QCOMPARE(r.get(TimerKeys::phase), u"rest"_s);
        QCOMPARE(r.get(TimerKeys::status), u"idle"_s);
        QCOMPARE(r.get(TimerKeys::totalSeconds), u"300"_s);
        QCOMPARE(r.get(TimerKeys::completedWorkCount), u"3"_s);
        QCOMPARE(r.get(TimerKeys::activeSessionId), QString());
        // The session was started without a task. Its id moves from the active key to this one, so
        // it can still be given a task later.
        QCOMPARE(r.get(TimerKeys::pendingAttributionSessionId), sid);
        // The break is prepared but not started, so no second session row may exist yet.
        QCOMPARE(r.sessionCount(), 1);
        QCOMPARE(r.store.getWidgetData(u"timer_remaining_seconds"_s), u"300"_s);
    }

    void toggleTask() {
        Rig r;
        const Task parent = r.create(u"Parent"_s);
        const Task sub = r.create(u"Only child"_s, parent.id);
        r.act(u"quillmere-widget://toggle_task/"_s + parent.id);
        // A parent with an open subtask is not completed by a tap; it stays as it was.
        QVERIFY(!await(r.tasks.getById(parent.id))->isCompleted);
        r.act(u"quillmere-widget://toggle_task/"_s + sub.id);
        QVERIFY(await(r.tasks.getById(sub.id))->isCompleted);
        r.act(u"quillmere-widget://toggle_task/"_s + sub.id);
        QVERIFY(!await(r.tasks.getById(sub.id))->isCompleted);
        // An unknown id changes nothing and still refreshes.
        r.act(u"quillmere-widget://toggle_task/nope"_s);
        // The reopened subtask has no row because its parent is not expanded, which leaves the
        // parent alone in the list.
        QCOMPARE(idsOf(r.rows()), (QStringList{parent.id}));
    }

    void nothingRefreshedWithoutAnAction_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("toggle_task without id") << u"quillmere-widget://toggle_task"_s;
        QTest::newRow("toggle_task with bare slash") << u"quillmere-widget://toggle_task/"_s;
        QTest::newRow("other action") << u"quillmere-widget://launch"_s;
        QTest::newRow("no host") << u"toggle_timer"_s;
    }
    void nothingRefreshedWithoutAnAction() {
        QFETCH(QString, link);
        Rig r;
        r.act(link);
        // The file first appears when something is saved to the store, so its absence shows that
        // not even a refresh ran.
        QVERIFY(!QFile::exists(r.store.filePath()));
        QCOMPARE(r.get(TimerKeys::status), std::nullopt);
        await(homeWidgetBackgroundCallback(std::nullopt, {.databasePath = r.db.db->filePath(), .store = &r.store}));
        QVERIFY(!QFile::exists(r.store.filePath()));
    }

    // Cancelling an idle break goes back to a fresh work period of 1,500 s. The session that was
    // already completed must keep its status, and its pending attribution must survive the reset.
    void cancelWhileIdleAbandonsNothing() {
        Rig r;
        const QString done = await(r.sessions.startSession(25, std::nullopt, u"work"_s));
        await(r.sessions.completeSession(done));
        r.set(TimerKeys::phase, u"rest"_s);
        r.set(TimerKeys::status, u"idle"_s);
        r.set(TimerKeys::pendingAttributionSessionId, done);
        r.act(u"quillmere-widget://cancel_timer"_s);
        QCOMPARE(r.get(TimerKeys::phase), u"work"_s);
        QCOMPARE(r.get(TimerKeys::status), u"idle"_s);
        QCOMPARE(r.get(TimerKeys::totalSeconds), u"1500"_s);
        QCOMPARE(r.get(TimerKeys::remainingSeconds), u"1500"_s);
        QCOMPARE(r.get(TimerKeys::activeSessionId), QString());
        QCOMPARE(r.get(TimerKeys::pendingAttributionSessionId), done);
        QCOMPARE(await(r.sessions.getById(done))->status, u"completed"_s);
        QCOMPARE(r.store.getWidgetData(u"timer_status"_s), u"idle"_s);
    }

    void cancelAbandonsTheRunningSession() {
        Rig r;
        const QString sid = await(r.sessions.startSession(25, std::nullopt, u"work"_s));
        r.set(TimerKeys::status, u"running"_s);
        r.set(TimerKeys::activeSessionId, sid);
        r.act(u"quillmere-widget://cancel_timer"_s);
        QCOMPARE(await(r.sessions.getById(sid))->status, u"abandoned"_s);
        QCOMPARE(r.get(TimerKeys::status), u"idle"_s);
    }

    void showsTheCachedUsersTasks() {
        Rig r;
        // The fake auth's user owns the tasks created from here on, so one task belongs to user-1
        // and, after the reset below, one to nobody.
        r.auth.userId = u"user-1"_s;
        const Task mine = r.create(u"Mine"_s);
        r.auth.userId.reset();
        r.create(u"Nobody's"_s);
        // The callback is given no auth object, so it takes the user from this stored setting.
        // Without it, the wrong task would be listed.
        r.set(MainShellController::kCachedUserIdKey, u"user-1"_s);
        r.act(u"quillmere-widget://refresh_widget"_s);
        QCOMPARE(idsOf(r.rows()), (QStringList{mine.id}));
    }

    // The running app's payload, as the quick-add card writes it after saving a task.
    void containerPayload() {
        timertest::Rig rig;
        TaskRepository *tasks = rig.container->taskRepoProvider();
        const Task open = await(tasks->create(u"Open"_s));
        const Task done = await(tasks->create(u"Done"_s));
        await(tasks->complete(done.id));
        rig.engine();
        // The push reads the list provider's current value, so the test waits until both tasks
        // have arrived. The completed one is among them and must be left out of the rows.
        QTRY_VERIFY(rig.container->taskListProvider().hasData() &&
                    rig.container->taskListProvider().value->size() == 2);
        await(pushHomeWidgetDataFromContainer(rig.container.get()));
        // The container's push is given no store, so the test reads the one at the default path.
        HomeWidgetStore store;
        const QJsonArray rows =
            QJsonDocument::fromJson(store.getWidgetData(u"task_rows"_s).value_or(QString()).toUtf8()).array();
        QCOMPARE(idsOf(rows), (QStringList{open.id}));
        QCOMPARE(store.getWidgetData(u"timer_status"_s), u"idle"_s);
        QCOMPARE(store.getWidgetData(u"timer_remaining_seconds"_s), u"1500"_s);
    }

    // The quick-add card started alone (`quillmere --quick-add` with no app running): nothing
    // has read the task list before its save, yet the payload shows every open task, the new
    // one with its tag.
    void quickAddCardStartedAloneShowsTheOpenTasks() {
        timertest::Rig rig;
        TaskRepository *tasks = rig.container->taskRepoProvider();
        QStringList open;
        for (int i = 0; i < 7; ++i)
            open << await(tasks->create(u"Open %1"_s.arg(i))).id;
        const Task done = await(tasks->create(u"Done"_s));
        await(tasks->complete(done.id));
        rig.engine();

        QuickAddController card(QuickAddController::servicesFor(rig.container.get()));
        QSignalSpy closed(&card, &QuickAddController::popRequested);
        // Deliberately not preceded by a wait for the task list, unlike containerPayload, since
        // the save itself has to bring the full list about.
        await(card.saveNow(u"#idea New plan"_s));
        QCOMPARE(closed.count(), 1);

        HomeWidgetStore store;
        const QJsonArray rows =
            QJsonDocument::fromJson(store.getWidgetData(u"task_rows"_s).value_or(QString()).toUtf8()).array();
        // The seven tasks from the loop plus the new one; the completed task gets no row.
        QCOMPARE(rows.size(), 8);
        QVERIFY(!idsOf(rows).contains(done.id));
        for (const QString &id : open)
            QVERIFY(idsOf(rows).contains(id));
        QJsonObject added;
        for (const QJsonValue &row : rows)
            if (!open.contains(row.toObject().value(u"id"_s).toString()))
                added = row.toObject();
        QCOMPARE(added.value(u"title"_s).toString(), u"New plan"_s);
        QCOMPARE(added.value(u"tags"_s).toArray(), QJsonArray{u"idea"_s});
    }

    // The store file is the owner's alone, and whatever stands in its place (a link to another
    // file, a file of looser permissions) is replaced by the write, never written through.
    void storeFileIsReplacedOwnerOnly_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("no file") << u"none"_s;
        QTest::newRow("a readable file") << u"file"_s;
        QTest::newRow("a link to another file") << u"link"_s;
        QTest::newRow("a dangling link") << u"dangling"_s;
        QTest::newRow("a FIFO") << u"fifo"_s;
    }
    void storeFileIsReplacedOwnerOnly() {
        QFETCH(QString, before);
        TempHome home;
        const QString path = home.path() + u"/widget/home_widget.json"_s;
        const QString other = home.path() + u"/other.json"_s;
        // Valid store content with a timer_status of its own, so reading through the link would
        // show up as this value instead of as nothing.
        const QByteArray otherBytes = "{\"timer_status\":\"someone else's\"}";
        QVERIFY(QDir().mkpath(home.path() + u"/widget"_s));
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(otherBytes);
        }
        if (before == u"file"_s) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"timer_phase\":\"rest\"}");
            f.close();
            QVERIFY(
                f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (before == u"link"_s) {
            QVERIFY(QFile::link(other, path));
        } else if (before == u"dangling"_s) {
            // Writing through this link would create missing.json, which is checked for at the
            // end.
            QVERIFY(QFile::link(home.path() + u"/missing.json"_s, path));
        } else if (before == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        HomeWidgetStore store(path);
        // A link or a FIFO is no store: nothing is read through it, and nothing waits on it.
        QCOMPARE(store.getWidgetData(u"timer_status"_s), std::nullopt);
        store.saveWidgetData(u"timer_status"_s, u"idle"_s);

        const QFileInfo info(path);
        QVERIFY(!info.isSymLink());
        QVERIFY(info.isFile());
        // Qt also reports the rights of the current user, which here repeat the owner's. They are
        // masked out, so what remains must be exactly read and write for the owner.
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(store.getWidgetData(u"timer_status"_s), u"idle"_s);
        // Replacing a regular file keeps the keys it already held. In the other cases there was no
        // readable store, so nothing but the saved key exists.
        QCOMPARE(store.getWidgetData(u"timer_phase"_s),
                 before == u"file"_s ? std::optional<QString>(u"rest"_s) : std::nullopt);
        QFile target(other);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), otherBytes);
        QVERIFY(!QFileInfo::exists(home.path() + u"/missing.json"_s));
        // Nothing is left behind in the folder but the store.
        QCOMPARE(QDir(home.path() + u"/widget"_s).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{u"home_widget.json"_s});
    }

    // The shipped binary, run as the widget host would, against a private home.
    void binaryRunsAnAction() {
        TempHome home;
        QProcess p;
        p.setProcessEnvironment(environmentOf(home));
        p.start(QStringLiteral(QLM_APP_BINARY), {u"--widget-action"_s, u"quillmere-widget://toggle_timer"_s});
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.readAllStandardError(), QByteArray());

        QFile file(home.path() + u"/.local/share/Quillmere/Quillmere/home_widget.json"_s);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The values are texts inside the JSON object, even the rows and the end time, so each is
        // read as a string and converted where needed.
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stored.value(u"timer_status"_s).toString(), u"running"_s);
        QCOMPARE(stored.value(u"timer_phase"_s).toString(), u"work"_s);
        QCOMPARE(stored.value(u"task_rows"_s).toString(), u"[]"_s);
        QVERIFY(stored.value(u"timer_end_at_millis"_s).toString().toLongLong() > 0);

        // The public scheme is refused before anything runs: the timer stays as it is.
        p.start(QStringLiteral(QLM_APP_BINARY), {u"--widget-action"_s, u"quillmere://toggle_timer"_s});
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("quillmere-widget://"));
        // An unknown action is ignored in silence.
        p.start(QStringLiteral(QLM_APP_BINARY),
                {u"--widget-action"_s, u"quillmere-widget://launch_rocket"_s});
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(p.readAllStandardError(), QByteArray());
        // Opened anew by name, because a write replaces the store file and the earlier handle
        // could still refer to the old one.
        QFile after(file.fileName());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(after.readAll()).object().value(u"timer_status"_s).toString(),
                 u"running"_s);

        // A broken database: the error is printed and the exit code says so.
        const QString dbDir = home.path() + u"/.local/share/Quillmere/Quillmere/quillmere_db.sqlite"_s;
        // A directory in the database's place can't be opened as a file, which forces the failure
        // whatever rights the test runs with.
        QFile::remove(dbDir);
        QVERIFY(QDir().mkpath(dbDir));
        p.start(QStringLiteral(QLM_APP_BINARY), {u"--widget-action"_s, u"quillmere-widget://cancel_timer"_s});
        QVERIFY(p.waitForFinished(15000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!p.readAllStandardError().trimmed().isEmpty());
    }

    // A FIFO in the place of a file the shipped binary reads never holds it: one in the store's
    // place is taken as no store and replaced by the refreshed one; one in the place of the
    // database's journal (a write waited on it for ever) ends the action with an error.
    void binaryWaitsOnNoFifo_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("action");
        QTest::newRow("the widget store") << u"home_widget.json"_s << u"refresh_widget"_s;
        QTest::newRow("the database's journal") << u"quillmere_db.sqlite-journal"_s << u"toggle_timer"_s;
    }
    void binaryWaitsOnNoFifo() {
        QFETCH(QString, file);
        QFETCH(QString, action);
        TempHome home;
        const QString path = home.path() + u"/.local/share/Quillmere/Quillmere/"_s + file;
        QProcess p;
        p.setProcessEnvironment(environmentOf(home));
        // Returns false when the binary hangs for 15 s. It is killed and waited for first, so no
        // process is left running in the temporary home when the check fails.
        const auto run = [&p](const QString &name) {
            p.start(QStringLiteral(QLM_APP_BINARY), {u"--widget-action"_s, u"quillmere-widget://"_s + name});
            if (p.waitForFinished(15000))
                return true;
            p.kill();
            p.waitForFinished();
            return false;
        };
        QVERIFY(run(u"refresh_widget"_s)); // the database and the store, as a first action leaves them
        // mkfifo fails if the name is taken, so the store left by the first run has to go. The
        // result is not checked, since a journal file need not exist at this point.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(run(action));
        // The journal case must end in an error that names the cause. It returns here because the
        // checks below are about a store that was replaced.
        if (file != u"home_widget.json"_s) {
            QVERIFY(p.exitCode() != 0);
            QVERIFY(p.readAllStandardError().contains("is not a regular file"));
            return;
        }
        QCOMPARE(p.exitCode(), 0);
        QFile store(path);
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(store.readAll()).object().value(u"timer_status"_s).toString(),
                 u"idle"_s);
    }
};

QTEST_MAIN(TestHomeWidget)
#include "tst_home_widget.moc"
