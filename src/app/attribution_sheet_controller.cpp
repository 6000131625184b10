/*
 * Holds the choices made for one finished session and turns them first into the rows and chips on
 * show, then into writes. Taps on the list change the choice fields and call rebuild, which
 * derives both models afresh from the container's tasks and those fields. Harvest and discard run
 * through closeAfter, which keeps the sheet busy during the writes and records a result only on
 * success; the row menu records its result directly, with a draft. Coroutines check a QPointer
 * after waiting, because the controller or the container may be gone by then.
 */
#include "app/attribution_sheet_controller.h"

#include "app/attribution_list.h"
#include "core/clock.h"
#include "core/error_text.h"
#include "core/notification_service.h"
#include "core/save_failure.h"
#include "core/providers.h"
#include "core/tagged_title.h"
#include "core/text_fit.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"

#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kGuardMessageMs = 4000;

} // namespace

std::optional<QString> composeAttributionNote(const QList<Task> &tasks, const QHash<QString, QString> &remarks) {
    if (tasks.isEmpty())
        return std::nullopt;
    const bool anyRemark = std::any_of(tasks.begin(), tasks.end(), [&](const Task &t) {
        return !remarks.value(t.id).trimmed().isEmpty();
    });
    if (!anyRemark)
        return std::nullopt;
    QStringList parts;
    // Once one task has a remark, every task is named. Untagged top-level tasks Read and Write,
    // with the remark " ch. 2" on the second, give "Read + Write ch. 2"; no space is added before
    // a remark.
    for (const Task &task : tasks)
        parts << tagPrefixedPlain(task.parentId.has_value(), TaskRepository::decodeTags(task.tags), task.title) +
                     remarks.value(task.id);
    return parts.join(QStringLiteral(" + "));
}

AttributionSheetController::AttributionSheetController(AppContainer *container, QString sessionId,
                                                       std::optional<AttributionDraft> draft, QObject *parent)
    : QObject(parent), m_container(container), m_sessionId(std::move(sessionId)),
      m_rowModel(new AttributionRowModel(this)), m_chipModel(new AttributionRowModel(this)) {
    // A draft restores earlier choices and takes the place of the timer's task, even if its
    // selection is empty.
    if (draft) {
        m_selected = draft->selected;
        m_markedComplete = draft->markedComplete;
        m_futureExpanded = draft->futureExpanded;
        m_expandedParents = draft->expandedParents;
        m_unlinked = draft->unlinked;
        // Only a seed: rebuild copies a remark into m_remarks when the task gets its first chip.
        m_initialRemarks = draft->remarks;
    } else if (const std::optional<QString> a = container->timerProvider()->state().activeTaskId) {
        m_selected << *a;
        // While the list is loading there is no value, so the timer's task is selected but not
        // marked.
        if (const std::optional<QList<Task>> &all = container->taskListProvider().value) {
            const auto it = std::find_if(all->begin(), all->end(), [&](const Task &t) { return t.id == *a; });
            if (it != all->end() && it->isCompleted)
                m_markedComplete << *a;
        }
    }
    connect(container, &AppContainer::taskListChanged, this, &AttributionSheetController::rebuild);
    connect(container->timerProvider(), &TimerEngine::stateChanged, this, [this](const TimerState &state) {
        // Other timer changes do not affect the lists; the comparison is with the task used in the
        // last rebuild.
        if (state.activeTaskId != m_lastActiveTaskId)
            rebuild();
    });
    rebuild();
    m_ready = true;
    // Not awaited: the sheet shows its lists at once, and a failed read is logged inside the
    // coroutine.
    loadSessionWindow();
}

AttributionSheetController::~AttributionSheetController() = default;

QCoro::Task<void> AttributionSheetController::loadSessionWindow() {
    QPointer<AttributionSheetController> self(this);
    std::optional<PomodoroSession> session;
    try {
        session = co_await m_container->pomodoroRepoProvider()->getById(m_sessionId);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Attribution session load failed: ") + exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (session) {
        m_sessionStart = session->startedAt;
        m_sessionEnd = session->endedAt;
    }
    // Also set when the read failed or found no session. The start and end then stay empty, but
    // whoever waits for sessionWindowLoaded still gets it.
    m_sessionLoaded = true;
    rebuild();
    emit sessionWindowLoaded();
}

