/*
 * Reads the settings through current() and writes them through patch(), keeping no copy of its
 * own. Until setContainer() has supplied the notifier, the getters give defaults, loading() is
 * true and the setters store nothing. A published change arrives as the notifier's stateChanged
 * and leaves as settingsChanged, which makes the bindings read again. The bell preview runs apart
 * from this: the tag changes only when the audio service reports it, not when a preview is asked
 * for.
 */
#include "features/settings/settings_controller.h"

#include "core/audio_service.h"
#include "core/providers.h"
#include "core/save_failure.h"

#include <cmath>

namespace {

// Takes the strings by value, so they live in the coroutine's own frame; the caller holds only
// references, which may be gone once the preview suspends.
QCoro::Task<void> previewDetached(AudioService *audio, QString sound, QString tag) {
    co_await audio->previewBell(std::move(sound), std::move(tag));
}

// Halves round away from zero: 24.5 becomes 25, and 24.4 becomes 24.
int nearest(double value) { return int(std::lround(value)); }

} // namespace

SettingsController::SettingsController(QObject *parent) : QObject(parent) {}

void SettingsController::componentComplete() {
    // A container given before the component completed is kept; the run's own one is only the
    // fallback.
    if (!m_container)
        setContainer(RunInstance<AppContainer>::get());
}

void SettingsController::setContainer(AppContainer *container) {
    // Accepting the same container again would connect the signals twice and announce each change
    // twice.
    if (!container || container == m_container)
        return;
    m_container = container;
    m_notifier = container->settingsProvider();
    connect(m_notifier, &SettingsNotifier::stateChanged, this, &SettingsController::settingsChanged);
    if (AudioService *audio = container->settingsPageServices().audio)
        connect(audio, &AudioService::previewBellPlaying, this, [this](const QString &tag) {
            if (tag == m_previewTag)
                return;
            m_previewTag = tag;
            emit previewTagChanged();
        });
    // The notifier may have published before the connection was made, so bindings that have read
    // the defaults are told to read again.
    emit settingsChanged();
}

AppSettings SettingsController::current() const {
    if (m_notifier && m_notifier->value())
        return *m_notifier->value();
    return AppSettings{};
}

bool SettingsController::loading() const { return !m_notifier || m_notifier->state().isLoading(); }

QString SettingsController::errorText() const {
    if (!m_notifier || !m_notifier->state().hasError())
        return {};
    return m_notifier->state().errorText;
}

QString SettingsController::themeMode() const { return themeModeName(current().themeMode); }

QStringList SettingsController::soundNames() {
    return {QStringLiteral("bell"), QStringLiteral("class_start"), QStringLiteral("class_end"),
            QStringLiteral("big_bell"), QStringLiteral("chime")};
}

void SettingsController::patch(SettingsNotifier::Transform transform) {
    if (!m_notifier)
        return;
    // On a failure the notifier goes back to what is stored, and the user is told why.
    runReportingFailure(m_notifier->patch(std::move(transform)), QStringLiteral("Settings save"));
}

void SettingsController::patchCopy(AppSettingsCopy changes) {
    // The changes are captured by copy, so the transformation stays valid even if it runs after
    // this call has returned.
    patch([changes](AppSettings s) { return s.copyWith(changes); });
}

void SettingsController::setThemeMode(const QString &mode) {
    if (const std::optional<ThemeMode> value = themeModeFromName(mode))
        patchCopy({.themeMode = *value});
}

void SettingsController::setLocale(const QString &code) { patchCopy({.locale = code}); }
void SettingsController::setUse12HourFormat(bool on) { patchCopy({.use12HourFormat = on}); }

void SettingsController::setAutostart(bool on) {
    patchCopy({.autostart = on});
    if (!m_container)
        return;
    // Reached without waiting for the patch above; the function may be unset, and then only the
    // stored flag changes.
    if (const auto &sync = m_container->settingsPageServices().autostartSync)
        sync(on);
}

void SettingsController::setPomodoroNotifyMode(const QString &mode) { patchCopy({.pomodoroNotifyMode = mode}); }
void SettingsController::setForceFocusOnPhaseEnd(bool on) { patchCopy({.forceFocusOnPhaseEnd = on}); }
void SettingsController::setBellSoundEnabled(bool on) { patchCopy({.bellSoundEnabled = on}); }

void SettingsController::toggleBellSoundEnabled() {
    // The flag is read inside the transformation, not from current(), so the flip starts from the
    // value being patched rather than from one read earlier.
    patch([](AppSettings s) { return s.copyWith({.bellSoundEnabled = !s.bellSoundEnabled}); });
}

void SettingsController::setWorkBellSound(const QString &sound) { patchCopy({.workBellSound = sound}); }
void SettingsController::setBreakBellSound(const QString &sound) { patchCopy({.breakBellSound = sound}); }
void SettingsController::setDeadlineNotifyMode(const QString &mode) { patchCopy({.deadlineNotifyMode = mode}); }
void SettingsController::setWorkDuration(double minutes) { patchCopy({.workDuration = nearest(minutes)}); }
void SettingsController::setBreakDuration(double minutes) { patchCopy({.breakDuration = nearest(minutes)}); }
void SettingsController::setLongBreakDuration(double minutes) {
    patchCopy({.longBreakDuration = nearest(minutes)});
}
void SettingsController::setLongBreakInterval(double count) { patchCopy({.longBreakInterval = nearest(count)}); }
void SettingsController::setDateOnlyReminderDaysBefore(int days) {
    patchCopy({.dateOnlyReminderDaysBefore = days});
}
void SettingsController::setDateOnlyReminderHour(int hour) { patchCopy({.dateOnlyReminderHour = hour}); }
void SettingsController::setTimeReminderDaysBefore(int days) { patchCopy({.timeReminderDaysBefore = days}); }
void SettingsController::setTimeReminderMinutesBefore(int minutes) {
    patchCopy({.timeReminderMinutesBefore = minutes});
}

void SettingsController::previewBell(const QString &sound, const QString &tag) {
    if (AudioService *audio = m_container ? m_container->settingsPageServices().audio : nullptr)
        previewDetached(audio, sound, tag);
}

bool SettingsController::isCustomDays(int days) { return days != -1 && days != 0 && days != 1 && days != 7; }

int SettingsController::parseCustomDays(const QString &text) {
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    // The range also keeps -1 free as the refusal: " 14 " gives 14, while "0", "61", "2.5" and an
    // empty text give -1.
    return ok && days >= 1 && days <= 60 ? days : -1;
}
