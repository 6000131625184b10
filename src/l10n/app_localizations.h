#pragma once

#include "l10n/text_table.h"

#include <QDate>
#include <QString>

#include <memory>
#include <stdexcept>

// The plain text keys, in table order.
enum class TextKey {
#define QLM_TEXT_KEY(name, getter, en, zh) getter,
    QLM_PLAIN_TEXTS(QLM_TEXT_KEY)
#undef QLM_TEXT_KEY
};

#define QLM_TEXT_COUNT(name, getter, en, zh) +1
inline constexpr int textKeyCount = 0 QLM_PLAIN_TEXTS(QLM_TEXT_COUNT);
#undef QLM_TEXT_COUNT

#define QLM_TEXT_GETTER(name, getter, en, zh)                                                                \
    QString getter() const {                                                                                 \
        return text(TextKey::getter);                                                                        \
    }

// The texts of one language. The plain texts come from one table shared by both languages; the
// formatting operations are per language because their grammar differs (English has a singular
// form, Chinese one form for every count). Immutable and cheap: make one, share it freely.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // "en" or "zh".
    const QString &localeName() const { return m_localeName; }
    // True exactly for the Chinese texts; screens use it to pick the member of inline text pairs.
    bool isZh() const;

    QString text(TextKey key) const;
    // The key's name as screens and QML know it ("cancel", "delete", ...).
    static QString keyName(TextKey key);

    QLM_PLAIN_TEXTS(QLM_TEXT_GETTER)

    virtual QString pomodoroCounters(int todayCount, int totalCount) const = 0;
    virtual QString todayCompletedCount(int count) const = 0;
    virtual QString todayHarvestSummary(int tomatoes, int todos) const = 0;
    virtual QString reminderDaysNBefore(int days) const = 0;
    virtual QString confirmDeleteTasksMsg(int count) const = 0;
    virtual QString confirmUncompleteTasksMsg(int count) const = 0;
    virtual QString confirmDeleteSelectedMsg(int count) const = 0;
    virtual QString confirmDeleteDaysMsg(int days, int count) const = 0;
    virtual QString leaderboardCountryStats(int users, const QString &average) const = 0;
    virtual QString leaderboardAvgPerDay(const QString &value) const = 0;
    virtual QString minutesLabel(int minutes) const = 0;
    virtual QString pomodoroMinutes(int minutes) const = 0;
    virtual QString periodTagTitle(const QString &period) const = 0;
    virtual QString potatoRankingTitle(const QString &period) const = 0;
    virtual QString rangeDetailSheetTitle(const QString &range) const = 0;
    // Both dates as month/day.
    virtual QString thisWeekRange(QDate first, QDate last) const = 0;
    // The date as "M/d/y" in English and "y/M/d" in Chinese; an invalid date gives "".
    QString formatLongDate(QDate date) const;

protected:
    enum class Column { En, Zh };
    AppLocalizations(QString localeName, Column column)
        : m_localeName(std::move(localeName)), m_column(column) {}

private:
    QString m_localeName;
    Column m_column;
};

#undef QLM_TEXT_GETTER

// A language without texts was asked for.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    explicit UnsupportedLocaleError(const QString &message)
        : std::invalid_argument(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The texts for a locale name such as "en", "zh", "zh_CN" or "en-US": only the language code
// counts. Throws UnsupportedLocaleError for any language but "en" and "zh".
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &locale);
