#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QObjectList>
#include <QQmlIncubationController>
#include <QTimer>

class QQmlApplicationEngine;

// Builds what the engine builds asynchronously (asynchronous loaders, incubated objects) in slices
// of a few milliseconds, each its own turn of the event loop, so that input, timers and frames
// are answered between them. The window's own controller gives each turn two thirds of a frame
// (about 10 ms), which a tap at that moment feels.
class SliceIncubationController : public QObject, public QQmlIncubationController {
public:
    static constexpr int kSliceMs = 2;
    static constexpr int kRestMs = 4;

    explicit SliceIncubationController(QObject *parent = nullptr);

    // Before the views of `engine` (its root objects and `more`) or the engine go: lets what is
    // still loading on the engine's loader thread arrive, then finishes what is still built in
    // slices, by whichever controller, until `deadline`. Half made, a view would be left to the
    // engine as it goes.
    static void finishViews(QQmlApplicationEngine &engine, const QObjectList &more, QDeadlineTimer deadline);

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    void slice();

    QTimer m_next;
};
