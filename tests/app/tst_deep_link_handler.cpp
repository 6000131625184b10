/*
 * Checks how a deep link is turned into at most one outcome: a sign-in callback handed on, an
 * editor or tab signal, or a log line. Fixture supplies a small task store and a sign-in handler
 * and records what the handler asks of them, while signal spies count what it emits. A text that
 * looks like a callback is settled first and passes only while a sign-in is pending, so those
 * tests call beginSignIn() before they deliver the link. Time comes from a scoped clock, which
 * lets the sign-in window run out without waiting. The loaders and sign-in handlers are coroutines
 * that really suspend, so results are awaited or given time in the event loop.
 */
#include "app/deep_link_handler.h"

#include "core/clock.h"
#include "support/await.h"
#include "support/log_capture.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QDateTime pinnedNow(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Everything but the id and title keeps its default, so two calls with the same id compare equal.
// The edit test relies on that to check the whole emitted task.
Task taskWithId(const QString &id) {
    Task task{};
    task.id = id;
    task.title = u"Write report"_s;
    return task;
}

// A task read that really suspends, as the repository's does.
QCoro::Task<std::optional<Task>> loadAfterDelay(QMap<QString, Task> tasks, QString id,
                                                QStringList *requested) {
    // Recorded before the suspension, so a read counts as requested even if the handler is gone
    // when it resumes. The arguments are taken by value because they have to live in the coroutine
    // across the wait.
    requested->append(id);
    co_await QCoro::sleepFor(5ms);
    if (!tasks.contains(id))
        co_return std::nullopt;
    co_return tasks.value(id);
}

QCoro::Task<std::optional<Task>> failingLoad(QString) {
    // Suspending first makes the exception arrive through the awaited task and not straight out of
    // the call.
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("disk on fire");
}

QCoro::Task<void> recordSession(QStringList *received, QString link) {
    co_await QCoro::sleepFor(1ms);
    received->append(link);
}

QCoro::Task<void> refuseSession(QString) {
    co_await QCoro::sleepFor(1ms);
    // The message itself holds a token, as a real error might, so the log has to mask exception
    // texts as well as links.
    throw std::runtime_error("invalid flow state, access_token=SECRET-AT");
}

// A handler wired as the app wires it, with everything it asks for recorded.
struct Fixture {
    // Declared before the spies, which are built on it, and therefore destroyed after them.
    DeepLinkHandler handler;
    QStringList requestedIds;
    QStringList sessions;
    bool backendConfigured = true;
    QSignalSpy editSpy{&handler, &DeepLinkHandler::editTaskRequested};
    QSignalSpy newSpy{&handler, &DeepLinkHandler::newTaskRequested};
    QSignalSpy tabSpy{&handler, &DeepLinkHandler::pendingTabRequested};

    Fixture() {
        QMap<QString, Task> tasks{{u"t1"_s, taskWithId(u"t1"_s)}};
        // The store keeps deleted rows for sync, and its read by id returns them too.
        Task deleted = taskWithId(u"gone"_s);
        deleted.deletedAt = pinnedNow;
        tasks.insert(deleted.id, deleted);
        Task deletedSubtask = taskWithId(u"gone-sub"_s);
        deletedSubtask.parentId = u"t1"_s;
        deletedSubtask.deletedAt = pinnedNow;
        tasks.insert(deletedSubtask.id, deletedSubtask);
        Task done = taskWithId(u"done"_s);
        done.isCompleted = true;
        done.completedAt = pinnedNow;
        tasks.insert(done.id, done);
        // The callbacks capture this, so a Fixture must stay where it was built. The task map is
        // copied into the lambda.
        handler.setTaskLoader([this, tasks](QString id) { return loadAfterDelay(tasks, id, &requestedIds); });
        // The first callable is asked whether a backend exists, the second receives the link.
        // Reading the member on each call lets a test switch the backend off after construction.
        handler.setSignInHandler([this] { return backendConfigured; },
                                 [this](QString link) { return recordSession(&sessions, link); });
    }
    // Sums the three signals, so zero means the link opened nothing at all.
    int actions() const { return int(editSpy.count() + newSpy.count() + tabSpy.count()); }
};

} // namespace

