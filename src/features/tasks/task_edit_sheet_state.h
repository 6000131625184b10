#pragma once

#include "data/local/rows.h"
#include "data/models/app_settings.h"
#include "data/models/repeat_config.h"
#include "features/tasks/reminder_editor.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class ScheduleSheetModel;
class Strings;
class TaskRepository;

// The scope of an edit of a repeating task.
enum class RepeatEditMode { thisInstance, templateSeries };

// What the task editor works with.
struct TaskEditServices {
    TaskRepository *tasks = nullptr;
    // The settings of this moment, the defaults while they load.
    std::function<AppSettings()> settings;
    // The active texts; none means Chinese.
    QPointer<Strings> strings;
};

// The schedule part of a task, as the editor's working copy holds it.
struct ScheduleFields {
    std::optional<QDateTime> deadline;
    bool deadlineIsDateOnly = false;
    std::optional<QString> repeatType;
    std::optional<RepeatConfig> repeatConfig;
    std::optional<QDateTime> repeatEndDate;
    std::optional<qint64> repeatCount;
};

// The schedule row's text, none when there is no deadline ("Weekly on Mon/Wed 09:00",
// "Monthly on the 1st、15th all day · 10 times", "03/07 18:30").
std::optional<QString> scheduleSummary(const AppLocalizations &texts, const ScheduleFields &fields);

// Stored tags that a "#" word in the title can give back unchanged; the others cannot be typed
// (other characters, upper case) and are kept aside by the editor.
bool tagIsTypable(const QString &tag);
// The tags a save of an existing top-level task writes: the typed ones, then the kept-aside
// ones, without repeats.
QStringList tagsToSave(const QStringList &typed, const QStringList &keptAside);

// One open task editor: the working copy of a new or existing task, filled when the sheet opens
// and written only by save. The QML sheet shows it and hands the typed title and notes to save.
class TaskEditSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Task editors are opened through TaskEditSheetOpener.")
    Q_PROPERTY(bool isEditing READ isEditing CONSTANT)
    Q_PROPERTY(bool isSubtask READ isSubtask CONSTANT)
    Q_PROPERTY(QString initialTitle READ initialTitle CONSTANT)
    Q_PROPERTY(QString initialNotes READ initialNotes CONSTANT)
    // -1 for none, 0 this instance, 1 the series.
    Q_PROPERTY(int scope READ scopeValue CONSTANT)
    // 0 while no estimate is set.
    Q_PROPERTY(int estimate READ estimate NOTIFY changed)
    Q_PROPERTY(bool estimateSet READ estimateSet NOTIFY changed)
    // Empty while there is no deadline.
    Q_PROPERTY(QString scheduleSummary READ scheduleSummaryText NOTIFY changed)
    Q_PROPERTY(bool scheduleAllDay READ scheduleAllDay NOTIFY changed)
    // 0 no deadline, 1 no reminder yet, 2 days and hour, 3 days and lead, 4 summary.
    Q_PROPERTY(int reminderForm READ reminderForm NOTIFY changed)
    Q_PROPERTY(int reminderDays READ reminderDays NOTIFY changed)
    Q_PROPERTY(int reminderSecond READ reminderSecond NOTIFY changed)
    // Lists of {value, text}.
    Q_PROPERTY(QVariantList reminderDaysEntries READ reminderDaysEntries NOTIFY changed)
    Q_PROPERTY(QVariantList reminderSecondEntries READ reminderSecondEntries NOTIFY changed)
    Q_PROPERTY(QVariantList noDeadlineEntries READ noDeadlineEntries NOTIFY changed)
    // The reminder as "MM/dd HH:mm", empty without one.
    Q_PROPERTY(QString reminderText READ reminderText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY closed)

