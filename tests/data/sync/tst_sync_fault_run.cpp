#include "support/sync_fixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace synctest;

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kLinks = QStringLiteral("session_attributions");

// The app's own runs are started without waiting and their failures dropped.
QCoro::Task<void> runDropped(SupabaseSyncService *sync) {
    // Under injected faults a failed run is a normal outcome, so the exception ends here and does
    // not abort the test. The coroutine keeps the raw pointer across its wait, so the service must
    // outlive it even when the caller does not wait.
    try {
        co_await sync->syncNow();
    } catch (...) {
    }
}

// Works on a copy and resets the field to its default state, so two companions that differ only in
// when they were synced compare as equal.
template <typename C> C withoutSyncStamps(C c) {
    c.syncedAt = decltype(c.syncedAt)();
    return c;
}

// The form of a local task that can be set against a backend row. The snapshot uses it too, so a
// new sync stamp alone does not count as a change between rounds.
TasksCompanion localTask(const Task &t) {
    TasksCompanion c = withoutSyncStamps(t.toCompanion());
    c.lastRemindedAt = decltype(c.lastRemindedAt)(); // a device-local mark, never sent
    return c;
}

// Result for one device. rows counts local rows of the three tables, with or without a backend
// partner; ties counts unequal rows whose update times share the same second, and differences
// holds the rest as text.
struct Comparison {
    int rows = 0;
    int ties = 0;
    QStringList differences;
};

} // namespace

