#pragma once

#include "core/notification_service.h"
#include "core/tray_icon_service.h"
#include "core/update_checker.h"
#include "data/models/app_settings.h"
#include "data/repositories/settings_repository.h"
#include "data/sync/auth_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <QQuickWindow>
#include <QWindow>
class Strings;
class SyncService;

// The glue between the main window and the rest of the app: which tab is shown, what a finished
// period does to the window (timer tab, bring to front, break-end dialog, focus lock), closing to
// the tray, the tray icon's clicks, syncing when the window regains focus, following sign-in and
// sign-out, and arming the reminders once the first frame is up. The QML shell only lays out;
// everything it decides lives here, so tests drive it without a view.
//
// It reaches the rest of the app through Services, which start-up fills from the container.
class MainShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main shell controller is made at start-up.")
    // The selected tab: 0 tasks, 1 timer, 2 history. Writes outside that range are ignored.
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool focusLocked READ focusLocked NOTIFY focusLockedChanged)
    // The window has shown its first frame; what it did not need can be built now.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    // "system", "light" or "dark", from the settings.
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)

public:
    static constexpr int kTabCount = 3;
    static constexpr int kTimerTab = 1;
    static constexpr int kFocusSyncDelayMs = 1000;
    static constexpr auto kCachedUserIdKey = SettingsRepository::kCachedUserIdKey;
    static constexpr auto kDismissedUpdateKey = "_dismissed_update_build";

    // What the shell needs to know of the timer.
    struct TimerSnapshot {
        std::optional<QString> pendingAttributionSessionId;
        int breakEndedTick = 0;
        // Running or paused.
        bool active = false;
    };

    struct Services {
        bool demoMode = false;
        // The settings of this moment; the defaults while they load.
        std::function<AppSettings()> settings;
        // Completes once the stored settings have been read (also when the reading failed). None:
        // the settings are known from the start.
        std::function<QCoro::Task<void>()> settingsLoaded;
        // The run's texts; follows the `locale` setting. May be none.
        Strings *strings = nullptr;
        AuthService *auth = nullptr;
        // None: nothing is synchronised.
        SyncService *sync = nullptr;
        NotificationService *notifications = nullptr;
        TrayIconService *tray = nullptr;

        // Task repository.
        std::function<QCoro::Task<QList<MissedReminder>>()> missedReminders;
        std::function<QCoro::Task<void>(QString taskId)> markReminded;
        std::function<QCoro::Task<void>()> rescheduleAllReminders;
        // Hands every unowned task and session to the user.
        std::function<QCoro::Task<void>(QString userId)> claimOrphans;
        // Settings repository's raw key/value write and read.
        std::function<QCoro::Task<void>(QString key, QString value)> setSetting;
        std::function<QCoro::Task<std::optional<QString>>(QString key)> getSetting;
        // Brings the automatic sync trigger to life.
        std::function<void()> startAutoSync;
        // The update check behind the update prompt (UpdateChecker::check); never asked in
        // demo mode. None: no prompt.
        std::function<QCoro::Task<std::optional<UpdateOffer>>()> checkForUpdate;
        // Opens a page in the external browser.
        std::function<bool(const QUrl &)> openUrl;
        // The product web site, home of the download pages; empty: none.
        QString siteBaseUrl;

        // The pending start tab of links and the demo.
        std::function<std::optional<int>()> pendingTab;
        std::function<void(std::optional<int>)> setPendingTab;

        // Timer engine.
        std::function<TimerSnapshot()> timer;
        std::function<void()> startTimer;
        std::function<void()> restAgain;

        // Ends the application (by default QCoreApplication::quit).
        std::function<void()> quit;
    };

    MainShellController(Services services, int initialTab = 0, QObject *parent = nullptr);
    ~MainShellController() override;

    // The window the shell lives in: its close, focus and blur events come here from now on,
    // and, for a Qt Quick window, its first frame starts the reminders, the sync and the pending
    // tab bridge.
    void attachWindow(QWindow *window);
    QWindow *window() const { return m_window; }

    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);
    bool focusLocked() const { return m_focusLocked; }
    QString themeMode() const { return m_themeMode; }
    bool breakEndDialogOpen() const { return m_breakDialogOpen; }
    bool started() const { return m_started; }

    // After the shell's first frame, once: arms the reminders, fires the missed ones, starts the
    // sync, follows the pending tab and (outside demo mode) checks for an update.
    void onFirstFrame();

    // Inputs from the rest of the app.
    void onTimerStateChanged();
    void onSettingsChanged();
    void onPendingTabChanged();
    void onAuthStateChanged(const AuthStateSnapshot &snapshot);

    // Window and tray events.
    // Returns true when the window may close (the app quits); otherwise it was hidden.
    bool onWindowClose();
    void onWindowFocus();
    void onWindowBlur();
    void onApplicationResumed();
    void onTrayClicked();

    // Restores, shows, raises and activates the window.
    Q_INVOKABLE void bringToFront();
    static void bringWindowToFront(QWindow *window);
    // The tray menu of a language: "Show" and "Quit".
    static QList<TrayIconService::MenuItem> trayMenu(const QString &locale, std::function<void()> show,
                                                     std::function<void()> quit);
    // The product name in a language.
    static QString appTitleFor(const QString &locale);

    // Focus lock, shared by the break-end dialog and the attribution sheet.
    void setFocusLocked(bool locked);
    void engageFocusLock();
    void releaseFocusLock();

    // The notification modes in effect (a missing mode counts as "foreground").
    QString pomodoroNotifyMode() const;
    QString effectiveBreakNotifyMode() const;

    // Buttons of the break-end dialog and its closing.
    Q_INVOKABLE void startNextPomodoro();
    Q_INVOKABLE void restAgain();
    Q_INVOKABLE void breakEndDialogClosed();

    // Restarts the one-second wait before a focus-triggered sync.
    void kickFocusSync();

    // The update prompt: asks the update check, and offers a newer build unless the user skipped
    // exactly that build. Runs once per run, after the first frame, outside demo mode.
    QCoro::Task<void> maybeCheckForUpdate();
    // The answer to updatePromptRequested: "skip", "later", "download", or "" for none.
    Q_INVOKABLE void answerUpdatePrompt(const QString &choice);

