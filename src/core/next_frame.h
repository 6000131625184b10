#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickWindow;

// The one way to wait for the next frame: work that would hold up the frame in front of it (a new
// view, a sheet made ahead, a dialog opened after a tab switch) runs once that frame is out.
//
// Runs `fn` once `window` has shown its next frame (asked for at once), on the event loop's next
// turn after it; or on that next turn when the window draws none (none, not shown, or hidden
// before the frame). Nothing runs once `context` is gone.
void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> fn);

// The same for QML: `start()` asks, `frameShown` answers, once however often it was asked
// meanwhile. The window is the one of the item it is declared in.
//     NextFrame { id: nextFrame; onFrameShown: view.takeNew() }
//     onWantedChanged: nextFrame.start()
class NextFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE void start();

signals:
    void frameShown();

private:
    bool m_waiting = false;
};
