#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppContainer;
class QJSEngine;
class QQmlEngine;

// The home widget's payload for QML, as the singleton `HomeWidgetBridge`: the quick-add card calls
// `push()` after it has saved a task.
class HomeWidgetBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit HomeWidgetBridge(AppContainer *container, QObject *parent = nullptr);

    // Over the run's container.
    static HomeWidgetBridge *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Writes the open tasks and the timer to the widget store; a failure is logged.
    Q_INVOKABLE void push();

private:
    QPointer<AppContainer> m_container;
};
