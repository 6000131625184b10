#pragma once

#include "core/settings_notifier.h"
#include "data/models/app_settings.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppContainer;

// The settings page's view of the user's settings. Every property is the published value of
// SettingsNotifier (the defaults while loading) and follows every publish, so the page always
// shows what is stored, also changes made elsewhere while it is open. Every setter hands one
// transformation that replaces exactly its field to SettingsNotifier::patch and waits for nothing.
//
// Made by the page; reaches the run's container (or the one given with setContainer).
class SettingsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY settingsChanged)
    // The load's error text; empty unless loading failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY settingsChanged)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY settingsChanged)
    Q_PROPERTY(QString locale READ locale NOTIFY settingsChanged)
    Q_PROPERTY(bool use12HourFormat READ use12HourFormat NOTIFY settingsChanged)
    Q_PROPERTY(bool autostart READ autostart NOTIFY settingsChanged)
    Q_PROPERTY(QString pomodoroNotifyMode READ pomodoroNotifyMode NOTIFY settingsChanged)
    Q_PROPERTY(bool forceFocusOnPhaseEnd READ forceFocusOnPhaseEnd NOTIFY settingsChanged)
    Q_PROPERTY(bool bellSoundEnabled READ bellSoundEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString workBellSound READ workBellSound NOTIFY settingsChanged)
    Q_PROPERTY(QString breakBellSound READ breakBellSound NOTIFY settingsChanged)
    Q_PROPERTY(QString deadlineNotifyMode READ deadlineNotifyMode NOTIFY settingsChanged)
    Q_PROPERTY(qint64 workDuration READ workDuration NOTIFY settingsChanged)
    Q_PROPERTY(qint64 breakDuration READ breakDuration NOTIFY settingsChanged)
    Q_PROPERTY(qint64 longBreakDuration READ longBreakDuration NOTIFY settingsChanged)
    Q_PROPERTY(qint64 longBreakInterval READ longBreakInterval NOTIFY settingsChanged)
    Q_PROPERTY(qint64 dateOnlyReminderDaysBefore READ dateOnlyReminderDaysBefore NOTIFY settingsChanged)
    Q_PROPERTY(qint64 dateOnlyReminderHour READ dateOnlyReminderHour NOTIFY settingsChanged)
    Q_PROPERTY(qint64 timeReminderDaysBefore READ timeReminderDaysBefore NOTIFY settingsChanged)
    Q_PROPERTY(qint64 timeReminderMinutesBefore READ timeReminderMinutesBefore NOTIFY settingsChanged)
    // The tag of the bell preview that is playing; empty while none is.
    Q_PROPERTY(QString previewTag READ previewTag NOTIFY previewTagChanged)
    // The five bell names, in list order.
    Q_PROPERTY(QStringList soundNames READ soundNames CONSTANT)

public:
    explicit SettingsController(QObject *parent = nullptr);

    void setContainer(AppContainer *container);

    void classBegin() override {}
    void componentComplete() override;

    bool loading() const;
    QString errorText() const;
    QString themeMode() const;
    QString locale() const { return current().locale; }
    bool use12HourFormat() const { return current().use12HourFormat; }
    bool autostart() const { return current().autostart; }
    QString pomodoroNotifyMode() const { return current().pomodoroNotifyMode; }
    bool forceFocusOnPhaseEnd() const { return current().forceFocusOnPhaseEnd; }
    bool bellSoundEnabled() const { return current().bellSoundEnabled; }
    QString workBellSound() const { return current().workBellSound; }
    QString breakBellSound() const { return current().breakBellSound; }
    QString deadlineNotifyMode() const { return current().deadlineNotifyMode; }
    qint64 workDuration() const { return current().workDuration; }
    qint64 breakDuration() const { return current().breakDuration; }
    qint64 longBreakDuration() const { return current().longBreakDuration; }
    qint64 longBreakInterval() const { return current().longBreakInterval; }
    qint64 dateOnlyReminderDaysBefore() const { return current().dateOnlyReminderDaysBefore; }
    qint64 dateOnlyReminderHour() const { return current().dateOnlyReminderHour; }
    qint64 timeReminderDaysBefore() const { return current().timeReminderDaysBefore; }
    qint64 timeReminderMinutesBefore() const { return current().timeReminderMinutesBefore; }
    QString previewTag() const { return m_previewTag; }
    static QStringList soundNames();

    // "system", "light" or "dark"; another text is ignored.
    Q_INVOKABLE void setThemeMode(const QString &mode);
    Q_INVOKABLE void setLocale(const QString &code);
    Q_INVOKABLE void setUse12HourFormat(bool on);
    // Patches the flag, then applies it to the system without waiting.
    Q_INVOKABLE void setAutostart(bool on);
    Q_INVOKABLE void setPomodoroNotifyMode(const QString &mode);
    Q_INVOKABLE void setForceFocusOnPhaseEnd(bool on);
    Q_INVOKABLE void setBellSoundEnabled(bool on);
    // Flips the flag as the transformation finds it.
    Q_INVOKABLE void toggleBellSoundEnabled();
    Q_INVOKABLE void setWorkBellSound(const QString &sound);
    Q_INVOKABLE void setBreakBellSound(const QString &sound);
    Q_INVOKABLE void setDeadlineNotifyMode(const QString &mode);
    // Slider values: the nearest whole number is stored.
    Q_INVOKABLE void setWorkDuration(double minutes);
    Q_INVOKABLE void setBreakDuration(double minutes);
    Q_INVOKABLE void setLongBreakDuration(double minutes);
    Q_INVOKABLE void setLongBreakInterval(double count);
    Q_INVOKABLE void setDateOnlyReminderDaysBefore(int days);
    Q_INVOKABLE void setDateOnlyReminderHour(int hour);
    Q_INVOKABLE void setTimeReminderDaysBefore(int days);
    Q_INVOKABLE void setTimeReminderMinutesBefore(int minutes);

    // Plays `sound` under `tag`, or stops it when it already plays under that tag.
    Q_INVOKABLE void previewBell(const QString &sound, const QString &tag);

    // Reminder-default helpers shared by the two tiles.
    // False for -1 (no reminder) and for 0, 1 and 7; true for any other number.
    Q_INVOKABLE static bool isCustomDays(int days);
    // A custom-days answer: a whole number from 1 to 60 after trimming, or -1 when refused.
    Q_INVOKABLE static int parseCustomDays(const QString &text);

    // The single write path.
    void patch(SettingsNotifier::Transform transform);

signals:
    void settingsChanged();
    void previewTagChanged();

private:
    AppSettings current() const;
    void patchCopy(AppSettingsCopy changes);

    AppContainer *m_container = nullptr;
    SettingsNotifier *m_notifier = nullptr;
    QString m_previewTag;
};
