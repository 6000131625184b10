// Harvesting and discarding a finished tomato: the note rule, the guard, the commit sequence, and
// that Harvest and Discard never both run nor run twice.

#include "support/attribution_fixture.h"

#include "core/notification_service.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "l10n/app_localizations.h"

using namespace attributiontest;
using testsupport::await;

namespace {

// Builds a Task in memory only, for the note rule. Empty tags leave the field as a new Task has
// it, and a parent id alone makes it a subtask: no task "p" needs to exist.
Task plainTask(const QString &id, const QString &title, const QString &tags = {}, bool subtask = false) {
    Task t;
    t.id = id;
    t.title = title;
    if (!tags.isEmpty())
        t.tags = tags;
    if (subtask)
        t.parentId = QStringLiteral("p");
    return t;
}

// Reads the link rows straight from the database, past the repositories, and skips those marked
// deleted. The order is by task id, not by selection, so a test with several links has to sort
// what it expects.
QStringList linkedTasks(Tomato &t) {
    const auto rows = await(t.rig.container->dbProvider()->customSelect(
        QStringLiteral("SELECT task_id FROM session_attributions WHERE session_id = ? AND deleted_at IS NULL "
                       "ORDER BY task_id"),
        {t.sessionId}));
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids << row.value(QStringLiteral("task_id")).toString();
    return ids;
}

// Counts break rows in the whole table, whatever their status, so a break started twice shows as
// 2.
int breakSessions(Tomato &t) {
    const auto rows = await(t.rig.container->dbProvider()->customSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM pomodoro_sessions WHERE type = 'break'")));
    return rows.first().value(QStringLiteral("n")).toInt();
}

} // namespace

// Apart from noteRule, the tests follow one order: create tasks, finish a work phase, open the
// sheet, choose, then press. Harvest and discard go on after the call returns, so waitFinished has
// to come before the stored rows are read.
class TstAttributionHarvest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { timertest::pinTimeZone(); }

    void noteRule_data() {
        QTest::addColumn<QList<Task>>("tasks");
        QTest::addColumn<QHash<QString, QString>>("remarks");
        QTest::addColumn<std::optional<QString>>("note");
        const Task report = plainTask("r", "Report", "work");
        const Task email = plainTask("e", "Email");
        const Task outline = plainTask("o", "Outline", "ignored", true);
        // Tags come first with a "#", the remark is appended to the title as typed, and " + "
        // joins the tasks. Email has no remark of its own but is still named, because Report has
        // one.
        QTest::newRow("tags, blank-led remark, no remark")
            << QList<Task>{report, email} << QHash<QString, QString>{{"r", " draft"}}
            << std::optional<QString>("#work Report draft + Email");
        // The subtask's tag "ignored" stays out of the note, and no blank is put between title and
        // remark: "Outline" and "!" give "Outline!".
        QTest::newRow("remark glued to a subtask title")
            << QList<Task>{outline} << QHash<QString, QString>{{"o", "!"}} << std::optional<QString>("Outline!");
        // Remarks of blanks count as none, and titles alone make no note: the result is nullopt,
        // not an empty string.
        QTest::newRow("only blanks") << QList<Task>{report, email}
                                     << QHash<QString, QString>{{"r", "  "}, {"e", ""}} << std::optional<QString>();
        QTest::newRow("no tasks") << QList<Task>{} << QHash<QString, QString>{{"r", "x"}} << std::optional<QString>();
        // The remark for "r" is in the hash, but only Email is chosen, so nothing is left to note.
        QTest::newRow("remark of a task not chosen")
            << QList<Task>{email} << QHash<QString, QString>{{"r", "gone"}} << std::optional<QString>();
    }
    void noteRule() {
        QFETCH(QList<Task>, tasks);
        using Remarks = QHash<QString, QString>;
        // The alias is needed because the comma in QHash<QString, QString> would split the macro's
        // arguments.
        QFETCH(Remarks, remarks);
        QFETCH(std::optional<QString>, note);
        QCOMPARE(composeAttributionNote(tasks, remarks), note);
    }

