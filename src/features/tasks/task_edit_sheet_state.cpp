#include "features/tasks/task_edit_sheet_state.h"

#include "core/clock.h"
#include "core/save_failure.h"
#include "core/strings.h"
#include "core/tagged_title.h"
#include "data/repositories/repeat_rules.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/schedule_sheet.h"
#include "l10n/app_localizations_extras.h"

#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTimeZone>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

QString pick(const AppLocalizations &texts, const QString &en, const QString &zh) {
    return texts.isZh() ? zh : en;
}

QStringList dayLabels(const AppLocalizations &texts, const QList<int> &days, bool weekly) {
    QStringList labels;
    for (int d : days) {
        if (weekly) {
            // A weekday outside 1 to 7 (a damaged rule from elsewhere) has no label.
            if (d >= 1 && d <= 7)
                labels << AppLocalizationsExtras::weekdayShortLabel(texts, d);
        } else {
            labels << AppLocalizationsExtras::monthDayLabel(texts, d);
        }
    }
    return labels;
}

QString ruleText(const AppLocalizations &texts, const QString &type,
                 const std::optional<RepeatConfig> &config) {
    const QList<int> days = config && config->days ? *config->days : QList<int>{};
    if (type == u"daily"_s)
        return pick(texts, u"Daily"_s, u"每天"_s);
    if (type == u"weekly"_s) {
        const QStringList labels = dayLabels(texts, days, true);
        if (labels.isEmpty())
            return pick(texts, u"Weekly"_s, u"每周"_s);
        return pick(texts, u"Weekly on "_s, u"每周"_s) + labels.join(u'/');
    }
    if (type == u"monthly"_s) {
        const QStringList labels = dayLabels(texts, days, false);
        if (labels.isEmpty())
            return pick(texts, u"Monthly"_s, u"每月"_s);
        return pick(texts, u"Monthly on the "_s, u"每月"_s) + labels.join(u"、"_s);
    }
    if (type == u"yearly"_s)
        return pick(texts, u"Yearly"_s, u"每年"_s);
    return type;
}

} // namespace

std::optional<QString> scheduleSummary(const AppLocalizations &texts, const ScheduleFields &fields) {
    if (!fields.deadline)
        return std::nullopt;
    const QString allDay = pick(texts, u"all day"_s, u"全天"_s);
    const QDateTime &deadline = *fields.deadline;
    if (repeatrules::isRepeating(fields.repeatType)) {
        QString text = ruleText(texts, *fields.repeatType, fields.repeatConfig) + u' ' +
                       (fields.deadlineIsDateOnly ? allDay : deadline.toLocalTime().toString(u"HH:mm"_s));
        // The count and its words, and the end date and its word, are joined by no-break spaces:
        // a summary that wraps keeps each of them whole on one line.
        if (fields.repeatCount) {
            text += u" · "_s + (texts.isZh()
                                    ? u"共\u00a0"_s + QString::number(*fields.repeatCount) + u"\u00a0次"_s
                                    : QString::number(*fields.repeatCount) + u"\u00a0times"_s);
        } else if (fields.repeatEndDate) {
            text += u" · "_s + pick(texts, u"until\u00a0"_s, u"至\u00a0"_s) +
                    repeatrules::calendarDay(*fields.repeatEndDate).toString(u"MM/dd"_s);
        }
        return text;
    }
    if (fields.deadlineIsDateOnly)
        return deadline.toUTC().date().toString(u"MM/dd"_s) + u' ' + allDay;
    return deadline.toLocalTime().toString(u"MM/dd HH:mm"_s);
}

bool tagIsTypable(const QString &tag) {
    return TaskRepository::parseHashtags(u"#"_s + tag).tags == QStringList{tag};
}

QStringList tagsToSave(const QStringList &typed, const QStringList &keptAside) {
    QStringList out;
    for (const QStringList *list : {&typed, &keptAside})
        for (const QString &tag : *list)
            if (!out.contains(tag))
                out << tag;
    return out;
}