class TestDeepLinkHandler : public QObject {
    Q_OBJECT
private slots:
    void callbackIsDetectedAnywhereInTheText_data();
    void callbackIsDetectedAnywhereInTheText();
    void callbackGate();
    void callbackGateExpires();
    void signInMarkSurvivesARestart();
    void callbackWithoutBackendIsDropped();
    void failedCallbackIsLoggedWithoutTheToken();
    void initialEditorLinksOpenNothing();
    void initialOpenLinkSetsThePendingTab();
    void initialLinkFailureIsLogged();
    void laterLinks_data();
    void laterLinks();
    void editTaskOpensTheStoredTask();
    void editTaskOfADeletedTaskOpensNothing_data();
    void editTaskOfADeletedTaskOpensNothing();
    void otherHostsAreLoggedAndIgnored_data();
    void otherHostsAreLoggedAndIgnored();
    void loggedLinksHaveTheirSecretsMasked_data();
    void loggedLinksHaveTheirSecretsMasked();
    void unparsableLaunchLinkIsLoggedMasked();
    void ignoredLinkLogNeverShowsAToken();
    void initialLinkFromArguments_data();
    void initialLinkFromArguments();
};

void TestDeepLinkHandler::callbackIsDetectedAnywhereInTheText_data() {
    QTest::addColumn<QString>("link");
    QTest::newRow("fragment") << u"quillmere://login-callback#access_token=AT&refresh_token=RT"_s;
    QTest::newRow("code query") << u"quillmere://login-callback?code=abc"_s;
    // "zipcode=123" contains "code=", and that is enough: the check looks for the text anywhere
    // and does not parse keys. The tab in the same link is then ignored.
    QTest::newRow("inside another key") << u"quillmere://open?tab=timer&zipcode=123"_s;
    QTest::newRow("inside a value") << u"quillmere://edit-task?id=t1&note=code=5"_s;
    QTest::newRow("on a new-task link") << u"quillmere://new-task?x=access_token=1"_s;
}

void TestDeepLinkHandler::callbackIsDetectedAnywhereInTheText() {
    QFETCH(QString, link);
    Fixture f;
    f.handler.setEditorAvailable(true);
    // Without a pending sign-in the link would be dropped at the gate and the session list would
    // stay empty. The editor is made available so that a link wrongly treated as an editor link
    // would show up in the counts.
    f.handler.beginSignIn();
    await(f.handler.handleAppLink(link));
    QCOMPARE(f.sessions, QStringList{link});
    // A callback is nothing else: no editor, no tab, no task read.
    QCOMPARE(f.actions(), 0);
    QVERIFY(f.requestedIds.isEmpty());
}

void TestDeepLinkHandler::callbackGate() {
    ScopedClock clock(pinnedNow);
    Fixture f;
    const QString link = u"quillmere://login-callback#access_token=AT"_s;

    {
        LogCapture log;
        await(f.handler.handleAppLink(link));
        QVERIFY(f.sessions.isEmpty());
        QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: no sign-in in progress."_s});
    }

    QSignalSpy pendingSpy(&f.handler, &DeepLinkHandler::signInPendingChanged);
    f.handler.beginSignIn();
    QVERIFY(f.handler.signInPending());
    await(f.handler.handleAppLink(link));
    QCOMPARE(f.sessions, QStringList{link});
    QVERIFY(!f.handler.signInPending());
    // One change when the sign-in begins and one when the accepted callback uses it up.
    QCOMPARE(pendingSpy.count(), 2);

    // Accepted once: the same link again (a replay) is dropped.
    {
        LogCapture log;
        await(f.handler.handleAppLink(link));
        QCOMPARE(f.sessions.size(), 1);
        QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: no sign-in in progress."_s});
    }

    // Cancelling closes the gate just as an accepted callback does, so the session count stays at
    // one.
    f.handler.beginSignIn();
    f.handler.cancelSignIn();
    await(f.handler.handleAppLink(link));
    QCOMPARE(f.sessions.size(), 1);
}

void TestDeepLinkHandler::callbackGateExpires() {
    QDateTime now = pinnedNow;
    // The clock reads now through the reference, so assigning to the variable moves the time for
    // the handler.
    ScopedClock clock([&now] { return now; });
    Fixture f;
    const QString link = u"quillmere://login-callback?code=abc"_s;

    f.handler.beginSignIn();
    // One second inside the window is accepted and one second past it is refused. The exact edge
    // is not pinned down by this test.
    now = pinnedNow.addSecs(DeepLinkHandler::kSignInWindowSeconds - 1);
    await(f.handler.handleAppLink(link));
    QCOMPARE(f.sessions.size(), 1);

    now = pinnedNow;
    f.handler.beginSignIn();
    now = pinnedNow.addSecs(DeepLinkHandler::kSignInWindowSeconds + 1);
    // Expiry shows in the getter by itself, before any callback arrives.
    QVERIFY(!f.handler.signInPending());
    LogCapture log;
    await(f.handler.handleAppLink(link));
    QCOMPARE(f.sessions.size(), 1);
    QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: no sign-in in progress."_s});
}

