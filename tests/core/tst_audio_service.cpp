#include "core/audio_service.h"
#include "core/bell_media_player.h"
#include "support/await.h"

#include <QCoroSignal>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using testsupport::await;

namespace {

// A player that records what it is asked to do and plays instantly, for as long as the test wants.
class FakeBellPlayer : public BellPlayerBackend {
    Q_OBJECT
public:
    QStringList calls;
    QStringList failingSources; // asset paths whose load fails
    int failResumes = 0;        // how many of the next resumes fail
    int holdLoads = 0;          // how many of the next loads wait for releaseLoad()
    bool playing = false;

    QCoro::Task<void> setReleaseMode(BellReleaseMode mode) override {
        calls << (mode == BellReleaseMode::Stop ? QStringLiteral("mode:stop")
                                                : QStringLiteral("mode:release"));
        co_return;
    }
    QCoro::Task<void> setSource(QString assetPath) override {
        calls << "source:" + assetPath;
        stop(); // a new source stops what plays
        if (holdLoads > 0) {
            --holdLoads;
            co_await qCoro(this, &FakeBellPlayer::loadReleased);
        }
        if (failingSources.contains(assetPath))
            throw BellPlayerError(("cannot load " + assetPath).toStdString());
    }
    QCoro::Task<void> setVolume(double volume) override {
        calls << "volume:" + QString::number(volume);
        co_return;
    }
    QCoro::Task<void> seek(qint64 positionMs) override {
        calls << "seek:" + QString::number(positionMs);
        co_return;
    }
    QCoro::Task<void> resume() override {
        calls << QStringLiteral("resume");
        if (failResumes > 0) {
            --failResumes;
            throw BellPlayerError("device lost");
        }
        playing = true;
        emit stateChanged(BellPlayerState::Playing);
        co_return;
    }
    QCoro::Task<void> pause() override {
        calls << QStringLiteral("pause");
        playing = false;
        emit stateChanged(BellPlayerState::Paused);
        co_return;
    }
    bool isPlaying() const override { return playing; }

    // The sound played to its end.
    void finish() { stop(); }

signals:
    void loadReleased();

private:
    void stop() {
        if (!playing)
            return;
        playing = false;
        emit stateChanged(BellPlayerState::Stopped);
    }
};

// A service over one fake player, counting how often a player was asked for.
struct Fixture {
    FakeBellPlayer *player = nullptr;
    int created = 0;
    std::function<std::unique_ptr<BellPlayerBackend>()> next; // overrides the plain fake when set
    AudioService service{[this]() -> std::unique_ptr<BellPlayerBackend> {
        ++created;
        if (next)
            return next();
        auto p = std::make_unique<FakeBellPlayer>();
        player = p.get();
        return p;
    }};
    QSignalSpy published{&service, &AudioService::previewBellPlaying};

    QStringList takeCalls() {
        QStringList c = player ? player->calls : QStringList();
        if (player)
            player->calls.clear();
        return c;
    }
    QStringList takePublished() {
        QStringList tags;
        for (const auto &args : published)
            tags << args.at(0).toString();
        published.clear();
        return tags;
    }
};

const QStringList loadBell = {"mode:stop", "source:sounds/bell.wav", "volume:1"};
const QStringList loadChime = {"mode:stop", "source:sounds/chime.wav", "volume:1"};
const QStringList ring = {"seek:0", "resume"};

struct WavInfo {
    int format = 0, channels = 0, bits = 0, rate = 0;
    QList<qint16> samples;
};

WavInfo readWav(const QByteArray &data) {
    WavInfo info;
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return info;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const QByteArray id = data.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + pos + 4);
        const char *body = data.constData() + pos + 8;
        if (pos + 8 + qsizetype(size) > data.size())
            break;
        if (id == "fmt " && size >= 16) {
            info.format = qFromLittleEndian<quint16>(body);
            info.channels = qFromLittleEndian<quint16>(body + 2);
            info.rate = int(qFromLittleEndian<quint32>(body + 4));
            info.bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            for (quint32 i = 0; i + 1 < size; i += 2)
                info.samples << qFromLittleEndian<qint16>(body + i);
        }
        pos += 8 + size + (size & 1);
    }
    return info;
}

} // namespace

