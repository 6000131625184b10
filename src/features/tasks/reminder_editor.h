#pragma once

#include "data/models/app_settings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

// The task editor's reminder, told as a distance before the deadline: days before the deadline's
// day (-1 none, 0 the same day, n days before) with a clock hour for an all-day deadline or a lead
// in minutes for a timed one. A reminder that cannot be told that way is shown as its date and
// time. Reminders are built as local times; an all-day deadline's day is its UTC date.
namespace reminder {

// The days dropdowns' values that are not a number of days.
constexpr int kNone = -1;
constexpr int kCustom = -2;

enum class Form {
    NoDeadline, // one dropdown: none, the reminder itself, custom
    Disabled,   // a deadline but no reminder: days dropdown on "none", second dropdown empty
    DaysAndHour,
    DaysAndLead,
    Summary, // the reminder's date and time, tap to pick another
};

struct View {
    Form form = Form::NoDeadline;
    int days = kNone;
    // The hour (DaysAndHour) or the lead in minutes (DaysAndLead).
    int second = 0;
    bool operator==(const View &) const = default;
};

struct Entry {
    int value = 0;
    QString text;
    bool operator==(const Entry &) const = default;
};

// The calendar day of a deadline: an all-day deadline's UTC date, a timed one's local date.
QDate deadlineDay(const QDateTime &deadline, bool isAllDay);
// Whole days from the reminder's local date to the deadline's day; negative when the deadline's
// day lies before. Counted in calendar days, so a clock change between them does not shift it.
int daysBetween(const QDateTime &reminderAt, const QDateTime &deadline, bool deadlineIsAllDay);

// What the reminder row shows.
View viewOf(const std::optional<QDateTime> &deadline, bool isAllDay,
            const std::optional<QDateTime> &reminderAt);

// hour:00 local time on the day `days` before the deadline's day.
QDateTime dateOnlyReminder(QDate deadlineDay, int days, int hour);
// The timed deadline minus days x 24 hours minus the lead.
QDateTime timedReminder(const QDateTime &deadline, int days, int leadMinutes);

// The reminder after a choice in the row's dropdowns (-1 clears it; -2 is the custom pick and is
// not handled here). `view` is the row's current form.
std::optional<QDateTime> withDays(const QDateTime &deadline, bool isAllDay, const View &view, int days);
std::optional<QDateTime> withSecond(const QDateTime &deadline, bool isAllDay, const View &view, int second);

// The reminder preset from the default-reminder settings when a schedule is picked; without a
// deadline the current reminder stays.
std::optional<QDateTime> presetReminder(const std::optional<QDateTime> &deadline, bool isAllDay,
                                        const AppSettings &settings, const std::optional<QDateTime> &current);

// A number of days with no entry of its own (not 0, 1 or 7).
bool isCustomReminderDays(int days);

QList<Entry> daysEntries(const AppLocalizations &texts, int selected);
// 09:00, 12:00, 18:00, 21:00 and the selected hour when it is none of them.
QList<Entry> hourEntries(const AppLocalizations &texts, int selected);
QList<Entry> leadEntries(const AppLocalizations &texts);
// No reminder, the reminder itself (when set), custom.
QList<Entry> noDeadlineEntries(const AppLocalizations &texts, const std::optional<QDateTime> &reminderAt);

// "MM/dd HH:mm" in local time.
QString reminderText(const QDateTime &reminderAt);

} // namespace reminder
