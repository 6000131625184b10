/*
 * Runs MainShellController against fakes and checks what it does to its window, tray, sync
 * service, notifications and stored settings. Fixture wires the controller to a bundle of
 * callbacks that read from, or count into, Fixture's own fields. A test sets a field or emits a
 * signal, calls the matching hook on the shell and compares the counters. Start-up work hangs on
 * onFirstFrame(), so tests that depend on it call that first. Results that arrive through the
 * event loop are polled with QTRY_ macros, while the absence of a result is checked after a fixed
 * wait.
 */
#include "app/main_shell_controller.h"
#include "core/notification_service.h"
#include "core/strings.h"
#include "core/tray_icon_service.h"
#include "data/sync/sync_service.h"
#include "support/await.h"

#include <QCoroSignal>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Tests can also assign snapshot directly. That emits nothing, so the shell learns of such a user
// only when it next reads current().
class FakeAuth : public AuthService {
public:
    AuthStateSnapshot current() const override { return snapshot; }
    // The snapshot is replaced before the signal goes out, so a slot that calls current() already
    // sees the new user.
    void signIn(const QString &id) {
        snapshot = AuthStateSnapshot{true, AuthUser{id, std::nullopt}};
        emit stateChanged(snapshot);
    }
    void signOutNow() {
        snapshot = AuthStateSnapshot{true, std::nullopt};
        emit stateChanged(snapshot);
    }
    AuthStateSnapshot snapshot{true, std::nullopt};
};

// None of these coroutines suspends, and a QCoro task starts running when it is called, so runs
// has already gone up when syncNow() returns. That lets tests compare the counter straight away.
class FakeSync : public SyncService {
public:
    QCoro::Task<SyncStatus> syncNow() override {
        ++runs;
        co_return SyncStatus{};
    }
    void startRealtime(const QString &userId) override { realtime << userId; }
    void stopRealtime() override { ++stops; }
    QCoro::Task<ProfilePushOutcome> pushProfile() override { co_return ProfilePushOutcome::skipped; }
    QCoro::Task<void> pullProfile() override { co_return; }
    int runs = 0;
    int stops = 0;
    QStringList realtime;
};

// Keeps the last tooltip and the menu labels. The click handler is dropped, so a test that needs a
// click emits the tray service's clicked() signal itself.
class FakeTrayPlatform : public TrayIconService::Platform {
public:
    explicit FakeTrayPlatform(bool available) : available(available) {}
    // An empty reason stands for a usable tray, any text for a missing one.
    QString unavailableReason() override { return available ? QString() : QStringLiteral("no tray host"); }
    void show() override {}
    void setIcon(const QString &) override {}
    void setToolTip(const QString &text) override { toolTip = text; }
    // Clearing first makes menu mirror the latest call. If labels were appended, the second
    // language switch in languageSwitchRenamesWindowAndTray would see four entries instead of two.
    void setContextMenu(const QList<TrayIconService::MenuItem> &items) override {
        menu.clear();
        for (const auto &item : items)
            menu << item.label;
    }
    void setClickHandler(std::function<void(Click)>) override {}
    bool available;
    QString toolTip;
    QStringList menu;
};

// Finishes at once, so waits the tray service makes through it cost the tests no time.
QCoro::Task<> noSleep(std::chrono::milliseconds) {
    co_return;
}

