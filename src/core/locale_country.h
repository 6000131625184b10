#pragma once

#include <QString>

#include <optional>

// The flag of a two-letter country code ("cn" or "CN" gives the regional indicators of C and N);
// an absent code, or one that is not exactly two letters A to Z in either case, gives "".
QString countryFlagEmoji(const std::optional<QString> &code);

// The country of the platform's locale name ("en_US" gives "US"), none when it names none.
std::optional<QString> guessCountryFromLocale();

// The first two capital letters after an underscore in a locale name: "zh_Hans_CN" gives "CN";
// "en", "en-US" and "en_us" give none.
std::optional<QString> guessCountryFromLocaleName(const QString &localeName);
