#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <limits>
#include <optional>

enum class ThemeMode { system, light, dark };

// What a duration setting may hold, in minutes: at least a minute, and few enough that the
// time left shows at most three digits of minutes. A stored value outside reads as the default.
constexpr qint64 kLeastDurationMinutes = 1;
constexpr qint64 kMostDurationMinutes = 999;
// Every other integer setting: what the screens' whole numbers hold.
constexpr qint64 kIntSettingLeast = std::numeric_limits<int>::min();
constexpr qint64 kIntSettingMost = std::numeric_limits<int>::max();

// The fields that AppSettings::copyWith may replace; a field left unset keeps its value.
struct AppSettingsCopy {
    std::optional<qint64> workDuration{};
    std::optional<qint64> breakDuration{};
    std::optional<qint64> longBreakDuration{};
    std::optional<qint64> longBreakInterval{};
    std::optional<bool> bellSoundEnabled{};
    std::optional<bool> use12HourFormat{};
    std::optional<bool> autostart{};
    std::optional<QString> locale{};
    std::optional<ThemeMode> themeMode{};
    std::optional<QString> pomodoroNotifyMode{};
    std::optional<QString> deadlineNotifyMode{};
    std::optional<qint64> dateOnlyReminderDaysBefore{};
    std::optional<qint64> dateOnlyReminderHour{};
    std::optional<qint64> timeReminderDaysBefore{};
    std::optional<qint64> timeReminderMinutesBefore{};
    std::optional<bool> migrationV1Done{};
    std::optional<bool> migrationV2Done{};
    std::optional<bool> migrationV3Done{};
    std::optional<QString> workBellSound{};
    std::optional<QString> breakBellSound{};
    std::optional<bool> forceFocusOnPhaseEnd{};
};

// The user's configuration. Each field is stored as text under its own name in the settings
// table; integers are 64-bit, as every stored integer is. Build one with designated initializers
// (`AppSettings{.workDuration = 50}`); a default-constructed value holds every default.
struct AppSettings {
    // Read only while `pomodoroNotifyMode` has never been stored; never written.
    static constexpr auto kLegacyPomodoroCompleteModeKey = "pomodoroCompleteMode";

    qint64 workDuration = 25;
    qint64 breakDuration = 5;
    qint64 longBreakDuration = 15;
    // 0 or less: never a long break.
    qint64 longBreakInterval = 4;
    bool bellSoundEnabled = false;
    bool use12HourFormat = false;
    bool autostart = false;
    QString locale = QStringLiteral("zh");
    ThemeMode themeMode = ThemeMode::system;
    QString pomodoroNotifyMode = QStringLiteral("foreground");
    // Used only when splitNotifyMode is true.
    std::optional<QString> breakNotifyMode{};
    bool splitNotifyMode = false;
    QString deadlineNotifyMode = QStringLiteral("system");
    // Negative: no default reminder.
    qint64 dateOnlyReminderDaysBefore = 0;
    qint64 dateOnlyReminderHour = 9;
    // Negative: no default reminder.
    qint64 timeReminderDaysBefore = 0;
    qint64 timeReminderMinutesBefore = 30;
    bool migrationV1Done = false;
    bool migrationV2Done = false;
    bool migrationV3Done = false;
    QString workBellSound = QStringLiteral("bell");
    QString breakBellSound = QStringLiteral("bell");
    std::optional<QString> workCompleteTitle{};
    std::optional<QString> workCompleteBody{};
    std::optional<QString> breakCompleteTitle{};
    std::optional<QString> breakCompleteBody{};
    bool forceFocusOnPhaseEnd = true;

    bool operator==(const AppSettings &) const = default;

    // breakNotifyMode, splitNotifyMode and the four completion texts are always carried over.
    AppSettings copyWith(const AppSettingsCopy &changes) const;

    // Key and stored text of every field, in declaration order.
    QList<QPair<QString, QString>> toMap() const;
    // A missing key counts as none; unreadable values fall back to their defaults.
    static AppSettings fromMap(const QHash<QString, std::optional<QString>> &map);
    // Every key that toMap writes, in order.
    static const QStringList &keys();
    // From the rows of the settings table (key to value): the keys that fromMap reads, a key
    // without a row as none.
    static AppSettings fromStored(const QHash<QString, QString> &rows);

    // The text, or none when it is none or empty.
    std::optional<QString> workCompleteTitleOrNull() const { return nonEmpty(workCompleteTitle); }
    std::optional<QString> workCompleteBodyOrNull() const { return nonEmpty(workCompleteBody); }
    std::optional<QString> breakCompleteTitleOrNull() const { return nonEmpty(breakCompleteTitle); }
    std::optional<QString> breakCompleteBodyOrNull() const { return nonEmpty(breakCompleteBody); }

private:
    static std::optional<QString> nonEmpty(const std::optional<QString> &v) {
        if (!v || v->isEmpty())
            return std::nullopt;
        return v;
    }
};

// The stored name of a theme mode ("system", "light", "dark"), and back: any other text is no mode.
QString themeModeName(ThemeMode mode);
std::optional<ThemeMode> themeModeFromName(QStringView name);

// A duration setting in minutes as the timer's whole seconds. A stored value beyond what the timer
// counts (about 68 years) is held at that limit.
int timerSecondsOfMinutes(qint64 minutes);
