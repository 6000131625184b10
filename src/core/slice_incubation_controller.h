#pragma once

#include <QObject>
#include <QQmlIncubationController>
#include <QTimer>

// Builds what the engine builds asynchronously (asynchronous loaders, incubated objects) in slices
// of a few milliseconds, each its own turn of the event loop, so that input, timers and frames
// are answered between them. The window's own controller gives each turn two thirds of a frame
// (about 10 ms), which a tap at that moment feels.
class SliceIncubationController : public QObject, public QQmlIncubationController {
public:
    static constexpr int kSliceMs = 2;
    static constexpr int kRestMs = 4;

    explicit SliceIncubationController(QObject *parent = nullptr);

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    void slice();

    QTimer m_next;
};