    void harvestWritesAndStartsTheBreak() {
        Tomato t;
        const Task report = t.create("Report #work");
        const Task email = t.create("Email");
        const Task chores = t.create("Chores");
        t.finishWork();
        auto sheet = t.sheet();
        sheet->toggleSelected(report.id);
        sheet->toggleSelected(email.id);
        // Marked, then tapped off: completed at harvest without the tomato.
        sheet->toggleMarkedComplete(chores.id);
        // Marking a task also selects it, so this toggle takes Chores out of the selection while
        // its mark stays.
        sheet->toggleSelected(chores.id);
        QCOMPARE(sheet->selectedIds(), (QStringList{report.id, email.id}));
        QCOMPARE(sheet->markedIds(), (QStringList{chores.id}));
        sheet->setRemark(report.id, " draft");

        QSignalSpy writes(t.rig.sessions(), &PomodoroRepository::writes);
        sheet->harvest();
        QVERIFY(Tomato::waitFinished(sheet.get()));
        QCOMPARE(sheet->result()->kind, AttributionSheetResult::Kind::commit);

        const PomodoroSession s = *t.rig.session(t.sessionId);
        QCOMPARE(s.status, QString("completed"));
        // The session row itself holds only the first selected task; the link rows below hold
        // both.
        QCOMPARE(s.taskId, std::optional<QString>(report.id));
        QCOMPARE(s.note, std::optional<QString>("#work Report draft + Email"));
        QStringList expected{report.id, email.id};
        expected.sort();
        QCOMPARE(linkedTasks(t), expected);
        QCOMPARE(t.task(report.id).completedPomodoros, 1);
        QCOMPARE(t.task(email.id).completedPomodoros, 1);
        QCOMPARE(t.task(chores.id).completedPomodoros, 0);
        QVERIFY(t.task(chores.id).isCompleted);
        QVERIFY(!t.task(report.id).isCompleted);
        // A harvest clears the pending attribution and goes straight on to the break, so the
        // engine is running in the rest phase.
        QVERIFY(!t.engine->state().pendingAttributionSessionId);
        QCOMPARE(t.engine->state().status, TimerStatus::running);
        QCOMPARE(t.engine->state().phase, TimerPhase::rest);
        QCOMPARE(breakSessions(t), 1);
    }

    void guardWantsAChoice() {
        Tomato t;
        t.finishWork();
        auto sheet = t.sheet();
        // The window's message bar.
        struct Area : MessageArea {
            QStringList shown;
            void showMessage(const QString &text, int) override { shown << text; }
            QColor primaryColor() const override { return {}; }
        } area;
        // The area is a local object, so it is uninstalled before the first check: a failing
        // QCOMPARE returns at once and would leave the key pointing at a dead object.
        notificationService().messengerKey.install(&area);
        sheet->harvest();
        Tomato::settleEvents();
        notificationService().messengerKey.uninstall(&area);
        // The message bar gets the text HTML-escaped, which matters here because the English text
        // contains quotation marks.
        QCOMPARE(area.shown,
                 QStringList{t.rig.container->stringsProvider()->attributionNeedSelect().toHtmlEscaped()});
        // A refused harvest leaves the sheet open and not busy, so the user can choose and press
        // again; the session stays pending and no break starts.
        QVERIFY(!sheet->isFinished());
        QVERIFY(!sheet->busy());
        QCOMPARE(t.engine->state().pendingAttributionSessionId, std::optional<QString>(t.sessionId));
        QCOMPARE(t.engine->state().status, TimerStatus::idle);
    }

    void unlinkedHarvest() {
        Tomato t;
        const Task a = t.create("A");
        t.finishWork(a.id);
        auto sheet = t.sheet();
        QCOMPARE(sheet->selectedIds(), (QStringList{a.id}));
        sheet->setRemark(a.id, "typed");
        // Choosing "unlinked" empties the selection that the timer's task had filled. The remark
        // typed for A then reaches no note, and the session ends up without a task.
        sheet->chooseUnlinked();
        QVERIFY(sheet->selectedIds().isEmpty());
        sheet->harvest();
        QVERIFY(Tomato::waitFinished(sheet.get()));
        const PomodoroSession s = *t.rig.session(t.sessionId);
        QVERIFY(!s.taskId);
        QVERIFY(!s.note);
        QVERIFY(linkedTasks(t).isEmpty());
        QVERIFY(!t.task(a.id).isCompleted);
        QCOMPARE(t.engine->state().status, TimerStatus::running);
    }

