// What the real start-up reads before the window's first frame. The tomato counts, a count over
// every stored session that only the timer tab shows, are read once that frame is out; the timer
// then shows the stored counts all the same.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "core/app_identity.h"
#include "core/find_named.h"
#include "data/local/rows.h"
#include "data/local/sql_executor.h"
#include "features/timer/timer_view_model.h"
#include "support/qml_warnings.h"
#include "support/statement_log.h"
#include "support/walk_launch.h"

#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

const QString kCounts = QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions");

// How many of the statements count the tomatoes.
int counting(const QStringList &from) {
    int n = 0;
    for (const QString &sql : from)
        n += sql.startsWith(kCounts) ? 1 : 0;
    return n;
}

// A finished work tomato that started `daysAgo` days ago at this time.
PomodoroSessionsCompanion finishedTomato(int n, int daysAgo) {
    const QDateTime started = QDateTime::currentDateTime().addDays(-daysAgo).addSecs(-3600);
    PomodoroSessionsCompanion s = pomodoroSessionsCompanionInsert(
        QStringLiteral("20000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')), QStringLiteral("work"),
        started, 25, QStringLiteral("completed"), started, started.addSecs(1500));
    s.endedAt = std::optional<QDateTime>(started.addSecs(1500));
    return s;
}

} // namespace

class TestStartUpReads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }
    void tomatoCountsComeAfterTheFirstFrame();
};

void TestStartUpReads::tomatoCountsComeAfterTheFirstFrame() {
    StoreSetup setup;
    // Three finished tomatoes: one an hour ago (today, unless the test runs in the day's first
    // hour), two from earlier days.
    setup.write = [](AppContainer &c) {
        await(c.dbProvider()->transaction([](SqlExecutor &ex) {
            ex.insert(PomodoroSessionsTable(), finishedTomato(1, 0));
            ex.insert(PomodoroSessionsTable(), finishedTomato(2, 3));
            ex.insert(PomodoroSessionsTable(), finishedTomato(3, 40));
        }));
    };
    Launch launch(false, setup);
    StatementLog log;
    launch.app->container()->dbProvider()->setTraceCallback([&log](const QString &sql) { log.add(sql); });
    // The statements run by the time the shell's first frame is out (its own start is queued
    // after this, so nothing started from there is among them).
    std::optional<QStringList> atFirstFrame;
    QObject context;
    QObject::connect(launch.app.get(), &AppStartup::startedUp, &context, [&] {
        QQuickWindow *window = launch.app->window();
        QVERIFY(window);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &context,
            [&] {
                if (!atFirstFrame)
                    atFirstFrame = log.all();
            },
            Qt::DirectConnection);
    });
    QVERIFY(launch.start());
    QTRY_VERIFY(atFirstFrame.has_value());
    // The task tab was read for that frame; the counts were not.
    QVERIFY(std::any_of(atFirstFrame->cbegin(), atFirstFrame->cend(),
                        [](const QString &sql) { return sql.startsWith(QStringLiteral("SELECT * FROM tasks")); }));
    QCOMPARE(counting(*atFirstFrame), 0);
    // Then both counts are read, and the timer shows them.
    QTRY_COMPARE(counting(log.all()), 2);
    // The shell shows the run's timer view model.
    QObject *shell = findNamed(launch.app->window()->contentItem(), QStringLiteral("mainShell"));
    QVERIFY(shell);
    auto *timer = shell->property("timer").value<TimerViewModel *>();
    QVERIFY(timer);
    const bool todayHasIt = QDateTime::currentDateTime().addSecs(-3600).date() == QDate::currentDate();
    QTRY_COMPARE(timer->todayCount(), todayHasIt ? 1 : 0);
    QTRY_COMPARE(timer->property("totalOrdinal").toInt(), 3);
}

QTEST_MAIN(TestStartUpReads)
#include "tst_start_up_reads.moc"