// Two devices of one user, a backend that fails, delays and drops at random, offline edits and
// crossing runs; afterwards both devices sync in turn until nothing moves, and must then agree
// with the backend row for row.
class TestSyncFaultRun : public QObject {
    Q_OBJECT
private slots:
    void devicesConvergeAfterRandomFaults_data() {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 7") << quint32(7);
        QTest::newRow("seed 1234") << quint32(1234);
    }
    void devicesConvergeAfterRandomFaults() {
        QFETCH(quint32, seed);
        // Starting a day back keeps the fake clock behind real time for the whole test: 80 steps
        // of at most 2 seconds and 12 rounds of 2 seconds add up to 184 seconds. The next line
        // drops the milliseconds, so the clock stands on whole seconds throughout.
        QDateTime fakeNow = QDateTime::currentDateTime().addDays(-1);
        fakeNow = QDateTime::fromSecsSinceEpoch(fakeNow.toSecsSinceEpoch());
        // The lambda holds a reference, so later changes to fakeNow take effect at once. fakeNow
        // is declared before the clock and the backend and therefore outlives both.
        ScopedClock clock([&fakeNow] { return fakeNow; });
        StandInBackend backend;
        backend.setClock([&fakeNow] { return fakeNow.toUTC(); });
        QVERIFY(backend.start());
        const QString userId = backend.createUser(QStringLiteral("a@example.com"));

        BackendConfig config = configFor(backend);
        // Must stay below the injected delay of 1000 ms, or delayed requests would merely be slow
        // and never time out.
        config.requestTimeoutMs = 700;
        Device a(config, QStringLiteral("a"));
        Device b(config, QStringLiteral("b"));
        Device *devices[2] = {&a, &b};
        for (Device *d : devices) {
            await(d->client->initialize());
            d->signIn(backend.createSession(userId));
            d->sync->startRealtime(userId);
        }
        // One channel per device. Faults are switched on only after both have joined, so they
        // cannot upset the set-up.
        QVERIFY(waitFor([&] { return backend.joinedChannelCount() == 2; }));

        // The seed fixes the sequence of drawn numbers for the operations, and the backend gets
        // the same seed for its faults. Real waits and timeouts still depend on the machine, so
        // the timing can differ between two runs with one seed.
        QRandomGenerator random(seed);
        StandInBackend::RandomFaults faults;
        faults.seed = seed;
        faults.percent = 20;
        faults.maxFaults = 40;
        faults.delayMs = 1000; // past the client's limit
        faults.dropWebSockets = true;
        backend.setRandomFaults(faults);

        // These sets only grow. A deleted task stays in createdTasks, because its row is still
        // expected on the backend and on both devices at the end.
        QSet<QString> createdTasks;
        QSet<QString> createdSessions;
        QSet<QPair<QString, QString>> createdLinks;
        bool offline[2] = {false, false};
        QList<QString> taskIds;
        QElapsedTimer wall;
        wall.start();
        constexpr int kSteps = 80;
        // The wall-clock limit ends a slow run early. The later checks hold for any number of
        // steps, since they use what was really created.
        for (int step = 0; step < kSteps && wall.elapsed() < 40000; ++step) {
            const int which = random.bounded(2);
            Device &d = *devices[which];
            const int op = random.bounded(100);
            // op picks the action by range: 47, for example, passes the tests for 18 and 45 and
            // lands below 52, which toggles completion. While there is no task yet, the step
            // creates one whatever was drawn, so the picks from taskIds below never meet an empty
            // list.
            if (op < 18 || taskIds.isEmpty()) {
                const Task t = await(d.tasks->create(QStringLiteral("Task %1 #t%2").arg(step).arg(random.bounded(3))));
                createdTasks.insert(t.id);
                taskIds << t.id;
            } else if (op < 45) {
                const QString id = taskIds.at(random.bounded(int(taskIds.size())));
                // taskIds is shared by both devices, so the id may belong to a task that the other
                // device made and this one has not received yet. Such a step does nothing.
                if (d.task(id)) {
                    TasksCompanion edit;
                    edit.title = QStringLiteral("Edit %1 on %2").arg(step).arg(which ? "b" : "a");
                    await(d.tasks->update(id, edit));
                }
            } else if (op < 52) {
                const QString id = taskIds.at(random.bounded(int(taskIds.size())));
                if (const auto t = d.task(id)) {
                    if (t->isCompleted)
                        await(d.tasks->uncomplete(id));
                    else
                        await(d.tasks->complete(id));
                }
            } else if (op < 55) {
                await(d.tasks->deleteTask(taskIds.at(random.bounded(int(taskIds.size())))));
            } else if (op < 65) {
                const QString taskId = taskIds.at(random.bounded(int(taskIds.size())));
                if (d.task(taskId)) {
                    const QString sid = await(d.sessions->startSession(25, taskId, QStringLiteral("work")));
                    createdSessions.insert(sid);
                    await(d.sessions->completeSession(sid));
                    // setAttribute returns the ids of the tasks whose links changed. Their
                    // pomodoro count is set from the links this device holds, not raised by one,
                    // so repeating the step would give the same number.
                    for (const QString &changed : await(d.attributions->setAttribute(sid, {taskId})))
                        await(d.tasks->setCompletedPomodoros(changed, await(d.attributions->countLiveForTask(changed))));
                    createdLinks.insert({sid, taskId});
                }
            } else if (op < 90) {
                if (!offline[which]) {
                    // One time in four a run is started and its task discarded, so the awaited run
                    // below begins while the first may still be under way.
                    if (random.bounded(4) == 0)
                        runDropped(d.sync.get()); // crosses the next run
                    await(runDropped(d.sync.get()), 20000);
                }
            } else {
                // Offline here means no realtime and no sync runs from this loop; the local edits
                // above go on and pile up for a later run.
                offline[which] = !offline[which];
                if (offline[which])
                    d.sync->stopRealtime();
                else
                    d.sync->startRealtime(userId);
            }
            // Adds 0, 1 or 2 seconds. With 0, edits on both devices can carry the same second,
            // which is how the ties counted at the end can arise.
            fakeNow = fakeNow.addSecs(random.bounded(3));
            QTest::qWait(random.bounded(30));
        }

        // The faults stop; both devices come online and sync in turn until nothing moves.
        backend.stopRandomFaults();
        backend.clearFaults();
        // Restarts realtime just for devices that ended the loop offline. The wait below also
        // gives the other ones time to rejoin if a fault dropped their socket.
        for (int i = 0; i < 2; ++i) {
            if (offline[i])
                devices[i]->sync->startRealtime(userId);
        }
        QVERIFY(waitFor([&] { return backend.joinedChannelCount() == 2; }, 10000));
        // One sorted list of the backend's rows, the ids of tasks still to be sent and the local
        // tasks of both devices. Sorting makes two snapshots equal whenever their content is,
        // whatever order the rows came in.
        auto snapshot = [&] {
            QStringList out;
            for (const QString &table : {kTasks, kSessions, kLinks})
                for (const QJsonObject &row : backend.rows(table))
                    out << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
            for (Device *d : devices) {
                for (const Task &t : await(d->tasks->getPendingSync()))
                    out << t.id;
                for (const Task &t : allTasks(*d))
                    out << localTask(t).toString();
            }
            out.sort();
            return out;
        };
        int rounds = 0;
        QStringList before = snapshot();
        for (;;) {
            // The count rises first, so the twelfth round may still settle and a thirteenth fails.
            // If round 1 changes something and round 2 does not, the loop ends with rounds at 2.
            QVERIFY2(++rounds <= 12, "the devices keep changing after the faults stopped");
            fakeNow = fakeNow.addSecs(2);
            for (Device *d : devices) {
                // Called without runDropped, so an error is not swallowed now that the faults are
                // off.
                await(d->sync->syncNow(), 20000);
                QTest::qWait(150); // realtime echoes
            }
            const QStringList after = snapshot();
            // An unchanged snapshot is not enough: a row that stays unsent would look the same in
            // each round, so both pending counts must be zero as well.
            if (after == before && a.pendingCount() == 0 && b.pendingCount() == 0)
                break;
            before = after;
        }

        // Everything either device made is on the backend, once.
        for (const QString &id : createdTasks)
            QVERIFY2(backend.row(kTasks, QJsonObject{{"id", id}}), qPrintable(id));
        for (const QString &id : createdSessions)
            QVERIFY2(backend.row(kSessions, QJsonObject{{"id", id}}), qPrintable(id));
        for (const auto &[sid, tid] : createdLinks)
            QVERIFY(backend.row(kLinks, QJsonObject{{"session_id", sid}, {"task_id", tid}}));
        // With each noted id found above, equal sizes show that the backend holds no further rows.
        QCOMPARE(backend.rows(kTasks).size(), createdTasks.size());
        QCOMPARE(backend.rows(kSessions).size(), createdSessions.size());
        QCOMPARE(backend.rows(kLinks).size(), createdLinks.size());

        // Every local row equals the backend's, but for ties of the conflict rule.
        int ties = 0;
        for (Device *d : devices) {
            const Comparison c = compareWithBackend(*d, backend);
            QVERIFY2(c.differences.isEmpty(), qPrintable(c.differences.join(QLatin1Char('\n'))));
            // The comparison walks local rows only and would not notice one the device lacks; this
            // count does. With 10 tasks, 4 sessions and 4 links, each device must hold 18 rows.
            QCOMPARE(c.rows, createdTasks.size() + createdSessions.size() + createdLinks.size());
            ties += c.ties;
        }
        qDebug().noquote() << QStringLiteral("fault run seed %1: %2 faults, %3 rounds, %4 ties, %5 tasks, %6 sessions")
                                  .arg(seed)
                                  .arg(backend.randomFaultsInjected())
                                  .arg(rounds)
                                  .arg(ties)
                                  .arg(createdTasks.size())
                                  .arg(createdSessions.size());
        // Without a single fault the run would pass without having tested recovery.
        QVERIFY(backend.randomFaultsInjected() > 0);
    }

private:
    // Takes the ids straight from the table and loads each in full. The lookup result is
    // dereferenced unchecked, so it must find every id the query returns.
    static QList<Task> allTasks(Device &d) {
        QList<Task> out;
        const auto rows = await(d.db->customSelect(QStringLiteral("SELECT id FROM tasks ORDER BY id")));
        for (const QVariantMap &r : rows)
            out << *d.task(r.value(QStringLiteral("id")).toString());
        return out;
    }

