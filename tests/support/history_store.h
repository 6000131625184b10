#pragma once

// Shared pieces of the history tab's tests: a container over a private database, and the
// records it reads, put as if pulled from the backend.

#include "core/providers.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QString>

#include <memory>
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

// A container over a private database, signed in (or not) through `Auth`.
template <typename Auth> struct Store {
    TempHome home;
    Auth auth;
    std::unique_ptr<AppContainer> c;

    Store() {
        AppContainer::Options o;
        o.databasePath = home.databasePath();
        o.authService = &auth;
        c = std::make_unique<AppContainer>(std::move(o));
    }
    void put(const Task &t) { await(c->taskRepoProvider()->applyFromRemote(t.toCompanion())); }
    void put(const PomodoroSession &s) { await(c->pomodoroRepoProvider()->applyFromRemote(s.toCompanion())); }
};

} // namespace historytest
