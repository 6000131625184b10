/*
 * Shows the settings page in a real QQuickView over an AppContainer with a temporary database, and
 * records what the page asks of the outside world. The constructor builds the container, waits for
 * the stored settings, sets the locale of the texts, replaces the page's services with recording
 * lambdas and then loads the QML unless told not to. Tests act through the click, expand and
 * choose helpers and afterwards read the recorded lists, the settings in memory or the settings in
 * the database. Fakes and lambdas hold pointers into the fixture, so it must not be moved.
 */
#pragma once

#include "core/audio_service.h"
#include "core/bell_player_backend.h"
#include "core/find_named.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/sync/backend_types.h"
#include "data/sync/sync_service.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

// A bell player that plays until it is told to stop.
class ScreenFakePlayer : public BellPlayerBackend {
public:
    QStringList sources;
    bool playing = false;
    QCoro::Task<void> setReleaseMode(BellReleaseMode) override { co_return; }
    QCoro::Task<void> setSource(QString assetPath) override {
        sources << assetPath;
        // A new source stops the fake without a state signal, so listeners hear only of resume,
        // pause and finish.
        playing = false;
        co_return;
    }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> seek(qint64) override { co_return; }
    QCoro::Task<void> resume() override {
        playing = true;
        emit stateChanged(BellPlayerState::Playing);
        co_return;
    }
    QCoro::Task<void> pause() override {
        playing = false;
        emit stateChanged(BellPlayerState::Paused);
        co_return;
    }
    bool isPlaying() const override { return playing; }
    // Plays the part of a sound reaching its end: the state turns to Completed rather than Paused.
    void finish() {
        playing = false;
        emit stateChanged(BellPlayerState::Completed);
    }
};

// Signs users in and out on request.
class ScreenFakeAuth : public AuthService {
public:
    bool configured = true;
    std::optional<AuthUser> user;
    int signOuts = 0;
    AuthStateSnapshot current() const override { return AuthStateSnapshot{configured, user}; }
    void signIn(const QString &id, std::optional<QString> email) {
        user = AuthUser{id, std::move(email)};
        emit stateChanged(current());
    }
    QCoro::Task<void> signOut() override {
        ++signOuts;
        // The user goes before the signal, so that listeners get a snapshot without one.
        user.reset();
        emit stateChanged(current());
        co_return;
    }
};

// A sync service whose profile pushes answer as told and are counted.
class ScreenFakeSync : public SyncService {
public:
    ProfilePushOutcome outcome = ProfilePushOutcome::ok;
    int pushes = 0;
    int pulls = 0;
    bool failPull = false;
    QCoro::Task<SyncStatus> syncNow() override { co_return SyncStatus{}; }
    void startRealtime(const QString &) override {}
    void stopRealtime() override {}
    QCoro::Task<ProfilePushOutcome> pushProfile() override {
        ++pushes;
        co_return outcome;
    }
    QCoro::Task<void> pullProfile() override {
        // Counted before the failure, so a pull that throws still shows in `pulls`. The exception
        // reaches whoever awaits the task.
        ++pulls;
        if (failPull)
            throw std::runtime_error("offline");
        co_return;
    }
};

// The settings page in a window of its own, over a container with a temporary database and
// fakes for the bell player, the browser, the messages, launch at login and the sign-in.
struct SettingsScreenFixture {
    explicit SettingsScreenFixture(const QString &locale = QStringLiteral("en"), bool load = true) {
        AppContainer::Options o;
        o.databasePath = home.databasePath();
        o.authService = &auth;
        o.syncServiceFactory = [this](AppContainer &) {
            auto s = std::make_unique<ScreenFakeSync>();
            // The container takes ownership of the service; `sync` is a borrowed pointer for the
            // test.
            sync = s.get();
            return s;
        };
        container = std::make_unique<AppContainer>(std::move(o));
        // The result is not used. The call is there for its effect: it is the factory above that
        // fills `sync`.
        container->syncServiceProvider();
        testsupport::await(container->settingsProvider()->future());
        if (locale != QLatin1String("zh"))
            testsupport::await(container->settingsProvider()->patch(
                [locale](AppSettings s) { return s.copyWith({.locale = locale}); }));
        // The patch above ran before the connection below exists, so the first locale has to be
        // set by hand.
        strings.setLocaleName(container->localeProvider());
        // The shell's part: the texts follow the `locale` setting.
        QObject::connect(container.get(), &AppContainer::localeChanged, &strings,
                         [this] { strings.setLocaleName(container->localeProvider()); });

        SettingsPageServices &h = container->settingsPageServices();
        // Starts from empty services, so whatever is not set below stays at its default instead of
        // what the container had put there.
        h = SettingsPageServices{};
        h.audio = &audio;
        h.autostartSync = [this](bool on) -> QCoro::Task<void> {
            autostartCalls << on;
            co_return;
        };
        h.openUrl = [this](const QUrl &url) {
            opened << url;
            return browserOpens;
        };
        h.siteBaseUrl = QStringLiteral("https://quillmere.example");
        h.showMessage = [this](const QString &text) { messages << text; };
        h.backendConfigured = [this] { return backendConfigured; };
        h.beginSignIn = [this] { ++signInsBegun; };
        h.sessionFromUrl = [this](QString url) -> QCoro::Task<void> {
            // As the backend client answers a link without tokens.
            if (!url.contains(QStringLiteral("access_token=")))
                throw BackendError(QStringLiteral("AuthApiError"), 0, QStringLiteral("session_missing"),
                                   QStringLiteral("No session in the link"));
            // Any link with an access token signs in this same user; the token itself is not read.
            auth.signIn(QStringLiteral("u-pasted"), QStringLiteral("pasted@example.com"));
            co_return;
        };
        h.localeName = [this] { return platformLocale; };
        // The parameter hides the method of the same name, hence the `this->`.
        if (load)
            this->load();
    }

