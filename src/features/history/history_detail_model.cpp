/*
 * Holds one snapshot of history, its sessions and tasks with their links, and turns it into
 * month-grouped rows and detail texts for QML. setContent fills the snapshot, the mode flag
 * chooses whether sessions or tasks are shown, and the selection is kept per mode. Edits are
 * coroutines that go through the tab's model; once they succeed they either patch the snapshot or
 * ask the view to close. Changes to the state are announced by the single signal changed(), after
 * which views read everything again.
 */
#include "features/history/history_detail_model.h"

#include "core/save_failure.h"
#include "core/tagged_title.h"
#include "core/text_fit.h"
#include "data/repositories/task_repository.h"
#include "features/history/history_model.h"
#include "features/history/history_stats.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_date_format.h"

using namespace history;

namespace {

// Converted first, so the clock time shown is that of the device's zone whatever zone the value
// carries.
QString hhmm(const QDateTime &t) {
    return t.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// A subtask is given an empty tag list, whatever its own tags field holds.
QString taggedSpan(const Task &t, const QString &tagColor) {
    if (t.parentId)
        return tagPrefixedTitleSpan(std::nullopt, QColor(tagColor), {}, t.title);
    return tagPrefixedTitleSpan(std::nullopt, QColor(tagColor), TaskRepository::decodeTags(t.tags), t.title);
}

} // namespace

// The tab becomes the QObject parent and so owns this model. Its view changes are passed on
// because texts() reads from the tab. A null tab is allowed: texts() then uses its fallback and
// the edits return without doing anything.
HistoryDetailModel::HistoryDetailModel(HistoryModel *tab) : QObject(tab), m_tab(tab) {
    if (tab)
        connect(tab, &HistoryModel::viewChanged, this, &HistoryDetailModel::changed);
}

void HistoryDetailModel::setContent(QString title, QList<PomodoroSession> sessions, QList<Task> tasks,
                                    QHash<QString, QList<Task>> attributedBySession,
                                    QHash<QString, Task> parentsById) {
    m_title = std::move(title);
    m_sessions = std::move(sessions);
    m_tasks = std::move(tasks);
    m_attributedBySession = std::move(attributedBySession);
    m_parentsById = std::move(parentsById);
    // Emitted once, after all five parts are in place, so a listener never sees new sessions with
    // old links. Mode and selection are left as they were.
    emit changed();
}

std::shared_ptr<const AppLocalizations> HistoryDetailModel::texts() const {
    if (m_tab)
        return m_tab->texts();
    // Looked up on first use and shared from then on, so there is always a text source even
    // without a tab.
    static const std::shared_ptr<const AppLocalizations> fallback =
        lookupAppLocalizations(QStringLiteral("zh"));
    return fallback;
}

void HistoryDetailModel::setTagColor(const QString &color) {
    // An unchanged value emits nothing, which spares the views a rebuild of all rows. The colour
    // matters to them because rows() writes it into the title texts.
    if (m_tagColor == color)
        return;
    m_tagColor = color;
    emit changed();
}

// Switching the list does not clear a selection; the ids picked in the other mode are still there
// on return.
void HistoryDetailModel::setShowSessions(bool sessions) {
    if (m_showSessions == sessions)
        return;
    m_showSessions = sessions;
    emit changed();
}

// Gives the ids in the order of the snapshot, not in the month order of rows().
QStringList HistoryDetailModel::currentVisibleIds() const {
    QStringList ids;
    if (m_showSessions)
        for (const PomodoroSession &s : m_sessions)
            ids.append(s.id);
    else
        for (const Task &t : m_tasks)
            ids.append(t.id);
    return ids;
}

// --- Selection -----------------------------------------------------------------------------------

void HistoryDetailModel::enterSelection() {
    if (m_selecting)
        return;
    m_selecting = true;
    emit changed();
}

void HistoryDetailModel::exitSelection() {
    // Clears both selections, not just the one of the list on show, so nothing picked earlier
    // reappears when selection mode is entered again.
    m_selecting = false;
    m_selectedSessionIds.clear();
    m_selectedTaskIds.clear();
    emit changed();
}

void HistoryDetailModel::toggle(const QString &id) {
    // Must be a reference, since the change has to reach the model's own list. removeOne reports
    // whether the id was there, which makes this one call both the test and the removal.
    QStringList &set = currentSelected();
    if (!set.removeOne(id))
        set.append(id);
    emit changed();
}

void HistoryDetailModel::toggleSelectAll() {
    const QStringList visible = currentVisibleIds();
    QStringList &set = currentSelected();
    // Taken before the list is cleared. Only sizes are compared, which relies on the selection
    // holding visible ids without duplicates. With three rows and two selected, all three become
    // selected; with three selected, none remain.
    const bool all = set.size() == visible.size();
    set.clear();
    if (!all)
        set = visible;
    emit changed();
}

bool HistoryDetailModel::isSelected(const QString &id) const {
    return currentSelected().contains(id);
}

QString HistoryDetailModel::deleteConfirmMessage() const {
    const int k = selectedCount();
    return m_showSessions ? texts()->confirmDeleteSelectedMsg(k) : texts()->confirmDeleteTasksMsg(k);
}

QString HistoryDetailModel::uncompleteConfirmMessage() const {
    // Counts the task selection whichever list is on show, matching uncompleteSelectedTask, which
    // works on the same ids.
    return texts()->confirmUncompleteTasksMsg(int(m_selectedTaskIds.size()));
}

// --- Edits ---------------------------------------------------------------------------------------

QCoro::Task<void> HistoryDetailModel::deleteSelectedTask() {
    // A copy, because the selection can change while the deletion is under way.
    const QStringList ids = currentSelected();
    if (ids.isEmpty() || !m_tab)
        co_return;
    // The model can be destroyed while the coroutine is suspended, so after the await it is
    // reached through this pointer and not through `this`.
    QPointer<HistoryDetailModel> self(this);
    // The conditional creates just one of the two tasks, so only the deletion for the current mode
    // starts. On failure the view stays open with its selection intact; on success the snapshot is
    // not patched, because the view is asked to close.
    const bool deleted = co_await runReportingFailure(m_showSessions ? m_tab->deleteSessionIds(ids)
                                                                     : m_tab->deleteTaskIds(ids),
                                                      QStringLiteral("History delete"));
    if (deleted && self)
        emit self->closeRequested();
}

QCoro::Task<void> HistoryDetailModel::uncompleteSelectedTask() {
    const QStringList ids = m_selectedTaskIds;
    if (ids.isEmpty() || !m_tab)
        co_return;
    QPointer<HistoryDetailModel> self(this);
    const bool reopened =
        co_await runReportingFailure(m_tab->uncompleteTaskIds(ids), QStringLiteral("History mark not done"));
    // After a failure the tasks stay listed and selected, so the user can try again.
    if (!reopened || !self)
        co_return;
    // Reopened tasks no longer belong among the completed ones; they are taken out of the snapshot
    // here instead of loading it anew.
    self->m_tasks.removeIf([&ids](const Task &t) { return ids.contains(t.id); });
    self->m_selectedTaskIds.clear();
    // Selection mode ends only if the current mode has nothing selected either.
    if (self->currentSelected().isEmpty())
        self->m_selecting = false;
    emit self->changed();
}

// The id is taken by value: a reference could dangle once the coroutine is suspended, and it is
// needed again after the await.
QCoro::Task<void> HistoryDetailModel::uncompleteOneTask(QString id) {
    if (!m_tab)
        co_return;
    QPointer<HistoryDetailModel> self(this);
    const bool reopened =
        co_await runReportingFailure(m_tab->uncompleteTask(id), QStringLiteral("History reopen"));
    if (!reopened || !self)
        co_return;
    self->m_tasks.removeIf([&id](const Task &t) { return t.id == id; });
    // Drops the reopened task from the selection too, so that counts and later edits do not
    // include a row that is gone. Other selected ids stay.
    self->m_selectedTaskIds.removeAll(id);
    emit self->changed();
}

namespace {

// The tab's note save, keeping the text it stored.
QCoro::Task<void> storeNote(QPointer<HistoryModel> tab, QString sessionId, QString text, QString *saved) {
    *saved = co_await tab->saveNote(sessionId, text);
}

} // namespace

// The result tells whether the note was stored. It is true even when the model has gone in the
// meantime, since only the update of the snapshot is skipped then.
QCoro::Task<bool> HistoryDetailModel::saveNoteTask(QString sessionId, QString text) {
    if (!m_tab)
        co_return false;
    QPointer<HistoryDetailModel> self(this);
    QString saved;
    if (!co_await runReportingFailure(storeNote(m_tab, sessionId, text, &saved),
                                      QStringLiteral("History note save")))
        co_return false;
    if (self) {
        // Puts in the text the tab reported as stored, not the text passed in, so that noteOf and
        // the rows show what was really saved.
        for (PomodoroSession &s : self->m_sessions)
            if (s.id == sessionId)
                s = copyWith(s, Value<std::optional<QString>>(std::optional<QString>(saved)));
        emit self->changed();
    }
    co_return true;
}

// The QML entry points wrap the coroutines in a QmlTask, through which a script can wait for the
// end. The work itself stays in plain tasks that C++ code can await.
QCoro::QmlTask HistoryDetailModel::deleteSelected() {
    return deleteSelectedTask();
}

QCoro::QmlTask HistoryDetailModel::uncompleteSelected() {
    return uncompleteSelectedTask();
}

QCoro::QmlTask HistoryDetailModel::uncompleteOne(const QString &id) {
    return uncompleteOneTask(id);
}

// The references are copied into the coroutine's value parameters during the call, so they need
// not live longer than it.
QCoro::QmlTask HistoryDetailModel::saveNote(const QString &sessionId, const QString &text) {
    return saveNoteTask(sessionId, text);
}

// An unknown session and one without a note both give an empty string.
QString HistoryDetailModel::noteOf(const QString &sessionId) const {
    for (const PomodoroSession &s : m_sessions)
        if (s.id == sessionId)
            return s.note.value_or(QString());
    return {};
}

// --- Row texts -----------------------------------------------------------------------------------

QString HistoryDetailModel::potatoNames(const QList<Task> &tasks, const QString &tagColor) {
    // One task gives its title, two give both, and more give the first with the number left over:
    // four tasks read as the first title and "+3".
    if (tasks.isEmpty())
        return {};
    QString out = taggedSpan(tasks[0], tagColor);
    if (tasks.size() == 2)
        out += QStringLiteral(", ") + taggedSpan(tasks[1], tagColor);
    else if (tasks.size() > 2)
        out += QStringLiteral(" +") + QString::number(tasks.size() - 1);
    return out;
}

QString HistoryDetailModel::sessionTitle(const PomodoroSession &s) const {
    if (s.note)
        return displayText(*s.note);
    return texts()->pomodoroMinutes(int(s.durationMinutes));
}

QString HistoryDetailModel::sessionSubtitle(const PomodoroSession &s, const QString &tagColor) const {
    QString out =
        hhmm(s.startedAt) + QStringLiteral("-") + (s.endedAt ? hhmm(*s.endedAt) : QStringLiteral("\u2014"));
    // value() gives an empty list for a session without an entry, and the arrow part is then left
    // out.
    const QList<Task> tasks = m_attributedBySession.value(s.id);
    if (!tasks.isEmpty())
        out += QStringLiteral("  \u21b3 ") + potatoNames(tasks, tagColor);
    return out;
}

QString HistoryDetailModel::taskTitle(const Task &t, const QString &tagColor) const {
    return taggedSpan(t, tagColor);
}

QString HistoryDetailModel::taskSubtitle(const Task &t, const QString &tagColor) const {
    QString out = t.completedAt ? hhmm(*t.completedAt) : QStringLiteral("\u2014");
    if (t.parentId) {
        auto parent = m_parentsById.constFind(*t.parentId);
        // The parent may be missing from the map handed to setContent. The bare arrow then still
        // marks the row as a subtask.
        if (parent == m_parentsById.cend())
            out += QStringLiteral("  \u21b3");
        else
            out += QStringLiteral("  \u21b3 ") + taggedSpan(*parent, tagColor);
    }
    return out;
}

// Builds one flat list in which each month's header entry comes directly before its items. The
// items repeat the header's label as their section, which ties them to their month.
QVariantList HistoryDetailModel::rows() const {
    const std::shared_ptr<const AppLocalizations> t = texts();
    QVariantList out;
    // Appends the header and also returns its label, so header and items cannot differ in their
    // section text.
    auto header = [&](QDate month) {
        const QString label = formatYearMonth(month, *t);
        out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                               {QStringLiteral("section"), label},
                               {QStringLiteral("label"), label}});
        return label;
    };
    if (m_showSessions) {
        for (const auto &section : groupSessionsByMonth(m_sessions)) {
            const QString label = header(section.month);
            for (const PomodoroSession &s : section.items)
                out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("session")},
                                       {QStringLiteral("section"), label},
                                       {QStringLiteral("id"), s.id},
                                       {QStringLiteral("title"), sessionTitle(s)},
                                       {QStringLiteral("subtitle"), sessionSubtitle(s, m_tagColor)},
                                       {QStringLiteral("selected"), m_selectedSessionIds.contains(s.id)}});
        }
    } else {
        for (const auto &section : groupTasksByMonth(m_tasks)) {
            const QString label = header(section.month);
            for (const Task &task : section.items)
                out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("task")},
                                       {QStringLiteral("section"), label},
                                       {QStringLiteral("id"), task.id},
                                       {QStringLiteral("title"), taskTitle(task, m_tagColor)},
                                       // For the row, which elides the tagged title to its width.
                                       {QStringLiteral("tags"), task.parentId ? QStringList()
                                                                              : TaskRepository::decodeTags(task.tags)},
                                       {QStringLiteral("plainTitle"), task.title},
                                       {QStringLiteral("subtitle"), taskSubtitle(task, m_tagColor)},
                                       {QStringLiteral("isSubtask"), task.parentId.has_value()},
                                       {QStringLiteral("selected"), m_selectedTaskIds.contains(task.id)}});
        }
    }
    return out;
}

