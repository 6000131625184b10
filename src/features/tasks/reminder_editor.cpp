/*
 * Translates between a stored reminder time and the pair of dropdown values that describe it
 * relative to the deadline. viewOf reads a deadline and reminder into a View, and the entry
 * builders list the choices that go with it. A choice then comes back through withDays or
 * withSecond, which take the unchanged half from that View and build a new time with
 * dateOnlyReminder or timedReminder. The functions keep no state, so the caller has to pass the
 * View that belongs to the current deadline and reminder.
 */
#include "features/tasks/reminder_editor.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_extras.h"

namespace reminder {

namespace {
constexpr qint64 kDaySeconds = 86400;
constexpr int kDisabledHour = 9;
constexpr int kDisabledLead = 30;
const QList<int> kHours{9, 12, 18, 21};
const QList<int> kLeads{0, 15, 30, 60, 120};
} // namespace

// Reading an all-day deadline in local time could move its day: at UTC-5, midnight UTC of 5 May is
// 19:00 on 4 May.
QDate deadlineDay(const QDateTime &deadline, bool isAllDay) {
    return isAllDay ? deadline.toUTC().date() : deadline.toLocalTime().date();
}

int daysBetween(const QDateTime &reminderAt, const QDateTime &deadline, bool deadlineIsAllDay) {
    return int(reminderAt.toLocalTime().date().daysTo(deadlineDay(deadline, deadlineIsAllDay)));
}

// Answers DaysAndHour or DaysAndLead only when the dropdowns can express the reminder; other
// reminders on a deadline become Summary. For a timed deadline of Friday 10:00 and a reminder on
// Thursday 09:30, d is 1, the deadline less one day is Thursday 10:00, and the remaining 1800
// seconds give a lead of 30.
View viewOf(const std::optional<QDateTime> &deadline, bool isAllDay,
            const std::optional<QDateTime> &reminderAt) {
    // Without a deadline, days 0 means the reminder itself, matching the value 0 entry in
    // noDeadlineEntries.
    if (!deadline)
        return View{Form::NoDeadline, reminderAt ? 0 : kNone, 0};
    if (!reminderAt)
        return View{Form::Disabled, kNone, 0};
    const int d = daysBetween(*reminderAt, *deadline, isAllDay);
    if (isAllDay) {
        const QTime t = reminderAt->toLocalTime().time();
        if (d < 0 || t.minute() != 0)
            return View{Form::Summary, kNone, 0};
        return View{Form::DaysAndHour, d, t.hour()};
    }
    if (*reminderAt > *deadline)
        return View{Form::Summary, kNone, 0};
    // Takes off the same 24-hour days that timedReminder subtracts, so the lead reads back as it
    // was set. A lead that crosses midnight does not fit: for a deadline at 00:10 and a reminder
    // at 23:40 the evening before, d is 1 and the rest is negative, which gives Summary.
    const qint64 seconds = reminderAt->secsTo(deadline->addSecs(-qint64(d) * kDaySeconds));
    // Whole minutes, the fraction cut off towards zero.
    const qint64 m = seconds / 60;
    // The range test comes before the cast, so a very distant reminder cannot wrap around into a
    // listed lead.
    if (d < 0 || m < 0 || m > 120 || !kLeads.contains(int(m)))
        return View{Form::Summary, kNone, 0};
    return View{Form::DaysAndLead, d, int(m)};
}

QDateTime dateOnlyReminder(QDate deadlineDay, int days, int hour) {
    return QDateTime(deadlineDay.addDays(-days), QTime(hour, 0), Qt::LocalTime);
}

QDateTime timedReminder(const QDateTime &deadline, int days, int leadMinutes) {
    return deadline.addSecs(-qint64(days) * kDaySeconds - qint64(leadMinutes) * 60).toLocalTime();
}

// Keeps the hour or lead already shown and changes only the days. When the view has no matching
// second value, as in Disabled or Summary, 09:00 or a 30 minute lead is filled in. Every negative
// value returns no reminder, kCustom included, so the custom pick must be dealt with before
// calling this.
std::optional<QDateTime> withDays(const QDateTime &deadline, bool isAllDay, const View &view, int days) {
    if (days < 0)
        return std::nullopt;
    if (isAllDay) {
        const int hour = view.form == Form::DaysAndHour ? view.second : kDisabledHour;
        return dateOnlyReminder(deadlineDay(deadline, true), days, hour);
    }
    const int lead = view.form == Form::DaysAndLead ? view.second : kDisabledLead;
    return timedReminder(deadline, days, lead);
}

// A view without a day count (Disabled or Summary) counts as the same day, so picking an hour or
// lead there creates a reminder.
std::optional<QDateTime> withSecond(const QDateTime &deadline, bool isAllDay, const View &view, int second) {
    const int days = view.days < 0 ? 0 : view.days;
    if (isAllDay)
        return dateOnlyReminder(deadlineDay(deadline, true), days, second);
    return timedReminder(deadline, days, second);
}

std::optional<QDateTime> presetReminder(const std::optional<QDateTime> &deadline, bool isAllDay,
                                        const AppSettings &settings,
                                        const std::optional<QDateTime> &current) {
    if (!deadline)
        return current;
    if (isAllDay) {
        if (settings.dateOnlyReminderDaysBefore < 0)
            return std::nullopt;
        return dateOnlyReminder(deadlineDay(*deadline, true), settings.dateOnlyReminderDaysBefore,
                                settings.dateOnlyReminderHour);
    }
    if (settings.timeReminderDaysBefore < 0)
        return std::nullopt;
    return timedReminder(*deadline, settings.timeReminderDaysBefore, settings.timeReminderMinutesBefore);
}

// The first test keeps kNone and kCustom out, so daysEntries does not add an "n days before" entry
// for them.
bool isCustomReminderDays(int days) {
    return days >= 0 && days != 0 && days != 1 && days != 7;
}

QList<Entry> daysEntries(const AppLocalizations &texts, int selected) {
    QList<Entry> entries{{kNone, texts.noReminder()},
                         {0, texts.reminderDaysSameDay()},
                         {1, texts.reminderDaysOneDay()},
                         {7, texts.reminderDaysOneWeek()}};
    if (isCustomReminderDays(selected))
        entries.append({selected, texts.reminderDaysNBefore(selected)});
    entries.append({kCustom, texts.reminderDaysCustom()});
    return entries;
}

// A selected hour outside the fixed list goes last, not in clock order: 8 gives 9, 12, 18, 21, 8.
QList<Entry> hourEntries(const AppLocalizations &texts, int selected) {
    QList<Entry> entries;
    for (int h : kHours)
        entries.append({h, AppLocalizationsExtras::reminderHourLabel(texts, h)});
    if (!kHours.contains(selected))
        entries.append({selected, AppLocalizationsExtras::reminderHourLabel(texts, selected)});
    return entries;
}

// The values have to stay the same as kLeads: viewOf reports DaysAndLead only for leads in that
// list, so each one it reports has an entry to select here.
QList<Entry> leadEntries(const AppLocalizations &texts) {
    return {{0, texts.reminderMinutes0()},
            {15, texts.reminderMinutes15()},
            {30, texts.reminderMinutes30()},
            {60, texts.reminderMinutes60()},
            {120, texts.reminderMinutes120()}};
}

QList<Entry> noDeadlineEntries(const AppLocalizations &texts, const std::optional<QDateTime> &reminderAt) {
    QList<Entry> entries{{kNone, texts.noReminder()}};
    if (reminderAt)
        entries.append({0, reminderText(*reminderAt)});
    entries.append({kCustom, texts.reminderDaysCustom()});
    return entries;
}

QString reminderText(const QDateTime &reminderAt) {
    return reminderAt.toLocalTime().toString(QStringLiteral("MM/dd HH:mm"));
}

} // namespace reminder
