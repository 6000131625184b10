/*
 * Serves the interface texts of one active language to QML and C++ and lets that language change
 * while views are open. An engine gets its object through the singleton factory, and C++ view code
 * gets the same one through of(). Formatters read the shared m_texts when called, so replacing
 * that pointer and then emitting languageChanged is the whole switch. Unsupported codes are caught
 * here: construction falls back to Chinese, while a later switch is refused.
 */
#include "core/strings.h"
#include "core/strings_singleton.h"

#include "core/locale_country.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/locale_date_format.h"

#include <QDebug>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <stdexcept>

namespace {

// Only the first lookup is guarded: an error from the "zh" lookup would leave the constructor.
std::shared_ptr<const AppLocalizations> textsOrDefault(const QString &code) {
    try {
        return appStringsFor(code);
    } catch (const UnsupportedLocaleError &e) {
        qWarning().noquote() << e.message();
        return appStringsFor(QStringLiteral("zh"));
    }
}

} // namespace

std::unique_ptr<AppLocalizations> appStringsFor(const QString &code) {
    return lookupAppLocalizations(code);
}

// The getters and formatters dereference m_texts without a check, so it is filled before the
// object can be used.
Strings::Strings(const QString &localeName, QObject *parent)
    : QObject(parent), m_texts(textsOrDefault(localeName)) {}

Strings *StringsSingleton::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    if (Strings *run = RunInstance<Strings>::create(qmlEngine, jsEngine))
        return run;
    // Made without a parent, since the QML engine owns what a singleton factory returns unless its
    // ownership is set to C++, as RunInstance::set does.
    return new Strings();
}

Strings *Strings::of(const QObject *object) {
    QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    if (!engine)
        throw std::logic_error("Strings::of: the object belongs to no QML engine");
    // Looked up once and kept for the process, so the QML type must be registered before the first
    // call.
    static const int typeId = qmlTypeId("Quillmere", 1, 0, "Strings");
    // Asking for the singleton creates it if this engine has not used it yet, which can run
    // StringsSingleton::create.
    if (auto *strings = engine->singletonInstance<Strings *>(typeId))
        return strings;
    throw std::logic_error("Strings::of: the engine has no texts");
}

void Strings::setLocaleName(const QString &code) {
    std::shared_ptr<const AppLocalizations> next;
    try {
        // Loaded into a local first, so a refused code leaves m_texts and its bindings untouched.
        next = appStringsFor(code);
    } catch (const UnsupportedLocaleError &e) {
        qWarning().noquote() << e.message();
        return;
    }
    // Setting "zh" while Chinese is active ends here, which spares the bindings a pointless
    // re-evaluation.
    if (next->localeName() == m_texts->localeName())
        return;
    // The pointer must change before the signal, because bindings read the getters again during
    // the emit. Holders of texts() keep the old object alive.
    m_texts = std::move(next);
    emit languageChanged();
}

QString Strings::pomodoroCounters(int todayCount, int totalCount) const {
    return m_texts->pomodoroCounters(todayCount, totalCount);
}
QString Strings::todayCompletedCount(int count) const {
    return m_texts->todayCompletedCount(count);
}
QString Strings::todayHarvestSummary(int tomatoes, int todos) const {
    return m_texts->todayHarvestSummary(tomatoes, todos);
}
QString Strings::reminderDaysNBefore(int days) const {
    return m_texts->reminderDaysNBefore(days);
}
QString Strings::confirmDeleteTasksMsg(int count) const {
    return m_texts->confirmDeleteTasksMsg(count);
}
QString Strings::confirmUncompleteTasksMsg(int count) const {
    return m_texts->confirmUncompleteTasksMsg(count);
}
QString Strings::confirmDeleteSelectedMsg(int count) const {
    return m_texts->confirmDeleteSelectedMsg(count);
}
QString Strings::confirmDeleteDaysMsg(int days, int count) const {
    return m_texts->confirmDeleteDaysMsg(days, count);
}
QString Strings::leaderboardCountryStats(int users, const QString &average) const {
    return m_texts->leaderboardCountryStats(users, average);
}
QString Strings::leaderboardAvgPerDay(const QString &value) const {
    return m_texts->leaderboardAvgPerDay(value);
}
QString Strings::minutesLabel(int minutes) const {
    return m_texts->minutesLabel(minutes);
}
QString Strings::pomodoroMinutes(int minutes) const {
    return m_texts->pomodoroMinutes(minutes);
}
QString Strings::periodTagTitle(const QString &period) const {
    return m_texts->periodTagTitle(period);
}
QString Strings::potatoRankingTitle(const QString &period) const {
    return m_texts->potatoRankingTitle(period);
}
QString Strings::rangeDetailSheetTitle(const QString &range) const {
    return m_texts->rangeDetailSheetTitle(range);
}
QString Strings::thisWeekRange(const QDateTime &first, const QDateTime &last) const {
    // Converted before the day is taken: 23:00 UTC on Sunday is already Monday, 07:00, at UTC+8.
    return m_texts->thisWeekRange(first.toLocalTime().date(), last.toLocalTime().date());
}
QString Strings::formatLongDate(const QDateTime &date) const {
    return m_texts->formatLongDate(date.toLocalTime().date());
}

QString Strings::leaderboardUpdatedAgo(int minutes) const {
    return AppLocalizationsExtras::leaderboardUpdatedAgo(*m_texts, minutes);
}
QString Strings::weekdayLabel(int weekday) const {
    // The parameter hides the method of the same name, hence this->.
    return this->weekday(weekday, false);
}
QString Strings::weekdayShortLabel(int weekday) const {
    return this->weekday(weekday, true);
}
QString Strings::monthDayLabel(int day) const {
    return AppLocalizationsExtras::monthDayLabel(*m_texts, day);
}
QString Strings::reminderHourLabel(int hour) const {
    return AppLocalizationsExtras::reminderHourLabel(*m_texts, hour);
}

// Weekday 8, for example, ends in the catch: with an engine the script gets the error, without one
// it is only logged, and both ways return an empty string.
QString Strings::weekday(int weekday, bool shortLabel) const {
    try {
        return shortLabel ? AppLocalizationsExtras::weekdayShortLabel(*m_texts, weekday)
                          : AppLocalizationsExtras::weekdayLabel(*m_texts, weekday);
    } catch (const std::out_of_range &e) {
        // An exception must not cross into the script engine; the script sees a RangeError.
        if (QJSEngine *engine = qjsEngine(this))
            engine->throwError(QJSValue::RangeError, QString::fromUtf8(e.what()));
        else
            qWarning() << e.what();
        return {};
    }
}

QString Strings::timeOfDay(int hour, int minute, bool use12Hour) const {
    // QTime accepts hours 0 to 23, so midnight must come as 0; 24 would make an invalid time.
    return formatTimeOfDay(QTime(hour, minute), use12Hour, m_texts->localeName());
}

QString Strings::formatDate(const QString &pattern, const QDateTime &dateTime) const {
    const std::optional<DatePattern> p = datePatternFromName(pattern);
    if (!p) {
        qWarning().noquote() << "Unknown date pattern:" << pattern;
        return {};
    }
    return formatDatePattern(*p, dateTime.toLocalTime(), m_texts->localeName());
}

QString Strings::countryFlagEmoji(const QVariant &code) const {
    // QML's undefined arrives as an invalid QVariant and its null as a null one; both end here.
    if (code.isNull() || !code.isValid())
        return {};
    // Without the leading :: the name would mean this method, and since a QString converts to
    // QVariant it would call itself without end.
    return ::countryFlagEmoji(code.toString());
}
