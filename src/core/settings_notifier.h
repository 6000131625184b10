#pragma once

#include "core/async_value.h"
#include "data/models/app_settings.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class SettingsRepository;

// The user's settings for the whole run: loading at first, then the stored AppSettings or the
// load's error. patch() is the one way the settings screen changes them.
class SettingsNotifier : public QObject {
    Q_OBJECT
public:
    using Transform = std::function<AppSettings(AppSettings)>;

    // Starts loading from the repository at once.
    explicit SettingsNotifier(SettingsRepository *repository, QObject *parent = nullptr);

    const AsyncValue<AppSettings> &state() const { return m_state; }
    // The data, or the last data kept through a later error; none while loading.
    const std::optional<AppSettings> &value() const { return m_state.value; }
    // The settings to work with now: the current value, the defaults while loading. Throws the
    // load error while the state is an error without an earlier value.
    AppSettings currentOrDefault() const;

    // The loaded settings, waiting while they load; throws the load error.
    QCoro::Task<AppSettings> future();

    // Transforms the current settings (the defaults while still loading), publishes the result
    // at once and then stores it. A stored load error without a value, and a failed save, reach
    // the caller; after a failed save the published value stays.
    QCoro::Task<void> patch(Transform transform);

signals:
    // After every new state; `previous` is the state it replaced.
    void stateChanged(const AsyncValue<AppSettings> &previous);

private:
    QCoro::Task<void> build();
    void publish(AsyncValue<AppSettings> next);

    SettingsRepository *m_repository;
    AsyncValue<AppSettings> m_state;
    // Set by the first patch: a load that finishes later must not replace the newer value.
    bool m_patched = false;
    quint64 m_patchGeneration = 0;
};