    void load() {
        window = std::make_unique<QQuickView>();
        window->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Both instances must be in place before setSource, which builds the page that uses them.
        RunInstance<Strings>::set(&strings);
        RunInstance<AppContainer>::set(container.get());
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->resize(400, 900);
        window->setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/settings/SettingsScreen.qml")));
        window->show();
    }
    // Afterwards object, item and root answer null until load is called again; the container and
    // its settings live on.
    void unload() { window.reset(); }

    QObject *object(const QString &name) const { return window ? findNamed(window->rootObject(), name) : nullptr; }
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(object(name)); }
    QObject *root() const { return window ? window->rootObject() : nullptr; }
    // Needs a loaded page: root() is used here without a null check.
    QObject *settingsModel() const { return root()->property("settings").value<QObject *>(); }
    QObject *accountModel() const { return root()->property("account").value<QObject *>(); }

    // A real click in the middle of the item (the item must be on screen).
    void click(const QString &name) {
        QQuickItem *i = item(name);
        QVERIFY2(i, qPrintable(name));
        // Grabbing renders a frame, so the layout is settled before the position is read. An item
        // of 100 by 40 is then clicked at its local point (50, 20). A failed check returns from
        // this helper only; the calling test runs on with the failure noted.
        window->grabWindow();
        QVERIFY2(i->isVisible(), qPrintable(name));
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void clickAt(QQuickItem *i, QPointF local) {
        window->grabWindow();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, i->mapToScene(local).toPoint());
    }
    void expand(const QString &section) {
        QObject *s = object(section);
        QVERIFY2(s, qPrintable(section));
        // A click on the header of an open section would close it, so an open one is left alone.
        if (!s->property("expanded").toBool())
            click(section + QStringLiteral("Header"));
        QTRY_VERIFY(s->property("expanded").toBool());
        // Let the opening animation end.
        QTest::qWait(250);
    }
    // Chooses entry `index` of the dropdown called `name`.
    void choose(const QString &name, int index) {
        QObject *d = object(name);
        QVERIFY2(d, qPrintable(name));
        // Calls the QML function directly, without opening the dropdown. Its argument has to be
        // wrapped as a QVariant, the type that untyped QML parameters have.
        QVERIFY(QMetaObject::invokeMethod(d, "select", Q_ARG(QVariant, index)));
    }

    AppSettings settings() const { return container->settingsProvider()->currentOrDefault(); }
    // Reads through the repository, so a test can tell what was saved from what settings() holds
    // in memory.
    AppSettings stored() const { return testsupport::await(container->settingsRepoProvider()->load()); }

    TempHome home;
    ScreenFakeAuth auth;
    ScreenFakeSync *sync = nullptr;
    ScreenFakePlayer *player = nullptr;
    // `player` stays null until the service calls this factory, and afterwards points to a player
    // the service owns.
    AudioService audio{[this]() -> std::unique_ptr<BellPlayerBackend> {
        auto p = std::make_unique<ScreenFakePlayer>();
        player = p.get();
        return p;
    }};
    std::unique_ptr<AppContainer> container;
    Strings strings;
    // Declared after the container and the strings, so the window and its QML are destroyed before
    // the objects they use.
    std::unique_ptr<QQuickView> window;

    QList<bool> autostartCalls;
    QList<QUrl> opened;
    bool browserOpens = true;
    QStringList messages;
    bool backendConfigured = true;
    int signInsBegun = 0;
    QString platformLocale = QStringLiteral("en_US");
};