public:
    TaskEditSheetState(TaskEditServices services, std::optional<Task> existing,
                       std::optional<QString> parentId, std::optional<RepeatEditMode> scope,
                       QObject *parent = nullptr);

    bool isEditing() const { return m_existing.has_value(); }
    bool isSubtask() const { return m_isSubtask; }
    QString initialTitle() const { return m_initialTitle; }
    QString initialNotes() const { return m_initialNotes; }
    std::optional<RepeatEditMode> scope() const { return m_scope; }
    int scopeValue() const { return m_scope ? int(*m_scope) : -1; }
    const std::optional<Task> &existing() const { return m_existing; }
    QStringList keptAsideTags() const { return m_keptAsideTags; }

    int estimate() const { return m_estimate ? int(*m_estimate) : 0; }
    bool estimateSet() const { return m_estimate.has_value(); }
    std::optional<qint64> estimatedPomodoros() const { return m_estimate; }
    const ScheduleFields &schedule() const { return m_schedule; }
    std::optional<QDateTime> reminderAt() const { return m_reminderAt; }
    void setReminderAt(std::optional<QDateTime> reminderAt);

    QString scheduleSummaryText() const;
    bool scheduleAllDay() const { return m_schedule.deadline && m_schedule.deadlineIsDateOnly; }
    reminder::View reminderView() const;
    int reminderForm() const { return int(reminderView().form); }
    int reminderDays() const { return reminderView().days; }
    int reminderSecond() const { return reminderView().second; }
    QVariantList reminderDaysEntries() const;
    QVariantList reminderSecondEntries() const;
    QVariantList noDeadlineEntries() const;
    QString reminderText() const;
    bool busy() const { return m_busy; }
    bool isOpen() const { return m_open; }

    Q_INVOKABLE void incrementEstimate();
    Q_INVOKABLE void decrementEstimate();
    // Clears the deadline and the repeat rule; the reminder stays.
    Q_INVOKABLE void clearSchedule();
    // Fills the schedule sheet with the working copy.
    Q_INVOKABLE void prepareSchedule(ScheduleSheetModel *model) const;
    // Takes the sheet's result and presets the reminder from the settings.
    Q_INVOKABLE void applySchedule(ScheduleSheetModel *model);
    void applyScheduleResult(const ScheduleFields &fields);

    // The reminder row's choices. -2 asks for the custom pick (customPickRequested).
    Q_INVOKABLE void chooseReminderDays(int days);
    Q_INVOKABLE void chooseReminderSecond(int value);
    Q_INVOKABLE void chooseNoDeadlineEntry(int value);
    Q_INVOKABLE void clearReminder();
    Q_INVOKABLE void requestCustomPick();
    // Where the custom pickers start: {year, month, day, hour, minute} of the reminder or now.
    Q_INVOKABLE QVariantMap customPickStart() const;
    // The custom date picker offers yesterday to 1 January of the year five on.
    Q_INVOKABLE bool customDateSelectable(int year, int month, int day) const;
    Q_INVOKABLE void setCustomReminder(int year, int month, int day, int hour, int minute);

    // Stores the task (a blank title stores nothing) and closes. A save while another save or a
    // delete is running is ignored.
    Q_INVOKABLE void save(const QString &title, const QString &notes);
    QCoro::Task<void> saveNow(QString title, QString notes);
    // Deletes the edited task (its series for the series scope) and closes; asked first by the view.
    Q_INVOKABLE void remove();
    QCoro::Task<void> removeNow();
    // Closes without saving (idempotent).
    Q_INVOKABLE void close();

    // Drops the undo history of a text field of the sheet (a TextEdit) just filled, so that a
    // sheet shown again cannot undo into the text of an earlier editor.
    Q_INVOKABLE void clearUndoHistory(QObject *field) const;

signals:
    void changed();
    void busyChanged();
    void customPickRequested();
    // The editor has closed: the sheet goes, and the opener's wait ends.
    void closed();

private:
    std::shared_ptr<const AppLocalizations> texts() const;
    AppSettings settings() const;
    TasksCompanion changeSet(const QString &title, const std::optional<QString> &notes) const;
    void setBusy(bool busy);
    // Runs a store write with the sheet busy and closes it after; a failure is reported as `what`
    // failed and leaves the sheet open.
    QCoro::Task<void> closeAfter(QString what, std::function<QCoro::Task<void>()> action);

    TaskEditServices m_services;
    std::optional<Task> m_existing;
    std::optional<QString> m_parentId;
    std::optional<RepeatEditMode> m_scope;
    bool m_isSubtask = false;
    QString m_initialTitle;
    QString m_initialNotes;
    QStringList m_keptAsideTags;
    std::optional<qint64> m_estimate;
    ScheduleFields m_schedule;
    std::optional<QDateTime> m_reminderAt;
    bool m_busy = false;
    bool m_open = true;
};
