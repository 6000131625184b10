/*
 * Turns events from the window, timer, settings, sign-in state and tray into tab changes, dialogs,
 * focus locks and sync runs. The first frame of the attached window is the real starting point:
 * `onFirstFrame` wires the reminders, starts sync, applies a pending tab and looks for an update.
 * Later events are compared with stored copies of the previous state (`m_timer`, `m_userId`,
 * `m_themeMode`, `m_locale`), so a repeated notification has little or no effect. Coroutines hold
 * a QPointer to the controller and test it after waiting, because the controller may be gone by
 * then.
 */
#include "app/main_shell_controller.h"

#include "core/next_frame.h"
#include "core/save_failure.h"
#include "core/strings.h"
#include "data/sync/sync_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// QCoro tasks start at once and run on after the returned object is dropped, so callers simply
// ignore it.
QCoro::Task<void> syncDetached(SyncService *sync) {
    try {
        co_await sync->syncNow();
    } catch (...) {
        // Results and failures of the shell's runs are not reported.
    }
}

// Absent and empty both read as "foreground"; other text passes through unchanged and then fails
// the comparisons with "foreground".
QString orForeground(const std::optional<QString> &mode) {
    return mode && !mode->isEmpty() ? *mode : QStringLiteral("foreground");
}

} // namespace

MainShellController::MainShellController(Services services, int initialTab, QObject *parent)
    : QObject(parent), m_services(std::move(services)) {
    // With this default in place, closing the window and the tray's quit entry can call `quit`
    // without testing it.
    if (!m_services.quit)
        m_services.quit = [] { QCoreApplication::quit(); };
    // An index out of range is pulled to the nearest tab: -1 becomes 0, and `kTabCount` becomes
    // the last tab.
    m_tab = std::clamp(initialTab, 0, kTabCount - 1);

    const AppSettings current = settings();
    m_themeMode = themeModeName(current.themeMode);
    m_locale = current.locale;
    if (m_services.notifications)
        m_services.notifications->deadlineMode = current.deadlineNotifyMode;
    // This is the baseline for `onTimerStateChanged`, which acts on differences only: a session
    // already pending here does not count as a new one there.
    if (m_services.timer)
        m_timer = m_services.timer();

    m_focusSyncTimer.setSingleShot(true);
    m_focusSyncTimer.setInterval(kFocusSyncDelayMs);
    connect(&m_focusSyncTimer, &QTimer::timeout, this, [this] {
        // Sign-in is checked when the delay runs out, not when it starts, so signing out in
        // between prevents the run.
        if (!m_services.auth || !m_services.sync)
            return;
        if (!m_services.auth->current().signedIn())
            return;
        emit focusSyncStarted();
        syncDetached(m_services.sync);
    });

    if (m_services.tray)
        m_connections << connect(m_services.tray, &TrayIconService::clicked, this,
                                 &MainShellController::onTrayClicked);
    // The platform pops the tray menu up on a right click by itself.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_connections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) {
                                     if (state == Qt::ApplicationActive)
                                         onApplicationResumed();
                                 });
    }
}

MainShellController::~MainShellController() {
    // QObject would drop the connections too, but only after this class's members are destroyed.
    // Cutting them here keeps a late signal from reaching a half-destroyed controller.
    m_focusSyncTimer.stop();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    if (m_window)
        m_window->removeEventFilter(this);
}

// A missing reader and one that throws both give default settings, so callers need no error
// handling of their own.
AppSettings MainShellController::settings() const {
    if (!m_services.settings)
        return AppSettings{};
    try {
        return m_services.settings();
    } catch (...) {
        return AppSettings{};
    }
}

