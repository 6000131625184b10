#pragma once

#include "data/local/rows.h"
#include "features/timer/timer_state.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppContainer;

// The quick-add card: one title stored as a new task, then the home-widget payload refreshed,
// then the card asks to be closed (popRequested: the standalone process ends, the card's own
// window in a running app closes).
class QuickAddController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The quick-add card's controller is made at start-up.")
    // Set when a save begins and never cleared: the card closes when the save ends.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    // Writes the home-widget payload from the open tasks, the task list and the timer state.
    using PushHomeWidget = std::function<QCoro::Task<void>(QList<Task> activeTasks, QList<Task> allTasks,
                                                           TimerState timerState)>;

    struct Services {
        // TaskRepository::create with the title alone.
        std::function<QCoro::Task<void>(QString title)> create;
        // Done once the task list has been read: a card started alone is the first to ask for
        // it, after the create, and must not take a list still loading for an empty one.
        std::function<QCoro::Task<void>()> taskListRead;
        // The provider values of this moment.
        std::function<QList<Task>()> taskList;
        std::function<QList<Task>()> activeTasks;
        std::function<TimerState()> timerState;
        PushHomeWidget pushHomeWidget;
    };

    explicit QuickAddController(Services services, QObject *parent = nullptr);

    // The card's services over the container and the app's widget store.
    static Services servicesFor(AppContainer *container);

    bool saving() const { return m_saving; }

    // Enter or Plant. A blank title closes at once; a save while one runs is ignored.
    Q_INVOKABLE void save(const QString &text);
    QCoro::Task<void> saveNow(QString text);
    // Cancel or a tap outside the card.
    Q_INVOKABLE void close();

signals:
    void savingChanged();
    // The platform's pop: close the card.
    void popRequested();

private:
    static QCoro::Task<void> storeAndPush(QPointer<QuickAddController> self, Services services,
                                          QString title);

    Services m_services;
    bool m_saving = false;
};