// One shell over fakes, with a plain window standing in for the main window.
struct Fixture {
    // The callbacks capture this, so a Fixture has to stay where it was built. The arguments
    // choose tray availability, demo mode and the tab the shell is asked to start on.
    explicit Fixture(bool trayAvailable = true, bool demo = false, int initialTab = 0) {
        auto platform = std::make_unique<FakeTrayPlatform>(trayAvailable);
        // The raw pointer is taken before ownership moves into the tray service. It stays usable
        // for as long as that service keeps the platform.
        trayPlatform = platform.get();
        tray = std::make_unique<TrayIconService>(std::move(platform), noSleep);
        // Initialisation is run to its end before the shell is given the tray.
        await(tray->init());

        MainShellController::Services s;
        s.demoMode = demo;
        // Settings are handed out through a callback, so a test can change f.settings after
        // construction and the shell reads the new values on its next call.
        s.settings = [this] { return settings; };
        s.auth = &auth;
        s.sync = &sync;
        s.notifications = &notifications;
        s.tray = tray.get();
        s.missedReminders = [this]() -> QCoro::Task<QList<MissedReminder>> {
            ++missedLoads;
            co_return QList<MissedReminder>{};
        };
        s.markReminded = [](QString) -> QCoro::Task<void> { co_return; };
        s.rescheduleAllReminders = [this]() -> QCoro::Task<void> {
            ++reschedules;
            co_return;
        };
        s.claimOrphans = [this](QString userId) -> QCoro::Task<void> {
            claims << userId;
            co_return;
        };
        s.setSetting = [this](QString key, QString value) -> QCoro::Task<void> {
            stored[key] = value;
            co_return;
        };
        s.startAutoSync = [this] { ++autoSyncStarts; };
        // A key that was never stored gives nullopt, while a key stored as empty text gives an
        // empty string. Keep the two apart, because signing out stores an empty id.
        s.getSetting = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            co_return stored.contains(key) ? std::optional<QString>(stored.value(key)) : std::nullopt;
        };
        // The offer is read when the check runs, so a test can change or reset it between two
        // checks on the same shell.
        s.checkForUpdate = [this]() -> QCoro::Task<std::optional<UpdateOffer>> {
            ++updateChecks;
            co_return offer;
        };
        // Records the address and reports success; no browser is started.
        s.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        s.siteBaseUrl = QStringLiteral("https://quillmere.example");
        s.pendingTab = [this] { return pendingTab; };
        s.setPendingTab = [this](std::optional<int> tab) { pendingTab = tab; };
        s.timer = [this] { return timer; };
        s.startTimer = [this] { ++starts; };
        s.restAgain = [this] { ++restAgains; };
        s.quit = [this] { ++quits; };
        shell = std::make_unique<MainShellController>(std::move(s), initialTab);
        // The window is sized but not shown, so a later isVisible() tells whether the shell
        // brought it up.
        window.resize(360, 700);
        shell->attachWindow(&window);
    }

    // The hook takes no arguments and the shell fetches the state through the timer callback, so
    // the new snapshot must be in place before the call.
    void timerChanges(MainShellController::TimerSnapshot next) {
        timer = next;
        shell->onTimerStateChanged();
    }

    AppSettings settings;
    FakeAuth auth;
    FakeSync sync;
    NotificationService notifications;
    // Not owned here; the object belongs to tray.
    FakeTrayPlatform *trayPlatform = nullptr;
    std::unique_ptr<TrayIconService> tray;
    QWindow window;
    // Declared after the services, tray and window whose addresses it was given, so it is
    // destroyed before them.
    std::unique_ptr<MainShellController> shell;

    MainShellController::TimerSnapshot timer;
    std::optional<int> pendingTab;
    QHash<QString, QString> stored;
    QStringList claims;
    int missedLoads = 0;
    int reschedules = 0;
    int autoSyncStarts = 0;
    int updateChecks = 0;
    std::optional<UpdateOffer> offer;
    QList<QUrl> opened;
    int starts = 0;
    int restAgains = 0;
    int quits = 0;
};

// Keeps the messages in the order they were shown, so a test can check their sequence as well as
// their text.
class RecordingMessageArea : public MessageArea {
public:
    void showMessage(const QString &richText, int) override { shown << richText; }
    QColor primaryColor() const override { return Qt::red; }
    QStringList shown;
};

// Opens once: the settings' first reading finishing.
class Gate : public QObject {
    Q_OBJECT
public:
    // Returns without suspending once the gate is open; otherwise the caller resumes on opened().
    QCoro::Task<void> passed() {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }
    void open() {
        // Set before the signal, so a passed() call made while opened() is being delivered returns
        // at once instead of waiting for another signal.
        m_open = true;
        emit opened();
    }
signals:
    void opened();

private:
    bool m_open = false;
};

