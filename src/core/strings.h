#pragma once

#include "core/run_instance.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QJSEngine;
class QQmlEngine;

// The texts of a language code ("en" or "zh") for code outside the view tree (start-up, the
// reminder service). Throws UnsupportedLocaleError for another code.
std::unique_ptr<AppLocalizations> appStringsFor(const QString &code);

// The active texts, for QML and for C++ view code: the singleton `Strings` of the module
// Quillmere. Every plain text key is a property that notifies (languageChanged) when the
// language switches, so everything bound to it follows the switch without a restart:
//     Label { text: Strings.cancel }
//     Label { text: Strings.fmt.todayCompletedCount(count) }
// Formatters are invokable methods. A binding re-evaluates on a switch only when it reads a
// notifying property, so call formatters through `fmt`, which is this same object behind a
// property that notifies on every switch.
//
// The run's instance is its RunInstance, set before any QML loads; the shell then follows the
// `locale` setting with setLocaleName():
//     Strings strings(settings.locale);
//     RunInstance<Strings>::set(&strings);   // strings must outlive the views
// An engine loaded without one makes its own instance (Chinese) on first use. The singleton is
// declared in strings_singleton.h.
// One notifying property and one getter per plain text key.
#define QLM_STRINGS_PROPERTY(name, getter, en, zh) Q_PROPERTY(QString name READ getter NOTIFY languageChanged)
#define QLM_STRINGS_GETTER(name, getter, en, zh)                                                             \
    QString getter() const {                                                                                 \
        return m_texts->getter();                                                                            \
    }

class Strings : public QObject {
    Q_OBJECT
    // The active language code, "en" or "zh". Writing another code keeps the language.
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY languageChanged)
    // True while the Chinese texts are active; screens choose the member of inline text pairs by it.
    Q_PROPERTY(bool zh READ isZh NOTIFY languageChanged)
    Q_PROPERTY(Strings *fmt READ fmt NOTIFY languageChanged)
    QLM_PLAIN_TEXTS(QLM_STRINGS_PROPERTY)

public:
    // An unsupported code falls back to Chinese, the default language.
    explicit Strings(const QString &localeName = QStringLiteral("zh"), QObject *parent = nullptr);

    // The instance of the engine that runs object; throws std::logic_error when object belongs
    // to no QML engine.
    static Strings *of(const QObject *object);

    QString localeName() const { return m_texts->localeName(); }
    // Switches the language; a code without texts is refused with a warning and changes nothing.
    void setLocaleName(const QString &code);
    bool isZh() const { return m_texts->isZh(); }
    Strings *fmt() { return this; }

    // The active texts; a holder keeps its language across later switches.
    std::shared_ptr<const AppLocalizations> texts() const { return m_texts; }

    QLM_PLAIN_TEXTS(QLM_STRINGS_GETTER)

    Q_INVOKABLE QString pomodoroCounters(int todayCount, int totalCount) const;
    Q_INVOKABLE QString todayCompletedCount(int count) const;
    Q_INVOKABLE QString todayHarvestSummary(int tomatoes, int todos) const;
    Q_INVOKABLE QString reminderDaysNBefore(int days) const;
    Q_INVOKABLE QString confirmDeleteTasksMsg(int count) const;
    Q_INVOKABLE QString confirmUncompleteTasksMsg(int count) const;
    Q_INVOKABLE QString confirmDeleteSelectedMsg(int count) const;
    Q_INVOKABLE QString confirmDeleteDaysMsg(int days, int count) const;
    Q_INVOKABLE QString leaderboardCountryStats(int users, const QString &average) const;
    Q_INVOKABLE QString leaderboardAvgPerDay(const QString &value) const;
    Q_INVOKABLE QString minutesLabel(int minutes) const;
    Q_INVOKABLE QString pomodoroMinutes(int minutes) const;
    Q_INVOKABLE QString periodTagTitle(const QString &period) const;
    Q_INVOKABLE QString potatoRankingTitle(const QString &period) const;
    Q_INVOKABLE QString rangeDetailSheetTitle(const QString &range) const;
    // Dates are taken in local time.
    Q_INVOKABLE QString thisWeekRange(const QDateTime &first, const QDateTime &last) const;
    Q_INVOKABLE QString formatLongDate(const QDateTime &date) const;

    Q_INVOKABLE QString leaderboardUpdatedAgo(int minutes) const;
    // Outside 1 to 7 these give "" and raise a RangeError in the calling script.
    Q_INVOKABLE QString weekdayLabel(int weekday) const;
    Q_INVOKABLE QString weekdayShortLabel(int weekday) const;
    Q_INVOKABLE QString monthDayLabel(int day) const;
    Q_INVOKABLE QString reminderHourLabel(int hour) const;

    // hour 0 to 23 and minute as the active language shows a time of day on the given clock.
    Q_INVOKABLE QString timeOfDay(int hour, int minute, bool use12Hour) const;
    // pattern "yMd", "Md" or "Hm" of the active language; another pattern gives "".
    Q_INVOKABLE QString formatDate(const QString &pattern, const QDateTime &dateTime) const;
    // null or undefined stand for an absent code.
    Q_INVOKABLE QString countryFlagEmoji(const QVariant &code) const;

signals:
    void languageChanged();

private:
    QString weekday(int weekday, bool shortLabel) const;

    std::shared_ptr<const AppLocalizations> m_texts;
};

#undef QLM_STRINGS_PROPERTY
#undef QLM_STRINGS_GETTER
