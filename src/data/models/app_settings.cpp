/*
 * Turns the user's settings into text rows and back. On the way in, fromStored cuts the rows down
 * to the known keys and fromMap reads each field by itself, so one unreadable value leaves the
 * other fields alone. On the way out, toMap pairs the key list with a list of values by position.
 * The read helpers and the text helpers are inverses and have to change together, or values
 * already stored stop reading back.
 */
#include "data/models/app_settings.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

using Map = QHash<QString, std::optional<QString>>;

std::optional<QString> lookup(const Map &map, const QString &key) {
    return map.value(key, std::nullopt);
}

// A number that does not parse gives the fallback; one outside [least, most] too, with a log
// line, so that junk in the table never reaches the timer or a slider.
qint64 readInt(const Map &map, const QString &key, qint64 fallback, qint64 least = kIntSettingLeast,
               qint64 most = kIntSettingMost) {
    const auto v = lookup(map, key);
    if (!v)
        return fallback;
    bool ok = false;
    // The fixed base 10 reads "010" as 10 and refuses "0x19"; an empty text fails to parse too and
    // takes the fallback without a log line.
    const qint64 parsed = v->toLongLong(&ok, 10);
    if (!ok)
        return fallback;
    // Both bounds are allowed values. A value outside is replaced, not moved to the nearer bound:
    // with 1 to 999 and fallback 25, "999" stays 999 and "1000" gives 25.
    if (parsed < least || parsed > most) {
        qWarning().noquote() << QStringLiteral("Setting out of range: %1=%2 (%3 to %4), using %5")
                                    .arg(key, *v)
                                    .arg(least)
                                    .arg(most)
                                    .arg(fallback);
        return fallback;
    }
    return parsed;
}

// The fallback covers a missing value alone. Stored text counts as true just when it is exactly
// "true", so "TRUE", "1" and an empty text read as false even where the fallback is true.
bool readBool(const Map &map, const QString &key, bool fallback) {
    const auto v = lookup(map, key);
    if (!v)
        return fallback;
    return *v == QLatin1String("true");
}

QString readText(const Map &map, const QString &key, const QString &fallback) {
    return lookup(map, key).value_or(fallback);
}

// Missing or empty gives the fallback.
QString readNonEmpty(const Map &map, const QString &key, const QString &fallback) {
    const auto v = lookup(map, key);
    return v && !v->isEmpty() ? *v : fallback;
}