// A sign-in started before a restart completes after it within the same ten minutes; the callback
// uses the kept mark up, and a mark that ran out is dropped and removed.
void TestDeepLinkHandler::signInMarkSurvivesARestart() {
    QDateTime now = pinnedNow;
    ScopedClock clock([&now] { return now; });
    QTemporaryDir dir;
    // The "app" folder does not exist in the fresh temporary directory, so saving the mark has to
    // create it.
    const QString markFile = dir.filePath(u"app/pending_sign_in"_s);
    const QString link = u"quillmere://login-callback#access_token=AT"_s;
    // The fixture dies at the end of the lambda, as the process would, and only the file is left.
    // The mark must be set before beginSignIn(), which is what writes it.
    auto startAndQuit = [&markFile] {
        Fixture before;
        before.handler.setSignInMark(std::make_shared<PendingSignIn>(markFile));
        before.handler.beginSignIn();
    };
    // This handler never calls beginSignIn(), so the file alone can open its gate.
    auto restartAndCall = [&markFile, &link] {
        Fixture after;
        after.handler.setSignInMark(std::make_shared<PendingSignIn>(markFile));
        await(after.handler.handleAppLink(link));
        return after.sessions;
    };

    startAndQuit();
    QVERIFY(QFile::exists(markFile));
    now = pinnedNow.addSecs(PendingSignIn::kWindowSeconds - 1);
    QCOMPARE(restartAndCall(), QStringList{link});
    QVERIFY(!QFile::exists(markFile));
    {
        LogCapture log;
        // The accepted callback removed the file, so a further restart finds no sign-in in
        // progress and drops the same link.
        QCOMPARE(restartAndCall(), QStringList());
        QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: no sign-in in progress."_s});
    }

    now = pinnedNow;
    startAndQuit();
    now = pinnedNow.addSecs(PendingSignIn::kWindowSeconds + 1);
    {
        LogCapture log;
        QCOMPARE(restartAndCall(), QStringList());
        QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: no sign-in in progress."_s});
    }
    // The refused call cleans up as well: an expired mark does not stay on disk.
    QVERIFY(!QFile::exists(markFile));
}

void TestDeepLinkHandler::callbackWithoutBackendIsDropped() {
    Fixture f;
    f.backendConfigured = false;
    // The gate is opened on purpose, so that the missing backend is the only reason left for
    // dropping the link.
    f.handler.beginSignIn();
    LogCapture log;
    await(f.handler.handleAppLink(u"quillmere://login-callback#access_token=AT"_s));
    QVERIFY(f.sessions.isEmpty());
    QCOMPARE(log.lines, QStringList{u"OAuth callback dropped: Supabase not configured."_s});

    // Nothing wired at all counts as no backend.
    DeepLinkHandler bare;
    bare.beginSignIn();
    LogCapture log2;
    await(bare.handleAppLink(u"quillmere://login-callback?code=1"_s));
    QCOMPARE(log2.lines, QStringList{u"OAuth callback dropped: Supabase not configured."_s});
}

void TestDeepLinkHandler::failedCallbackIsLoggedWithoutTheToken() {
    DeepLinkHandler handler;
    handler.setSignInHandler([] { return true; }, [](QString link) { return refuseSession(link); });
    handler.beginSignIn();
    LogCapture log;
    await(handler.handleAppLink(u"quillmere://login-callback#access_token=SECRET-AT"_s));
    QCOMPARE(log.lines.size(), 1);
    const QString line = log.lines.constFirst();
    // The message with its token masked fills the first line, and the newline right after it shows
    // that nothing else follows there. Further detail, including the exception type, starts on the
    // second line.
    QVERIFY2(line.startsWith(u"OAuth callback error: invalid flow state, access_token=***\n"_s),
             qPrintable(line));
    QVERIFY(line.section(u'\n', 1).contains(u"runtime_error"_s));
    QVERIFY(!line.contains(u"SECRET"_s));
}

