/*
 * Turns a task's schedule into editable sheet state and back into a deadline with an optional
 * repeat rule. The schedule functions work on a plain State and receive the current time as an
 * argument, while ScheduleSheetModel owns one State, reads the clock and announces edits through a
 * single changed signal. Control runs from reset, which builds the State with initialState,
 * through the setters to result, which calls buildResult. canConfirm is a separate check that
 * buildResult does not make itself, so it has to be asked before the result is taken.
 */
#include "features/tasks/schedule_sheet.h"

#include "core/clock.h"
#include "data/repositories/repeat_rules.h"

#include <QTimeZone>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace schedule {

bool hasTypeChip(const QString &repeatType) {
    return repeatType == u"daily"_s || repeatType == u"weekly"_s || repeatType == u"monthly"_s ||
           repeatType == u"yearly"_s;
}

QDate oneYearOn(QDate date) {
    const QDate same(date.year() + 1, date.month(), date.day());
    return same.isValid() ? same : QDate(date.year() + 1, 3, 1);
}

// Fills the fields of both modes and all end conditions, not just the active ones, so switching
// mode or end condition in the sheet finds a usable value there.
State initialState(const Input &input, const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    State s;
    const bool repeating = repeatrules::isRepeating(input.repeatType);
    // A subtask opens as one-off even when its input carries a repeat type.
    s.mode = !input.isSubtask && repeating ? Mode::Repeat : Mode::OneOff;
    if (input.deadline) {
        // An all-day deadline is the UTC midnight of its day, wherever it is shown.
        s.oneOffDate =
            input.isDateOnly ? input.deadline->toUTC().date() : input.deadline->toLocalTime().date();
    } else {
        s.oneOffDate = today;
    }
    s.repeatType = s.mode == Mode::Repeat ? *input.repeatType : u"daily"_s;
    if (input.repeatConfig && input.repeatConfig->hasDays()) {
        s.repeatDays = *input.repeatConfig->days;
        // The sort has to come first, since std::unique drops only neighbouring duplicates: 5, 1,
        // 5 becomes 1, 5, 5 and then 1, 5.
        std::sort(s.repeatDays.begin(), s.repeatDays.end());
        s.repeatDays.erase(std::unique(s.repeatDays.begin(), s.repeatDays.end()), s.repeatDays.end());
    }
    // A task without a deadline opens as all day, with 09:00 waiting for the moment all day is
    // switched off. A timed deadline keeps its local hour and minute and loses its seconds.
    s.isAllDay = input.isDateOnly || !input.deadline;
    s.timeOfDay = s.isAllDay ? QTime(9, 0)
                             : QTime(input.deadline->toLocalTime().time().hour(),
                                     input.deadline->toLocalTime().time().minute());
    // A count takes precedence over an end date when the input has both. The unused alternatives
    // start at 10 times and one year from today.
    if (input.repeatCount) {
        s.endMode = EndMode::Count;
        s.endCount = *input.repeatCount;
        s.endDate = oneYearOn(today);
    } else if (input.repeatEndDate) {
        s.endMode = EndMode::UntilDate;
        s.endCount = 10;
        s.endDate = repeatrules::calendarDay(*input.repeatEndDate);
    } else {
        s.endMode = EndMode::Never;
        s.endCount = 10;
        s.endDate = oneYearOn(today);
    }
    if (s.mode == Mode::Repeat) {
        s.givenRepeatType = input.repeatType;
        s.givenRepeatConfig = input.repeatConfig;
    }
    return s;
}

// Weekly and monthly rules need at least one day, because chooseType leaves the list empty. The
// count is tested here since applyCountText lets 0 and negative numbers into the state.
bool canConfirm(const State &state) {
    if (state.mode == Mode::OneOff)
        return true;
    if ((state.repeatType == u"weekly"_s || state.repeatType == u"monthly"_s) && state.repeatDays.isEmpty())
        return false;
    if (state.endMode == EndMode::Count && state.endCount < 1)
        return false;
    return true;
}