TaskEditSheetState::TaskEditSheetState(TaskEditServices services, std::optional<Task> existing,
                                       std::optional<QString> parentId, std::optional<RepeatEditMode> scope,
                                       QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_existing(std::move(existing)),
      m_parentId(std::move(parentId)), m_scope(scope) {
    m_isSubtask = m_parentId.has_value() || (m_existing && m_existing->parentId.has_value());
    if (m_existing) {
        const Task &t = *m_existing;
        QStringList shown;
        if (!t.parentId) {
            for (const QString &tag : TaskRepository::decodeTags(t.tags)) {
                if (tagIsTypable(tag))
                    shown << tag;
                else
                    m_keptAsideTags << tag;
            }
        }
        m_initialTitle = tagPrefixedPlain(false, shown, t.title);
        m_initialNotes = t.notes.value_or(QString());
        m_estimate = t.estimatedPomodoros;
        m_schedule.deadline = t.deadline;
        m_schedule.deadlineIsDateOnly = t.deadline ? t.deadlineIsDateOnly : false;
        m_schedule.repeatType = t.repeatType;
        m_schedule.repeatConfig = RepeatConfig::fromJsonString(t.repeatConfig);
        m_schedule.repeatEndDate = t.repeatEndDate;
        m_schedule.repeatCount = t.repeatCount;
        m_reminderAt = t.reminderAt;
    }
}

std::shared_ptr<const AppLocalizations> TaskEditSheetState::texts() const {
    if (m_services.strings)
        return m_services.strings->texts();
    static const std::shared_ptr<const AppLocalizations> fallback = appStringsFor(u"zh"_s);
    return fallback;
}

AppSettings TaskEditSheetState::settings() const {
    return m_services.settings ? m_services.settings() : AppSettings{};
}

void TaskEditSheetState::setReminderAt(std::optional<QDateTime> reminderAt) {
    m_reminderAt = std::move(reminderAt);
    emit changed();
}

QString TaskEditSheetState::scheduleSummaryText() const {
    return scheduleSummary(*texts(), m_schedule).value_or(QString());
}

reminder::View TaskEditSheetState::reminderView() const {
    return reminder::viewOf(m_schedule.deadline, m_schedule.deadlineIsDateOnly, m_reminderAt);
}

namespace {
QVariantList toVariant(const QList<reminder::Entry> &entries) {
    QVariantList out;
    for (const reminder::Entry &e : entries)
        out << QVariantMap{{u"value"_s, e.value}, {u"text"_s, e.text}};
    return out;
}
} // namespace

QVariantList TaskEditSheetState::reminderDaysEntries() const {
    return toVariant(reminder::daysEntries(*texts(), reminderView().days));
}

QVariantList TaskEditSheetState::reminderSecondEntries() const {
    const reminder::View v = reminderView();
    if (v.form == reminder::Form::DaysAndHour)
        return toVariant(reminder::hourEntries(*texts(), v.second));
    if (v.form == reminder::Form::DaysAndLead)
        return toVariant(reminder::leadEntries(*texts()));
    return {};
}

QVariantList TaskEditSheetState::noDeadlineEntries() const {
    return toVariant(reminder::noDeadlineEntries(*texts(), m_reminderAt));
}

QString TaskEditSheetState::reminderText() const {
    return m_reminderAt ? reminder::reminderText(*m_reminderAt) : QString();
}

void TaskEditSheetState::incrementEstimate() {
    m_estimate = m_estimate ? *m_estimate + 1 : 1;
    emit changed();
}

void TaskEditSheetState::decrementEstimate() {
    if (!m_estimate)
        return;
    if (*m_estimate > 1)
        m_estimate = *m_estimate - 1;
    else
        m_estimate.reset();
    emit changed();
}

void TaskEditSheetState::clearSchedule() {
    m_schedule = ScheduleFields{};
    emit changed();
}

void TaskEditSheetState::prepareSchedule(ScheduleSheetModel *model) const {
    if (!model)
        return;
    schedule::Input input;
    input.isDateOnly = m_schedule.deadlineIsDateOnly;
    input.deadline = m_schedule.deadline;
    input.repeatConfig = m_schedule.repeatConfig;
    input.repeatCount = m_schedule.repeatCount;
    input.repeatEndDate = m_schedule.repeatEndDate;
    input.repeatType = m_schedule.repeatType;
    input.isSubtask = m_isSubtask;
    model->reset(input);
}

void TaskEditSheetState::applySchedule(ScheduleSheetModel *model) {
    if (!model || !m_open)
        return;
    const schedule::Result r = model->result();
    applyScheduleResult(
        ScheduleFields{r.deadline, r.isAllDay, r.repeatType, r.repeatConfig, r.repeatEndDate, r.repeatCount});
}

void TaskEditSheetState::applyScheduleResult(const ScheduleFields &fields) {
    m_schedule = fields;
    m_reminderAt = reminder::presetReminder(m_schedule.deadline, m_schedule.deadlineIsDateOnly, settings(),
                                            m_reminderAt);
    emit changed();
}

void TaskEditSheetState::chooseReminderDays(int days) {
    if (days == reminder::kCustom) {
        requestCustomPick();
        return;
    }
    if (days == reminder::kNone) {
        clearReminder();
        return;
    }
    if (!m_schedule.deadline)
        return;
    setReminderAt(
        reminder::withDays(*m_schedule.deadline, m_schedule.deadlineIsDateOnly, reminderView(), days));
}

void TaskEditSheetState::chooseReminderSecond(int value) {
    const reminder::View v = reminderView();
    if (!m_schedule.deadline ||
        (v.form != reminder::Form::DaysAndHour && v.form != reminder::Form::DaysAndLead))
        return;
    setReminderAt(reminder::withSecond(*m_schedule.deadline, m_schedule.deadlineIsDateOnly, v, value));
}

void TaskEditSheetState::chooseNoDeadlineEntry(int value) {
    if (value == reminder::kCustom)
        requestCustomPick();
    else if (value == reminder::kNone)
        clearReminder();
}

void TaskEditSheetState::clearReminder() {
    setReminderAt(std::nullopt);
}

void TaskEditSheetState::requestCustomPick() {
    if (m_open)
        emit customPickRequested();
}

QVariantMap TaskEditSheetState::customPickStart() const {
    const QDateTime at = (m_reminderAt ? *m_reminderAt : Clock::now()).toLocalTime();
    return {{u"year"_s, at.date().year()},
            {u"month"_s, at.date().month()},
            {u"day"_s, at.date().day()},
            {u"hour"_s, at.time().hour()},
            {u"minute"_s, at.time().minute()}};
}

bool TaskEditSheetState::customDateSelectable(int year, int month, int day) const {
    const QDateTime now = Clock::now();
    const QDate date(year, month, day);
    return date.isValid() && date >= now.addSecs(-86400).date() && date <= QDate(now.date().year() + 5, 1, 1);
}

void TaskEditSheetState::setCustomReminder(int year, int month, int day, int hour, int minute) {
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    if (!m_open || !date.isValid() || !time.isValid())
        return;
    setReminderAt(QDateTime(date, time, Qt::LocalTime));
}

void TaskEditSheetState::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

TasksCompanion TaskEditSheetState::changeSet(const QString &title,
                                             const std::optional<QString> &notes) const {
    TasksCompanion c;
    const bool hasDeadline = m_schedule.deadline.has_value();
    c.notes = notes;
    c.estimatedPomodoros = m_estimate;
    c.deadline = m_schedule.deadline;
    c.deadlineIsDateOnly = hasDeadline && m_schedule.deadlineIsDateOnly;
    c.reminderAt = m_reminderAt;
    c.repeatType = m_schedule.repeatType;
    c.repeatConfig = m_schedule.repeatConfig ? std::optional<QString>(m_schedule.repeatConfig->toJsonString())
                                             : std::nullopt;
    c.repeatEndDate = m_schedule.repeatEndDate;
    c.repeatCount = m_schedule.repeatCount;
    if (!m_existing->parentId) {
        const ParsedTitle parsed = TaskRepository::parseHashtags(title);
        c.title = parsed.title;
        const QStringList tags = tagsToSave(parsed.tags, m_keptAsideTags);
        c.tags = tags.isEmpty() ? std::nullopt : std::optional<QString>(TaskRepository::encodeTags(tags));
    } else {
        c.title = title;
    }
    return c;
}

void TaskEditSheetState::save(const QString &title, const QString &notes) {
    saveNow(title, notes);
}

QCoro::Task<void> TaskEditSheetState::saveNow(QString titleText, QString notesText) {
    // Enter in the title and the button can both start a save while one still waits for the
    // store; a second run would store the task twice.
    if (m_busy || !m_open)
        co_return;
    const QString title = titleText.trimmed();
    if (title.isEmpty())
        co_return;
    const QString trimmedNotes = notesText.trimmed();
    const std::optional<QString> notes =
        trimmedNotes.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNotes);
    TaskRepository *tasks = m_services.tasks;
    if (!tasks)
        co_return;
    co_await closeAfter(u"Task save"_s, [this, tasks, title, notes]() -> QCoro::Task<void> {
        if (!m_existing) {
            TaskCreateOptions o;
            o.notes = notes;
            o.estimatedPomodoros = m_estimate;
            o.parentId = m_parentId;
            o.deadline = m_schedule.deadline;
            o.deadlineIsDateOnly = m_schedule.deadline && m_schedule.deadlineIsDateOnly;
            o.reminderAt = m_reminderAt;
            o.repeatType = m_schedule.repeatType;
            o.repeatConfig = m_schedule.repeatConfig
                                 ? std::optional<QString>(m_schedule.repeatConfig->toJsonString())
                                 : std::nullopt;
            o.repeatEndDate = m_schedule.repeatEndDate;
            o.repeatCount = m_schedule.repeatCount;
            co_await tasks->create(title, o);
        } else {
            const Task existing = *m_existing;
            const TasksCompanion changes = changeSet(title, notes);
            if (m_scope == RepeatEditMode::thisInstance) {
                co_await tasks->update(existing.id, changes);
            } else if (m_scope == RepeatEditMode::templateSeries) {
                co_await tasks->update(existing.id, changes);
                TasksCompanion future = changes;
                future.deadline = {};
                future.deadlineIsDateOnly = {};
                future.reminderAt = {};
                const QString seriesId = existing.repeatTemplateId.value_or(existing.id);
                const std::optional<QDateTime> from =
                    existing.repeatInstanceDate ? existing.repeatInstanceDate : existing.deadline;
                co_await tasks->updateFutureInstances(seriesId, future, from);
            } else if (repeatrules::isRepeating(m_schedule.repeatType) &&
                       !repeatrules::isRepeating(existing.repeatType) && !existing.repeatTemplateId &&
                       !existing.isTemplate) {
                co_await tasks->convertToOneOffToRepeat(existing.id, changes);
            } else {
                co_await tasks->update(existing.id, changes);
            }
        }
    });
}

