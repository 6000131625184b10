/*
 * Plays bell sounds and previews through one player that is created on first use and kept. Both
 * entry points take a new number from m_request, load the sound if the player does not hold it,
 * rewind and resume. Since each step may suspend, a call checks after waiting whether the service
 * still exists and its number is still the newest, and gives up if not. Failures are logged and
 * never reach the caller. The player's state changes drive the previewBellPlaying signal.
 */
#include "core/audio_service.h"

#include "core/error_text.h"
#include "core/bell_media_player.h"

#include <QPointer>
#include <QtDebug>

AudioService &AudioService::instance() {
    // Built on the first call, and as a QObject it belongs to the thread that makes that call.
    static AudioService *service = new AudioService(); // process-wide, never disposed
    return *service;
}

AudioService &audioService() {
    return AudioService::instance();
}

AudioService::AudioService() : AudioService(&BellMediaPlayer::create) {}

AudioService::AudioService(BellPlayerFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory)) {}

AudioService::~AudioService() = default;

QString AudioService::assetPathFor(const QString &sound) {
    return QStringLiteral("sounds/") + sound + QStringLiteral(".wav");
}

// A missing factory, a null player and a thrown exception all come out as null, so callers have
// one case to test.
std::unique_ptr<BellPlayerBackend> AudioService::tryCreatePlayer() {
    try {
        auto player = m_factory ? m_factory() : nullptr;
        if (!player)
            qDebug().noquote() << "Bell player skipped: no audio player";
        return player;
    } catch (...) {
        qDebug().noquote() << "Bell player skipped: " + exceptionText(std::current_exception());
        return nullptr;
    }
}

BellPlayerBackend *AudioService::ensureBellPlayer() {
    if (m_player)
        return m_player.get();
    m_player = tryCreatePlayer();
    if (!m_player)
        return nullptr; // tried again at the next call
    // Reached once per player, because later calls return early; connecting on every call would
    // repeat the signal for each state change.
    connect(m_player.get(), &BellPlayerBackend::stateChanged, this, &AudioService::onPlayerStateChanged);
    return m_player.get();
}

void AudioService::onPlayerStateChanged(BellPlayerState state) {
    // Playing announces the stored tag, or an empty string if there is none. Every other state
    // forgets the tag and announces an empty string, which tells listeners that no preview is
    // running.
    if (state == BellPlayerState::Playing) {
        emit previewBellPlaying(m_previewTag.value_or(QString()));
        return;
    }
    m_previewTag.reset();
    emit previewBellPlaying(QString());
}

// Returns true when the player holds the sound and the caller may go on. The caller must have
// taken its request number from m_request first. The sound is passed by value so that the
// coroutine keeps its own copy while suspended.
QCoro::Task<bool> AudioService::loadIfNeeded(BellPlayerBackend *player, QString sound, quint64 request) {
    if (m_loadedSound == sound)
        co_return true;
    QPointer<AudioService> self(this);
    // Whatever the player held is gone once a new load starts.
    m_loadedSound.reset();
    co_await player->setReleaseMode(BellReleaseMode::Stop);
    co_await player->setSource(assetPathFor(sound));
    co_await player->setVolume(1.0);
    // If request 1 is still loading when request 2 starts, 1 wakes to find m_request at 2 and
    // returns false without recording its sound. The pointer is tested first because m_request is
    // gone once the service is.
    if (!self || request != m_request)
        co_return false;
    m_loadedSound = sound;
    co_return true;
}

QCoro::Task<void> AudioService::playBell(QString sound) {
    if (!m_enabled)
        co_return;
    // Bells stop at m_enabled above; previewBell has no such test, so previews play even when
    // bells are turned off.
    BellPlayerBackend *player = ensureBellPlayer();
    if (!player)
        co_return;
    QPointer<AudioService> self(this);
    const quint64 request = ++m_request;
    // Needed after each wait: another call may have taken over the player, or the service may have
    // been destroyed.
    const auto overtaken = [&] { return !self || request != m_request; };
    std::exception_ptr error;
    try {
        if (!co_await loadIfNeeded(player, sound, request))
            co_return;
        co_await player->seek(0);
        if (overtaken())
            co_return;
        co_await player->resume();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self) {
        // Forgetting the loaded sound makes the next call load it afresh instead of relying on a
        // player that has just failed.
        m_loadedSound.reset();
        qDebug().noquote() << "Bell skipped: " + exceptionText(error);
    }
}

QCoro::Task<void> AudioService::previewBell(QString sound, QString tag) {
    BellPlayerBackend *player = ensureBellPlayer();
    if (!player)
        co_return;
    QPointer<AudioService> self(this);
    const quint64 request = ++m_request;
    const auto overtaken = [&] { return !self || request != m_request; };
    std::exception_ptr error;
    try {
        // All three must match. The same sound with another tag does not pause: it skips the load
        // and restarts under the new tag.
        if (player->isPlaying() && m_loadedSound == sound && m_previewTag == tag) {
            // A second press on the same control stops its preview.
            co_await player->pause();
            co_return;
        }
        if (!co_await loadIfNeeded(player, sound, request))
            co_return;
        // Set after loading, since a state other than Playing reported meanwhile would clear it,
        // and before resume, so that the Playing change finds the tag to announce.
        m_previewTag = tag;
        co_await player->seek(0);
        if (overtaken())
            co_return;
        co_await player->resume();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self) {
        m_loadedSound.reset();
        // Only the newest request may clear the tag; an older one failing late would otherwise
        // wipe the tag of the preview that replaced it.
        if (request == m_request)
            m_previewTag.reset();
        qDebug().noquote() << "Bell preview skipped: " + exceptionText(error);
    }
}
