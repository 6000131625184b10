#pragma once

#include "data/local/rows.h"
#include "features/timer/timer_state.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

class AppContainer;
class HomeWidgetStore;

// What the home-screen widget shows: the open tasks and the timer, written to the widget store.
struct HomeWidgetKeys {
    static constexpr auto taskRows = "task_rows";
    static constexpr auto timerStatus = "timer_status";
    static constexpr auto timerPhase = "timer_phase";
    static constexpr auto timerTitle = "timer_title";
    static constexpr auto timerEndAtMillis = "timer_end_at_millis";
    static constexpr auto timerRemainingSeconds = "timer_remaining_seconds";
    // Written by the widget: the parents it shows opened.
    static constexpr auto expandedParentIds = "expanded_parent_ids";
};

// The ids of a JSON array text: every text element; other elements are skipped. Text that is
// empty, not JSON or not an array gives none.
QSet<QString> parseExpandedParentIds(const QString &text);

// The "task_rows" JSON text: the top-level tasks of `shown` in order, each followed by its
// subtasks of `shown` when it is opened, then the subtasks whose parent is not among them.
// Subtask counts come from `counting` (from `shown` when `counting` is empty). Members of each
// row object are written in a fixed order.
QString homeWidgetTaskRows(const QList<Task> &shown, const QList<Task> &counting, const QSet<QString> &expanded);

// Writes every widget key for the tasks and the timer state, then asks the widget to refresh.
// A failing write or refresh fails the call.
QCoro::Task<void> pushHomeWidgetData(QList<Task> shown, QList<Task> counting, TimerState state,
                                     HomeWidgetStore *store);

// The running app's payload: the open tasks, the task list and the timer of the container, in
// the app's own widget store. The quick-add card calls it after it has saved a task.
QCoro::Task<void> pushHomeWidgetDataFromContainer(AppContainer *container);
