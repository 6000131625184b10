/*
 * Builds the quick-add window on demand and raises it if it is already there. The controller is
 * made first, because the QML takes it as an initial property, and then becomes the window's
 * child. m_window empties itself when the window is deleted, which lets the next show() build a
 * new one.
 */
#include "app/quick_add_window_host.h"

#include "app/main_shell_controller.h"
#include "features/tasks/quick_add_screen.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QtDebug>

QuickAddWindowHost::QuickAddWindowHost(QQmlEngine *engine, AppContainer *container,
                                       std::function<QString()> locale, QObject *parent)
    : QObject(parent), m_engine(engine), m_container(container), m_locale(std::move(locale)) {}

QuickAddWindowHost::~QuickAddWindowHost() {
    delete m_window.data();
}

void QuickAddWindowHost::show() {
    if (m_window) {
        MainShellController::bringWindowToFront(m_window);
        return;
    }
    auto *controller = new QuickAddController(QuickAddController::servicesFor(m_container));
    QQmlComponent component(m_engine,
                            QUrl(QStringLiteral("qrc:/Quillmere/features/tasks/QuickAddWindow.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    // The object may be null or of another type. The controller has no parent yet, so both are
    // deleted by hand here.
    if (!window) {
        qWarning().noquote() << QStringLiteral("Quick add window failed: ") + component.errorString();
        delete object;
        delete controller;
        return;
    }
    controller->setParent(window);
    window->setTitle(MainShellController::appTitleFor(m_locale()));
    window->resize(kWindowSize);
    m_window = window;
    // The controller sends this signal and is a child of the window, so deletion is deferred until
    // the emission is over.
    QObject::connect(controller, &QuickAddController::popRequested, window, [window] {
        window->close();
        window->deleteLater();
    });
    MainShellController::bringWindowToFront(window);
}
