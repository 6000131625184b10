#include "core/strings.h"

#include "core/locale_country.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/locale_date_format.h"

#include <QDebug>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <stdexcept>

namespace {

// The engine's instance is kept as a dynamic property so that of() finds it from any object
// the engine runs.
constexpr char kEngineProperty[] = "_qlm_strings";

Strings *installedOn(const QJSEngine *engine) {
    if (!engine)
        return nullptr;
    return qobject_cast<Strings *>(engine->property(kEngineProperty).value<QObject *>());
}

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

Strings::Strings(const QString &localeName, QObject *parent)
    : QObject(parent), m_texts(textsOrDefault(localeName)) {}

int Strings::registerQmlType() {
    static const int typeId =
        qmlRegisterSingletonType<Strings>("Quillmere", 1, 0, "Strings", &Strings::create);
    return typeId;
}

void Strings::install(QQmlEngine *engine, Strings *strings) {
    registerQmlType();
    Q_ASSERT(engine && strings && strings->thread() == engine->thread());
    QJSEngine::setObjectOwnership(strings, QJSEngine::CppOwnership);
    engine->setProperty(kEngineProperty, QVariant::fromValue<QObject *>(strings));
    // A destroyed instance must not be handed out later.
    QObject::connect(strings, &QObject::destroyed, engine, [engine = QPointer<QQmlEngine>(engine)] {
        if (engine)
            engine->setProperty(kEngineProperty, QVariant());
    });
}

Strings *Strings::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    QJSEngine *engine = qmlEngine ? qmlEngine : jsEngine;
    if (Strings *installed = installedOn(engine))
        return installed;
    // Owned by the engine (the default for a singleton made here).
    auto *own = new Strings();
    if (engine)
        engine->setProperty(kEngineProperty, QVariant::fromValue<QObject *>(own));
    return own;
}

Strings *Strings::of(const QObject *object) {
    QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    if (!engine)
        throw std::logic_error("Strings::of: the object belongs to no QML engine");
    if (Strings *installed = installedOn(engine))
        return installed;
    if (auto *made = engine->singletonInstance<Strings *>(registerQmlType()))
        return made;
    throw std::logic_error("Strings::of: the engine has no texts");
}

void Strings::setLocaleName(const QString &code) {
    std::shared_ptr<const AppLocalizations> next;
    try {
        next = appStringsFor(code);
    } catch (const UnsupportedLocaleError &e) {
        qWarning().noquote() << e.message();
        return;
    }
    if (next->localeName() == m_texts->localeName())
        return;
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
    return m_texts->thisWeekRange(first.toLocalTime().date(), last.toLocalTime().date());
}
QString Strings::formatLongDate(const QDateTime &date) const {
    return m_texts->formatLongDate(date.toLocalTime().date());
}

QString Strings::leaderboardUpdatedAgo(int minutes) const {
    return AppLocalizationsExtras::leaderboardUpdatedAgo(*m_texts, minutes);
}
QString Strings::weekdayLabel(int weekday) const {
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
    if (code.isNull() || !code.isValid())
        return {};
    return ::countryFlagEmoji(code.toString());
}
