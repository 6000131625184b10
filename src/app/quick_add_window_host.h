#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class AppContainer;
class QQmlEngine;
class QQuickWindow;

// The quick-add card of a running app, handed over by a later `--quick-add` launch, in a small
// window of its own, so that its task list takes the new task at once. One such window at a
// time: asking again brings it to the front.
class QuickAddWindowHost : public QObject {
    Q_OBJECT

public:
    // The card's window, here and for the start route "/quickAdd".
    static constexpr QSize kWindowSize{400, 260};

    // `locale`: the language of the window's title when it opens.
    QuickAddWindowHost(QQmlEngine *engine, AppContainer *container, std::function<QString()> locale,
                       QObject *parent = nullptr);
    ~QuickAddWindowHost() override;

    void show();
    // The window while it is open.
    QQuickWindow *window() const { return m_window; }

private:
    QQmlEngine *m_engine;
    AppContainer *m_container;
    std::function<QString()> m_locale;
    QPointer<QQuickWindow> m_window;
};
