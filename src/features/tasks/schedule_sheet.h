#pragma once

#include "data/models/repeat_config.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The schedule of a task as the schedule sheet edits it: a one-off deadline (a day, all day or at
// a time) or a repeat rule with its time and end condition, and the first deadline of such a
// rule. Nothing here stores anything; the task editor takes the result into its working copy.
//
// Dates: an all-day deadline is the UTC midnight of its calendar date; a timed deadline, and the
// end date of a rule, are local times.
namespace schedule {

enum class Mode { OneOff, Repeat };
enum class EndMode { Never, Count, UntilDate };

// What the sheet is opened with.
struct Input {
    bool isDateOnly = false;
    std::optional<QDateTime> deadline;
    std::optional<RepeatConfig> repeatConfig;
    std::optional<qint64> repeatCount;
    std::optional<QDateTime> repeatEndDate;
    std::optional<QString> repeatType;
    bool isSubtask = false;
};

// The sheet's working state.
struct State {
    Mode mode = Mode::OneOff;
    QDate oneOffDate;
    QString repeatType = QStringLiteral("daily");
    // Ascending; weekdays 1 (Monday) to 7 for "weekly", days of the month for "monthly".
    QList<int> repeatDays;
    bool isAllDay = true;
    QTime timeOfDay = QTime(9, 0);
    EndMode endMode = EndMode::Never;
    qint64 endCount = 10;
    QDate endDate;
    // The rule the sheet was opened with, so that a type without a chip (a lunar rule) keeps
    // its details when it is confirmed unchanged.
    std::optional<QString> givenRepeatType;
    std::optional<RepeatConfig> givenRepeatConfig;
    bool operator==(const State &) const = default;
};

// What OK hands back.
struct Result {
    QDateTime deadline;
    bool isAllDay = false;
    std::optional<QString> repeatType;
    std::optional<RepeatConfig> repeatConfig;
    std::optional<QDateTime> repeatEndDate;
    std::optional<qint64> repeatCount;
    bool operator==(const Result &) const = default;
};

// The four types the sheet offers a chip for.
bool hasTypeChip(const QString &repeatType);

// The same month and day one year on; 29 February becomes 1 March.
QDate oneYearOn(QDate date);

State initialState(const Input &input, const QDateTime &now);
// OK is enabled.
bool canConfirm(const State &state);
// The deadline on `date`: its UTC midnight when all day, else the local time of day on it.
QDateTime combineDateAndTime(const State &state, QDate date);
// The first day of the rule on or after today (now's local date).
QDate firstDateForRepeat(const State &state, const QDateTime &now);
QDateTime firstDeadlineForRepeat(const State &state, const QDateTime &now);
Result buildResult(const State &state, const QDateTime &now);

// A chip tapped: that type, and no days chosen.
void chooseType(State &state, const QString &repeatType);
// A day chip toggled.
void toggleDay(State &state, int day);
// The count field's text: a whole number is taken over (also 0 or below), anything else ignored.
void applyCountText(State &state, const QString &text);

} // namespace schedule

// The schedule sheet's state for the QML sheet. The editor fills it when the sheet opens
// (reset) and reads the result on OK.
class ScheduleSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // 0 one-off, 1 repeat.
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool isSubtask READ isSubtask NOTIFY changed)
    Q_PROPERTY(int oneOffYear READ oneOffYear NOTIFY changed)
    // 1 to 12.
    Q_PROPERTY(int oneOffMonth READ oneOffMonth NOTIFY changed)
    Q_PROPERTY(int oneOffDay READ oneOffDay NOTIFY changed)
    Q_PROPERTY(QString repeatType READ repeatType NOTIFY changed)
    Q_PROPERTY(QVariantList repeatDays READ repeatDays NOTIFY changed)
    Q_PROPERTY(bool isAllDay READ isAllDay WRITE setAllDay NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    // 0 never, 1 after a count, 2 until a date.
    Q_PROPERTY(int endMode READ endMode WRITE setEndMode NOTIFY changed)
    Q_PROPERTY(int endCount READ endCount NOTIFY changed)
    Q_PROPERTY(int endYear READ endYear NOTIFY changed)
    Q_PROPERTY(int endMonth READ endMonth NOTIFY changed)
    Q_PROPERTY(int endDay READ endDay NOTIFY changed)
    // The end date as "yyyy-MM-dd".
    Q_PROPERTY(QString endDateText READ endDateText NOTIFY changed)
    // The count field's starting text: the count, or empty below 1.
    Q_PROPERTY(QString initialCountText READ initialCountText NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    // Today's local date, where the calendars open.
    Q_PROPERTY(int todayYear READ todayYear NOTIFY changed)
    Q_PROPERTY(int todayMonth READ todayMonth NOTIFY changed)

public:
    explicit ScheduleSheetModel(QObject *parent = nullptr);

    void reset(const schedule::Input &input);
    const schedule::State &state() const { return m_state; }
    schedule::Result result() const;

    int mode() const { return m_state.mode == schedule::Mode::Repeat ? 1 : 0; }
    void setMode(int mode);
    bool isSubtask() const { return m_isSubtask; }
    int oneOffYear() const { return m_state.oneOffDate.year(); }
    int oneOffMonth() const { return m_state.oneOffDate.month(); }
    int oneOffDay() const { return m_state.oneOffDate.day(); }
    QString repeatType() const { return m_state.repeatType; }
    QVariantList repeatDays() const;
    bool isAllDay() const { return m_state.isAllDay; }
    void setAllDay(bool allDay);
    int hour() const { return m_state.timeOfDay.hour(); }
    int minute() const { return m_state.timeOfDay.minute(); }
    int endMode() const { return int(m_state.endMode); }
    void setEndMode(int mode);
    int endCount() const { return int(m_state.endCount); }
    int endYear() const { return m_state.endDate.year(); }
    int endMonth() const { return m_state.endDate.month(); }
    int endDay() const { return m_state.endDate.day(); }
    QString endDateText() const { return m_state.endDate.toString(QStringLiteral("yyyy-MM-dd")); }
    QString initialCountText() const { return m_initialCountText; }
    bool canConfirm() const { return schedule::canConfirm(m_state); }
    int todayYear() const;
    int todayMonth() const;

    // The one-off calendar offers yesterday to 1 January of the year five on; the end date
    // picker today to the same last day.
    Q_INVOKABLE bool oneOffSelectable(int year, int month, int day) const;
    Q_INVOKABLE bool endDateSelectable(int year, int month, int day) const;

    Q_INVOKABLE void setOneOffDate(int year, int month, int day);
    Q_INVOKABLE void chooseType(const QString &repeatType);
    Q_INVOKABLE void toggleDay(int day);
    Q_INVOKABLE bool dayChosen(int day) const { return m_state.repeatDays.contains(day); }
    Q_INVOKABLE void setTime(int hour, int minute);
    Q_INVOKABLE void setCountText(const QString &text);
    Q_INVOKABLE void setEndDate(int year, int month, int day);

signals:
    void changed();

private:
    schedule::State m_state;
    bool m_isSubtask = false;
    QString m_initialCountText;
};
