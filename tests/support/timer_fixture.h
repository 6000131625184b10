#pragma once

// A timer engine over a private database with a pinned clock, a hand-driven ticker, and fake
// bell, tray and system-notification backends, all reached through the application container.

#include "core/audio_service.h"
#include "core/clock.h"
#include "core/notification_service.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "core/tray_icon_service.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <ctime>
#include <memory>

namespace QTest {
template <> inline char *toString(const TimerPhase &p) {
    return qstrdup(qPrintable(timerPhaseText(p)));
}
template <> inline char *toString(const TimerStatus &s) {
    return qstrdup(qPrintable(timerStatusText(s)));
}
} // namespace QTest

namespace timertest {

inline void pinTimeZone(const char *zone = "Europe/Berlin") {
    qputenv("TZ", zone);
    tzset();
}

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// The one "now" of the test; everything that reads the clock reads this.
struct TestClock {
    std::shared_ptr<QDateTime> now;
    ScopedClock scope;
    explicit TestClock(const QDateTime &start)
        : now(std::make_shared<QDateTime>(start)), scope([n = now] { return *n; }) {}
    void advanceSecs(qint64 s) { *now = now->addSecs(s); }
    void advanceMs(qint64 ms) { *now = now->addMSecs(ms); }
};

// Ticks when the test says so; each tick moves the test clock on by one second first.
class ManualTicker : public TimerTicker {
public:
    explicit ManualTicker(TestClock *clock) : m_clock(clock) {}
    void start(std::function<void()> onTick) override {
        m_onTick = std::move(onTick);
        m_active = true;
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Up to n ticks, as long as the ticker runs; returns how many were delivered.
    int fire(int n = 1) {
        int done = 0;
        for (; done < n && m_active; ++done) {
            m_clock->advanceSecs(1);
            m_onTick();
        }
        return done;
    }

    int starts = 0;

private:
    TestClock *m_clock;
    std::function<void()> m_onTick;
    bool m_active = false;
};

// Records which sounds were rung.
class FakeBellPlayer : public BellPlayerBackend {
public:
    explicit FakeBellPlayer(QStringList *rung) : m_rung(rung) {}
    QCoro::Task<void> setReleaseMode(BellReleaseMode) override { co_return; }
    QCoro::Task<void> setSource(QString assetPath) override {
        m_source = assetPath;
        co_return;
    }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> seek(qint64) override { co_return; }
    QCoro::Task<void> resume() override {
        *m_rung << m_source;
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    bool isPlaying() const override { return false; }

private:
    QStringList *m_rung;
    QString m_source;
};

// A tray that is always there and records the images shown.
class FakeTrayPlatform : public TrayIconService::Platform {
public:
    explicit FakeTrayPlatform(QStringList *icons) : m_icons(icons) {}
    QString unavailableReason() override { return {}; }
    void show() override {}
    void setIcon(const QString &assetPath) override { *m_icons << assetPath; }
    void setToolTip(const QString &) override {}
    void setContextMenu(const QList<TrayIconService::MenuItem> &) override {}
    void setClickHandler(std::function<void(Click)>) override {}

private:
    QStringList *m_icons;
};

// Records the system notifications the engine asks for.
class FakeNotifications : public NotificationService {
public:
    struct Shown {
        std::optional<QString> title;
        std::optional<QString> body;
    };
    QList<Shown> shown;
    void showSystemNotification(const std::optional<QString> &title,
                                const std::optional<QString> &body) override {
        shown << Shown{title, body};
    }
};

// A completion flash lasts until the test ends it (Rig::endFlash).
inline QCoro::Task<> waitForGate(QTimer *gate, std::chrono::milliseconds) {
    co_await qCoro(gate, &QTimer::timeout);
}

struct Rig {
    TempHome home;
    TestClock clock;
    QStringList rung;
    QStringList icons;
    QTimer flashGate;
    AudioService audio{[this] { return std::make_unique<FakeBellPlayer>(&rung); }};
    TrayIconService tray{std::make_unique<FakeTrayPlatform>(&icons),
                         [this](std::chrono::milliseconds d) { return waitForGate(&flashGate, d); }};
    FakeNotifications notifications;
    ManualTicker *ticker = nullptr;
    std::unique_ptr<AppContainer> container;

    explicit Rig(const QDateTime &start = local(2024, 3, 14, 10, 0)) : clock(start) {
        build();
        await(tray.init());
        icons.clear();
    }

    // As after a quit (or a kill) and a new start: a new container over the same database file.
    void restart() {
        container.reset();
        ticker = nullptr;
        build();
    }

    void build() {
        AppContainer::Options o;
        o.databasePath = home.databasePath();
        o.audio = &audio;
        o.tray = &tray;
        o.notifications = &notifications;
        o.tickerFactory = [this] {
            auto t = std::make_unique<ManualTicker>(&clock);
            ticker = t.get();
            return t;
        };
        container = std::make_unique<AppContainer>(std::move(o));
    }

    // Waits for the settings, then builds the engine and waits for its restore (so that the
    // settings' first value does not arrive after the restore and reset an idle length).
    TimerEngine *engine() {
        await(container->settingsProvider()->future());
        TimerEngine *e = container->timerProvider();
        await(e->settled());
        return e;
    }
    const TimerState &state() { return container->timerProvider()->state(); }
    void settle() { await(container->timerProvider()->settled()); }
    SettingsRepository *settingsRepo() { return container->settingsRepoProvider(); }
    PomodoroRepository *sessions() { return container->pomodoroRepoProvider(); }
    void patch(std::function<AppSettings(AppSettings)> f) {
        await(container->settingsProvider()->future());
        await(container->settingsProvider()->patch(std::move(f)));
    }
    std::optional<QString> stored(const char *key) { return await(settingsRepo()->getString(key)); }
    void store(const char *key, const QString &value) { await(settingsRepo()->setString(key, value)); }
    std::optional<PomodoroSession> session(const QString &id) { return await(sessions()->getById(id)); }
    int sessionCount() {
        const auto rows =
            await(container->dbProvider()->customSelect("SELECT COUNT(*) AS n FROM pomodoro_sessions"));
        return rows.first().value("n").toInt();
    }
    void endFlash() {
        flashGate.setSingleShot(true);
        flashGate.start(0);
    }
    // Runs the current period to its end and waits for the completion.
    void runToEnd() {
        ticker->fire(state().remainingSeconds);
        settle();
    }
};

} // namespace timertest