QDateTime combineDateAndTime(const State &state, QDate date) {
    if (state.isAllDay)
        return QDateTime(date, QTime(0, 0), QTimeZone::utc());
    return QDateTime(date, QTime(state.timeOfDay.hour(), state.timeOfDay.minute()), Qt::LocalTime);
}

// Today itself qualifies, and the time of day plays no part in the choice. The days are sorted in
// a copy because both searches take the first match as the nearest one.
QDate firstDateForRepeat(const State &state, const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    QList<int> days = state.repeatDays;
    std::sort(days.begin(), days.end());
    if (state.repeatType == u"weekly"_s && !days.isEmpty()) {
        const int w = today.dayOfWeek();
        // Starts from the wrap into next week and is replaced if a chosen weekday is still to come
        // this week. On a Thursday (4) with days 1 and 3, none is left, so the offset is 1 + 7 - 4
        // = 4, the next Monday. With days 1 and 5 the loop finds 5 and the offset is 1.
        int offset = days.first() + 7 - w;
        for (int d : days) {
            if (d >= w) {
                offset = d - w;
                break;
            }
        }
        // Calendar days: a fixed 86,400 s from local midnight lands on the day before across
        // the autumn clock change.
        return today.addDays(offset);
    }
    if (state.repeatType == u"monthly"_s && !days.isEmpty()) {
        for (int d : days) {
            // A day this month does not have is passed over, not shortened: on 10 April, day 31
            // leads on to 31 May.
            if (d >= today.day() && d <= today.daysInMonth())
                return QDate(today.year(), today.month(), d);
        }
        // addMonths shortens the day where needed, so 31 January leads to February and does not
        // spill into March.
        const QDate next = today.addMonths(1);
        const QDate firstOfNext(next.year(), next.month(), 1);
        // In the following month the day is cut to the month's length: on 31 January with only day
        // 30 chosen, the result is 28 February, or 29 in a leap year.
        const int day = std::min(days.first(), firstOfNext.daysInMonth());
        return QDate(next.year(), next.month(), day);
    }
    return today;
}

QDateTime firstDeadlineForRepeat(const State &state, const QDateTime &now) {
    return combineDateAndTime(state, firstDateForRepeat(state, now));
}

// A one-off result leaves all repeat and end fields empty. For a repeat rule the deadline is
// worked out from the rule and now, and oneOffDate is not used.
Result buildResult(const State &state, const QDateTime &now) {
    Result r;
    r.isAllDay = state.isAllDay;
    if (state.mode == Mode::OneOff) {
        r.deadline = combineDateAndTime(state, state.oneOffDate);
        return r;
    }
    r.deadline = firstDeadlineForRepeat(state, now);
    r.repeatType = state.repeatType;
    // Only weekly and monthly rules store a list of days; daily and yearly ones go out without a
    // config.
    if ((state.repeatType == u"weekly"_s || state.repeatType == u"monthly"_s) &&
        !state.repeatDays.isEmpty()) {
        QList<int> days = state.repeatDays;
        std::sort(days.begin(), days.end());
        r.repeatConfig = RepeatConfig(days, std::nullopt, std::nullopt);
    } else if (!hasTypeChip(state.repeatType) && state.givenRepeatType == state.repeatType) {
        // A rule without a chip (lunar) confirmed unchanged keeps its stored details.
        r.repeatConfig = state.givenRepeatConfig;
    }
    if (state.endMode == EndMode::UntilDate)
        r.repeatEndDate = QDateTime(state.endDate, QTime(0, 0), Qt::LocalTime);
    if (state.endMode == EndMode::Count && state.endCount >= 1)
        r.repeatCount = state.endCount;
    return r;
}

// The days are cleared because one list serves both meanings: 5 is Friday in a weekly rule but the
// fifth in a monthly one. Choosing the current type again clears them too.
void chooseType(State &state, const QString &repeatType) {
    state.repeatType = repeatType;
    state.repeatDays.clear();
}

void toggleDay(State &state, int day) {
    if (state.repeatDays.contains(day)) {
        state.repeatDays.removeAll(day);
    } else {
        state.repeatDays.append(day);
        std::sort(state.repeatDays.begin(), state.repeatDays.end());
    }
}