    void completedTimerTaskIsAttributedNotCompletedAgain() {
        Tomato t;
        const Task a = t.create("A");
        // The callback completes A before the sheet opens, which is why the sheet starts with A
        // both selected and marked.
        t.finishWork(a.id, [&] { await(t.tasks()->complete(a.id)); });
        const QDateTime completedAt = *t.task(a.id).completedAt;
        auto sheet = t.sheet();
        QCOMPARE(sheet->selectedIds(), (QStringList{a.id}));
        QCOMPARE(sheet->markedIds(), (QStringList{a.id}));
        // With the clock a minute on, completing A a second time would give a later completedAt
        // and fail the last check.
        t.rig.clock.advanceSecs(60);
        sheet->harvest();
        QVERIFY(Tomato::waitFinished(sheet.get()));
        QCOMPARE(linkedTasks(t), (QStringList{a.id}));
        QCOMPARE(t.task(a.id).completedPomodoros, 1);
        QCOMPARE(*t.task(a.id).completedAt, completedAt);
    }

    void remarkComesBackWithTheTask() {
        Tomato t;
        const Task a = t.create("A");
        const Task b = t.create("B");
        t.finishWork();
        auto sheet = t.sheet();
        sheet->toggleSelected(a.id);
        sheet->setRemark(a.id, " kept");
        sheet->toggleSelected(b.id);
        sheet->setRemark(b.id, " dropped");
        sheet->toggleSelected(b.id);
        sheet->toggleSelected(a.id);
        // A is tapped off and on again, B only off. Both remarks are still held, but the note
        // takes only those of selected tasks: "A kept".
        sheet->toggleSelected(a.id);
        QCOMPARE(sheet->remark(a.id), QString(" kept"));
        QCOMPARE(sheet->remarks().value(b.id), QString(" dropped"));
        sheet->harvest();
        QVERIFY(Tomato::waitFinished(sheet.get()));
        QCOMPARE(t.rig.session(t.sessionId)->note, std::optional<QString>("A kept"));
    }

    void discardAbandonsAndRecounts() {
        Tomato t;
        t.finishWork();
        // A finished tomato counts before it is attributed. Waiting for 1 first makes the later 0
        // proof of a recount, not just a value that had not loaded yet.
        QTRY_COMPARE(t.rig.container->pomodoroTotalCountProvider().value, std::optional<int>(1));
        auto sheet = t.sheet();
        sheet->discard();
        QVERIFY(Tomato::waitFinished(sheet.get()));
        QCOMPARE(sheet->result()->kind, AttributionSheetResult::Kind::abandon);
        QCOMPARE(t.rig.session(t.sessionId)->status, QString("abandoned"));
        QVERIFY(!t.engine->state().pendingAttributionSessionId);
        QCOMPARE(t.engine->state().status, TimerStatus::idle);
        QTRY_COMPARE(t.rig.container->pomodoroTotalCountProvider().value, std::optional<int>(0));
        QTRY_COMPARE(t.rig.container->pomodoroTodayCountProvider().value, std::optional<int>(0));
    }

    // A second press, or the other button, while one is awaiting the engine is ignored.
    void secondPressIsIgnored_data() {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("breaks");
        QTest::newRow("harvest twice") << "hh" << "completed" << 1;
        QTest::newRow("harvest then discard") << "hd" << "completed" << 1;
        QTest::newRow("discard then harvest") << "dh" << "abandoned" << 0;
        QTest::newRow("discard twice") << "dd" << "abandoned" << 0;
    }
    void secondPressIsIgnored() {
        QFETCH(QString, presses);
        QFETCH(QString, status);
        QFETCH(int, breaks);
        Tomato t;
        const Task a = t.create("A");
        t.finishWork(a.id);
        auto sheet = t.sheet();
        // Both spies start after finishWork, so the writes of the work phase itself are not
        // counted.
        QSignalSpy sessionWrites(t.rig.sessions(), &PomodoroRepository::writes);
        QSignalSpy finished(sheet.get(), &AttributionSheetController::finished);
        // The presses follow each other without a return to the test's event loop, so the second
        // comes before the sheet is waited for.
        for (const QChar p : presses) {
            if (p == 'h')
                sheet->harvest();
            else
                sheet->discard();
        }
        QVERIFY(Tomato::waitFinished(sheet.get()));
        // Lets a wrongly accepted second press run to its end, so that its signals and writes
        // would show in the counts below.
        t.rig.settle();
        Tomato::settleEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(t.rig.session(t.sessionId)->status, status);
        QCOMPARE(breakSessions(t), breaks);
        // One write for the attribution or the discard, one for the break's row.
        QCOMPARE(int(sessionWrites.count()), 1 + breaks);
        // For "hh" the count must be 1, not 2; a discard that came first leaves it at 0.
        QCOMPARE(t.task(a.id).completedPomodoros, status == "completed" ? 1 : 0);
    }
};

QTEST_MAIN(TstAttributionHarvest)
#include "tst_attribution_harvest.moc"
