#pragma once

#include "l10n/app_localizations.h"

#include <QString>

// Labels built from numbers, in the language of the given texts (Chinese when its locale name
// begins with "zh").
namespace AppLocalizationsExtras {

// Minutes since the leaderboard was last updated: below 1 "Just now", from 60 whole hours.
QString leaderboardUpdatedAgo(const AppLocalizations &texts, int minutes);
// weekday 1 (Monday) to 7 (Sunday): "Mon" / "周一". Throws std::out_of_range for another number.
QString weekdayLabel(const AppLocalizations &texts, int weekday);
// "Mon" / "一". Throws std::out_of_range outside 1 to 7.
QString weekdayShortLabel(const AppLocalizations &texts, int weekday);
// Day of the month: "1st", "11th", "22nd" / "1号".
QString monthDayLabel(const AppLocalizations &texts, int day);
// "09:00" in both languages.
QString reminderHourLabel(const AppLocalizations &texts, int hour);

} // namespace AppLocalizationsExtras