    static Comparison compareWithBackend(Device &d, StandInBackend &backend) {
        Comparison c;
        // The readers need a sync time; its value does not matter, as withoutSyncStamps removes it
        // again.
        const QDateTime any = QDateTime::currentDateTimeUtc();
        const auto note = [&c](bool tie, const QString &what) {
            if (tie)
                ++c.ties;
            else
                c.differences << what;
        };
        for (const Task &t : allTasks(d)) {
            ++c.rows;
            const auto remote = backend.row(kTasks, QJsonObject{{"id", t.id}});
            if (!remote) {
                c.differences << QStringLiteral("task %1 missing remotely").arg(t.id);
                continue;
            }
            const TasksCompanion r = withoutSyncStamps(syncrows::readTask(*remote, any));
            // Update times are compared in whole seconds. "Edit 7 on a" against "Edit 8 on b" is a
            // tie if both carry 08:30:00, but a difference if one carries 08:30:02.
            if (!(r == localTask(t)))
                note(r.updatedAt.value().toSecsSinceEpoch() == t.updatedAt.toSecsSinceEpoch(),
                     QStringLiteral("task differs:\n local  %1\n remote %2").arg(localTask(t).toString(), r.toString()));
        }
        const auto sessions = await(d.db->customSelect(QStringLiteral("SELECT id FROM pomodoro_sessions")));
        for (const QVariantMap &row : sessions) {
            ++c.rows;
            const PomodoroSession s = *d.session(row.value(QStringLiteral("id")).toString());
            const auto remote = backend.row(kSessions, QJsonObject{{"id", s.id}});
            if (!remote) {
                c.differences << QStringLiteral("session %1 missing remotely").arg(s.id);
                continue;
            }
            const auto r = withoutSyncStamps(syncrows::readSession(*remote, any));
            const auto l = withoutSyncStamps(s.toCompanion());
            if (!(r == l))
                note(r.updatedAt.value().toSecsSinceEpoch() == s.updatedAt.toSecsSinceEpoch(),
                     QStringLiteral("session differs:\n local  %1\n remote %2").arg(l.toString(), r.toString()));
        }
        const auto links = await(d.db->customSelect(QStringLiteral("SELECT session_id, task_id FROM session_attributions")));
        for (const QVariantMap &row : links) {
            // Counted before the backend lookup, so a link missing there still enters the row
            // total and is reported as a difference, never as a tie.
            ++c.rows;
            const QString sid = row.value(QStringLiteral("session_id")).toString();
            const QString tid = row.value(QStringLiteral("task_id")).toString();
            const SessionAttribution a = *await(d.attributions->getBySessionAndTask(sid, tid));
            const auto remote = backend.row(kLinks, QJsonObject{{"session_id", sid}, {"task_id", tid}});
            if (!remote) {
                c.differences << QStringLiteral("link %1/%2 missing remotely").arg(sid, tid);
                continue;
            }
            const auto r = withoutSyncStamps(syncrows::readAttribution(*remote, any));
            const auto l = withoutSyncStamps(a.toCompanion());
            if (!(r == l))
                note(r.updatedAt.value().toSecsSinceEpoch() == a.updatedAt.toSecsSinceEpoch(),
                     QStringLiteral("link differs:\n local  %1\n remote %2").arg(l.toString(), r.toString()));
        }
        return c;
    }
};

QTEST_GUILESS_MAIN(TestSyncFaultRun)
#include "tst_sync_fault_run.moc"