void AttributionSheetController::rebuild() {
    if (!m_container)
        return;
    const QList<Task> active = m_container->activeTasksProvider();
    const std::optional<QList<Task>> all = m_container->taskListProvider().value;
    m_lastActiveTaskId = m_container->timerProvider()->state().activeTaskId;
    // Filled by position, so the order must match the fields of AttributionListInput. The time is
    // taken anew for each build.
    AttributionListInput input{active,
                               all,
                               m_lastActiveTaskId,
                               m_selected,
                               m_markedComplete,
                               m_expandedParents,
                               m_futureExpanded,
                               m_completedExpanded,
                               m_unlinked,
                               m_sessionStart,
                               m_sessionEnd,
                               Clock::now()};
    m_items = attributionListItems(input);

    // The composer: a chip per selected task that can be found; a remark field per task that
    // ever had a chip, kept when the task is deselected.
    QVariantList chips;
    std::optional<QString> newest;
    for (const Task &task : selectedTasksOf(active, all)) {
        // No entry means the task has had no chip yet, so its text starts from the draft's remark,
        // or empty. Selecting it again later finds the entry, which keeps the typed text and asks
        // for no focus. If several tasks are new in one build, the last one takes the focus.
        if (!m_remarks.contains(task.id)) {
            m_remarks.insert(task.id, m_initialRemarks.value(task.id));
            newest = task.id;
        }
        // The kind and id give the chip its key in the model. The remark is not part of the map,
        // so typing never counts as a row change.
        chips << QVariantMap{{QStringLiteral("kind"), QStringLiteral("task")},
                             {QStringLiteral("id"), task.id},
                             // What the chip shows of a long title and of many tags.
                             {QStringLiteral("title"), displayText(task.title)},
                             {QStringLiteral("isSubtask"), task.parentId.has_value()},
                             {QStringLiteral("tags"), task.parentId ? QStringList()
                                                                    : displayTags(TaskRepository::decodeTags(
                                                                          task.tags))}};
    }
    m_selectedTaskItems = chips;
    m_rowModel->setItems(m_items);
    m_chipModel->setItems(m_selectedTaskItems);
    emit itemsChanged();
    // Comes last, when the chip model already holds the row whose field is to take the focus.
    if (m_ready && newest)
        emit remarkFocusRequested(*newest);
}

std::optional<Task> AttributionSheetController::lookupTask(const QString &id, const QList<Task> &active,
                                                           const std::optional<QList<Task>> &all) const {
    for (const Task &t : active)
        if (t.id == id)
            return t;
    if (all)
        for (const Task &t : *all)
            if (t.id == id)
                return t;
    // Covers a task just made in the add row that the container's lists do not carry yet. It is
    // searched last, so a listed copy wins over the one kept at creation.
    const auto it = m_createdTasks.constFind(id);
    if (it != m_createdTasks.constEnd())
        return *it;
    return std::nullopt;
}

QList<Task> AttributionSheetController::selectedTasksOf(const QList<Task> &active,
                                                        const std::optional<QList<Task>> &all) const {
    QList<Task> tasks;
    // An id that cannot be found gives no chip and no part of the note, but it stays in m_selected
    // and is still passed on at harvest.
    for (const QString &id : m_selected)
        if (const std::optional<Task> t = lookupTask(id, active, all))
            tasks << *t;
    return tasks;
}

// --- Selecting and marking ---------------------------------------------------------------------

void AttributionSheetController::toggleSelected(const QString &taskId) {
    // Choosing a task and choosing no task exclude each other; chooseUnlinked clears the other
    // side.
    m_unlinked = false;
    if (m_selected.contains(taskId))
        m_selected.removeAll(taskId);
    else
        m_selected << taskId;
    pruneFamily(taskId);
    rebuild();
}

void AttributionSheetController::toggleMarkedComplete(const QString &taskId) {
    m_unlinked = false;
    // Marking also selects the task, while removing the mark leaves it selected.
    if (m_markedComplete.contains(taskId)) {
        m_markedComplete.removeAll(taskId);
    } else {
        m_markedComplete << taskId;
        if (!m_selected.contains(taskId))
            m_selected << taskId;
    }
    pruneFamily(taskId);
    rebuild();
}

void AttributionSheetController::chooseUnlinked() {
    m_unlinked = true;
    m_selected.clear();
    m_markedComplete.clear();
    rebuild();
}

