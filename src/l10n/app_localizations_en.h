/*
 * Declares the English side of the shared text interface, which supplies the wording for each
 * operation whose grammar depends on the language.
 */
#pragma once

#include "l10n/app_localizations.h"

// The English texts. A count of exactly 1 takes the singular form; every other count, 0 included,
// the plural one.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // The column makes text() read the English entries, while the locale name is what the date
    // formatter goes by.
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en"), Column::En) {}

    QString pomodoroCounters(int todayCount, int totalCount) const override;
    QString todayCompletedCount(int count) const override;
    QString todayHarvestSummary(int tomatoes, int todos) const override;
    QString reminderDaysNBefore(int days) const override;
    QString confirmDeleteTasksMsg(int count) const override;
    QString confirmUncompleteTasksMsg(int count) const override;
    // Uses "record(s)" for every count, 1 included, as does the day count in confirmDeleteDaysMsg.
    QString confirmDeleteSelectedMsg(int count) const override;
    QString confirmDeleteDaysMsg(int days, int count) const override;
    // Only the user count selects a form; the average is inserted as given.
    QString leaderboardCountryStats(int users, const QString &average) const override;
    QString leaderboardAvgPerDay(const QString &value) const override;
    QString minutesLabel(int minutes) const override;
    QString pomodoroMinutes(int minutes) const override;
    QString periodTagTitle(const QString &period) const override;
    QString potatoRankingTitle(const QString &period) const override;
    QString rangeDetailSheetTitle(const QString &range) const override;
    QString thisWeekRange(QDate first, QDate last) const override;
};
