/*
 * Runs the loop that shows an attribution sheet for one session and reopens it from the returned
 * draft after each visit to the task editor. The shell's signal starts the coroutine, which
 * publishes a new controller through `m_sheet`, sleeps until that controller reports `finished`,
 * and reads its result to decide whether to go round again. `m_running` admits one loop at a time,
 * while `m_stopped` tells a suspended loop to open no further sheet.
 */
#include "app/attribution_sheet_driver.h"

#include "app/attribution_sheet_controller.h"
#include "app/main_shell_controller.h"
#include "core/error_text.h"
#include "core/providers.h"
#include "core/settings_notifier.h"
#include "core/signal_wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>

AttributionSheetDriver::AttributionSheetDriver(AppContainer *container, MainShellController *shell, QObject *parent)
    : QObject(parent), m_container(container), m_shell(shell) {
    if (shell)
        connect(shell, &MainShellController::attributionSheetRequested, this,
                [this](const QString &sessionId) { showAttributionSheet(sessionId); });
}

AttributionSheetDriver::~AttributionSheetDriver() {
    stop();
}

AttributionSheetController *AttributionSheetDriver::sheet() const {
    return m_sheet;
}

bool AttributionSheetDriver::focusLockApplies() const {
    if (!m_container)
        return false;
    const std::optional<AppSettings> &settings = m_container->settingsProvider()->value();
    // Both settings count with their defaults while they load.
    const bool force = !settings || settings->forceFocusOnPhaseEnd;
    const QString mode = settings ? settings->pomodoroNotifyMode : QStringLiteral("foreground");
    // An empty stored mode counts as foreground, the same reading the shell gives it.
    return force && (mode.isEmpty() || mode == QLatin1String("foreground"));
}

void AttributionSheetDriver::stop() {
    // The flag goes up before the sheet is closed, so the loop finds it set whenever the close
    // resumes it.
    m_stopped = true;
    if (m_sheet)
        m_sheet->closedWithoutResult();
}

QCoro::Task<void> AttributionSheetDriver::showAttributionSheet(QString sessionId) {
    if (m_running || !m_container)
        co_return;
    // The driver can be destroyed during either wait below, so `self` is tested after each one
    // before a member is touched.
    QPointer<AttributionSheetDriver> self(this);
    m_running = true;
    m_stopped = false;
    // Decided once for the whole loop: a settings change while the sheet is open can neither
    // strand a lock taken here nor release one that was not.
    const bool locked = focusLockApplies() && m_shell;
    if (locked) {
        m_shell->setFocusLocked(true);
        m_shell->engageFocusLock();
    }

    std::optional<AttributionDraft> draft;
    while (self && !m_stopped && m_container) {
        auto *sheet = new AttributionSheetController(m_container, sessionId, draft, this);
        m_sheet = sheet;
        emit sheetChanged();
        co_await SignalWait(sheet, &AttributionSheetController::finished);
        if (!self) {
            co_return;
        }
        const std::optional<AttributionSheetResult> result = sheet->result();
        // The property is cleared and announced before the sheet is deleted, so QML can let go of
        // it first.
        m_sheet = nullptr;
        emit sheetChanged();
        sheet->deleteLater();
        // Nothing keeps the keyboard focus of a sheet that is gone.
        if (QGuiApplication::focusObject() && m_shell && m_shell->window())
            if (auto *qw = qobject_cast<QQuickWindow *>(m_shell->window()))
                if (qw->activeFocusItem())
                    qw->activeFocusItem()->setFocus(false);
        if (!result)
            break;
        if (result->kind != AttributionSheetResult::Kind::openEdit &&
            result->kind != AttributionSheetResult::Kind::openAddSub)
            break;
        // The next pass hands this draft to a new sheet. Without an editor that happens at once.
        draft = result->draft;
        if (m_editor && !m_stopped) {
            TaskEditRequest request;
            if (result->kind == AttributionSheetResult::Kind::openEdit)
                request.existing = result->task;
            else
                request.parentId = result->parentId;
            try {
                co_await m_editor(request);
            } catch (...) {
                // A failing editor does not end the loop: the sheet still comes back with the
                // draft.
                qWarning().noquote() << QStringLiteral("Task editor failed: ") + exceptionText(std::current_exception());
            }
            if (!self)
                co_return;
        }
    }

    if (locked && m_shell) {
        m_shell->setFocusLocked(false);
        m_shell->releaseFocusLock();
    }
    m_running = false;
    emit loopFinished();
}
