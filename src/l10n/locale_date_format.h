#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// The locale date patterns the screens use, by their skeleton names, formatted from our own
// table for the two languages (QLocale's short formats differ between Qt versions and systems):
//   yMd  English "M/d/y" (9/5/2024), Chinese "y/M/d" (2024/9/5)
//   Md   "M/d" in both (9/5)
//   Hm   "HH:mm" in both (09:05)
// A locale name beginning with "zh" takes the Chinese column, any other the English one.
enum class DatePattern { yMd, Md, Hm };

// "yMd", "Md" or "Hm"; none for another name.
std::optional<DatePattern> datePatternFromName(QStringView name);

// An invalid date or time gives "".
QString formatDatePattern(DatePattern pattern, const QDateTime &dateTime, QStringView localeName);
QString formatDatePattern(DatePattern pattern, QDate date, QStringView localeName);

// A time of day as the clock setting shows it: "09:05" and "21:05" on the 24-hour clock in both
// languages; on the 12-hour clock the locale's 12-hour form with its own day-period words, English
// "9:05 AM" / "9:05 PM", Chinese "上午9:05" / "下午9:05". An invalid time gives "".
QString formatTimeOfDay(QTime time, bool use12Hour, QStringView localeName);
