#include "features/tasks/quick_add_screen.h"

#include "core/save_failure.h"
#include "core/home_widget_store.h"
#include "core/home_widget_sync.h"
#include "core/providers.h"
#include "core/signal_wait.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_engine.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kTaskListWaitMs = 10000;

} // namespace

QuickAddController::QuickAddController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)) {}

QuickAddController::Services QuickAddController::servicesFor(AppContainer *container) {
    Services s;
    s.create = [container](QString title) -> QCoro::Task<void> {
        co_await container->taskRepoProvider()->create(std::move(title));
    };
    s.taskListRead = [container]() -> QCoro::Task<void> {
        QPointer<AppContainer> alive(container);
        // A store that never answers must not keep the card open for ever.
        QElapsedTimer waited;
        waited.start();
        while (alive && alive->taskListProvider().isLoading() && waited.elapsed() < kTaskListWaitMs)
            co_await SignalWait(alive.data(), &AppContainer::taskListChanged,
                                std::chrono::milliseconds(kTaskListWaitMs - waited.elapsed()));
    };
    s.taskList = [container] { return container->taskListProvider().value.value_or(QList<Task>{}); };
    s.activeTasks = [container] { return container->activeTasksProvider(); };
    s.timerState = [container] { return container->timerProvider()->state(); };
    s.pushHomeWidget = [](QList<Task> active, QList<Task> all, TimerState timer) -> QCoro::Task<void> {
        HomeWidgetStore store;
        co_await pushHomeWidgetData(active, all, timer, &store);
    };
    return s;
}

// Stores the task, then hands the home widget the lists that hold it.
QCoro::Task<void> QuickAddController::storeAndPush(QPointer<QuickAddController> self, Services services,
                                                   QString title) {
    co_await services.create(title);
    if (!self)
        co_return;
    if (services.taskListRead) {
        co_await services.taskListRead();
        if (!self)
            co_return;
    }
    const QList<Task> all = services.taskList ? services.taskList() : QList<Task>{};
    const TimerState timer = services.timerState ? services.timerState() : TimerState{};
    const QList<Task> active = services.activeTasks ? services.activeTasks() : QList<Task>{};
    if (services.pushHomeWidget)
        co_await services.pushHomeWidget(active, all, timer);
}

void QuickAddController::save(const QString &text) {
    saveNow(text);
}

QCoro::Task<void> QuickAddController::saveNow(QString text) {
    // Enter keeps working while a save waits for the store; a second run would store the task
    // twice.
    if (m_saving)
        co_return;
    const QString title = text.trimmed();
    if (title.isEmpty()) {
        close();
        co_return;
    }
    m_saving = true;
    emit savingChanged();
    QPointer<QuickAddController> self(this);
    // After a failure the card stays open with its buttons disabled; a tap outside still closes it.
    if (co_await runReportingFailure(storeAndPush(self, m_services, title), u"Quick add"_s) && self)
        self->close();
}

void QuickAddController::close() {
    emit popRequested();
}