// Gives ready-made texts for one session, or an empty map when the id is not in the snapshot.
QVariantMap HistoryDetailModel::sessionDetail(const QString &id) const {
    const std::shared_ptr<const AppLocalizations> t = texts();
    for (const PomodoroSession &s : m_sessions) {
        if (s.id != id)
            continue;
        const QString time =
            formatDatePattern(DatePattern::yMd, s.startedAt, t->localeName()) + QLatin1Char(' ') +
            formatDatePattern(DatePattern::Hm, s.startedAt, t->localeName()) + QStringLiteral(" \u2013 ") +
            (s.endedAt ? formatDatePattern(DatePattern::Hm, *s.endedAt, t->localeName())
                       : QStringLiteral("\u2014"));
        // Starts as the raw value, so a status other than the two translated below is shown as
        // stored.
        QString status = s.status;
        if (s.status == QLatin1String("abandoned"))
            status = t->sessionStatusAbandoned();
        else if (s.status == QLatin1String("completed"))
            status = t->sessionStatusCompleted();
        const QList<Task> tasks = m_attributedBySession.value(s.id);
        // Any type other than "break" is labelled as work. An empty note counts as no note, and a
        // session without tasks gets its own wording, with hasTasks telling the two cases apart.
        return QVariantMap{
            {QStringLiteral("time"), time},
            {QStringLiteral("duration"), t->minutesLabel(int(s.durationMinutes))},
            {QStringLiteral("type"),
             s.type == QLatin1String("break") ? t->sessionTypeBreak() : t->sessionTypeWork()},
            {QStringLiteral("status"), status},
            {QStringLiteral("hasTasks"), !tasks.isEmpty()},
            {QStringLiteral("tasks"), tasks.isEmpty() ? t->noAttribution() : potatoNames(tasks, m_tagColor)},
            {QStringLiteral("note"), s.note && !s.note->isEmpty() ? displayText(*s.note) : t->noNote()},
        };
    }
    return {};
}
