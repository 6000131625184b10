/*
 * Plays one sound at a time through a QMediaPlayer and QAudioOutput pair that is discarded and
 * rebuilt after a failed load or a stuck play. load() turns the player's asynchronous status
 * changes into an awaitable result: the status handler emits loadProgressed, which wakes the
 * waiting loop to look again. m_source outlives the player, and m_needsLoad marks that the current
 * player no longer holds it, so seek() and resume() load it first. Playback changes are passed on
 * through stateChanged and start or stop the watchdog.
 */
#include "core/bell_media_player.h"

#include "core/signal_wait.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QtDebug>

std::unique_ptr<BellPlayerBackend> BellMediaPlayer::create() {
    auto player = std::make_unique<BellMediaPlayer>();
    if (!player->isAvailable())
        throw BellPlayerError("no media backend available");
    if (QMediaDevices::audioOutputs().isEmpty())
        qDebug().noquote() << "Bell player: no audio output device; bells play silently.";
    return player;
}

BellMediaPlayer::BellMediaPlayer(const QUrl &assetBase, QObject *parent)
    : BellPlayerBackend(parent), m_assetBase(assetBase) {
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &BellMediaPlayer::onWatchdog);
    rebuildPlayer();
}

BellMediaPlayer::~BellMediaPlayer() {
    retirePlayer();
}

void BellMediaPlayer::retirePlayer() {
    if (!m_player)
        return;
    // Disconnecting comes first so that the stop and the cleared source below do not reach the
    // handlers, which would report states of a player being discarded.
    m_player->disconnect(this);
    // Qt 6.4's GStreamer player crashes when it is destroyed with its decoder still attached;
    // dropping the source first takes the pipeline down while the player is whole.
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->deleteLater();
    m_output->deleteLater();
    m_player = nullptr;
    m_output = nullptr;
}

void BellMediaPlayer::rebuildPlayer() {
    m_watchdog.stop();
    if (m_player) {
        retirePlayer();
        // The new player starts empty, so a source set earlier has to be loaded again before the
        // next play. On the constructor's call there is no old player and nothing is marked.
        m_needsLoad = !m_source.isEmpty();
    }
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_output->setVolume(m_volume);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &BellMediaPlayer::onPlaybackStateChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &BellMediaPlayer::onMediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &BellMediaPlayer::onError);
    // Wakes a load that was still waiting on the old player; it finds that the new player's source
    // is not its own and fails as replaced.
    emit loadProgressed();
}

bool BellMediaPlayer::isAvailable() const {
    return m_player->isAvailable();
}

QCoro::Task<void> BellMediaPlayer::setReleaseMode(BellReleaseMode mode) {
    m_releaseMode = mode;
    co_return;
}

QCoro::Task<void> BellMediaPlayer::setSource(QString assetPath) {
    // The name becomes part of the path only, so no text can turn it into another scheme or host.
    QUrl url = m_assetBase;
    url.setPath(m_assetBase.path() + assetPath);
    // Stored before loading, so that after a failed load rebuildPlayer() marks it and the next
    // seek() or resume() tries it again.
    m_source = url;
    co_await load(url);
}

QCoro::Task<void> BellMediaPlayer::load(QUrl url) {
    // This object may be destroyed during the wait below; the pointer then reads null and the
    // coroutine leaves without touching a member.
    QPointer<BellMediaPlayer> self(this);
    m_needsLoad = false;
    // Clearing first makes a reload of the same (maybe failed) source start over.
    m_player->setSource(QUrl());
    m_loadError.clear();
    m_player->setSource(url);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The status is read before the first wait, so a source that settles at once needs no
        // signal.
        const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
            status == QMediaPlayer::EndOfMedia)
            co_return;
        // Only the status counts: the player keeps reporting its last error after a new source.
        if (status == QMediaPlayer::InvalidMedia) {
            const QString why = m_loadError.isEmpty() ? QStringLiteral("invalid media") : m_loadError;
            rebuildPlayer();
            throw BellPlayerError(("cannot load " + url.toString() + ": " + why).toStdString());
        }
        // The limit covers the whole load, not each wait: after 1200 ms, the next wait gets at
        // most 1800 ms, however many status changes arrive.
        const auto remaining = loadTimeout - std::chrono::milliseconds(waited.elapsed());
        if (remaining.count() <= 0) {
            rebuildPlayer();
            throw BellPlayerError(("timed out loading " + url.toString()).toStdString());
        }
        co_await SignalWait(this, &BellMediaPlayer::loadProgressed, remaining);
        if (!self)
            throw BellPlayerError("player gone");
        // Another setSource() took over during the wait. Without this test the loop would report
        // the other sound's status as the result for this one.
        if (m_player->source() != url)
            throw BellPlayerError(("load of " + url.toString() + " replaced by another").toStdString());
    }
}

