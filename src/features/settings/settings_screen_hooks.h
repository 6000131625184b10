#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

class AudioService;

// What the settings page reaches outside the container: launch at login, the bell player, the
// browser, the bottom-of-window messages and the backend client's sign-in. The defaults are the
// process-wide services; start-up adds the sign-in steps, tests put fakes here.
struct SettingsScreenHooks {
    std::function<QCoro::Task<void>(bool enabled)> autostartSync;
    AudioService *audio = nullptr;
    // Opens a page in the external browser; false when it could not.
    std::function<bool(const QUrl &)> openUrl;
    // The product web site; empty: no sign-in page.
    QString siteBaseUrl;
    // A short message at the bottom of the window (plain text, wrapped to show it whole).
    std::function<void(const QString &text)> showMessage;
    // Whether the backend client was initialised.
    std::function<bool()> backendConfigured;
    // Opens the window in which a callback link from the browser is accepted.
    std::function<void()> beginSignIn;
    // Establishes the session from a callback URL; throws for one it cannot use.
    std::function<QCoro::Task<void>(QString url)> sessionFromUrl;
    // The platform's locale name, for the country guess ("en_US").
    std::function<QString()> localeName;

    static SettingsScreenHooks defaults();
};

// The hooks the settings page uses from now on.
SettingsScreenHooks &settingsScreenHooks();

// How long a message stays at the bottom of the window.
inline constexpr int kSettingsMessageMs = 4000;
