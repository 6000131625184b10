#pragma once

#include "core/bell_player_backend.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Builds the audio player; may return none or throw when no player can be had.
using BellPlayerFactory = std::function<std::unique_ptr<BellPlayerBackend>()>;

// Rings the bell at the end of a focus period or a break, and plays the settings screen's bell
// previews. One player serves both, created at the first need; the later request wins.
class AudioService : public QObject {
    Q_OBJECT
public:
    // The process-wide service, playing through QtMultimedia.
    static AudioService &instance();

    // A service over players from `factory` (tests and tools; the app uses instance()).
    explicit AudioService(BellPlayerFactory factory, QObject *parent = nullptr);
    ~AudioService() override;

    // Whether playBell rings. The timer engine copies the user's bell setting here whenever a
    // countdown starts; previews ignore it.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Rings `sound` from its start when enabled. Never fails: errors are logged and the sound is
    // loaded afresh next time.
    QCoro::Task<void> playBell(QString sound);
    // Plays `sound` from its start under `tag` (the control that asked), or pauses it when this
    // sound is already playing under this tag. Never fails.
    QCoro::Task<void> previewBell(QString sound, QString tag);

    // The asset of a sound name, relative to the asset folder.
    static QString assetPathFor(const QString &sound);

signals:
    // Each time the player starts playing: the tag of the preview it plays (empty for a bell);
    // each time it stops or pauses: empty.
    void previewBellPlaying(const QString &tag);

private:
    AudioService();
    BellPlayerBackend *ensureBellPlayer();
    std::unique_ptr<BellPlayerBackend> tryCreatePlayer();
    // Loads `sound` unless it is already loaded; false when a later request took over meanwhile.
    QCoro::Task<bool> loadIfNeeded(BellPlayerBackend *player, QString sound, quint64 request);
    void onPlayerStateChanged(BellPlayerState state);

    BellPlayerFactory m_factory;
    std::unique_ptr<BellPlayerBackend> m_player;
    std::optional<QString> m_loadedSound;
    std::optional<QString> m_previewTag;
    bool m_enabled = false;
    // Numbers the requests, so that one overtaken by a later request stops where it is.
    quint64 m_request = 0;
};

AudioService &audioService();