// Reads the hint set on the window itself, not how the window system actually stacks it.
bool staysOnTop(const QWindow &window) {
    return window.flags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to supply rows
// for the test of the same name. Each test builds its own Fixture, so no counters or stored values
// carry over between tests or rows.
class TestMainShell : public QObject {
    Q_OBJECT
private slots:
    void firstFrameArmsRemindersAndStartsSync();
    void missedRemindersWaitForTheStoredMode();
    void pendingAttribution_data();
    void pendingAttribution();
    void breakEnd_data();
    void breakEnd();
    void focusLockFollowsBlurUntilTheDialogCloses();
    void closeHidesWhenATrayExists();
    void closeQuitsWithoutATray();
    void trayClick_data();
    void trayClick();
    void focusEventsAreDebounced_data();
    void focusEventsAreDebounced();
    void pendingTab_data();
    void pendingTab();
    void pendingTabBeforeTheFirstFrameWaitsForIt();
    void signInAndSignOut();
    void languageSwitchRenamesWindowAndTray_data();
    void languageSwitchRenamesWindowAndTray();
    void initialTabIsClamped();
    void updatePromptSkipsOnlyThatBuild();
    void updatePromptChoices_data();
    void updatePromptChoices();
};

// The first frame can come while the settings are still being read: the missed reminders then
// wait for the stored "foreground" mode rather than going out in the defaults' "system" mode,
// which shows nothing. Three of them show as three messages, oldest first, and are marked fired.
void TestMainShell::missedRemindersWaitForTheStoredMode() {
    Fixture f;
    RecordingMessageArea area;
    f.notifications.messengerKey.install(&area);
    f.notifications.languageCode = QStringLiteral("en");
    Gate loaded;
    QStringList marked;
    // A second shell is built here with only what the reminder path needs; auth, sync, tray and
    // the remaining callbacks stay unset. The fixture's own shell never gets a first frame in this
    // test and only its settings and notifications are used.
    MainShellController::Services s;
    s.settings = [&f] { return f.settings; };
    s.settingsLoaded = [&loaded] { return loaded.passed(); };
    s.notifications = &f.notifications;
    s.missedReminders = []() -> QCoro::Task<QList<MissedReminder>> {
        co_return QList<MissedReminder>{{QStringLiteral("a"), false, {}, QStringLiteral("Oldest")},
                                        {QStringLiteral("b"), true, {}, QStringLiteral("Middle")},
                                        {QStringLiteral("c"), false, {QStringLiteral("home")}, QStringLiteral("Newest")}};
    };
    s.markReminded = [&marked](QString id) -> QCoro::Task<void> {
        marked << id;
        co_return;
    };
    s.quit = [] {};
    f.settings.locale = QStringLiteral("en");
    MainShellController shell(std::move(s));
    // Confirms the starting mode is the one that shows nothing, so the later messages can only
    // come from the changed setting.
    QCOMPARE(f.notifications.deadlineMode, QStringLiteral("system"));
    shell.onFirstFrame();
    QVERIFY(area.shown.isEmpty());
    QVERIFY(marked.isEmpty());

    // The mode must change before the gate opens, because the waiting coroutine may resume inside
    // open() and read the settings there.
    f.settings.deadlineNotifyMode = QStringLiteral("foreground");
    loaded.open();
    QTRY_COMPARE(area.shown.size(), 3);
    QVERIFY(area.shown.at(0).contains(QStringLiteral("⏰ Todo reminder")));
    QVERIFY(area.shown.at(0).contains(QStringLiteral("Oldest")));
    QVERIFY(area.shown.at(1).contains(QStringLiteral("Middle")));
    QVERIFY(area.shown.at(2).contains(QStringLiteral("Newest")));
    // Polled separately from the messages, since the marking may finish after the last one is
    // shown.
    QTRY_COMPARE(marked, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The area is declared after f and so is destroyed before it. It is taken out of the
    // notification service while both still exist.
    f.notifications.messengerKey.uninstall(&area);
}

void TestMainShell::firstFrameArmsRemindersAndStartsSync() {
    Fixture f;
    QCOMPARE(f.reschedules, 0);
    f.shell->onFirstFrame();
    // The repeated call must change nothing: each counter below is expected to be 1, not 2.
    f.shell->onFirstFrame();
    QCOMPARE(f.reschedules, 1);
    QCOMPARE(f.missedLoads, 1);
    QCOMPARE(f.autoSyncStarts, 1);
    QCOMPARE(f.updateChecks, 1);
    QVERIFY(f.notifications.onFired);
    // Nobody signed in: no sync run, the cached id is the empty text.
    QCOMPARE(f.sync.runs, 0);
    // The fallback "unset" tells a key that was never written from one written as empty; without
    // it both would compare equal to QString().
    QCOMPARE(f.stored.value(QStringLiteral("_auth_cached_user_id"), QStringLiteral("unset")), QString());

    // Demo mode with a tray present: the first frame makes no update check.
    Fixture demo(true, true);
    demo.shell->onFirstFrame();
    QCOMPARE(demo.updateChecks, 0);
}

// Both modes switch to tab 1 and request the sheet; the mode decides only whether the hidden
// window is shown.
void TestMainShell::pendingAttribution_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("broughtForward");
    QTest::newRow("system") << QStringLiteral("system") << false;
    QTest::newRow("foreground") << QStringLiteral("foreground") << true;
}

void TestMainShell::pendingAttribution() {
    QFETCH(QString, mode);
    QFETCH(bool, broughtForward);
    Fixture f;
    f.settings.pomodoroNotifyMode = mode;
    f.shell->onFirstFrame();
    // Attached after the first frame, so it counts only requests caused by the timer changes
    // below.
    QSignalSpy sheet(f.shell.get(), &MainShellController::attributionSheetRequested);

    // The tab and the window change within this call, while the sheet request may come later and
    // is polled for. The id "s1" must arrive unchanged as the signal's first argument.
    f.timerChanges({QStringLiteral("s1"), 0, false});
    QCOMPARE(f.shell->currentTab(), 1);
    QCOMPARE(f.window.isVisible(), broughtForward);
    QTRY_COMPARE(sheet.size(), 1);
    QCOMPARE(sheet.at(0).at(0).toString(), QStringLiteral("s1"));
    QVERIFY(!f.shell->focusLocked());

    // The same pending id again is no new tomato; clearing it opens nothing.
    f.timerChanges({QStringLiteral("s1"), 0, false});
    f.timerChanges({std::nullopt, 0, false});
    // A poll for one request would succeed at once, since there already is one. The fixed wait
    // gives a wrong second request time to appear.
    QTest::qWait(20);
    QCOMPARE(sheet.size(), 1);
}

// Without split, the pomodoro mode decides; with split, the break mode does, falling back to the
// pomodoro mode when it is unset. In the first four rows the mode that should be ignored holds the
// opposite value, so reading the wrong one flips the result. "foreground" opens the dialog, and
// the lock needs both the dialog and forceFocus: the last row has a dialog but no lock.
void TestMainShell::breakEnd_data() {
    QTest::addColumn<bool>("split");
    QTest::addColumn<std::optional<QString>>("breakMode");
    QTest::addColumn<QString>("pomodoroMode");
    QTest::addColumn<bool>("forceFocus");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("locked");

    const auto none = std::optional<QString>();
    const auto system = std::optional<QString>(QStringLiteral("system"));
    const auto foreground = std::optional<QString>(QStringLiteral("foreground"));
    // The plain literals fit the QString column because Qt Test's row operator turns a const char
    // pointer into a QString.
    QTest::newRow("pomodoro mode foreground") << false << system << "foreground" << true << true << true;
    QTest::newRow("pomodoro mode system") << false << foreground << "system" << true << false << false;
    QTest::newRow("split, break system") << true << system << "foreground" << true << false << false;
    QTest::newRow("split, break foreground") << true << foreground << "system" << true << true << true;
    QTest::newRow("split, no break mode") << true << none << "foreground" << true << true << true;
    QTest::newRow("no forced focus") << false << none << "foreground" << false << true << false;
}

void TestMainShell::breakEnd() {
    QFETCH(bool, split);
    QFETCH(std::optional<QString>, breakMode);
    QFETCH(QString, pomodoroMode);
    QFETCH(bool, forceFocus);
    QFETCH(bool, dialog);
    QFETCH(bool, locked);

    Fixture f;
    f.settings.splitNotifyMode = split;
    f.settings.breakNotifyMode = breakMode;
    f.settings.pomodoroNotifyMode = pomodoroMode;
    f.settings.forceFocusOnPhaseEnd = forceFocus;
    f.shell->onFirstFrame();
    QSignalSpy requested(f.shell.get(), &MainShellController::breakEndDialogRequested);

    // The 1 in the second field, where pendingAttribution passes 0, is what makes the shell treat
    // this as the end of a break.
    f.timerChanges({std::nullopt, 1, false});
    QCOMPARE(f.shell->currentTab(), 1);
    QCOMPARE(f.window.isVisible(), dialog);
    // A dialog that should come can be polled for; one that should not come needs a fixed wait
    // before counting zero.
    if (dialog)
        QTRY_COMPARE(requested.size(), 1);
    else
        QTest::qWait(20);
    QCOMPARE(requested.size(), dialog ? 1 : 0);
    QCOMPARE(f.shell->focusLocked(), locked);
    // The lock must show on the window too: the on-top hint is set exactly when the shell reports
    // itself locked.
    QCOMPARE(staysOnTop(f.window), locked);

    if (dialog) {
        // The answer starts the timer once. After the answer and the close, both the lock and the
        // on-top hint must be gone.
        f.shell->startNextPomodoro();
        f.shell->breakEndDialogClosed();
        QCOMPARE(f.starts, 1);
        QVERIFY(!f.shell->focusLocked());
        QVERIFY(!staysOnTop(f.window));
    }
}

void TestMainShell::focusLockFollowsBlurUntilTheDialogCloses() {
    // Runs on the default settings, so those have to lead to a dialog with the focus lock.
    Fixture f;
    f.shell->onFirstFrame();
    f.timerChanges({std::nullopt, 1, false});
    // The dialog opens through the event loop, so the test waits for it before relying on the
    // lock.
    QTRY_VERIFY(f.shell->breakEndDialogOpen());
    QVERIFY(f.shell->focusLocked());

    // Switching away brings the window back while the lock holds.
    f.window.hide();
    f.shell->onWindowBlur();
    QVERIFY(f.window.isVisible());

    f.shell->restAgain();
    f.shell->breakEndDialogClosed();
    QCOMPARE(f.restAgains, 1);
    // The same hide and blur as above, now with the dialog closed: the window staying hidden shows
    // that the lock was released.
    f.window.hide();
    f.shell->onWindowBlur();
    QVERIFY(!f.window.isVisible());
}

void TestMainShell::closeHidesWhenATrayExists() {
    Fixture f(true);
    // Shown first because QWindow::close() sends its close event only to a window that has been
    // created on the platform.
    f.window.show();
    // close() returns false when the close event is refused, so the window is merely hidden and
    // the application keeps running.
    QVERIFY(!f.window.close());
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.quits, 0);
}

