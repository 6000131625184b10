#include "core/settings_notifier.h"

#include "core/signal_wait.h"
#include "data/repositories/settings_repository.h"

#include <QPointer>

SettingsNotifier::SettingsNotifier(SettingsRepository *repository, QObject *parent)
    : QObject(parent), m_repository(repository) {
    build();
}

QCoro::Task<void> SettingsNotifier::build() {
    QPointer<SettingsNotifier> self = this;
    AppSettings loaded;
    try {
        loaded = co_await m_repository->load();
    } catch (...) {
        if (!self || m_patched)
            co_return;
        publish(m_state.failed(std::current_exception(), exceptionText(std::current_exception())));
        co_return;
    }
    if (!self || m_patched)
        co_return;
    publish(AsyncValue<AppSettings>::data(std::move(loaded)));
}

void SettingsNotifier::publish(AsyncValue<AppSettings> next) {
    const AsyncValue<AppSettings> previous = m_state;
    m_state = std::move(next);
    emit stateChanged(previous);
}

AppSettings SettingsNotifier::currentOrDefault() const {
    if (m_state.value)
        return *m_state.value;
    if (m_state.hasError())
        std::rethrow_exception(m_state.error);
    return AppSettings{};
}

QCoro::Task<AppSettings> SettingsNotifier::future() {
    QPointer<SettingsNotifier> self = this;
    while (m_state.isLoading()) {
        co_await SignalWait(this, &SettingsNotifier::stateChanged);
        if (!self)
            throw std::runtime_error("settings are gone");
    }
    if (m_state.hasError() && !m_state.value)
        std::rethrow_exception(m_state.error);
    // A copy: QCoro's return_value moves from a non-const lvalue, which would empty the state.
    const AppSettings result = *m_state.value;
    co_return result;
}

QCoro::Task<void> SettingsNotifier::patch(Transform transform) {
    const AppSettings next = transform(currentOrDefault());
    const AsyncValue<AppSettings> before = m_state;
    m_patched = true;
    const quint64 generation = ++m_patchGeneration;
    publish(AsyncValue<AppSettings>::data(next));
    QPointer<SettingsNotifier> self = this;
    try {
        co_await m_repository->save(next);
    } catch (...) {
        // The save is one transaction, so nothing of it was stored: go back to the value before
        // it, unless a later patch has replaced it meanwhile. What the screens show is then what
        // a restart would find.
        if (self && self->m_patchGeneration == generation && before.value)
            self->publish(before);
        throw;
    }
}
