#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <stdexcept>

// What a bell player reports about itself. Only "playing or not" drives the app; the other states
// are kept apart for logs and tests.
enum class BellPlayerState { Stopped, Playing, Paused, Completed };

// What happens to the loaded sound once it has played to its end: `Stop` keeps it ready to play
// again, `Release` frees it (the next play loads it again).
enum class BellReleaseMode { Release, Stop };

// A load or playback failure of a bell player.
class BellPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The audio player the bell service drives: one sound at a time from the application assets. Every
// operation may fail with BellPlayerError; none of them waits for the sound to finish.
class BellPlayerBackend : public QObject {
    Q_OBJECT
public:
    explicit BellPlayerBackend(QObject *parent = nullptr) : QObject(parent) {}
    ~BellPlayerBackend() override;

    virtual QCoro::Task<void> setReleaseMode(BellReleaseMode mode) = 0;
    // Loads the asset at `assetPath` (relative to the asset folder, e.g. "sounds/bell.wav");
    // completes once it is ready to play.
    virtual QCoro::Task<void> setSource(QString assetPath) = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> seek(qint64 positionMs) = 0;
    // Starts playing from the current position. Reports `Playing` through stateChanged also when it
    // was playing already, since the sound then starts over for a new listener.
    virtual QCoro::Task<void> resume() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual bool isPlaying() const = 0;

signals:
    void stateChanged(BellPlayerState state);
};