void TestMainShell::closeQuitsWithoutATray() {
    // The platform gives a reason for having no tray, so closing has to quit instead of hiding a
    // window that no tray icon could bring back.
    Fixture f(false);
    f.window.show();
    f.window.close();
    QCOMPARE(f.quits, 1);
}

// The test starts from tab 2, so the idle row expects no change of tab, while an active timer
// moves the shell to tab 1. The row name shows that a paused timer counts as active.
void TestMainShell::trayClick_data() {
    QTest::addColumn<bool>("timerActive");
    QTest::addColumn<int>("tab");
    QTest::newRow("paused") << true << 1;
    QTest::newRow("idle") << false << 2;
}

void TestMainShell::trayClick() {
    QFETCH(bool, timerActive);
    QFETCH(int, tab);
    Fixture f;
    f.shell->setCurrentTab(2);
    f.window.show();
    // With a tray present this hides the window, which gives the click something to bring back.
    f.window.close();
    QVERIFY(!f.window.isVisible());

    f.timer.active = timerActive;
    emit f.tray->clicked();
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.shell->currentTab(), tab);
}

void TestMainShell::focusEventsAreDebounced_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in") << true;
    QTest::newRow("signed out") << false;
}

void TestMainShell::focusEventsAreDebounced() {
    QFETCH(bool, signedIn);
    // On a busy machine a wait between two events can outlast the delay (less the few per cent a
    // coarse timer may fire early), and a sync then rightly starts between them: such an attempt
    // shows nothing and is made again.
    const qint64 outlastsTheDelay = MainShellController::kFocusSyncDelayMs * 95 / 100;
    // Each attempt gets a fresh Fixture, so syncs or pending delays from a spoiled attempt cannot
    // reach the next one. After three spoiled attempts the row is skipped, not failed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Fixture f;
        if (signedIn)
            f.auth.snapshot = AuthStateSnapshot{true, AuthUser{QStringLiteral("user-a"), std::nullopt}};
        f.shell->onFirstFrame();
        // With a user present the first frame already runs a sync, so the checks below count from
        // this value rather than from zero.
        const int startRuns = f.sync.runs;
        QSignalSpy focusSyncs(f.shell.get(), &MainShellController::focusSyncStarted);

        QElapsedTimer clock;
        clock.start();
        bool spacedWithinTheDelay = true;
        for (int i = 0; i < 10 && spacedWithinTheDelay; ++i) {
            // Even steps resume the application and odd steps focus the window, so both kinds of
            // event have to share one delay. If either had its own, more than one sync could
            // follow.
            if (i % 2)
                f.shell->onWindowFocus();
            else
                f.shell->onApplicationResumed();
            const qint64 kicked = clock.elapsed();
            QTest::qWait(90);
            // Measured from just after the event to the end of the wait. The 90 ms is only a
            // minimum, and a wait that reaches the limit ends the loop.
            spacedWithinTheDelay = clock.elapsed() - kicked < outlastsTheDelay;
        }
        if (!spacedWithinTheDelay) {
            qWarning("a wait between focus events outlasted the sync delay; trying again");
            continue;
        }
        // Every event came before the previous delay ran out, so no sync may have started yet.
        QCOMPARE(f.sync.runs, startRuns);
        if (signedIn) {
            QTRY_COMPARE(f.sync.runs - startRuns, 1);
            // One sync has arrived; the extra time would reveal a second one.
            QTest::qWait(200);
        } else {
            // No sync is expected here, so there is nothing to poll for: the whole delay has to
            // pass, plus a margin.
            QTest::qWait(MainShellController::kFocusSyncDelayMs + 200);
        }
        QCOMPARE(f.sync.runs - startRuns, signedIn ? 1 : 0);
        QCOMPARE(focusSyncs.size(), signedIn ? 1 : 0);
        // A well-spaced attempt settles the row; without this the loop would go on to another
        // attempt.
        return;
    }
    QSKIP("the machine is too busy to space focus events within the sync delay");
}

