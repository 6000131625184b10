#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class HomeWidgetStore;
class PomodoroRepository;
class SettingsRepository;

// The home widget's actions, run without a window: "toggle_timer", "cancel_timer",
// "toggle_task" (the task id is the link's path) and "refresh_widget". They work on the stored
// timer keys and tasks of the app's database; a running app sees the timer keys at its next
// start, and its next timer transition overwrites them.

struct WidgetBackgroundOptions {
    // Empty: the app's database file.
    QString databasePath;
    // None: the app's widget store.
    HomeWidgetStore *store = nullptr;
};

// The scheme of the widget's action links ("quillmere-widget://toggle_timer"). It is the widget's
// own: the app's public "quillmere" links never reach the actions.
inline constexpr auto kWidgetActionScheme = "quillmere-widget";
// True for a link of the widget's scheme, whatever its action.
bool isWidgetActionLink(const QUrl &link);

// Runs the action that the link's host names, then writes the widget payload. Opens its own
// connection to the database and closes it at the end, also when the action fails (the error is
// passed on after closing). Any other link, or none, returns at once without opening anything.
QCoro::Task<void> homeWidgetBackgroundCallback(std::optional<QUrl> link, WidgetBackgroundOptions options = {});

// The timer engine's start, pause, resume and completion, on the stored timer keys alone.
QCoro::Task<void> toggleTimerInBackground(PomodoroRepository *sessions, SettingsRepository *settings);
// The timer engine's cancel, on the stored timer keys alone.
QCoro::Task<void> cancelTimerInBackground(PomodoroRepository *sessions, SettingsRepository *settings);