// Empty text or a number too large for qint64 fails the conversion, and the earlier count stays in
// the state.
void applyCountText(State &state, const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok)
        state.endCount = value;
}

} // namespace schedule

namespace {
QDate lastPickableDate(QDate today) {
    return QDate(today.year() + 5, 1, 1);
}
} // namespace

// Resetting with an empty input gives the properties real values before the editor fills the
// model: one-off, today, all day.
ScheduleSheetModel::ScheduleSheetModel(QObject *parent) : QObject(parent) {
    reset({});
}

void ScheduleSheetModel::reset(const schedule::Input &input) {
    m_state = schedule::initialState(input, Clock::now());
    m_isSubtask = input.isSubtask;
    // Set only here, so it keeps the opening value while the count changes during typing.
    m_initialCountText = m_state.endCount >= 1 ? QString::number(m_state.endCount) : QString();
    emit changed();
}

// Reads the clock again, so a rule's first deadline counts from the day of confirming, even if the
// sheet was opened before midnight.
schedule::Result ScheduleSheetModel::result() const {
    return schedule::buildResult(m_state, Clock::now());
}

void ScheduleSheetModel::setMode(int mode) {
    // Any value other than 1 means one-off, and a subtask cannot be switched to repeat.
    const schedule::Mode next = mode == 1 && !m_isSubtask ? schedule::Mode::Repeat : schedule::Mode::OneOff;
    if (next == m_state.mode)
        return;
    m_state.mode = next;
    emit changed();
}

QVariantList ScheduleSheetModel::repeatDays() const {
    QVariantList days;
    for (int d : m_state.repeatDays)
        days << d;
    return days;
}

void ScheduleSheetModel::setAllDay(bool allDay) {
    if (allDay == m_state.isAllDay)
        return;
    m_state.isAllDay = allDay;
    emit changed();
}

void ScheduleSheetModel::setEndMode(int mode) {
    // Clamping first keeps the cast within the enumerators. The numbers follow the order of
    // EndMode, so reordering it would change what QML selects.
    const auto next = schedule::EndMode(std::clamp(mode, 0, 2));
    if (next == m_state.endMode)
        return;
    m_state.endMode = next;
    emit changed();
}

int ScheduleSheetModel::todayYear() const {
    return Clock::now().date().year();
}

int ScheduleSheetModel::todayMonth() const {
    return Clock::now().date().month();
}

bool ScheduleSheetModel::oneOffSelectable(int year, int month, int day) const {
    const QDateTime now = Clock::now();
    const QDate date(year, month, day);
    const QDate yesterday = now.addSecs(-86400).date();
    return date.isValid() && date >= yesterday && date <= lastPickableDate(now.date());
}

bool ScheduleSheetModel::endDateSelectable(int year, int month, int day) const {
    const QDate today = Clock::now().date();
    const QDate date(year, month, day);
    return date.isValid() && date >= today && date <= lastPickableDate(today);
}

// Checks only that the date exists; the calendar's range is tested separately by oneOffSelectable.
void ScheduleSheetModel::setOneOffDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid() || date == m_state.oneOffDate)
        return;
    m_state.oneOffDate = date;
    emit changed();
}

void ScheduleSheetModel::chooseType(const QString &repeatType) {
    schedule::chooseType(m_state, repeatType);
    emit changed();
}

void ScheduleSheetModel::toggleDay(int day) {
    schedule::toggleDay(m_state, day);
    emit changed();
}

void ScheduleSheetModel::setTime(int hour, int minute) {
    // An impossible time such as 24:00 is ignored and the previous one stays.
    const QTime time(hour, minute);
    if (!time.isValid())
        return;
    m_state.timeOfDay = time;
    emit changed();
}

void ScheduleSheetModel::setCountText(const QString &text) {
    const qint64 before = m_state.endCount;
    schedule::applyCountText(m_state, text);
    if (before != m_state.endCount)
        emit changed();
}

void ScheduleSheetModel::setEndDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid())
        return;
    m_state.endDate = date;
    emit changed();
}
