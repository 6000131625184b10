#pragma once

// Shared pieces of the history tab's tests: a container over a private database, and the
// records it reads, put as if pulled from the backend.

#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/container_rig.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace historytest {

// A completed 25-minute work session from `start`.
inline PomodoroSession workSession(const QString &id, const QDateTime &start,
                                   std::optional<QString> task = std::nullopt) {
    PomodoroSession s;
    s.id = id;
    s.taskId = std::move(task);
    s.type = QStringLiteral("work");
    s.status = QStringLiteral("completed");
    s.startedAt = start;
    s.endedAt = start.addSecs(1500);
    s.durationMinutes = 25;
    s.createdAt = start;
    s.updatedAt = start;
    return s;
}

// A task created at `createdAt`, completed at `completedAt` when there is one.
inline Task task(const QString &id, const QString &title, const QString &tags,
                 std::optional<QDateTime> completedAt, const QDateTime &createdAt) {
    Task t;
    t.id = id;
    t.title = title;
    t.tags = tags.isEmpty() ? std::nullopt : std::optional<QString>(tags);
    t.isCompleted = completedAt.has_value();
    t.completedAt = completedAt;
    t.createdAt = createdAt;
    t.updatedAt = t.createdAt;
    return t;
}

// The container, with the records put in as if pulled from the backend.
template <typename Auth> struct Store : ContainerRig<Auth> {
    void put(const Task &t) { await(this->container->taskRepoProvider()->applyFromRemote(t.toCompanion())); }
    void put(const PomodoroSession &s) {
        await(this->container->pomodoroRepoProvider()->applyFromRemote(s.toCompanion()));
    }
};

} // namespace historytest