class TestAudioService : public QObject {
    Q_OBJECT
private slots:
    void bellRingsOnlyWhenEnabled();
    void sameBellLoadsOnceAndRestarts();
    void otherBellLoadsBeforePlaying();
    void previewTogglesUnderItsTag();
    void previewEndPublishesNone();
    void noPlayerIsSilentAndRetried();
    void failedBellIsForgotten_data();
    void failedBellIsForgotten();
    void failedPreviewForgetsItsTag();
    void laterRequestWins();

    void soundAssetsAreClean_data();
    void soundAssetsAreClean();
    void mediaPlayerPlaysWithoutAudioDevice();
    void mediaPlayerFailsBadSourcesQuickly_data();
    void mediaPlayerFailsBadSourcesQuickly();
    void serviceCarriesOnAfterMissingSound();
};

void TestAudioService::bellRingsOnlyWhenEnabled() {
    Fixture f;
    await(f.service.playBell(QStringLiteral("bell")));
    QCOMPARE(f.created, 0); // a disabled bell does not even create the player

    // Previews ring whatever the bell setting.
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("tile")));
    QCOMPARE(f.takeCalls(), loadBell + ring);
    QCOMPARE(f.takePublished(), QStringList{"tile"});

    f.service.setEnabled(true);
    await(f.service.playBell(QStringLiteral("bell")));
    QCOMPARE(f.takeCalls(), ring);
    f.service.setEnabled(false);
    await(f.service.playBell(QStringLiteral("bell")));
    QCOMPARE(f.takeCalls(), QStringList());
    QCOMPARE(f.created, 1);
}

void TestAudioService::sameBellLoadsOnceAndRestarts() {
    Fixture f;
    f.service.setEnabled(true);
    await(f.service.playBell(QStringLiteral("bell")));
    await(f.service.playBell(QStringLiteral("bell"))); // still playing: starts over
    QCOMPARE(f.takeCalls(), loadBell + ring + ring);
    // A bell is no preview: the stream carries no tag for it.
    QCOMPARE(f.takePublished(), (QStringList{"", ""}));
}

void TestAudioService::otherBellLoadsBeforePlaying() {
    Fixture f;
    f.service.setEnabled(true);
    await(f.service.playBell(QStringLiteral("bell")));
    await(f.service.playBell(QStringLiteral("chime")));
    QCOMPARE(f.takeCalls(), loadBell + ring + loadChime + ring);
}

void TestAudioService::previewTogglesUnderItsTag() {
    Fixture f;
    const QString bell = QStringLiteral("bell");
    await(f.service.previewBell(bell, QStringLiteral("work")));
    QCOMPARE(f.takeCalls(), loadBell + ring);
    QCOMPARE(f.takePublished(), QStringList{"work"});

    // The same control again pauses; once more plays from the start without reloading.
    await(f.service.previewBell(bell, QStringLiteral("work")));
    QCOMPARE(f.takeCalls(), QStringList{"pause"});
    QCOMPARE(f.takePublished(), QStringList{""});
    await(f.service.previewBell(bell, QStringLiteral("work")));
    QCOMPARE(f.takeCalls(), ring);
    QCOMPARE(f.takePublished(), QStringList{"work"});

    // Another control with the same sound takes the preview over instead of stopping it.
    await(f.service.previewBell(bell, QStringLiteral("tile")));
    QCOMPARE(f.takeCalls(), ring);
    QCOMPARE(f.takePublished(), QStringList{"tile"});
    // And the same control with another sound switches sound.
    await(f.service.previewBell(QStringLiteral("chime"), QStringLiteral("tile")));
    QCOMPARE(f.takeCalls(), loadChime + ring);
    QCOMPARE(f.takePublished(), (QStringList{"", "tile"}));
}

void TestAudioService::previewEndPublishesNone() {
    Fixture f;
    await(f.service.previewBell(QStringLiteral("chime"), QStringLiteral("break")));
    f.takePublished();
    f.player->finish();
    QCOMPARE(f.takePublished(), QStringList{""});

    // The finished preview's tag is gone: pressing it again plays rather than pauses, and a bell
    // that follows carries no tag.
    await(f.service.previewBell(QStringLiteral("chime"), QStringLiteral("break")));
    QCOMPARE(f.takeCalls(), loadChime + ring + ring);
    f.player->finish();
    f.takePublished();
    f.service.setEnabled(true);
    await(f.service.playBell(QStringLiteral("chime")));
    QCOMPARE(f.takePublished(), QStringList{""});
}