// Tabs run from 0 to 2. A request outside that range, such as 5 or -1, leaves the shell on tab 0
// and is not cleared.
void TestMainShell::pendingTab_data() {
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("history") << 2 << 2 << true;
    QTest::newRow("timer") << 1 << 1 << true;
    QTest::newRow("too large") << 5 << 0 << false;
    QTest::newRow("negative") << -1 << 0 << false;
}

void TestMainShell::pendingTab() {
    QFETCH(int, pending);
    QFETCH(int, tab);
    QFETCH(bool, cleared);
    Fixture f;
    f.shell->onFirstFrame();
    f.pendingTab = pending;
    f.shell->onPendingTabChanged();
    QCOMPARE(f.shell->currentTab(), tab);
    // Cleared after the next frame, not at once.
    QCOMPARE(f.pendingTab, std::optional<int>(pending));
    // A fixed wait, because in the out-of-range rows the value has to stay and a poll would
    // succeed at once.
    QTest::qWait(20);
    QCOMPARE(f.pendingTab, cleared ? std::nullopt : std::optional<int>(pending));
}

void TestMainShell::pendingTabBeforeTheFirstFrameWaitsForIt() {
    Fixture f;
    f.pendingTab = 2;
    f.shell->onPendingTabChanged();
    QCOMPARE(f.shell->currentTab(), 0);
    // No second onPendingTabChanged() is sent, so the first frame must look for the waiting
    // request itself.
    f.shell->onFirstFrame();
    QCOMPARE(f.shell->currentTab(), 2);
    QTRY_COMPARE(f.pendingTab, std::nullopt);
}