void MainShellController::attachWindow(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    // Null detaches: both window pointers become empty. For a window that is not a QQuickWindow
    // only `m_quickWindow` is empty, and no first-frame signal is connected.
    m_window = window;
    m_quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this] {
        if (!m_window)
            return;
        if (m_window->isActive())
            onWindowFocus();
        else
            onWindowBlur();
    });
    if (m_quickWindow) {
        // The scene graph may emit `frameSwapped` on its render thread; the queued connection
        // moves the call to the controller's thread, and single-shot drops it after one frame.
        connect(
            m_quickWindow, &QQuickWindow::frameSwapped, this, [this] { onFirstFrame(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        // Asks for a frame, so that the signal comes even when nothing in the scene has changed.
        m_quickWindow->update();
    }
}

bool MainShellController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        if (!onWindowClose()) {
            // Ignoring the event and returning true keeps Qt from closing the window, which
            // `onWindowClose` has only hidden. When it chose to quit, the event goes on as usual.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainShellController::setCurrentTab(int tab) {
    // Callers may pass an index unchecked: one out of range, or the tab already shown, changes
    // nothing and emits nothing.
    if (tab < 0 || tab >= kTabCount || tab == m_tab)
        return;
    m_tab = tab;
    emit currentTabChanged();
}

void MainShellController::onFirstFrame() {
    // Each attached Quick window connects its own first frame, but the start-up work must run only
    // once.
    if (m_started)
        return;
    m_started = true;

    // The loader and the fired callback are set before the catch-up starts, because that coroutine
    // begins running inside the call and may fire reminders at once.
    if (NotificationService *reminders = m_services.notifications) {
        if (m_services.missedReminders)
            reminders->missedRemindersLoader = m_services.missedReminders;
        if (m_services.markReminded)
            reminders->onFired = m_services.markReminded;
        if (m_services.rescheduleAllReminders)
            runReportingFailure(m_services.rescheduleAllReminders(), QStringLiteral("Reminder rescheduling"));
        runReportingFailure(catchUpReminders(), QStringLiteral("Missed reminders"));
    }
    initSync();
    consumePendingTab();
    if (!m_services.demoMode && m_services.checkForUpdate)
        runReportingFailure(maybeCheckForUpdate(), QStringLiteral("Update check"));
    // Says that the start-up steps have begun, not that they are done: the coroutines launched
    // above may still be waiting.
    emit startedChanged();
}

// The first frame can come before the stored settings are read, and the defaults' reminder mode
// shows nothing: the missed reminders wait for the stored mode.
QCoro::Task<void> MainShellController::catchUpReminders() {
    QPointer<MainShellController> self(this);
    if (m_services.settingsLoaded) {
        try {
            co_await m_services.settingsLoaded();
        } catch (...) {
            // The defaults stand in for settings that could not be read.
        }
        if (!self)
            co_return;
        // Copies the stored deadline mode into the notification service before the reminders fire
        // below, without relying on a separate settings notification having come first.
        onSettingsChanged();
    }
    if (NotificationService *reminders = m_services.notifications)
        co_await reminders->fireCatchUpReminders();
}

void MainShellController::onTimerStateChanged() {
    if (!m_services.timer)
        return;
    const TimerSnapshot previous = m_timer;
    // The snapshot is replaced before the handlers run, so a nested call compares with the new
    // state and does not raise the same request twice.
    m_timer = m_services.timer();
    // The id also changes when it is cleared; the second test keeps that from asking for a sheet.
    if (m_timer.pendingAttributionSessionId != previous.pendingAttributionSessionId &&
        m_timer.pendingAttributionSessionId)
        onPendingAttribution(*m_timer.pendingAttributionSessionId);
    if (m_timer.breakEndedTick != previous.breakEndedTick)
        onBreakEnded();
}

void MainShellController::onPendingAttribution(const QString &sessionId) {
    if (pomodoroNotifyMode() == QLatin1String("foreground"))
        bringToFront();
    setCurrentTab(kTimerTab);
    // The request waits a frame, which lets the timer tab chosen above appear before the sheet
    // opens over it.
    afterNextFrame(m_quickWindow, this, [this, sessionId] { emit attributionSheetRequested(sessionId); });
}

void MainShellController::onBreakEnded() {
    // The timer tab is shown in every mode; only "foreground" goes on to raise the window and open
    // the dialog.
    setCurrentTab(kTimerTab);
    if (effectiveBreakNotifyMode() != QLatin1String("foreground"))
        return;
    bringToFront();
    afterNextFrame(m_quickWindow, this, [this] { showBreakEndDialog(); });
}

void MainShellController::showBreakEndDialog() {
    if (m_breakDialogOpen)
        return;
    const bool lock =
        settings().forceFocusOnPhaseEnd && effectiveBreakNotifyMode() == QLatin1String("foreground");
    if (lock) {
        setFocusLocked(true);
        engageFocusLock();
    }
    // Remembers whether this dialog took the lock, so closing it releases exactly that, even if
    // the settings changed meanwhile. Both flags are set before the signal, so a dialog that
    // closes during the emit is still handled.
    m_breakDialogLocked = lock;
    m_breakDialogOpen = true;
    emit breakEndDialogRequested();
}

void MainShellController::breakEndDialogClosed() {
    if (!m_breakDialogOpen)
        return;
    m_breakDialogOpen = false;
    if (m_breakDialogLocked) {
        m_breakDialogLocked = false;
        setFocusLocked(false);
        releaseFocusLock();
    }
}

void MainShellController::startNextPomodoro() {
    if (m_services.startTimer)
        m_services.startTimer();
}

void MainShellController::restAgain() {
    if (m_services.restAgain)
        m_services.restAgain();
}

QString MainShellController::pomodoroNotifyMode() const {
    return orForeground(settings().pomodoroNotifyMode);
}

// The break mode counts only when the split is on and the mode is not empty; otherwise the
// pomodoro mode applies. With the split off and an empty pomodoro mode the result is "foreground",
// whatever break mode is stored.
QString MainShellController::effectiveBreakNotifyMode() const {
    const AppSettings s = settings();
    if (!s.splitNotifyMode)
        return orForeground(s.pomodoroNotifyMode);
    if (s.breakNotifyMode && !s.breakNotifyMode->isEmpty())
        return *s.breakNotifyMode;
    return orForeground(s.pomodoroNotifyMode);
}

// Sets only the flag that `onWindowBlur` reads; the window itself is changed by `engageFocusLock`
// and `releaseFocusLock`. Callers change the flag first both ways, so a blur during engaging pulls
// the window back and one during releasing does not.
void MainShellController::setFocusLocked(bool locked) {
    if (m_focusLocked == locked)
        return;
    m_focusLocked = locked;
    emit focusLockedChanged();
}

void MainShellController::engageFocusLock() {
    if (m_window)
        m_window->setFlag(Qt::WindowStaysOnTopHint, true);
    bringToFront();
}

void MainShellController::releaseFocusLock() {
    if (m_window)
        m_window->setFlag(Qt::WindowStaysOnTopHint, false);
}

void MainShellController::bringToFront() {
    bringWindowToFront(m_window);
}

void MainShellController::bringWindowToFront(QWindow *window) {
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    // Windowless platforms (offscreen, minimal) have no stacking order to change.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        window->raise();
    window->requestActivate();
}

// Returns true when the close may go ahead and false when the window was hidden instead, which
// `eventFilter` turns into a refused event.
bool MainShellController::onWindowClose() {
    // Without a tray there would be no way back to a hidden window: closing then quits. The timer
    // state is stored at every transition, so the next start resumes it.
    if (m_services.tray && m_services.tray->isEnabled()) {
        if (m_window)
            m_window->hide();
        return false;
    }
    m_services.quit();
    return true;
}

void MainShellController::onWindowFocus() {
    kickFocusSync();
}

void MainShellController::onApplicationResumed() {
    kickFocusSync();
}

void MainShellController::onWindowBlur() {
    if (m_focusLocked)
        bringToFront();
}

void MainShellController::kickFocusSync() {
    // Starting a running timer restarts its delay, so a window activation and an application
    // resume that come close together lead to one sync.
    m_focusSyncTimer.start();
}

void MainShellController::onTrayClicked() {
    bringToFront();
    if (m_services.timer && m_services.timer().active)
        setCurrentTab(kTimerTab);
}

// The deadline mode is copied every time, while theme and locale act only on a real change. This
// makes the extra call from `catchUpReminders` harmless.
void MainShellController::onSettingsChanged() {
    const AppSettings s = settings();
    if (m_services.notifications)
        m_services.notifications->deadlineMode = s.deadlineNotifyMode;
    const QString mode = themeModeName(s.themeMode);
    if (mode != m_themeMode) {
        m_themeMode = mode;
        emit themeModeChanged();
    }
    if (s.locale != m_locale)
        applyLocale(s.locale);
}

void MainShellController::applyLocale(const QString &locale) {
    m_locale = locale;
    if (m_services.strings)
        m_services.strings->setLocaleName(locale);
    if (m_services.notifications)
        m_services.notifications->languageCode = locale;
    // In demo mode the strings and notifications still change language, but the window title and
    // the tray are left as they are.
    if (m_services.demoMode)
        return;
    const QString title = appTitleFor(locale);
    if (m_window)
        m_window->setTitle(title);
    if (TrayIconService *tray = m_services.tray) {
        tray->setToolTip(title);
        // The tray keeps these callbacks and may outlive the controller, so they test a QPointer
        // instead of capturing `this`.
        QPointer<MainShellController> self(this);
        tray->setContextMenu(trayMenu(
            locale,
            [self] {
                if (self)
                    self->bringToFront();
            },
            [self] {
                if (self)
                    self->m_services.quit();
            }));
    }
}

QString MainShellController::appTitleFor(const QString &locale) {
    try {
        return appStringsFor(locale)->appTitle();
    } catch (...) {
        // A locale whose strings cannot be loaded falls back to the Chinese title; `trayMenu` does
        // the same by starting with `zh` true.
        return appStringsFor(QStringLiteral("zh"))->appTitle();
    }
}

QList<TrayIconService::MenuItem>
MainShellController::trayMenu(const QString &locale, std::function<void()> show, std::function<void()> quit) {
    bool zh = true;
    try {
        zh = appStringsFor(locale)->isZh();
    } catch (...) {
    }
    return {
        {zh ? QStringLiteral("显示") : QStringLiteral("Show"), std::move(show)},
        {zh ? QStringLiteral("退出") : QStringLiteral("Quit"), std::move(quit)},
    };
}

void MainShellController::initSync() {
    if (m_services.startAutoSync)
        m_services.startAutoSync();
    // The current user is handled before the signal is connected, so a later notification carrying
    // the same id finds it in `m_userId` and does not start realtime and sync again.
    m_userId = m_services.auth ? m_services.auth->current().userId() : std::nullopt;
    if (m_userId) {
        claimOrphans(*m_userId);
        if (m_services.sync)
            m_services.sync->startRealtime(*m_userId);
        startSync();
    }
    if (m_services.auth)
        m_connections << connect(m_services.auth, &AuthService::stateChanged, this,
                                 &MainShellController::onAuthStateChanged);
    cacheUserId(m_userId);
}

void MainShellController::onAuthStateChanged(const AuthStateSnapshot &snapshot) {
    const std::optional<QString> previous = m_userId;
    const std::optional<QString> next = snapshot.userId();
    m_userId = next;
    // Going from none to A, or from A to B, claims rows and starts realtime and sync for the new
    // user. A repeated A falls through to the caching alone, and A to none stops realtime first.
    if (next && next != previous) {
        claimOrphans(*next);
        if (m_services.sync)
            m_services.sync->startRealtime(*next);
        startSync();
        cacheUserId(next);
        return;
    }
    if (!next && previous && m_services.sync)
        m_services.sync->stopRealtime();
    cacheUserId(next);
}

void MainShellController::startSync() {
    if (m_services.sync)
        syncDetached(m_services.sync);
}

void MainShellController::claimOrphans(const QString &userId) {
    if (m_services.claimOrphans)
        runReportingFailure(m_services.claimOrphans(userId), QStringLiteral("Claiming unowned rows"));
}

// Signing out stores an empty string, which overwrites the previous user's id instead of leaving
// it behind.
void MainShellController::cacheUserId(const std::optional<QString> &userId) {
    if (m_services.setSetting)
        runReportingFailure(
            m_services.setSetting(QString::fromLatin1(kCachedUserIdKey), userId.value_or(QString())),
            QStringLiteral("Caching the user id"));
}

void MainShellController::onPendingTabChanged() {
    // Before the first frame the request just stays stored; `onFirstFrame` picks it up.
    if (m_started)
        consumePendingTab();
}

void MainShellController::consumePendingTab() {
    if (!m_services.pendingTab)
        return;
    const std::optional<int> tab = m_services.pendingTab();
    if (!tab || *tab < 0 || *tab >= kTabCount)
        return;
    setCurrentTab(*tab);
    // The request is cleared one frame after the switch, and only if unchanged: when tab 1 was
    // taken and 2 is requested before the frame, 2 differs from 1 and is kept.
    afterNextFrame(m_quickWindow, this, [this, tab] {
        // A newer request that arrived meanwhile stays for its own turn.
        if (m_services.setPendingTab && m_services.pendingTab && m_services.pendingTab() == tab)
            m_services.setPendingTab(std::nullopt);
    });
}

// The caller must make sure `checkForUpdate` is set, since it is called here untested.
QCoro::Task<void> MainShellController::maybeCheckForUpdate() {
    QPointer<MainShellController> self(this);
    const std::optional<UpdateOffer> offer = co_await m_services.checkForUpdate();
    if (!offer || !self)
        co_return;
    const QString build = QString::number(offer->buildNumber);
    if (m_services.getSetting) {
        const std::optional<QString> dismissed = co_await m_services.getSetting(QLatin1String(kDismissedUpdateKey));
        // Builds are compared as text and for equality only: after build 42 is skipped, an offer
        // of 42 stays silent and 43 prompts again.
        if (!self || dismissed == build)
            co_return;
    }
    const bool zh = m_services.strings ? m_services.strings->isZh() : settings().locale == QLatin1String("zh");
    const QString languageCode = zh ? QStringLiteral("zh") : QStringLiteral("en");
    const QString title = zh ? QStringLiteral("发现新版本") : QStringLiteral("New version available");
    const QString message = zh ? QStringLiteral("Quillmere ") + offer->display + QStringLiteral(" 已经可以下载。")
                               : QStringLiteral("Quillmere ") + offer->display + QStringLiteral(" is ready to download.");
    // Stored before the signal, so an answer given during the emit already finds it. The language
    // is kept too, so the download page matches the prompt even if the locale changes.
    m_pendingUpdate = PendingUpdate{build, languageCode};
    emit updatePromptRequested(title, message, zh ? QStringLiteral("跳过此版本") : QStringLiteral("Skip this version"),
                               zh ? QStringLiteral("以后再说") : QStringLiteral("Later"),
                               zh ? QStringLiteral("下载") : QStringLiteral("Download"));
}

void MainShellController::answerUpdatePrompt(const QString &choice) {
    if (!m_pendingUpdate)
        return;
    // Taking the offer out makes a second answer do nothing. A choice other than "skip" or
    // "download" stores nothing, so a later check can offer the same build again.
    const PendingUpdate pending = *std::exchange(m_pendingUpdate, std::nullopt);
    if (choice == QLatin1String("skip")) {
        if (m_services.setSetting)
            runReportingFailure(m_services.setSetting(QLatin1String(kDismissedUpdateKey), pending.build),
                                QStringLiteral("Storing the skipped update"));
    } else if (choice == QLatin1String("download")) {
        // Only a page of the configured site is ever opened.
        const std::optional<QUrl> page = UpdateChecker::downloadPageUrl(m_services.siteBaseUrl, pending.languageCode);
        if (page && m_services.openUrl)
            m_services.openUrl(*page);
    }
}