void TestAudioService::noPlayerIsSilentAndRetried() {
    Fixture f;
    f.next = []() -> std::unique_ptr<BellPlayerBackend> { return nullptr; };
    f.service.setEnabled(true);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Bell player skipped: "));
    await(f.service.playBell(QStringLiteral("bell")));
    f.next = []() -> std::unique_ptr<BellPlayerBackend> { throw BellPlayerError("no media backend"); };
    QTest::ignoreMessage(QtDebugMsg, "Bell player skipped: no media backend");
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    QCOMPARE(f.takePublished(), QStringList());

    f.next = nullptr;
    await(f.service.playBell(QStringLiteral("bell")));
    QCOMPARE(f.created, 3);
    QCOMPARE(f.takeCalls(), loadBell + ring);
}

void TestAudioService::failedBellIsForgotten_data() {
    QTest::addColumn<bool>("preview");
    QTest::newRow("bell") << false;
    QTest::newRow("preview") << true;
}

void TestAudioService::failedBellIsForgotten() {
    QFETCH(bool, preview);
    Fixture f;
    f.service.setEnabled(true);
    auto call = [&] {
        return preview ? f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work"))
                       : f.service.playBell(QStringLiteral("bell"));
    };
    const QRegularExpression logged(preview ? "^Bell preview skipped: " : "^Bell skipped: ");
    await(call());
    f.player->finish();
    f.takeCalls();

    // A failed play forgets the loaded sound ...
    f.player->failResumes = 1;
    QTest::ignoreMessage(QtDebugMsg, logged);
    await(call());
    QCOMPARE(f.takeCalls(), ring);
    // ... so the next call loads it again; a failed load is forgotten as well ...
    f.player->failingSources = {QStringLiteral("sounds/bell.wav")};
    QTest::ignoreMessage(QtDebugMsg, logged);
    await(call());
    QCOMPARE(f.takeCalls(), (QStringList{"mode:stop", "source:sounds/bell.wav"}));
    // ... and the call after it starts from a clean load and plays.
    f.player->failingSources.clear();
    await(call());
    QCOMPARE(f.takeCalls(), loadBell + ring);
    QVERIFY(f.player->playing);
}

void TestAudioService::failedPreviewForgetsItsTag() {
    Fixture f;
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    f.player->finish();
    f.player->failResumes = 1;
    QTest::ignoreMessage(QtDebugMsg, "Bell preview skipped: device lost");
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    f.takePublished();
    // A bell now playing is not announced as the failed preview.
    f.service.setEnabled(true);
    await(f.service.playBell(QStringLiteral("bell")));
    QCOMPARE(f.takePublished(), QStringList{""});
}

