/*
 * Builds the default hooks from the process-wide services and holds them in one shared instance
 * that callers may change.
 */
#include "features/settings/settings_screen_hooks.h"

#include "core/audio_service.h"
#include "core/autostart_service.h"
#include "core/build_info.h"
#include "core/notification_service.h"
#include "core/supabase_service.h"

#include <QDesktopServices>
#include <QLocale>

SettingsScreenHooks SettingsScreenHooks::defaults() {
    SettingsScreenHooks h;
    h.autostartSync = [](bool enabled) { return autostartService().sync(enabled); };
    h.audio = &audioService();
    h.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    h.siteBaseUrl = BuildInfo::siteBaseUrl();
    h.showMessage = [](const QString &text) { showWindowMessage(text, kSettingsMessageMs); };
    // Asked anew on each call, unlike the site address above, which is read once.
    h.backendConfigured = [] { return supabaseService().initialized(); };
    h.localeName = [] { return QLocale::system().name(); };
    return h;
}

SettingsScreenHooks &settingsScreenHooks() {
    // Built on the first call; a hook replaced through the returned reference is seen by every
    // later caller.
    static SettingsScreenHooks hooks = SettingsScreenHooks::defaults();
    return hooks;
}