void TestDeepLinkHandler::initialEditorLinksOpenNothing() {
    Fixture f; // the root view does not exist yet: the editor is not available
    LogCapture log;
    await(f.handler.handleInitialLink(u"quillmere://edit-task?id=t1"_s));
    await(f.handler.handleInitialLink(u"quillmere://new-task"_s));
    // The task is still read at launch. Only the request to open the editor is withheld, and
    // silently, since the log stays empty.
    QCOMPARE(f.requestedIds, QStringList{u"t1"_s});
    QCOMPARE(f.actions(), 0);
    QVERIFY(log.lines.isEmpty());
}

void TestDeepLinkHandler::initialOpenLinkSetsThePendingTab() {
    Fixture f;
    await(f.handler.handleInitialLink(u"quillmere://open?tab=history"_s));
    QCOMPARE(f.tabSpy.count(), 1);
    // Tabs are passed by index: tasks 0, timer 1, history 2.
    QCOMPARE(f.tabSpy.at(0).at(0).toInt(), 2);
}

void TestDeepLinkHandler::initialLinkFailureIsLogged() {
    DeepLinkHandler handler;
    handler.setTaskLoader([](QString id) { return failingLoad(id); });
    LogCapture log;
    // The read fails although no editor is available, and the exception is turned into a log line
    // instead of reaching the caller.
    await(handler.handleInitialLink(u"quillmere://edit-task?id=t1"_s));
    QCOMPARE(log.lines, QStringList{u"Initial deep link read failed: disk on fire"_s});
}

void TestDeepLinkHandler::laterLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("tab"); // -1: no tab
    QTest::addColumn<bool>("newTask");
    QTest::newRow("open tasks") << u"quillmere://open?tab=tasks"_s << 0 << false;
    QTest::newRow("open timer") << u"quillmere://open?tab=timer"_s << 1 << false;
    QTest::newRow("open history") << u"quillmere://open?tab=history"_s << 2 << false;
    // An unknown tab name, a missing one or one in the wrong case is ignored without a log line,
    // because the host itself is known.
    QTest::newRow("open settings") << u"quillmere://open?tab=settings"_s << -1 << false;
    QTest::newRow("open without tab") << u"quillmere://open"_s << -1 << false;
    QTest::newRow("open wrong case") << u"quillmere://open?tab=Timer"_s << -1 << false;
    QTest::newRow("new task") << u"quillmere://new-task"_s << -1 << true;
    QTest::newRow("edit without id") << u"quillmere://edit-task"_s << -1 << false;
    QTest::newRow("edit with empty id") << u"quillmere://edit-task?id="_s << -1 << false;
    QTest::newRow("edit unknown id") << u"quillmere://edit-task?id=nope"_s << -1 << false;
}

void TestDeepLinkHandler::laterLinks() {
    QFETCH(QString, link);
    QFETCH(int, tab);
    QFETCH(bool, newTask);
    Fixture f;
    f.handler.setEditorAvailable(true);
    LogCapture log;
    f.handler.handleLaterLink(link);
    // Handled in its own task; give a suspended task read time to finish.
    QTest::qWait(50);
    QCOMPARE(f.tabSpy.count(), tab >= 0 ? 1 : 0);
    if (tab >= 0)
        QCOMPARE(f.tabSpy.at(0).at(0).toInt(), tab);
    QCOMPARE(f.newSpy.count(), newTask ? 1 : 0);
    // None of these links names a stored task, so even the one with an unknown id, which does
    // cause a read, must not open the editor.
    QCOMPARE(f.editSpy.count(), 0);
    QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join(u'\n')));
}

void TestDeepLinkHandler::editTaskOpensTheStoredTask() {
    Fixture f;
    f.handler.setEditorAvailable(true);
    f.handler.handleLaterLink(u"quillmere://edit-task?id=t1"_s);
    f.handler.handleLaterLink(u"quillmere://edit-task?id=t1"_s); // links may overlap
    // Both reads are in flight at once and neither replaces the other, so two requests come out.
    QTRY_COMPARE(f.editSpy.count(), 2);
    QCOMPARE(f.editSpy.at(0).at(0).value<Task>(), taskWithId(u"t1"_s));
    QCOMPARE(f.tabSpy.count() + f.newSpy.count(), 0);

    // The handler may go away while a task read is in flight.
    auto *handler = new DeepLinkHandler;
    QStringList requested;
    handler->setTaskLoader([&requested](QString id) { return loadAfterDelay({}, id, &requested); });
    handler->setEditorAvailable(true);
    handler->handleLaterLink(u"quillmere://edit-task?id=t1"_s);
    // The read is suspended for 5 ms at this point. The 30 ms wait lets it resume after the
    // delete, when it must not touch the handler any more.
    delete handler;
    QTest::qWait(30);
    QCOMPARE(requested, QStringList{u"t1"_s});
}