void TestMainShell::signInAndSignOut() {
    Fixture f;
    // Assigned without a signal: the user is already signed in when the first frame comes, so the
    // shell has to read current() to find them.
    f.auth.snapshot = AuthStateSnapshot{true, AuthUser{QStringLiteral("user-a"), std::nullopt}};
    f.shell->onFirstFrame();
    QCOMPARE(f.claims, QStringList{QStringLiteral("user-a")});
    QCOMPARE(f.sync.realtime, QStringList{QStringLiteral("user-a")});
    QCOMPARE(f.sync.runs, 1);
    QCOMPARE(f.stored.value(QStringLiteral("_auth_cached_user_id")), QStringLiteral("user-a"));

    // The same user reported again only stores the id again.
    f.auth.signIn(QStringLiteral("user-a"));
    QCOMPARE(f.claims.size(), 1);
    QCOMPARE(f.sync.runs, 1);

    // Signing out stops realtime once and overwrites the cached id with empty text rather than
    // leaving "user-a" behind.
    f.auth.signOutNow();
    QCOMPARE(f.sync.stops, 1);
    QCOMPARE(f.stored.value(QStringLiteral("_auth_cached_user_id"), QStringLiteral("unset")), QString());

    // A different id goes through the full sign-in again: a second claim, realtime for the new
    // user and a second sync run.
    f.auth.signIn(QStringLiteral("user-b"));
    QCOMPARE(f.claims, (QStringList{QStringLiteral("user-a"), QStringLiteral("user-b")}));
    QCOMPARE(f.sync.realtime.last(), QStringLiteral("user-b"));
    QCOMPARE(f.sync.runs, 2);
    QCOMPARE(f.stored.value(QStringLiteral("_auth_cached_user_id")), QStringLiteral("user-b"));
}