void TestAudioService::laterRequestWins() {
    Fixture f;
    f.service.setEnabled(true);
    await(f.service.previewBell(QStringLiteral("class_end"), QStringLiteral("x"))); // creates the player
    f.player->finish();
    f.takeCalls();

    // A bell whose load is slow is overtaken by a preview of another sound.
    f.player->holdLoads = 1;
    auto slow = f.service.playBell(QStringLiteral("chime"));
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    emit f.player->loadReleased();
    await(std::move(slow));
    // The overtaken bell finishes loading but neither records its sound nor plays.
    const QStringList expected =
        QStringList{"mode:stop", "source:sounds/chime.wav"} + loadBell + ring + QStringList{"volume:1"};
    QCOMPARE(f.takeCalls(), expected);
    QVERIFY(f.player->playing);

    // The player holds "bell" under "work": the same control stops it.
    await(f.service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    QCOMPARE(f.takeCalls(), QStringList{"pause"});
}

void TestAudioService::soundAssetsAreClean_data() {
    QTest::addColumn<QString>("name");
    for (const char *name : {"bell", "class_start", "class_end", "big_bell", "chime"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAudioService::soundAssetsAreClean() {
    QFETCH(QString, name);
    QFile file(":/assets/" + AudioService::assetPathFor(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const WavInfo wav = readWav(file.readAll());
    QCOMPARE(wav.format, 1); // PCM
    QCOMPARE(wav.channels, 1);
    QCOMPARE(wav.bits, 16);
    QVERIFY(wav.rate > 0);
    const double seconds = double(wav.samples.size()) / wav.rate;
    QVERIFY2(seconds >= 1.0 && seconds <= 3.0, qPrintable(QString::number(seconds)));
    int peak = 0;
    for (qint16 s : wav.samples)
        peak = std::max(peak, std::abs(int(s)));
    QVERIFY2(peak < 32767 * 0.9, qPrintable(QString::number(peak))); // headroom, never clipped
    QVERIFY2(peak > 32767 * 0.3, qPrintable(QString::number(peak))); // clearly audible
    // Starting and ending at silence: no click at either end.
    QVERIFY(std::abs(int(wav.samples.first())) < 200);
    QVERIFY(std::abs(int(wav.samples.last())) < 200);
}

void TestAudioService::mediaPlayerPlaysWithoutAudioDevice() {
    // The tests run without PulseAudio or a sound card: playing must neither crash nor hang.
    std::unique_ptr<BellPlayerBackend> player = BellMediaPlayer::create();
    QVERIFY(player);
    QSignalSpy states(player.get(), &BellPlayerBackend::stateChanged);
    await(player->setReleaseMode(BellReleaseMode::Stop));
    await(player->setSource(QStringLiteral("sounds/chime.wav")));
    await(player->setVolume(1.0));
    for (int round = 0; round < 2; ++round) { // the sound stays ready after playing to its end
        states.clear();
        await(player->seek(0));
        await(player->resume());
        QTRY_VERIFY(!states.isEmpty());
        QCOMPARE(states.first().at(0).value<BellPlayerState>(), BellPlayerState::Playing);
        // Chime lasts 1.4 s; the watchdog ends a stuck play 2 s after that at the latest.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 8000);
        QCOMPARE(states.last().at(0).value<BellPlayerState>(), BellPlayerState::Stopped);
    }
}

void TestAudioService::mediaPlayerFailsBadSourcesQuickly_data() {
    QTest::addColumn<QString>("asset");
    QTest::newRow("missing") << QStringLiteral("sounds/no_such_sound.wav");
    QTest::newRow("not a sound") << QStringLiteral("sounds/broken.wav");
    QTest::newRow("scheme-like name") << QStringLiteral("sounds/http://example.invalid/x.wav");
}

void TestAudioService::mediaPlayerFailsBadSourcesQuickly() {
    QFETCH(QString, asset);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("sounds"));
    QFile broken(dir.filePath("sounds/broken.wav"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("RIFF\x10\0\0\0WAVEjunk", 16) + QByteArray(4000, '\x5a'));
    broken.close();

    BellMediaPlayer player(QUrl::fromLocalFile(dir.path() + "/"));
    QVERIFY(player.isAvailable());
    bool failed = false;
    try {
        await(player.setSource(asset), 10000);
    } catch (const BellPlayerError &) {
        failed = true;
    }
    QVERIFY(failed);
    QVERIFY(!player.isPlaying());
    // A good sound still loads after a failed one.
    QFile::copy(":/assets/sounds/chime.wav", dir.filePath("sounds/chime.wav"));
    await(player.setSource(QStringLiteral("sounds/chime.wav")));
}

void TestAudioService::serviceCarriesOnAfterMissingSound() {
    AudioService service(&BellMediaPlayer::create);
    service.setEnabled(true);
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression("^Bell skipped: cannot load qrc:/assets/sounds/no_such_sound\\.wav"));
    await(service.playBell(QStringLiteral("no_such_sound")));
    QSignalSpy published(&service, &AudioService::previewBellPlaying);
    await(service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    QTRY_VERIFY(!published.isEmpty());
    QCOMPARE(published.first().at(0).toString(), QStringLiteral("work"));
    // Stop it rather than wait for its end.
    await(service.previewBell(QStringLiteral("bell"), QStringLiteral("work")));
    QTRY_COMPARE(published.last().at(0).toString(), QString());
}

QTEST_GUILESS_MAIN(TestAudioService)
#include "tst_audio_service.moc"