signals:
    void currentTabChanged();
    void focusLockedChanged();
    void themeModeChanged();
    void startedChanged();
    // A finished tomato waits for its attribution; the sheet opens for it.
    void attributionSheetRequested(const QString &sessionId);
    // Show the break-end dialog; answer with breakEndDialogClosed().
    void breakEndDialogRequested();
    // A focus-triggered sync run started (for diagnostics and tests).
    void focusSyncStarted();
    // Show the update dialog (its message is plain text); answer with answerUpdatePrompt().
    void updatePromptRequested(const QString &title, const QString &message, const QString &skipText,
                               const QString &laterText, const QString &downloadText);


protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPendingAttribution(const QString &sessionId);
    void onBreakEnded();
    void showBreakEndDialog();
    void consumePendingTab();
    void initSync();
    void claimOrphans(const QString &userId);
    void cacheUserId(const std::optional<QString> &userId);
    void startSync();
    void applyLocale(const QString &locale);
    // Shows the reminders missed while the app was closed, in the stored reminder mode.
    QCoro::Task<void> catchUpReminders();
    AppSettings settings() const;

    struct PendingUpdate {
        QString build;
        QString languageCode;
    };

    Services m_services;
    // The offer shown in the update dialog, until it is answered.
    std::optional<PendingUpdate> m_pendingUpdate;
    QPointer<QWindow> m_window;
    QPointer<QQuickWindow> m_quickWindow;
    int m_tab = 0;
    bool m_focusLocked = false;
    bool m_started = false;
    bool m_breakDialogOpen = false;
    bool m_breakDialogLocked = false;
    QString m_themeMode;
    QString m_locale;
    TimerSnapshot m_timer;
    std::optional<QString> m_userId;
    QTimer m_focusSyncTimer;
    QList<QMetaObject::Connection> m_connections;
};
