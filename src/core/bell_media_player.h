#pragma once

#include "core/bell_player_backend.h"

#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QAudioOutput;

// The bell player over QtMultimedia's GStreamer backend. With no audio device GStreamer plays into
// nothing, a failed load fails the load, and a watchdog stops a play that never ends, so a bell can
// never hang the app or block the next one.
class BellMediaPlayer : public BellPlayerBackend {
    Q_OBJECT
public:
    // Longest wait for a sound to load before the load fails.
    static constexpr std::chrono::milliseconds loadTimeout{3000};
    // How long past its length a sound may still claim to play before the watchdog stops it.
    static constexpr std::chrono::milliseconds watchdogSlack{2000};
    // Assumed length of a sound whose length the backend does not report.
    static constexpr std::chrono::milliseconds unknownLength{5000};

    // The player the app uses: assets from the resources under "assets/". Fails with
    // BellPlayerError when no media backend is available.
    static std::unique_ptr<BellPlayerBackend> create();

    // `assetBase` is the folder the asset paths are relative to, ending with "/".
    explicit BellMediaPlayer(const QUrl &assetBase = QUrl(QStringLiteral("qrc:/assets/")),
                             QObject *parent = nullptr);
    ~BellMediaPlayer() override;

    QCoro::Task<void> setReleaseMode(BellReleaseMode mode) override;
    QCoro::Task<void> setSource(QString assetPath) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> seek(qint64 positionMs) override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> pause() override;
    bool isPlaying() const override;

    bool isAvailable() const;

signals:
    // Internal: the media status moved on, or the player was rebuilt; a waiting load looks again.
    void loadProgressed();

private:
    QCoro::Task<void> load(QUrl url);
    QCoro::Task<void> reloadIfNeeded();
    // Replaces the media player by a fresh one: after a failure the old pipeline can still deliver
    // late errors and statuses that would fail the next load.
    void rebuildPlayer();
    void retirePlayer();
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &message);
    void armWatchdog();
    void onWatchdog();

    QUrl m_assetBase;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QTimer m_watchdog;
    BellReleaseMode m_releaseMode = BellReleaseMode::Release;
    QUrl m_source;
    QString m_loadError; // first error reported since the current load started
    float m_volume = 1.0f;
    bool m_needsLoad = false; // the source was freed (release mode) or the player rebuilt
};
