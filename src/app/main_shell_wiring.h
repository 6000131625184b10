#pragma once

#include "app/main_shell_controller.h"
#include "features/timer/timer_view_model.h"

class AppContainer;
class Strings;
struct TimerState;

// Connects the shell's controller and the timer tab's view model to the run's container.

// The shell's services over the container: settings, auth, sync, reminders, the pending tab and
// the timer engine. The tray and the reminder service are the process-wide ones unless given.
MainShellController::Services mainShellServices(AppContainer *container, bool demoMode, Strings *strings,
                                                TrayIconService *tray = nullptr,
                                                NotificationService *notifications = nullptr);

// Makes the controller follow the container's timer, settings and pending tab from now on.
void connectMainShell(MainShellController *shell, AppContainer *container);

// The timer tab's view of a timer state.
TimerViewModel::TimerView timerViewOf(const TimerState &state);

// A view model over the container's timer engine and tomato counts, kept in step with them.
std::unique_ptr<TimerViewModel> makeTimerViewModel(AppContainer *container, QObject *parent = nullptr);
