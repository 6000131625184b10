/*
 * Fills a demo database with fixed tasks, past work sessions and one running work period, and
 * reads from environment lookups whether to seed, in which language and on which tab to start.
 * seedDemoDatabase() first refuses the app's default database file, then replaces the rows in one
 * transaction, and last writes the timer settings one by one. Rows and settings share a single
 * captured "now" and the same session and task ids, so the running row and the timer state
 * describe the same period.
 */
#include "core/demo_seed.h"

#include "core/clock.h"
#include "data/local/settings_dao.h"
#include "data/repositories/settings_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace {

// A local time on the calendar day `dayOffset` days from the reference day.
struct DayTime {
    // 0 is the day of seeding and -1 the day before.
    int dayOffset = 0;
    int hour = 0;
};

struct DemoTask {
    const char *id;
    const char *titleEn;
    const char *titleZh;
    const char *tags; // joined by ","; empty: none
    int estimated;    // 0: none
    // Stored as it stands; it is not counted from demoSessions().
    int completedPomodoros;
    // Also decides the completed flag: a task without a value here is stored as open.
    std::optional<DayTime> completedAt;
    bool pinned;
    const char *parentId; // empty: top level
    std::optional<DayTime> deadline;
    // Subtasks have their own sequence, starting again at 0 under their parent.
    int sortOrder;
};

const QList<DemoTask> &demoTasks() {
    // Rows are inserted in this order, so a parent has to stand before its subtasks, as
    // demo-task-report does; otherwise a subtask would name a row that does not exist yet.
    static const QList<DemoTask> tasks = {
        {"demo-task-spec", "Write product spec", "写产品文档", "work", 4, 2, std::nullopt, true, "",
         std::nullopt, 0},
        {"demo-task-email", "Reply to client email", "回复客户邮件", "work", 0, 1, DayTime{0, 11}, false, "",
         std::nullopt, 1000},
        {"demo-task-read", "Read Chapter 4 of the systems design book", "读系统设计书第 4 章", "study", 0, 0,
         std::nullopt, false, "", std::nullopt, 2000},
        {"demo-task-gym", "Gym — leg day", "健身房 — 练腿", "health", 0, 0, std::nullopt, false, "",
         DayTime{0, 18}, 3000},
        {"demo-task-callmom", "Call mom", "给妈妈打电话", "personal", 0, 0, std::nullopt, false, "",
         std::nullopt, 4000},
        {"demo-task-report", "Quarterly report", "季度报告", "work", 3, 1, std::nullopt, true, "",
         std::nullopt, 5000},
        {"demo-task-report-draft", "Draft outline", "起草大纲", "", 0, 1, DayTime{-1, 16}, false,
         "demo-task-report", std::nullopt, 0},
        {"demo-task-report-figures", "Pull quarterly figures", "拉取季度数据", "", 0, 0, std::nullopt, false,
         "demo-task-report", std::nullopt, 1000},
        {"demo-task-report-review", "Review with team", "和团队复核", "", 0, 0, std::nullopt, false,
         "demo-task-report", std::nullopt, 2000},
        {"demo-task-plan", "Weekly planning", "周计划", "work", 0, 2, DayTime{-2, 10}, false, "",
         std::nullopt, 10000},
        {"demo-task-pr", "Review pull requests", "代码评审", "work", 0, 3, DayTime{-1, 15}, false, "",
         std::nullopt, 11000},
        {"demo-task-course", "Online course: distributed systems", "在线课程:分布式系统", "study", 0, 1,
         DayTime{0, 9}, false, "", std::nullopt, 12000},
    };
    return tasks;
}

struct DemoSession {
    int dayOffset;
    int hourOffset;
    // Nothing checks the name, so it has to match an id in demoTasks(), as "spec" matches
    // demo-task-spec.
    const char *task; // the task id without "demo-task-"
};

