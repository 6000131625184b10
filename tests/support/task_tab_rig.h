#pragma once

#include "data/repositories/task_repository.h"
#include "features/tasks/task_list_view_model.h"
#include "support/await.h"
#include "support/container_rig.h"
#include "support/fake_auth.h"
#include "support/wait_for.h"

#include <QStringList>
#include <QTest>

// The task tab's state over a container with a private database. `Self` says where the tab's
// view-model is (`viewModel()`) and how long its events take to settle (`settle()`).
template <typename Self> struct TaskTabRig : ContainerRig<FakeAuth> {
    TaskRepository *repo() { return container->taskRepoProvider(); }

    // Stores a task and waits until the tab lists it.
    Task add(const QString &title, TaskCreateOptions options = {}) {
        Task t = await(repo()->create(title, options));
        if (!waitFor([this, &t] { return listed(t.id); }))
            QTest::qFail("the tab never listed the task", __FILE__, __LINE__);
        self().settle();
        return t;
    }
    bool listed(const QString &id) const {
        const TaskGroups &g = self().viewModel()->groups();
        for (const QList<Task> *part : {&g.current, &g.future})
            for (const Task &x : *part)
                if (x.id == id)
                    return true;
        for (const QList<Task> &children : g.childrenByParent)
            for (const Task &x : children)
                if (x.id == id)
                    return true;
        return false;
    }
    QStringList currentTitles() const {
        QStringList out;
        for (const Task &t : self().viewModel()->groups().current)
            out << t.title;
        return out;
    }

private:
    Self &self() { return static_cast<Self &>(*this); }
    const Self &self() const { return static_cast<const Self &>(*this); }
};