void TestDeepLinkHandler::editTaskOfADeletedTaskOpensNothing_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("opens");
    QTest::newRow("deleted task") << u"gone"_s << false;
    QTest::newRow("deleted subtask") << u"gone-sub"_s << false;
    // Completion is not deletion: a finished task can still be opened for editing.
    QTest::newRow("completed task") << u"done"_s << true;
}

void TestDeepLinkHandler::editTaskOfADeletedTaskOpensNothing() {
    QFETCH(QString, id);
    QFETCH(bool, opens);
    Fixture f;
    f.handler.setEditorAvailable(true);
    LogCapture log;
    await(f.handler.handleAppLink(u"quillmere://edit-task?id="_s + id));
    // The row was read, and only a live one reaches the editor; nothing is logged either way.
    QCOMPARE(f.requestedIds, QStringList{id});
    QCOMPARE(f.editSpy.count(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(f.editSpy.at(0).at(0).value<Task>().id, id);
    QCOMPARE(f.actions(), opens ? 1 : 0);
    QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join(u'\n')));
}

void TestDeepLinkHandler::otherHostsAreLoggedAndIgnored_data() {
    QTest::addColumn<QString>("link");
    QTest::newRow("unknown host") << u"quillmere://settings"_s;
    // Without the two slashes "edit-task" is a path and the host is empty, so the link does not
    // count as an edit link.
    QTest::newRow("no host") << u"quillmere:edit-task?id=t1"_s;
    QTest::newRow("plain text") << u"hello"_s;
    QTest::newRow("unparsable") << u"http://[::1"_s;
    // The port is above 65535, which makes the whole URL invalid. The familiar host and tab must
    // not be picked out of it.
    QTest::newRow("unparsable with a known host") << u"quillmere://open:99999?tab=timer"_s;
    // The home widget's background actions must never run from a link a web page can open.
    QTest::newRow("toggle_timer") << u"quillmere://toggle_timer"_s;
    QTest::newRow("cancel_timer") << u"quillmere://cancel_timer"_s;
    QTest::newRow("toggle_task") << u"quillmere://toggle_task/t1"_s;
    QTest::newRow("refresh_widget") << u"quillmere://refresh_widget"_s;
}

void TestDeepLinkHandler::otherHostsAreLoggedAndIgnored() {
    QFETCH(QString, link);
    Fixture f;
    f.handler.setEditorAvailable(true);
    LogCapture log;
    await(f.handler.handleAppLink(link));
    // These links hold nothing to mask, so they are logged exactly as they came.
    QCOMPARE(log.lines, QStringList{u"Deep link ignored: "_s + link});
    QCOMPARE(f.actions(), 0);
    QVERIFY(f.requestedIds.isEmpty());
}

void TestDeepLinkHandler::loggedLinksHaveTheirSecretsMasked_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << u"quillmere://settings?tab=timer"_s << u"quillmere://settings?tab=timer"_s;
    QTest::newRow("refresh token") << u"quillmere://x?refresh_token=RT&y=1"_s
                                   << u"quillmere://x?refresh_token=***&y=1"_s;
    QTest::newRow("provider tokens") << u"quillmere://x?provider_token=PT&provider_refresh_token=PRT"_s
                                     << u"quillmere://x?provider_token=***&provider_refresh_token=***"_s;
    // Keys are compared without regard to case, while the log keeps the spelling of the link.
    QTest::newRow("id token, upper case")
        << u"quillmere://x?ID_TOKEN=abc"_s << u"quillmere://x?ID_TOKEN=***"_s;
    // %5F is an underscore. The key is decoded for the comparison only, so the log still shows it
    // encoded.
    QTest::newRow("encoded key") << u"quillmere://x?access%5Ftoken=AT"_s
                                 << u"quillmere://x?access%5Ftoken=***"_s;
    QTest::newRow("secret and password")
        << u"quillmere://x?client_secret=S&password=P"_s << u"quillmere://x?client_secret=***&password=***"_s;
    // Keys are matched whole: "key" is masked and "monkey" is not, although it ends in the same
    // letters.
    QTest::newRow("code and key") << u"quillmere://x?code=C&key=K&monkey=1"_s
                                  << u"quillmere://x?code=***&key=***&monkey=1"_s;
    // A fragment is masked in full, whatever it holds. An empty one keeps just its # sign, as the
    // next row shows.
    QTest::newRow("fragment") << u"quillmere://x?a=1#expires_in=3600&whatever"_s
                              << u"quillmere://x?a=1#***"_s;
    QTest::newRow("empty fragment") << u"quillmere://x#"_s << u"quillmere://x#"_s;
    QTest::newRow("user info") << u"quillmere://me:pw@x/path?q=1"_s << u"quillmere://***@x/path?q=1"_s;
    // An at sign counts as the end of user info only before the path and query, so the address in
    // the value stays.
    QTest::newRow("at sign in query only") << u"quillmere://x?mail=a@b"_s << u"quillmere://x?mail=a@b"_s;
}