const QList<DemoSession> &demoSessions() {
    static const QList<DemoSession> sessions = {
        {0, 9, "course"},  {0, 10, "email"},   {0, 11, "spec"},    {0, 12, "spec"},
        {0, 14, "report"}, {0, 15, "spec"},    {-1, 10, "pr"},     {-1, 14, "report-draft"},
        {-1, 16, "plan"},  {-2, 9, "plan"},    {-2, 10, "plan"},   {-2, 11, "spec"},
        {-2, 14, "read"},  {-2, 15, "pr"},     {-7, 10, "spec"},   {-8, 14, "pr"},
        {-9, 9, "plan"},   {-11, 15, "read"},  {-13, 11, "email"}, {-14, 9, "spec"},
        {-14, 10, "spec"}, {-14, 11, "email"}, {-14, 14, "plan"},  {-15, 10, "pr"},
        {-16, 9, "spec"},  {-16, 14, "pr"},    {-18, 15, "read"},  {-20, 11, "course"},
    };
    return sessions;
}

const QString kActiveSessionId = QStringLiteral("demo-active-session");
const QString kActiveTaskId = QStringLiteral("demo-task-spec");
// 1500 s is 25 minutes, the same length as the literal 25 given to the session rows; the two have
// to change together.
constexpr qint64 kWorkSeconds = 1500;
constexpr qint64 kActiveElapsedSeconds = 568;

QDateTime at(const QDate &day, const DayTime &t) {
    // Days are added on the calendar and the hour is set afterwards, so {-1, 16} is 16:00 on the
    // previous day even across a clock change.
    return QDateTime(day.addDays(t.dayOffset), QTime(t.hour, 0), Qt::LocalTime);
}

