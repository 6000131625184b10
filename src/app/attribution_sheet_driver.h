#pragma once

#include "app/attribution_draft.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppContainer;
class AttributionSheetController;
class MainShellController;

// What the task editor is opened for from the sheet: an existing task, or a new subtask.
struct TaskEditRequest {
    std::optional<Task> existing;
    std::optional<QString> parentId;
};

// Takes a finished tomato through the attribution sheet: engages the focus lock when the settings
// ask for it, shows the sheet, and after a visit to the task editor shows it again from the
// draft, until the tomato is harvested or discarded (or the sheet is closed from outside). The
// QML shell shows `sheet` while it is set.
class AttributionSheetDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The attribution sheet's driver is made at start-up.")
    Q_PROPERTY(AttributionSheetController *sheet READ sheet NOTIFY sheetChanged)

public:
    // Opens the task editor and completes when it has closed (at once when nothing opens).
    using OpenTaskEditor = std::function<QCoro::Task<void>(TaskEditRequest)>;

    // `shell` (may be none) asks for the sheet and holds the focus lock.
    AttributionSheetDriver(AppContainer *container, MainShellController *shell, QObject *parent = nullptr);
    ~AttributionSheetDriver() override;

    // None: the editor cannot be opened, and the sheet comes back at once.
    void setTaskEditor(OpenTaskEditor editor) { m_editor = std::move(editor); }

    AttributionSheetController *sheet() const;
    bool running() const { return m_running; }

    // The loop for one tomato. A request while a loop runs is ignored.
    QCoro::Task<void> showAttributionSheet(QString sessionId);
    // Stops the loop: the sheet shown now closes without a result, and none opens again.
    void stop();

signals:
    void sheetChanged();
    // The loop ended (for tests and diagnostics).
    void loopFinished();

private:
    bool focusLockApplies() const;

    QPointer<AppContainer> m_container;
    QPointer<MainShellController> m_shell;
    OpenTaskEditor m_editor;
    QPointer<AttributionSheetController> m_sheet;
    bool m_running = false;
    bool m_stopped = false;
};
