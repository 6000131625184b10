/*
 * Runs the widget update as a coroutine that nobody awaits, so its failures are caught and logged
 * inside it.
 */
#include "core/home_widget_bridge.h"

#include "core/error_text.h"
#include "core/home_widget_sync.h"
#include "core/providers.h"

#include <QtDebug>

HomeWidgetBridge::HomeWidgetBridge(AppContainer *container, QObject *parent)
    : QObject(parent), m_container(container) {}

HomeWidgetBridge *HomeWidgetBridge::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    return new HomeWidgetBridge(AppContainer::create(qmlEngine, jsEngine));
}

void HomeWidgetBridge::push() {
    if (!m_container)
        return;
    // The container is a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda.
    [](QPointer<AppContainer> container) -> QCoro::Task<void> {
        try {
            co_await pushHomeWidgetDataFromContainer(container);
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Home widget update skipped: ") +
                                        exceptionText(std::current_exception());
        }
    }(m_container);
}
