#pragma once

// A finished tomato waiting for its attribution, over the timer rig's container, and the sheet's
// controller for it.

#include "app/attribution_sheet_controller.h"
#include "data/repositories/task_repository.h"
#include "support/timer_fixture.h"

#include <QSignalSpy>
#include <QtTest>

namespace attributiontest {

using timertest::local;

struct Tomato {
    timertest::Rig rig;
    TimerEngine *engine = nullptr;
    QString sessionId;

    explicit Tomato(const QDateTime &start = local(2024, 3, 14, 10, 0)) : rig(start) {}

    // Builds the engine; `timerTask` is the task the timer runs for, restored from the stored keys.
    void startEngine(std::optional<QString> timerTask = std::nullopt) {
        if (engine)
            return;
        if (timerTask) {
            rig.store(TimerKeys::phase, QStringLiteral("work"));
            rig.store(TimerKeys::status, QStringLiteral("idle"));
            rig.store(TimerKeys::activeTaskId, *timerTask);
        }
        engine = rig.engine();
    }

    TaskRepository *tasks() { return rig.container->taskRepoProvider(); }
    Task create(const QString &title, std::optional<QString> parent = std::nullopt,
                std::optional<QDateTime> deadline = std::nullopt) {
        TaskCreateOptions o;
        o.parentId = parent;
        o.deadline = deadline;
        return testsupport::await(tasks()->create(title, o));
    }
    Task task(const QString &id) { return *testsupport::await(tasks()->getById(id)); }

    // Runs one work period to its end: the tomato is then pending.
    // `during` runs 100 seconds into the period.
    void finishWork(std::optional<QString> timerTask = std::nullopt, std::function<void()> during = {}) {
        startEngine(timerTask);
        testsupport::await(engine->start());
        if (during) {
            rig.ticker->fire(100);
            during();
        }
        rig.runToEnd();
        sessionId = engine->state().pendingAttributionSessionId.value_or(QString());
    }
    // Waits until the task list shows every write so far.
    void waitForTaskList() {
        const auto rows = testsupport::await(rig.container->dbProvider()->customSelect(
            QStringLiteral("SELECT COUNT(*) AS n FROM tasks WHERE deleted_at IS NULL AND is_template = 0")));
        const int expected = rows.first().value(QStringLiteral("n")).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(rig.container->taskListProvider().hasData() &&
                                     rig.container->taskListProvider().value->size() == expected,
                                 5000);
        settleEvents();
    }
    static void settleEvents() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<AttributionSheetController> sheet(std::optional<AttributionDraft> draft = std::nullopt) {
        waitForTaskList();
        auto c = std::make_unique<AttributionSheetController>(rig.container.get(), sessionId, draft);
        if (!c->sessionWindowKnown()) {
            QSignalSpy loaded(c.get(), &AttributionSheetController::sessionWindowLoaded);
            loaded.wait(5000);
        }
        return c;
    }
    // Waits until the sheet closes.
    static bool waitFinished(AttributionSheetController *c) {
        if (c->isFinished())
            return true;
        QSignalSpy spy(c, &AttributionSheetController::finished);
        return spy.wait(5000);
    }
};

} // namespace attributiontest