// A task is never chosen together with its parent or its subtasks: the last tap wins.
void AttributionSheetController::pruneFamily(const QString &taskId) {
    if (!m_container)
        return;
    // While the list is loading the family is unknown, and nothing is pruned.
    const std::optional<QList<Task>> &all = m_container->taskListProvider().value;
    if (!all)
        return;
    QStringList family;
    // Finds the parent if the task is a subtask, and its subtasks if it is a parent. With parent P
    // and subtasks A and B, tapping A drops P but keeps B; tapping P drops both A and B.
    for (const Task &t : *all) {
        if (t.id == taskId && t.parentId)
            family << *t.parentId;
        if (t.parentId && *t.parentId == taskId)
            family << t.id;
    }
    for (const QString &id : family) {
        m_selected.removeAll(id);
        m_markedComplete.removeAll(id);
    }
}

void AttributionSheetController::toggleExpanded(const QString &parentId) {
    // QSet::remove returns false when the id was not in the set, which here means the parent was
    // closed and is to open.
    if (!m_expandedParents.remove(parentId))
        m_expandedParents.insert(parentId);
    rebuild();
}

void AttributionSheetController::toggleFutureExpanded() {
    m_futureExpanded = !m_futureExpanded;
    rebuild();
}

void AttributionSheetController::toggleCompletedExpanded() {
    m_completedExpanded = !m_completedExpanded;
    rebuild();
}

QString AttributionSheetController::remark(const QString &taskId) const {
    // A task that has had no chip yet still answers with the draft's remark.
    return m_remarks.value(taskId, m_initialRemarks.value(taskId));
}

void AttributionSheetController::setRemark(const QString &taskId, const QString &text) {
    // No rebuild here: the text is read when the note is composed or a draft is taken.
    m_remarks.insert(taskId, text);
}

// --- The add row -------------------------------------------------------------------------------

void AttributionSheetController::setAdding(bool adding) {
    if (m_adding == adding)
        return;
    m_adding = adding;
    emit addingChanged();
}

void AttributionSheetController::setCreating(bool creating) {
    if (m_creating == creating)
        return;
    m_creating = creating;
    emit creatingChanged();
}

void AttributionSheetController::addTask(const QString &text) {
    runReportingFailure(addTaskAsync(text), QStringLiteral("Attribution task creation"));
}

// The text is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> AttributionSheetController::addTaskAsync(QString text) {
    const QString title = text.trimmed();
    if (title.isEmpty() || !m_container)
        co_return;
    QPointer<AttributionSheetController> self(this);
    setCreating(true);
    TaskRepository *tasks = m_container->taskRepoProvider();
    Task task;
    try {
        task = co_await tasks->create(title);
    } catch (...) {
        // The add row becomes usable again before the error goes on to addTask's failure
        // reporting.
        if (self)
            self->setCreating(false);
        throw;
    }
    if (!self)
        co_return;
    // Must come before the rebuild, so that lookupTask can find the new task for its chip.
    m_createdTasks.insert(task.id, task);
    if (!m_selected.contains(task.id))
        m_selected << task.id;
    m_unlinked = false;
    setAdding(false);
    rebuild();
    setCreating(false);
}

// --- Leaving the sheet -------------------------------------------------------------------------

AttributionDraft AttributionSheetController::snapshotDraft() const {
    // A later controller given this draft takes these remarks as its initial ones.
    return AttributionDraft{m_selected, m_markedComplete, m_futureExpanded, m_expandedParents, m_unlinked, m_remarks};
}

void AttributionSheetController::finish(AttributionSheetResult result) {
    // The first ending wins, so finished is emitted at most once, from here or from
    // closedWithoutResult.
    if (m_result || m_closedWithoutResult)
        return;
    m_result = std::move(result);
    emit finished();
}

void AttributionSheetController::closedWithoutResult() {
    if (m_result || m_closedWithoutResult)
        return;
    // m_result stays empty, so isFinished() remains false; the flag alone blocks a later finish.
    m_closedWithoutResult = true;
    emit finished();
}

void AttributionSheetController::popForEdit(const QString &taskId) {
    // A running harvest or discard decides how the sheet closes, so the row menu must not finish
    // it first.
    if (m_busy || !m_container)
        return;
    const std::optional<Task> task =
        lookupTask(taskId, m_container->activeTasksProvider(), m_container->taskListProvider().value);
    // A task that cannot be found leaves the sheet open.
    if (!task)
        return;
    finish(AttributionSheetResult{AttributionSheetResult::Kind::openEdit, {}, task, snapshotDraft()});
}