// Same file, also when spelled differently or reached through a link.
bool sameFile(const QString &a, const QString &b) {
    const QFileInfo fa(a), fb(b);
    // canonicalFilePath() resolves links but is empty for a missing file, so it decides only when
    // both files exist. Otherwise the cleaned absolute paths are compared, which still treats
    // a/../b and b as equal.
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The demo reference: the start of the local day of seeding, so that the session hour offsets
// and the tasks' fixed times read as hours of that day.
QDateTime referenceFor(const QDateTime &now) {
    return QDateTime(now.date(), QTime(0, 0), Qt::LocalTime);
}

// "timer_endAt" form: local date and time, milliseconds, no zone designator.
QString localIso(const QDateTime &t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void replaceRows(SqlExecutor &ex, bool chinese, const QDateTime &now) {
    // Attributions hold session and task ids, and sessions hold task ids, so the referring rows go
    // before the rows they refer to.
    ex.execute(QStringLiteral("DELETE FROM session_attributions"));
    ex.execute(QStringLiteral("DELETE FROM pomodoro_sessions"));
    ex.execute(QStringLiteral("DELETE FROM tasks"));
    // Only the listed keys are cleared; other settings in the demo file survive a new seeding.
    ex.execute(QStringLiteral(
        "DELETE FROM settings WHERE key IN ('locale', 'timer_phase', 'timer_status', 'timer_totalSeconds', "
        "'timer_remainingSeconds', 'timer_activeSessionId', 'timer_activeTaskId', "
        "'timer_pendingAttributionSessionId', 'timer_completedWorkCount', 'timer_endAt')"));
    // The deletes above are plain SQL text, so the tables they touch are named as changed
    // explicitly.
    for (const QString &table : {QStringLiteral("session_attributions"), QStringLiteral("pomodoro_sessions"),
                                 QStringLiteral("tasks"), QStringLiteral("settings")})
        ex.markChanged(table);

    static const TasksTable tasks;
    static const PomodoroSessionsTable sessions;
    static const SessionAttributionsTable attributions;

    const QDateTime reference = referenceFor(now);
    const QDate today = reference.date();
    // Thirty days back is earlier than the oldest session, at day -20, so no task is younger than
    // its own sessions.
    const QDateTime createdAt = reference.addSecs(-30 * 86400);
    for (const DemoTask &d : demoTasks()) {
        TasksCompanion c = tasksCompanionInsert(
            QString::fromUtf8(d.id), QString::fromUtf8(chinese ? d.titleZh : d.titleEn), createdAt, now);
        const QString tags = QString::fromUtf8(d.tags);
        // Empty texts and a zero estimate in the table become null columns, so "none" is not
        // stored as an empty string or a 0.
        c.tags = tags.isEmpty() ? std::nullopt : std::optional<QString>(tags);
        c.estimatedPomodoros = d.estimated > 0 ? std::optional<qint64>(d.estimated) : std::nullopt;
        c.completedPomodoros = qint64(d.completedPomodoros);
        // The flag and the completion time come from the same optional, so they cannot contradict
        // each other.
        c.isCompleted = d.completedAt.has_value();
        c.completedAt = d.completedAt ? std::optional<QDateTime>(at(today, *d.completedAt)) : std::nullopt;
        c.isPinned = d.pinned;
        const QString parent = QString::fromUtf8(d.parentId);
        c.parentId = parent.isEmpty() ? std::nullopt : std::optional<QString>(parent);
        c.deadline = d.deadline ? std::optional<QDateTime>(at(today, *d.deadline)) : std::nullopt;
        c.deadlineIsDateOnly = false;
        c.sortOrder = qint64(d.sortOrder);
        c.isTemplate = false;
        ex.insert(tasks, c);
    }

    for (const DemoSession &d : demoSessions()) {
        // Past sessions get new random ids at each seeding; only the running one has a fixed id,
        // because the timer settings name it.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString taskId = QStringLiteral("demo-task-") + QString::fromUtf8(d.task);
        // For {-1, 14} this is -86400 + 50400 = -36000 s from midnight, which is 14:00 on the
        // previous day when no clock change lies between.
        const QDateTime startedAt =
            reference.addSecs(qint64(d.dayOffset) * 86400 + qint64(d.hourOffset) * 3600);
        const QDateTime endedAt = startedAt.addSecs(kWorkSeconds);
        PomodoroSessionsCompanion s = pomodoroSessionsCompanionInsert(
            id, QStringLiteral("work"), startedAt, 25, QStringLiteral("completed"), startedAt, now);
        s.endedAt = std::optional<QDateTime>(endedAt);
        s.taskId = std::optional<QString>(taskId);
        ex.insert(sessions, s);
        // Each past session is attributed in full to the task it ran on, dated at its end. The
        // running session below gets no attribution.
        SessionAttributionsCompanion a;
        a.sessionId = id;
        a.taskId = taskId;
        a.createdAt = endedAt;
        a.updatedAt = now;
        ex.insert(attributions, a);
    }

    // The start here and the timer_endAt written later derive from the same "now", so they lie
    // exactly 1500 s apart. No end time is set, since the period is still running.
    PomodoroSessionsCompanion running = pomodoroSessionsCompanionInsert(
        kActiveSessionId, QStringLiteral("work"), now.addSecs(-kActiveElapsedSeconds), 25,
        QStringLiteral("running"), now, now);
    running.taskId = std::optional<QString>(kActiveTaskId);
    ex.insert(sessions, running);
}

} // namespace

std::optional<QString> processEnvironmentValue(const QString &name) {
    const QByteArray key = name.toLocal8Bit();
    // Keeps an unset variable (nullopt) apart from one set to an empty text; the locale and tab
    // lookups fall back to their second name only for the former.
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

bool demoSeedFrom(const EnvLookup &env) {
    // Either name can switch seeding on: unlike the locale and tab lookups, QLM_SEED_DEMO=0 does
    // not hide seed=1.
    if (env(QStringLiteral("QLM_SEED_DEMO")) == QStringLiteral("1"))
        return true;
    return env(QStringLiteral("seed")) == QStringLiteral("1");
}

std::optional<QString> demoLocaleFrom(const EnvLookup &env) {
    std::optional<QString> value = env(QStringLiteral("QLM_LOCALE"));
    if (!value)
        value = env(QStringLiteral("locale"));
    // The first name that is set wins even when its value is unusable: QLM_LOCALE=fr together with
    // locale=zh gives nullopt.
    if (value == QStringLiteral("en") || value == QStringLiteral("zh"))
        return value;
    return std::nullopt;
}

std::optional<int> demoInitialTabFrom(const EnvLookup &env) {
    std::optional<QString> value = env(QStringLiteral("QLM_INITIAL_TAB"));
    if (!value)
        value = env(QStringLiteral("tab"));
    bool ok = false;
    // A missing value becomes an empty string, which toInt() rejects, so unset, "x" and "3" all
    // give nullopt while "0", "1" and "2" pass.
    const int tab = value.value_or(QString()).toInt(&ok);
    if (!ok || tab < 0 || tab > 2)
        return std::nullopt;
    return tab;
}

bool kDemoSeed() {
    // The environment is read once, at the first call; later changes to it have no effect. The two
    // functions below work the same way.
    static const bool value = demoSeedFrom(processEnvironmentValue);
    return value;
}

std::optional<QString> kDemoLocale() {
    static const std::optional<QString> value = demoLocaleFrom(processEnvironmentValue);
    return value;
}

std::optional<int> kDemoInitialTab() {
    static const std::optional<int> value = demoInitialTabFrom(processEnvironmentValue);
    return value;
}

QString demoDatabaseFilePath() {
    const QString real = AppDatabase::defaultFilePath();
    if (real.isEmpty())
        return {};
    const QFileInfo info(real);
    // /data/app.db gives /data/demo/app.db, so the demo keeps the file name but has its own
    // folder.
    return QDir(info.absolutePath()).filePath(QStringLiteral("demo/") + info.fileName());
}

QCoro::Task<void> seedDemoDatabase(AppDatabase *database, QString locale) {
    if (!database)
        throw DatabaseClosedException();
    const QString real = AppDatabase::defaultFilePath();
    // replaceRows() deletes all tasks and sessions, so the default database is refused before
    // anything is written, even when it is opened through a link.
    if (!real.isEmpty() && sameFile(database->filePath(), real))
        throw DemoSeedRefusedException(database->filePath());

    // The database may be destroyed while the transaction is awaited; this pointer then reads
    // null, and the check after the wait stops before the settings are touched.
    QPointer<AppDatabase> db = database;
    // Any locale other than "zh" gets English titles, though the text itself is stored unchanged
    // under the locale key.
    const bool chinese = locale == QStringLiteral("zh");
    const QDateTime now = Clock::now();
    // The row work is one transaction: a failed seed leaves the demo file as it was.
    auto rows = database->transaction([chinese, now](SqlExecutor &ex) { replaceRows(ex, chinese, now); });
    co_await std::move(rows);
    if (!db)
        throw DatabaseClosedException();

    // The timer state of a work period started 568 s ago on the first task: 932 of 1,500 s left.
    // timer_remainingSeconds stays deleted: it is read only for a period that is not running.
    const SettingsRepository settings{SettingsDao(db.data())};
    // These writes follow the row transaction, so timer_activeSessionId does not name a session
    // that has yet to be inserted. They are not part of it: a failure midway keeps the new rows
    // and the keys written so far.
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("timer_phase"), QStringLiteral("work")},
        {QStringLiteral("timer_status"), QStringLiteral("running")},
        {QStringLiteral("timer_totalSeconds"), QString::number(kWorkSeconds)},
        {QStringLiteral("timer_endAt"), localIso(now.addSecs(kWorkSeconds - kActiveElapsedSeconds))},
        {QStringLiteral("timer_activeSessionId"), kActiveSessionId},
        {QStringLiteral("timer_activeTaskId"), kActiveTaskId},
        {QStringLiteral("timer_completedWorkCount"), QStringLiteral("0")},
        {QStringLiteral("timer_pendingAttributionSessionId"), QString()},
        {QStringLiteral("locale"), locale},
    };
    for (const auto &[key, value] : keys) {
        auto write = settings.setString(key, value);
        co_await std::move(write);
    }
}
