#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/quillmere.desktop
// (~/.config/autostart when XDG_CONFIG_HOME is unset), which runs the executable that init()
// resolved.
class AutostartService {
public:
    static AutostartService &instance();

    AutostartService() = default;

    // Sets launch at login up for the running executable (its resolved path), or for
    // `executablePath` when given.
    void init(const QString &executablePath = {});
    bool initialized() const { return m_executable.has_value(); }

    // Writes (enabled) or removes the autostart entry. Never fails: a failure is logged as
    // "Autostart sync skipped: " followed by the error.
    QCoro::Task<void> sync(bool enabled);

    // The entry's path for the current environment.
    static QString entryPath();
    // The desktop entry that starts `executable`; throws std::invalid_argument for a path that
    // a desktop entry cannot hold (control characters).
    static QString entryText(const QString &executable);

private:
    void enable();
    void disable();

    std::optional<QString> m_executable;
};

AutostartService &autostartService();