void TestDeepLinkHandler::loggedLinksHaveTheirSecretsMasked() {
    QFETCH(QString, link);
    QFETCH(QString, logged);
    QCOMPARE(DeepLinkHandler::redactedForLog(link), logged);
}

void TestDeepLinkHandler::unparsableLaunchLinkIsLoggedMasked() {
    // The open bracket makes the host invalid. Masking therefore can't depend on a parsed URL and
    // has to work on the raw text.
    const QString arg = u"quillmere://[open?tab=timer&refresh_token=SECRET"_s;
    const std::optional<QString> link = DeepLinkHandler::initialLinkFromArguments({u"quillmere"_s, arg});
    QCOMPARE(link, std::optional<QString>(arg));
    Fixture f;
    LogCapture log;
    await(f.handler.handleInitialLink(*link));
    QCOMPARE(log.lines, QStringList{u"Deep link ignored: quillmere://[open?tab=timer&refresh_token=***"_s});
    QCOMPARE(f.actions(), 0);
}

void TestDeepLinkHandler::ignoredLinkLogNeverShowsAToken() {
    Fixture f;
    LogCapture log;
    // Neither "refresh_token=" nor "provider_token=" makes this a callback, so it takes the path
    // for unknown hosts and is logged. The query value and the fragment are both masked there.
    await(f.handler.handleAppLink(u"quillmere://login?refresh_token=SECRET1#provider_token=SECRET2"_s));
    QCOMPARE(log.lines, QStringList{u"Deep link ignored: quillmere://login?refresh_token=***#***"_s});
    QVERIFY(!log.anyContains(u"SECRET"_s));
}

void TestDeepLinkHandler::initialLinkFromArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("link"); // empty: none
    QTest::newRow("no argument") << QStringList{u"quillmere"_s} << QString();
    QTest::newRow("link") << QStringList{u"quillmere"_s, u"quillmere://open?tab=timer"_s}
                          << u"quillmere://open?tab=timer"_s;
    QTest::newRow("after options") << QStringList{u"quillmere"_s, u"-platform"_s, u"offscreen"_s,
                                                  u"quillmere://new-task"_s}
                                   << u"quillmere://new-task"_s;
    // "C:/x" starts like a URL with a one-letter scheme, yet it must be taken for a file path.
    QTest::newRow("path is not a link")
        << QStringList{u"quillmere"_s, u"/tmp/file"_s, u"C:/x"_s} << QString();
    // The first argument is skipped even when it looks like a link, since it holds the program's
    // name.
    QTest::newRow("program name is not a link") << QStringList{u"quillmere://new-task"_s} << QString();
    // Kept, so that the handler logs it as ignored.
    QTest::newRow("unparsable link") << QStringList{u"quillmere"_s, u"http://[::1"_s} << u"http://[::1"_s;
}

void TestDeepLinkHandler::initialLinkFromArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, link);
    const std::optional<QString> found = DeepLinkHandler::initialLinkFromArguments(arguments);
    QCOMPARE(found.value_or(QString()), link);
    // Checked apart from the value, because value_or() alone could not tell an empty link from
    // none.
    QCOMPARE(found.has_value(), !link.isEmpty());
}

QTEST_GUILESS_MAIN(TestDeepLinkHandler)
#include "tst_deep_link_handler.moc"