void AttributionSheetController::popForAddSub(const QString &parentId) {
    if (m_busy)
        return;
    finish(AttributionSheetResult{AttributionSheetResult::Kind::openAddSub, parentId, std::nullopt, snapshotDraft()});
}

void AttributionSheetController::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

bool AttributionSheetController::commitGuard() {
    // Marks alone are enough, since a task can be deselected after it was marked.
    if (!m_selected.isEmpty() || !m_markedComplete.isEmpty() || m_unlinked)
        return true;
    if (m_container)
        showWindowMessage(m_container->stringsProvider()->attributionNeedSelect(), kGuardMessageMs);
    return false;
}

// The action is taken by value so that it lives in this coroutine's frame. A lambda coroutine
// reaches its captures through the lambda object, which must therefore outlast the action's last
// step.
QCoro::Task<void> AttributionSheetController::closeAfter(AttributionSheetResult::Kind kind,
                                                         std::function<QCoro::Task<bool>()> action) {
    QPointer<AttributionSheetController> self(this);
    setBusy(true);
    bool carryOn = false;
    try {
        carryOn = co_await action();
    } catch (...) {
        // The sheet stays open with its choices; pressing the button again repeats the sequence.
        if (self)
            self->setBusy(false);
        throw;
    }
    // After false the sheet stays busy, so neither button can start another sequence.
    if (!carryOn || !self)
        co_return;
    setBusy(false);
    // Comes last because a handler of finished may let the controller go; no member is used
    // afterwards.
    finish(AttributionSheetResult{kind, {}, std::nullopt, {}});
}

void AttributionSheetController::harvest() {
    runReportingFailure(confirmAndRest(), QStringLiteral("Harvest"));
}

QCoro::Task<void> AttributionSheetController::confirmAndRest() {
    // A recorded result blocks a further harvest just as a running one does.
    if (m_busy || m_result || !m_container)
        co_return;
    if (!commitGuard())
        co_return;
    // Captured separately from this: the controller may be gone once the attribution is written,
    // and the lambda then uses only this pointer to start the timer.
    QPointer<AppContainer> container = m_container;
    co_await closeAfter(AttributionSheetResult::Kind::commit, [this, container]() -> QCoro::Task<bool> {
        co_await commitAttribution();
        if (!container)
            co_return false;
        // Reached only after the attribution and the completions have succeeded; an error there
        // skips it and keeps the sheet open.
        co_await container->timerProvider()->start();
        co_return true;
    });
}

QCoro::Task<void> AttributionSheetController::commitAttribution() {
    QPointer<AppContainer> container = m_container;
    const QList<Task> tasks = selectedTasksOf(container->activeTasksProvider(), container->taskListProvider().value);
    const std::optional<QString> note = composeAttributionNote(tasks, m_remarks);
    // Kept now: the sheet may rebuild while the writes run.
    const QStringList selected = m_selected;
    const QStringList marked = m_markedComplete;
    const QString sessionId = m_sessionId;
    // The attribution is written before any task is completed. With the tile for no task chosen,
    // the note and the selection are both empty.
    co_await container->timerProvider()->attribute(sessionId, note, selected);
    for (const QString &id : marked) {
        if (!container)
            co_return;
        // Fetched anew in each round, since the container may go away during any wait.
        TaskRepository *repo = container->taskRepoProvider();
        const std::optional<Task> task = co_await repo->getById(id);
        // The stored state decides, not the mark: a task already completed, such as a timer task
        // marked on opening, is skipped. After a failure partway, a repeated harvest completes
        // only the tasks still open. The container is checked again because getById was awaited in
        // between.
        if (task && !task->isCompleted && container)
            co_await container->taskRepoProvider()->complete(id);
    }
}

void AttributionSheetController::discard() {
    runReportingFailure(discardAsync(), QStringLiteral("Discarding the tomato"));
}

QCoro::Task<void> AttributionSheetController::discardAsync() {
    if (m_busy || m_result || !m_container)
        co_return;
    // Needs only the session's id; the selection, marks and remarks are not read. An error keeps
    // the sheet open with them unchanged.
    co_await closeAfter(AttributionSheetResult::Kind::abandon, [this]() -> QCoro::Task<bool> {
        co_await m_container->timerProvider()->abandonPending(m_sessionId);
        co_return true;
    });
}