void TestMainShell::languageSwitchRenamesWindowAndTray_data() {
    QTest::addColumn<bool>("demo");
    QTest::newRow("normal run") << false;
    QTest::newRow("demo") << true;
}

// The notification language follows the locale in both rows. In demo mode the shell must leave the
// window title and the tray menu alone, so that row ends early.
void TestMainShell::languageSwitchRenamesWindowAndTray() {
    QFETCH(bool, demo);
    Fixture f(true, demo);
    // A marker title, so an untouched title can be told from one the shell has set.
    f.window.setTitle(QStringLiteral("before"));
    f.settings.locale = QStringLiteral("en");
    f.shell->onSettingsChanged();
    QCOMPARE(f.notifications.languageCode, QStringLiteral("en"));
    if (demo) {
        QCOMPARE(f.window.title(), QStringLiteral("before"));
        QVERIFY(f.trayPlatform->menu.isEmpty());
        return;
    }
    QCOMPARE(f.window.title(), QStringLiteral("Quillmere"));
    QCOMPARE(f.trayPlatform->toolTip, QStringLiteral("Quillmere"));
    QCOMPARE(f.trayPlatform->menu, (QStringList{QStringLiteral("Show"), QStringLiteral("Quit")}));

    // The second switch, on the same shell, shows that an existing menu is relabelled and not only
    // the first one filled.
    f.settings.locale = QStringLiteral("zh");
    f.shell->onSettingsChanged();
    QCOMPARE(f.trayPlatform->menu, (QStringList{QStringLiteral("显示"), QStringLiteral("退出")}));
    QCOMPARE(f.notifications.languageCode, QStringLiteral("zh"));
}

void TestMainShell::initialTabIsClamped() {
    // A starting tab out of range is pulled to the nearest valid one: 7 becomes 2 and -3 becomes
    // 0.
    QCOMPARE(Fixture(true, true, 7).shell->currentTab(), 2);
    QCOMPARE(Fixture(true, true, -3).shell->currentTab(), 0);
    Fixture f;
    // setCurrentTab() ignores a bad index instead of clamping it: 3 leaves the shell on tab 0,
    // where clamping would have given 2.
    f.shell->setCurrentTab(3);
    QCOMPARE(f.shell->currentTab(), 0);
}

// Generates main(), which creates the application object before the tests run; the QWindow in each
// Fixture needs one.
QTEST_MAIN(TestMainShell)
// One run of the prompt: the texts it asked with (empty when it asked nothing).
QStringList runUpdatePrompt(Fixture &f) {
    QStringList asked;
    auto c = QObject::connect(f.shell.get(), &MainShellController::updatePromptRequested, f.shell.get(),
                              [&asked](const QString &title, const QString &message, const QString &skip,
                                       const QString &later, const QString &download) {
                                  // Title first, then message, then the three button texts:
                                  // callers read positions 0 and 1 and take the buttons with
                                  // mid(2).
                                  asked = {title, message, skip, later, download};
                              });
    await(f.shell->maybeCheckForUpdate());
    // The lambda writes to a local variable, so it must be disconnected before the function
    // returns, or a later prompt on the same shell would write to a list that is gone.
    QObject::disconnect(c);
    return asked;
}