void TaskEditSheetState::remove() {
    removeNow();
}

QCoro::Task<void> TaskEditSheetState::removeNow() {
    if (m_busy || !m_open || !m_existing || !m_services.tasks)
        co_return;
    TaskRepository *tasks = m_services.tasks;
    const Task existing = *m_existing;
    co_await closeAfter(u"Task delete"_s, [this, tasks, existing]() -> QCoro::Task<void> {
        if (m_scope == RepeatEditMode::templateSeries)
            co_await tasks->deleteRepeatSeries(existing.repeatTemplateId.value_or(existing.id));
        else
            co_await tasks->deleteTask(existing.id);
    });
}

QCoro::Task<void> TaskEditSheetState::closeAfter(QString what, std::function<QCoro::Task<void>()> action) {
    setBusy(true);
    QPointer<TaskEditSheetState> self(this);
    const bool done = co_await runReportingFailure(action(), what);
    if (!self)
        co_return;
    setBusy(false);
    // A failed write keeps the sheet open with the edits, so the user can try again.
    if (done)
        close();
}

void TaskEditSheetState::close() {
    if (!m_open)
        return;
    m_open = false;
    emit closed();
}

void TaskEditSheetState::clearUndoHistory(QObject *field) const {
    if (!field)
        return;
    if (auto *doc = field->property("textDocument").value<QQuickTextDocument *>(); doc && doc->textDocument())
        doc->textDocument()->clearUndoRedoStacks();
}
