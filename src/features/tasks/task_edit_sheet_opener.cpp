#include "features/tasks/task_edit_sheet_opener.h"

#include "core/signal_wait.h"
#include "data/repositories/repeat_rules.h"
#include "data/repositories/task_repository.h"

#include <QCoroQml>

using namespace Qt::Literals::StringLiterals;

TaskEditSheetOpener::TaskEditSheetOpener(TaskEditServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)) {
    // QML reads the editor's results (QCoro::QmlTask) with .then().
    static const bool qmlTasks = (QCoro::Qml::registerTypes(), true);
    Q_UNUSED(qmlTasks);
}

TaskEditSheetOpener::~TaskEditSheetOpener() = default;

void TaskEditSheetOpener::attachHost(QObject *host) {
    if (m_host == host)
        return;
    m_host = host;
    if (host)
        connect(host, &QObject::destroyed, this, [this] { emit hostAttachedChanged(); });
    emit hostAttachedChanged();
}

void TaskEditSheetOpener::answerRepeatScope(int mode) {
    m_scopeAnswer = mode;
    emit repeatScopeAnswered();
}

QCoro::Task<void> TaskEditSheetOpener::showTaskEditSheet(std::optional<Task> existing,
                                                         std::optional<QString> parentId) {
    if (!hostAttached())
        co_return;
    QPointer<TaskEditSheetOpener> self(this);
    std::optional<RepeatEditMode> scope;
    if (existing && !parentId && repeatrules::isRepeating(existing->repeatType)) {
        m_scopeAnswer.reset();
        emit repeatScopeRequested();
        if (!m_scopeAnswer)
            co_await SignalWait(this, &TaskEditSheetOpener::repeatScopeAnswered);
        if (!self || !self->hostAttached())
            co_return;
        const int answer = self->m_scopeAnswer.value_or(-1);
        if (answer == int(RepeatEditMode::templateSeries)) {
            TaskRepository *tasks = m_services.tasks;
            const std::optional<Task> templateRow =
                tasks ? co_await tasks->getById(existing->repeatTemplateId.value_or(existing->id))
                      : std::nullopt;
            if (!self || !self->hostAttached())
                co_return;
            if (templateRow) {
                existing = templateRow;
                scope = RepeatEditMode::templateSeries;
            } else {
                scope = RepeatEditMode::thisInstance;
            }
        } else if (answer == int(RepeatEditMode::thisInstance)) {
            scope = RepeatEditMode::thisInstance;
        } else {
            co_return;
        }
    }

    // One editor at a time: a second request (a link while the sheet is open) replaces the first.
    if (m_current)
        m_current->close();
    // Freed when the sheet that shows it lets it go (releaseEditor).
    auto *editor = new TaskEditSheetState(m_services, std::move(existing), std::move(parentId), scope, this);
    m_current = editor;
    emit currentChanged();
    emit editorRequested(editor);
    // The sheet frees the editor as soon as it has closed: the wait ends on either.
    if (editor->isOpen())
        co_await SignalWait(editor, &TaskEditSheetState::closed);
    if (self && self->m_current == editor) {
        self->m_current = nullptr;
        emit self->currentChanged();
    }
}

TaskEditSheetState *TaskEditSheetOpener::restingEditor() {
    if (!m_resting) {
        m_resting = new TaskEditSheetState(m_services, std::nullopt, std::nullopt, std::nullopt, this);
        m_resting->close();
    }
    return m_resting;
}

void TaskEditSheetOpener::releaseEditor(TaskEditSheetState *editor, QObject *sheet) {
    if (!editor || editor == m_resting || editor->parent() != this)
        return;
    QPointer<TaskEditSheetState> guarded(editor);
    const auto free = [guarded, sheet = QPointer<QObject>(sheet)] {
        if (!guarded)
            return;
        if (sheet)
            connect(sheet.data(), &QObject::destroyed, guarded.data(), &QObject::deleteLater);
        else
            guarded->deleteLater();
    };
    if (editor->isOpen())
        connect(editor, &TaskEditSheetState::closed, editor, free, Qt::SingleShotConnection);
    else
        free();
}

void TaskEditSheetOpener::closePopupsIn(QObject *sheet) const {
    if (!sheet)
        return;
    const auto closeUnder = [](const auto &self, QObject *at) -> void {
        for (QObject *child : at->children()) {
            if (child->inherits("QQuickPopup") && child->property("visible").toBool())
                QMetaObject::invokeMethod(child, "close");
            self(self, child);
        }
    };
    closeUnder(closeUnder, sheet);
}

QCoro::QmlTask TaskEditSheetOpener::showTaskEditSheet(const QString &existingId, const QString &parentId) {
    return showById(existingId, parentId);
}

QCoro::Task<void> TaskEditSheetOpener::showById(QString existingId, QString parentId) {
    QPointer<TaskEditSheetOpener> self(this);
    std::optional<Task> existing;
    if (!existingId.isEmpty()) {
        if (!m_services.tasks)
            co_return;
        existing = co_await m_services.tasks->getById(existingId);
        if (!self || !existing || existing->deletedAt)
            co_return;
    }
    co_await showTaskEditSheet(existing,
                               parentId.isEmpty() ? std::nullopt : std::optional<QString>(parentId));
}