void TestMainShell::updatePromptSkipsOnlyThatBuild() {
    Fixture f;
    // The markup in the version text is expected to reach the message as it stands, without
    // escaping. The locale is left at its default, which yields the Chinese texts.
    f.offer = UpdateOffer{42, QStringLiteral("1.4 <b>beta</b>")};
    QStringList asked = runUpdatePrompt(f);
    QCOMPARE(asked.value(0), QStringLiteral("发现新版本"));
    QCOMPARE(asked.value(1), QStringLiteral("Quillmere 1.4 <b>beta</b> 已经可以下载。"));
    QCOMPARE(asked.mid(2), (QStringList{QStringLiteral("跳过此版本"), QStringLiteral("以后再说"), QStringLiteral("下载")}));
    f.shell->answerUpdatePrompt(QStringLiteral("skip"));
    // The skipped build is stored as text, so 42 becomes "42". The next check on this shell finds
    // it through getSetting.
    QTRY_COMPARE(f.stored.value(QStringLiteral("_dismissed_update_build")), QStringLiteral("42"));
    QVERIFY(f.opened.isEmpty());

    // A later run: build 42 stays skipped, 43 is offered.
    QVERIFY(runUpdatePrompt(f).isEmpty());
    f.offer = UpdateOffer{43, QStringLiteral("1.5")};
    QCOMPARE(runUpdatePrompt(f).value(1), QStringLiteral("Quillmere 1.5 已经可以下载。"));

    // No offer: nothing asked.
    f.offer.reset();
    QVERIFY(runUpdatePrompt(f).isEmpty());
}

// An empty opened column means no address may be opened, and an empty choice stands for a prompt
// closed without an answer. The locale picks the path segment after the base address, so "en"
// leads to /en/download/.
void TestMainShell::updatePromptChoices_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("zh download") << QStringLiteral("zh") << QStringLiteral("download")
                                 << QStringLiteral("https://quillmere.example/zh/download/") << false;
    QTest::newRow("en download") << QStringLiteral("en") << QStringLiteral("download")
                                 << QStringLiteral("https://quillmere.example/en/download/") << false;
    QTest::newRow("later") << QStringLiteral("en") << QStringLiteral("later") << QString() << false;
    QTest::newRow("closed without a choice") << QStringLiteral("en") << QString() << QString() << false;
    QTest::newRow("skip") << QStringLiteral("en") << QStringLiteral("skip") << QString() << true;
}

void TestMainShell::updatePromptChoices() {
    QFETCH(QString, locale);
    QFETCH(QString, choice);
    QFETCH(QString, opened);
    QFETCH(bool, skipped);
    Fixture f;
    f.settings.locale = locale;
    f.offer = UpdateOffer{43, QStringLiteral("1.5")};
    const QStringList asked = runUpdatePrompt(f);
    // Only the English texts are compared here; the Chinese ones are covered by
    // updatePromptSkipsOnlyThatBuild.
    if (locale == QLatin1String("en")) {
        QCOMPARE(asked.value(0), QStringLiteral("New version available"));
        QCOMPARE(asked.value(1), QStringLiteral("Quillmere 1.5 is ready to download."));
        QCOMPARE(asked.mid(2), (QStringList{QStringLiteral("Skip this version"), QStringLiteral("Later"),
                                            QStringLiteral("Download")}));
    }
    f.shell->answerUpdatePrompt(choice);
    // A second answer to the same prompt does nothing.
    f.shell->answerUpdatePrompt(QStringLiteral("download"));
    QTest::qWait(10);
    // Comparing the whole list also catches the second answer: it would add an address in the
    // later, skip and closed rows, and a duplicate in the download rows.
    QCOMPARE(f.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    QCOMPARE(f.stored.contains(QStringLiteral("_dismissed_update_build")), skipped);
}

#include "tst_main_shell.moc"
