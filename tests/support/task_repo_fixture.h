#pragma once

#include "core/notification_service.h"
#include "data/repositories/task_repository.h"
#include "support/fake_auth.h"
#include "support/store_fixture.h"

#include <QSignalSpy>

// A private database, user and reminder service around one task repository.
struct TaskRepoFixture {
    storetest::Db db;
    FakeAuth auth;
    NotificationService reminders;
    TaskRepository repo{db.get(), &auth, &reminders};
    QSignalSpy spy{&repo, &TaskRepository::writes};

    // The write events delivered since the last call.
    int takeEvents() {
        settleEvents();
        const int n = int(spy.count());
        spy.clear();
        return n;
    }
    Task row(const QString &id) {
        const std::optional<Task> t = await(repo.getById(id));
        if (!t)
            throw std::runtime_error("no such task");
        return *t;
    }
    int rowCount() { return db.value(QStringLiteral("SELECT COUNT(*) FROM tasks")).toInt(); }
};