QCoro::Task<void> BellMediaPlayer::reloadIfNeeded() {
    if (m_needsLoad)
        co_await load(m_source);
}

QCoro::Task<void> BellMediaPlayer::setVolume(double volume) {
    m_volume = static_cast<float>(volume);
    m_output->setVolume(m_volume);
    co_return;
}

QCoro::Task<void> BellMediaPlayer::seek(qint64 positionMs) {
    co_await reloadIfNeeded();
    m_player->setPosition(positionMs);
}

QCoro::Task<void> BellMediaPlayer::resume() {
    co_await reloadIfNeeded();
    // A player that is already playing would emit no state change on play(), so the report and the
    // watchdog restart are done by hand.
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        armWatchdog();
        emit stateChanged(BellPlayerState::Playing);
        co_return;
    }
    m_player->play();
}

QCoro::Task<void> BellMediaPlayer::pause() {
    m_player->pause();
    co_return;
}

bool BellMediaPlayer::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void BellMediaPlayer::onPlaybackStateChanged(QMediaPlayer::PlaybackState state) {
    switch (state) {
    case QMediaPlayer::PlayingState:
        armWatchdog();
        emit stateChanged(BellPlayerState::Playing);
        break;
    case QMediaPlayer::PausedState:
        m_watchdog.stop();
        emit stateChanged(BellPlayerState::Paused);
        break;
    case QMediaPlayer::StoppedState:
        m_watchdog.stop();
        emit stateChanged(BellPlayerState::Stopped);
        break;
    }
}

void BellMediaPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status) {
    // Clearing the source frees the sound at its end. m_source keeps the URL, so the flag is
    // enough for the next seek() or resume() to bring it back.
    if (status == QMediaPlayer::EndOfMedia && m_releaseMode == BellReleaseMode::Release) {
        m_needsLoad = true;
        m_player->setSource(QUrl());
    }
    emit loadProgressed();
}

void BellMediaPlayer::onError(QMediaPlayer::Error, const QString &message) {
    if (m_loadError.isEmpty())
        m_loadError = message; // the first one names the cause; GStreamer follows up with generic ones
    // Load errors fail the load itself; an error while playing ends that play.
    if (m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    qDebug().noquote() << "Bell player error: " + message;
    // The stop comes back through onPlaybackStateChanged(), which halts the watchdog and reports
    // Stopped.
    m_player->stop();
}

void BellMediaPlayer::armWatchdog() {
    // A 1200 ms sound gets 3200 ms in total; one of unknown length gets 5000 + 2000 = 7000 ms.
    const qint64 length = m_player->duration() > 0 ? m_player->duration() : unknownLength.count();
    m_watchdog.start(std::chrono::milliseconds(length) + watchdogSlack);
}

void BellMediaPlayer::onWatchdog() {
    if (m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    qDebug().noquote() << "Bell player stuck, stopped: " + QStringLiteral("%1 still playing at %2 ms")
                                                               .arg(m_player->source().toString())
                                                               .arg(m_player->position());
    // A pipeline that hangs may not answer a stop either: the next play starts on a fresh player.
    rebuildPlayer();
    // The discarded player was disconnected before it was stopped, so listeners hear of the stop
    // only from here.
    emit stateChanged(BellPlayerState::Stopped);
}
