#pragma once

#include "app/main_shell_controller.h"
#include "features/timer/timer_view_model.h"

#include <QList>
#include <QUrl>

class AppContainer;
class AttributionSheetDriver;
class QQuickWindow;
class QQmlEngine;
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
// With `countsNow` false the counts are read (and followed) only from followPomodoroCounts on.
std::unique_ptr<TimerViewModel> makeTimerViewModel(AppContainer *container, QObject *parent = nullptr,
                                                   bool countsNow = true);
// Reads the tomato counts into the model and keeps them in step.
void followPomodoroCounts(TimerViewModel *model, AppContainer *container);

// Runs the root view's main shell, which takes these objects as its properties; attribution may be
// none.
void showMainShell(QQuickWindow *root, MainShellController *shell, TimerViewModel *timer,
                   AttributionSheetDriver *attribution);

// The views the first frame builds: the root view with the quick-add card, or with the shell and
// the tab it opens on.
QList<QUrl> firstFrameViews(bool quickAddRoute, int initialTab);

// Starts compiling the views on the QML loader thread, so that the main thread is free for the
// database's start-up meanwhile and building them later finds them ready. Failures show when the
// views are built.
void compileAhead(QQmlEngine *engine, const QList<QUrl> &views);