// The inverse of toMap, which writes none as an empty text. An optional that holds an empty text
// therefore comes back as none after a save and a load.
std::optional<QString> readOptional(const Map &map, const QString &key) {
    const auto v = lookup(map, key);
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// The match is exact, case included: "Dark" is no mode. A new name in themeModeName needs its
// branch here, or fromMap would read the stored mode back as system.
std::optional<ThemeMode> themeModeFromName(QStringView name) {
    if (name == u"system")
        return ThemeMode::system;
    if (name == u"light")
        return ThemeMode::light;
    if (name == u"dark")
        return ThemeMode::dark;
    return std::nullopt;
}

// The clamp comes before the multiplication, so that a huge stored value cannot overflow. The
// upper limit is 2147483647 / 60 = 35791394 minutes, or 2147483640 seconds, which still fits an
// int; 25 minutes give 1500.
int timerSecondsOfMinutes(qint64 minutes) {
    constexpr qint64 kMost = std::numeric_limits<int>::max() / 60;
    constexpr qint64 kLeast = std::numeric_limits<int>::min() / 60;
    return int(std::clamp(minutes, kLeast, kMost) * 60);
}

// Values are taken over as given, without the range checks of fromMap. A field added to
// AppSettingsCopy has no effect until it gets a line here.
AppSettings AppSettings::copyWith(const AppSettingsCopy &c) const {
    AppSettings r = *this;
    r.workDuration = c.workDuration.value_or(workDuration);
    r.breakDuration = c.breakDuration.value_or(breakDuration);
    r.longBreakDuration = c.longBreakDuration.value_or(longBreakDuration);
    r.longBreakInterval = c.longBreakInterval.value_or(longBreakInterval);
    r.bellSoundEnabled = c.bellSoundEnabled.value_or(bellSoundEnabled);
    r.use12HourFormat = c.use12HourFormat.value_or(use12HourFormat);
    r.autostart = c.autostart.value_or(autostart);
    r.locale = c.locale.value_or(locale);
    r.themeMode = c.themeMode.value_or(themeMode);
    r.pomodoroNotifyMode = c.pomodoroNotifyMode.value_or(pomodoroNotifyMode);
    r.deadlineNotifyMode = c.deadlineNotifyMode.value_or(deadlineNotifyMode);
    r.dateOnlyReminderDaysBefore = c.dateOnlyReminderDaysBefore.value_or(dateOnlyReminderDaysBefore);
    r.dateOnlyReminderHour = c.dateOnlyReminderHour.value_or(dateOnlyReminderHour);
    r.timeReminderDaysBefore = c.timeReminderDaysBefore.value_or(timeReminderDaysBefore);
    r.timeReminderMinutesBefore = c.timeReminderMinutesBefore.value_or(timeReminderMinutesBefore);
    r.migrationV1Done = c.migrationV1Done.value_or(migrationV1Done);
    r.migrationV2Done = c.migrationV2Done.value_or(migrationV2Done);
    r.migrationV3Done = c.migrationV3Done.value_or(migrationV3Done);
    r.workBellSound = c.workBellSound.value_or(workBellSound);
    r.breakBellSound = c.breakBellSound.value_or(breakBellSound);
    r.forceFocusOnPhaseEnd = c.forceFocusOnPhaseEnd.value_or(forceFocusOnPhaseEnd);
    return r;
}

// The names are what the settings table holds, so a renamed key no longer finds its old row and
// the field reads as its default. The legacy key is not among them, which keeps toMap from writing
// it.
const QStringList &AppSettings::keys() {
    static const QStringList k{
        QStringLiteral("workDuration"),
        QStringLiteral("breakDuration"),
        QStringLiteral("longBreakDuration"),
        QStringLiteral("longBreakInterval"),
        QStringLiteral("bellSoundEnabled"),
        QStringLiteral("use12HourFormat"),
        QStringLiteral("autostart"),
        QStringLiteral("locale"),
        QStringLiteral("themeMode"),
        QStringLiteral("pomodoroNotifyMode"),
        QStringLiteral("breakNotifyMode"),
        QStringLiteral("splitNotifyMode"),
        QStringLiteral("deadlineNotifyMode"),
        QStringLiteral("dateOnlyReminderDaysBefore"),
        QStringLiteral("dateOnlyReminderHour"),
        QStringLiteral("timeReminderDaysBefore"),
        QStringLiteral("timeReminderMinutesBefore"),
        QStringLiteral("migrationV1Done"),
        QStringLiteral("migrationV2Done"),
        QStringLiteral("migrationV3Done"),
        QStringLiteral("workBellSound"),
        QStringLiteral("breakBellSound"),
        QStringLiteral("workCompleteTitle"),
        QStringLiteral("workCompleteBody"),
        QStringLiteral("breakCompleteTitle"),
        QStringLiteral("breakCompleteBody"),
        QStringLiteral("forceFocusOnPhaseEnd"),
    };
    return k;
}

QList<QPair<QString, QString>> AppSettings::toMap() const {
    const QStringList &k = keys();
    // Each entry must stand at the place of its key in keys(): themeModeName(themeMode) is ninth
    // in both. An optional without a value is written as an empty text, not left out, so every key
    // gets a pair.
    const QStringList values{
        QString::number(workDuration),
        QString::number(breakDuration),
        QString::number(longBreakDuration),
        QString::number(longBreakInterval),
        boolText(bellSoundEnabled),
        boolText(use12HourFormat),
        boolText(autostart),
        locale,
        themeModeName(themeMode),
        pomodoroNotifyMode,
        breakNotifyMode.value_or(QString()),
        boolText(splitNotifyMode),
        deadlineNotifyMode,
        QString::number(dateOnlyReminderDaysBefore),
        QString::number(dateOnlyReminderHour),
        QString::number(timeReminderDaysBefore),
        QString::number(timeReminderMinutesBefore),
        boolText(migrationV1Done),
        boolText(migrationV2Done),
        boolText(migrationV3Done),
        workBellSound,
        breakBellSound,
        workCompleteTitle.value_or(QString()),
        workCompleteBody.value_or(QString()),
        breakCompleteTitle.value_or(QString()),
        breakCompleteBody.value_or(QString()),
        boolText(forceFocusOnPhaseEnd),
    };
    // This compares the lengths alone: two entries in swapped places pass and end up under each
    // other's key. Qt compiles the check out of release builds.
    Q_ASSERT(values.size() == k.size());
    QList<QPair<QString, QString>> out;
    out.reserve(k.size());
    for (qsizetype i = 0; i < k.size(); ++i)
        out.append({k.at(i), values.at(i)});
    return out;
}

AppSettings AppSettings::fromStored(const QHash<QString, QString> &rows) {
    Map map;
    const auto take = [&](const QString &key) {
        const auto it = rows.constFind(key);
        map.insert(key, it == rows.constEnd() ? std::nullopt : std::optional<QString>(*it));
    };
    for (const QString &key : keys())
        take(key);
    // The legacy key is not part of keys(). Without this line fromMap would see it as missing and
    // choose "foreground" for settings that hold just the old key.
    take(QString::fromLatin1(kLegacyPomodoroCompleteModeKey));
    return fromMap(map);
}

AppSettings AppSettings::fromMap(const Map &m) {
    const AppSettings d;
    AppSettings s;
    s.workDuration = readInt(m, QStringLiteral("workDuration"), d.workDuration, kLeastDurationMinutes,
                             kMostDurationMinutes);
    s.breakDuration = readInt(m, QStringLiteral("breakDuration"), d.breakDuration, kLeastDurationMinutes,
                              kMostDurationMinutes);
    s.longBreakDuration = readInt(m, QStringLiteral("longBreakDuration"), d.longBreakDuration,
                                  kLeastDurationMinutes, kMostDurationMinutes);
    // No duration limits here: 0 or less is a valid value that turns long breaks off, and a least
    // value of 1 would turn a stored 0 into 4.
    s.longBreakInterval = readInt(m, QStringLiteral("longBreakInterval"), d.longBreakInterval);
    s.bellSoundEnabled = readBool(m, QStringLiteral("bellSoundEnabled"), d.bellSoundEnabled);
    s.use12HourFormat = readBool(m, QStringLiteral("use12HourFormat"), d.use12HourFormat);
    s.autostart = readBool(m, QStringLiteral("autostart"), d.autostart);
    s.locale = readText(m, QStringLiteral("locale"), d.locale);

    s.themeMode = themeModeFromName(lookup(m, QStringLiteral("themeMode")).value_or(QString()))
                      .value_or(ThemeMode::system);

    // Presence decides, not content: a stored text, even an empty one, is taken as it is and the
    // legacy key is not looked at.
    if (const auto mode = lookup(m, QStringLiteral("pomodoroNotifyMode"))) {
        s.pomodoroNotifyMode = *mode;
    } else {
        const auto legacy = lookup(m, QString::fromLatin1(kLegacyPomodoroCompleteModeKey));
        // "notification" and "both" become "system". Any other legacy text becomes "foreground",
        // as does a missing one, because an empty optional equals neither text.
        s.pomodoroNotifyMode = legacy == QStringLiteral("notification") || legacy == QStringLiteral("both")
                                   ? QStringLiteral("system")
                                   : QStringLiteral("foreground");
    }

    s.breakNotifyMode = readOptional(m, QStringLiteral("breakNotifyMode"));
    s.splitNotifyMode = readBool(m, QStringLiteral("splitNotifyMode"), d.splitNotifyMode);
    s.deadlineNotifyMode = readText(m, QStringLiteral("deadlineNotifyMode"), d.deadlineNotifyMode);
    s.dateOnlyReminderDaysBefore =
        readInt(m, QStringLiteral("dateOnlyReminderDaysBefore"), d.dateOnlyReminderDaysBefore);
    // An hour of the day, 0 to 23: a stored "24" gives 9, the default.
    s.dateOnlyReminderHour = readInt(m, QStringLiteral("dateOnlyReminderHour"), d.dateOnlyReminderHour, 0, 23);
    s.timeReminderDaysBefore = readInt(m, QStringLiteral("timeReminderDaysBefore"), d.timeReminderDaysBefore);
    s.timeReminderMinutesBefore =
        readInt(m, QStringLiteral("timeReminderMinutesBefore"), d.timeReminderMinutesBefore);
    s.migrationV1Done = readBool(m, QStringLiteral("migrationV1Done"), d.migrationV1Done);
    s.migrationV2Done = readBool(m, QStringLiteral("migrationV2Done"), d.migrationV2Done);
    s.migrationV3Done = readBool(m, QStringLiteral("migrationV3Done"), d.migrationV3Done);
    // An empty sound name reads as the default "bell", unlike locale, where an empty text is kept.
    s.workBellSound = readNonEmpty(m, QStringLiteral("workBellSound"), d.workBellSound);
    s.breakBellSound = readNonEmpty(m, QStringLiteral("breakBellSound"), d.breakBellSound);
    s.workCompleteTitle = readOptional(m, QStringLiteral("workCompleteTitle"));
    s.workCompleteBody = readOptional(m, QStringLiteral("workCompleteBody"));
    s.breakCompleteTitle = readOptional(m, QStringLiteral("breakCompleteTitle"));
    s.breakCompleteBody = readOptional(m, QStringLiteral("breakCompleteBody"));
    s.forceFocusOnPhaseEnd = readBool(m, QStringLiteral("forceFocusOnPhaseEnd"), d.forceFocusOnPhaseEnd);
    return s;
}
