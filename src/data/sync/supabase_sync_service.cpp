#include "data/sync/supabase_sync_service.h"

#include "core/clock.h"
#include "core/strings.h"
#include "data/local/remote_apply.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/backend_client.h"
#include "data/sync/realtime_client.h"
#include "data/sync/sync_rows.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <type_traits>
#include <vector>

using namespace syncrows;

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kSessions = QStringLiteral("pomodoro_sessions");
const QString kAttributions = QStringLiteral("session_attributions");
const QString kProfiles = QStringLiteral("user_profiles");

bool isChinese(const QString &locale) {
    try {
        return appStringsFor(locale)->localeName() == QLatin1String("zh");
    } catch (...) {
        return false;
    }
}

// Rows the signed-in user may push: theirs, and those from before any sign-in. Another
// account's pending rows wait for that account.
bool pushable(const std::optional<QString> &owner, const QString &userId) { return !owner || *owner == userId; }

// The rows of `rows` that this user may push.
template <typename Row> QList<Row> pushableRows(const QList<Row> &rows, const QString &userId) {
    QList<Row> out;
    for (const Row &row : rows)
        if (pushable(row.userId, userId))
            out << row;
    return out;
}

// Local times hold whole seconds; the backend's may carry a fraction that the store drops.
qint64 secondsOf(const QDateTime &t) { return t.toSecsSinceEpoch(); }

// Requests of one table's push kept in flight at once: as many as the network layer opens to
// one host (six connections over HTTP/1.1).
constexpr int kPushesInFlight = 6;

// A remote row ready for the store: its time and key, and its columns (or why they cannot be
// read). Rows without a readable `updated_at` are ignored (none).
template <typename Companion, typename Read>
std::optional<remoteapply::Entry<Companion>> prepare(const QJsonObject &row, const QString &key,
                                                     const QString &secondKey, const char *table, Read read,
                                                     const QDateTime &syncedAt) {
    remoteapply::Entry<Companion> entry;
    try {
        const std::optional<QDateTime> remote = parseTime(row.value(QStringLiteral("updated_at")));
        if (!remote)
            return std::nullopt;
        entry.remoteSeconds = secondsOf(*remote);
        entry.id = requireText(row, key, table);
        if (!secondKey.isEmpty())
            entry.taskId = requireText(row, secondKey, table);
    } catch (...) {
        entry.error = std::current_exception();
        entry.keyUnreadable = true;
        return entry;
    }
    try {
        entry.changes = read(row, syncedAt);
    } catch (...) {
        entry.error = std::current_exception();
    }
    return entry;
}

template <typename Companion, typename Read>
QList<remoteapply::Entry<Companion>> prepareAll(const QList<QJsonObject> &rows, const QString &key,
                                                const QString &secondKey, const char *table, Read read,
                                                const QDateTime &syncedAt) {
    QList<remoteapply::Entry<Companion>> out;
    out.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        std::optional<remoteapply::Entry<Companion>> entry =
            prepare<Companion>(row, key, secondKey, table, read, syncedAt);
        if (!entry)
            continue;
        out.append(std::move(*entry));
        // The rows after one that cannot be read are not looked at.
        if (out.last().keyUnreadable)
            break;
    }
    return out;
}

// The row as its push compares with another run's: the sync stamp and the reminder mark are not
// sent.
template <typename Row> Row asSent(Row row) {
    row.syncedAt = std::nullopt;
    if constexpr (std::is_same_v<Row, Task>)
        row.lastRemindedAt = std::nullopt;
    return row;
}
template <typename Row> bool sameSent(const Row &a, const Row &b) {
    return asSent(a) == asSent(b);
}

QString keyOf(const Task &t) {
    return t.id;
}
QString keyOf(const PomodoroSession &s) {
    return s.id;
}
QString keyOf(const SessionAttribution &a) {
    return a.sessionId + QChar(0x1f) + a.taskId;
}

// One row's push, from its request until the row the backend returned has been stored here (or
// the request failed). Runs that read the same row wait for it instead of sending it again.
template <typename Row> struct Flight {
    Row row;
    // When the list the row came from was read: a list read later holds newer versions.
    quint64 readAt = 0;
    bool landed = false;
    // The request's failure; a failed store of the returned row leaves the row remotely stored.
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};
template <typename Row> using FlightBoard = QHash<QString, std::shared_ptr<Flight<Row>>>;

template <typename Row> struct Landed {
    std::shared_ptr<Flight<Row>> flight;
    bool await_ready() const noexcept { return flight->landed; }
    void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

// Ends the flight; its waiters (runs of the same service) go on at the next turn of the event
// loop, not inside the caller.
template <typename Row>
void land(const std::shared_ptr<Flight<Row>> &flight, std::exception_ptr error,
          const QPointer<QObject> &context) {
    flight->landed = true;
    flight->error = std::move(error);
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(flight->waiters, {});
    if (!context)
        return;
    for (std::coroutine_handle<> h : waiters)
        QMetaObject::invokeMethod(
            context.data(), [h] { h.resume(); }, Qt::QueuedConnection);
}

} // namespace

// The pushes of every run under way, per table and row key. Kept while any run is between
// reading its pending rows and its end (its lists may still hold rows another run has pushed),
// cleared when the last one ends.
struct SupabaseSyncService::Flights {
    FlightBoard<Task> tasks;
    FlightBoard<PomodoroSession> sessions;
    FlightBoard<SessionAttribution> links;
    quint64 reads = 0;
    int runs = 0;

    FlightBoard<Task> &board(const Task *) { return tasks; }
    FlightBoard<PomodoroSession> &board(const PomodoroSession *) { return sessions; }
    FlightBoard<SessionAttribution> &board(const SessionAttribution *) { return links; }
};

namespace {

// A run's place on the board of flights, from before it reads its pending rows to its end.
class OnBoard {
public:
    explicit OnBoard(std::shared_ptr<SupabaseSyncService::Flights> flights) : m_flights(std::move(flights)) {
        ++m_flights->runs;
    }
    ~OnBoard() {
        if (--m_flights->runs == 0) {
            m_flights->tasks.clear();
            m_flights->sessions.clear();
            m_flights->links.clear();
        }
    }
    OnBoard(const OnBoard &) = delete;
    OnBoard &operator=(const OnBoard &) = delete;

private:
    std::shared_ptr<SupabaseSyncService::Flights> m_flights;
};

// One table's push. The requests go out side by side, in list order, kPushesInFlight at a time,
// one row each. The rows the backend returns are stored behind them: those that came back while
// the store before ran go to the database together, in one job and one transaction, so that the
// requests never wait on the database's commits. The first failure (of a request or of a store)
// stops further requests from starting; those under way end and their rows are stored, then it
// is thrown.
//
// Runs overlap (they are not serialised), and each reads every pending row. A row another run
// has in flight is not sent again: this run waits for that push at the end of the table, as if
// it were its own, and fails with it. Only a newer version of the row (read after the one in
// flight) is sent, once that flight has landed; an older one is left to the run with the newer.
template <typename Row, typename Companion> struct PushRun {
    using Returned = PushedRow<Companion, Row>;
    QList<Row> rows;
    std::function<QCoro::Task<Companion>(Row)> send;
    std::function<QCoro::Task<EachStored>(QList<Returned>)> store;
    FlightBoard<Row> *board = nullptr;
    std::shared_ptr<void> keepBoard;
    quint64 readAt = 0;
    QPointer<QObject> context;
    qsizetype next = 0;
    int lanesLeft = 0;
    QList<Returned> returned;
    QList<std::shared_ptr<Flight<Row>>> returnedFlights;
    // Other runs' flights of rows of this run's list.
    std::vector<std::shared_ptr<Flight<Row>>> waitedFor;
    // The store loop, while it waits for rows.
    std::coroutine_handle<> storeWaiting;
    std::exception_ptr failure;

    void fail(std::exception_ptr error) {
        if (!failure)
            failure = std::move(error);
    }
    // Resumes a waiting store loop here and now; it runs until its next job is under way.
    void wakeStore() {
        if (std::coroutine_handle<> h = std::exchange(storeWaiting, {}))
            h.resume();
    }
};

template <typename Run> struct StoreWakeup {
    Run &run;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { run.storeWaiting = h; }
    void await_resume() const noexcept {}
};

// The flight of this run's push of `row`, or none when the row is not to be sent by this run.
template <typename Row, typename Companion>
QCoro::Task<std::shared_ptr<Flight<Row>>> claim(std::shared_ptr<PushRun<Row, Companion>> run, Row row) {
    const QString key = keyOf(row);
    for (;;) {
        if (run->failure)
            co_return std::shared_ptr<Flight<Row>>();
        if (std::shared_ptr<Flight<Row>> other = run->board->value(key)) {
            const bool same = sameSent(other->row, row);
            // The same row, under way or already stored remotely; or a newer version of it.
            if ((same && !(other->landed && other->error)) || (!same && other->readAt > run->readAt)) {
                run->waitedFor.push_back(other);
                co_return std::shared_ptr<Flight<Row>>();
            }
            // This run holds a newer version: it follows the older one's push, never overtakes it.
            if (!same && !other->landed) {
                co_await Landed<Row>{other};
                continue;
            }
            // A failed push of the same row is tried again; a landed older version is replaced.
        }
        auto mine = std::make_shared<Flight<Row>>();
        mine->row = row;
        mine->readAt = run->readAt;
        run->board->insert(key, mine);
        co_return mine;
    }
}

template <typename Row, typename Companion>
QCoro::Task<void> pushLane(std::shared_ptr<PushRun<Row, Companion>> run) {
    while (!run->failure && run->next < run->rows.size()) {
        Row row = run->rows.at(run->next++);
        const std::shared_ptr<Flight<Row>> flight = co_await claim(run, row);
        if (!flight)
            continue;
        std::optional<Companion> stored;
        std::exception_ptr error;
        try {
            stored = co_await run->send(row);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            land(flight, error, run->context);
            run->fail(error);
        } else {
            run->returned.append({std::move(*stored), std::move(row)});
            run->returnedFlights.append(flight);
            run->wakeStore();
        }
    }
    --run->lanesLeft;
    run->wakeStore();
}

template <typename Row, typename Companion>
QCoro::Task<void> storeReturned(std::shared_ptr<PushRun<Row, Companion>> run) {
    for (;;) {
        if (!run->returned.isEmpty()) {
            QList<PushedRow<Companion, Row>> batch = std::exchange(run->returned, {});
            const QList<std::shared_ptr<Flight<Row>>> flights = std::exchange(run->returnedFlights, {});
            std::exception_ptr failure;
            try {
                failure = (co_await run->store(std::move(batch))).error;
            } catch (...) {
                failure = std::current_exception();
            }
            for (const std::shared_ptr<Flight<Row>> &flight : flights)
                land(flight, nullptr, run->context);
            if (failure)
                run->fail(failure);
            continue;
        }
        if (run->lanesLeft == 0)
            co_return;
        co_await StoreWakeup<PushRun<Row, Companion>>{*run};
    }
}

template <typename Row, typename Companion>
QCoro::Task<void>
pushSideBySide(QList<Row> rows, std::function<QCoro::Task<Companion>(Row)> send,
               std::function<QCoro::Task<EachStored>(QList<PushedRow<Companion, Row>>)> store,
               std::shared_ptr<SupabaseSyncService::Flights> flights, quint64 readAt, QObject *context) {
    if (rows.isEmpty())
        co_return;
    auto run = std::make_shared<PushRun<Row, Companion>>();
    run->rows = std::move(rows);
    run->send = std::move(send);
    run->store = std::move(store);
    run->board = &flights->board(static_cast<const Row *>(nullptr));
    run->keepBoard = flights;
    run->readAt = readAt;
    run->context = context;
    run->lanesLeft = int(std::min<qsizetype>(kPushesInFlight, run->rows.size()));
    QCoro::Task<void> storing = storeReturned(run);
    std::vector<QCoro::Task<void>> lanes;
    for (int i = 0, n = run->lanesLeft; i < n; ++i)
        lanes.push_back(pushLane(run));
    for (QCoro::Task<void> &lane : lanes)
        co_await std::move(lane);
    co_await std::move(storing);
    if (run->failure)
        std::rethrow_exception(run->failure);
    // The rows left to other runs are this table's too: the next table waits for them, and their
    // failure is this run's.
    std::exception_ptr theirs;
    for (const std::shared_ptr<Flight<Row>> &flight : run->waitedFor) {
        co_await Landed<Row>{flight};
        if (flight->error && !theirs)
            theirs = flight->error;
    }
    if (theirs)
        std::rethrow_exception(theirs);
}

} // namespace

SupabaseSyncService::SupabaseSyncService(BackendClient *client, TaskRepository *tasks,
                                         PomodoroRepository *sessions,
                                         SessionAttributionRepository *attributions,
                                         SettingsRepository *settings, ProfileRepository *profiles,
                                         std::function<void()> onRemoteSessionWrite, QObject *parent)
    : SyncService(parent), m_client(client), m_tasks(tasks), m_sessions(sessions),
      m_attributions(attributions), m_settings(settings), m_profiles(profiles),
      m_onRemoteSessionWrite(std::move(onRemoteSessionWrite)), m_flights(std::make_shared<Flights>()) {
    // Rows pushed late while nobody was signed in here came through no channel.
    if (m_client)
        connect(m_client, &BackendClient::authStateChanged, this, [this](AuthEvent event) {
            if (event == AuthEvent::signedIn)
                setLookBackDue();
        });
}

SupabaseSyncService::~SupabaseSyncService() { stopRealtime(); }

QString SupabaseSyncService::errorText(const std::exception_ptr &error) const {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    return m_client ? m_client->maskSecrets(text) : text;
}

// C++ exceptions carry no stack; the operation's name stands in for it.
void SupabaseSyncService::logFailure(const QString &prefix, const std::exception_ptr &error,
                                     const QString &operation) const {
    qDebug().noquote() << prefix + errorText(error) + QStringLiteral("\n#0 SupabaseSyncService.") + operation;
}

// --- Status and the run ------------------------------------------------------------------------

bool SupabaseSyncService::lookBackDue() const {
    return std::all_of(std::begin(m_lookBack), std::end(m_lookBack), [](bool b) { return b; });
}

void SupabaseSyncService::setLookBackDue() {
    std::fill(std::begin(m_lookBack), std::end(m_lookBack), true);
}

QCoro::Task<SyncStatus> SupabaseSyncService::status() {
    SyncStatus s;
    s.enabled = true;
    s.pendingTasks = int((co_await m_tasks->getPendingSync()).size());
    s.pendingSessions = int((co_await m_sessions->getPendingSync()).size());
    s.pendingAttributions = int((co_await m_attributions->getPendingSync()).size());
    co_return s;
}

QCoro::Task<SyncStatus> SupabaseSyncService::syncNow() {
    const AppSettings settings = co_await m_settings->load();
    const bool zh = isChinese(settings.locale);
    const std::optional<AuthUser> user = m_client->currentUser();
    if (!user) {
        SyncStatus s = co_await status();
        s.message = zh ? QStringLiteral("请先登录") : QStringLiteral("Please log in first");
        co_return s;
    }
    const QString userId = user->id;

    const PullCounts pulled = co_await pull(userId);
    co_await backfill(true);
    co_await backfill(false);

    std::exception_ptr failure;
    try {
        co_await pullProfile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("pullProfile failed: "), failure, QStringLiteral("pullProfile"));
    failure = nullptr;
    try {
        co_await pushProfile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("pushProfile threw: "), failure, QStringLiteral("pushProfile"));

    // The session may have ended in the steps above (a refused refresh): then the run fails here,
    // and none of the user's rows goes out without it.
    m_client->requireSessionOf(userId);

    // On the board before the lists are read: rows this run reads as pending may be pushed by
    // another run meanwhile, and the board keeps those pushes until this run has ended.
    const OnBoard onBoard(m_flights);
    // All three lists are read before the first push.
    const quint64 tasksRead = ++m_flights->reads;
    const QList<Task> tasks = co_await m_tasks->getPendingSync();
    const quint64 sessionsRead = ++m_flights->reads;
    const QList<PomodoroSession> sessions = co_await m_sessions->getPendingSync();
    const quint64 linksRead = ++m_flights->reads;
    const QList<SessionAttribution> links = co_await m_attributions->getPendingSync();

    // Each table's rows go out side by side, one request per row; the tables one after the
    // other (tasks, sessions, links), as a link refers to both: a table starts once every row of
    // the one before is stored remotely, by this run or another.
    QList<Task> taskRows = pushableRows(tasks, userId);
    const int pushedTasks = int(taskRows.size());
    co_await pushSideBySide<Task, TasksCompanion>(
        std::move(taskRows), [this, userId](Task t) { return pushTask(std::move(t), userId); },
        [this](QList<PushedRow<TasksCompanion, Task>> rows) {
            return m_tasks->dao().upsertEachIfUnchanged(std::move(rows));
        },
        m_flights, tasksRead, this);
    QList<PomodoroSession> sessionRows = pushableRows(sessions, userId);
    const int pushedSessions = int(sessionRows.size());
    co_await pushSideBySide<PomodoroSession, PomodoroSessionsCompanion>(
        std::move(sessionRows),
        [this, userId](PomodoroSession s) { return pushSession(std::move(s), userId); },
        [this](QList<PushedRow<PomodoroSessionsCompanion, PomodoroSession>> rows) {
            return m_sessions->dao().upsertEachIfUnchanged(std::move(rows));
        },
        m_flights, sessionsRead, this);
    QList<SessionAttribution> linkRows = pushableRows(links, userId);
    failure = nullptr;
    try {
        co_await pushSideBySide<SessionAttribution, SessionAttributionsCompanion>(
            std::move(linkRows),
            [this, userId](SessionAttribution a) { return pushAttribution(std::move(a), userId); },
            [this](QList<PushedRow<SessionAttributionsCompanion, SessionAttribution>> rows) {
                return m_attributions->dao().upsertEachIfUnchanged(std::move(rows));
            },
            m_flights, linksRead, this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("attributions push failed (remote table missing?): "), failure,
                   QStringLiteral("pushAttributions"));

    const int t = pushedTasks + pulled.tasks;
    const int s = pushedSessions + pulled.sessions;
    SyncStatus result;
    result.enabled = true;
    if (t + s != 0) {
        result.message = zh ? QStringLiteral("已同步 %1 个土豆、%2 个番茄").arg(t).arg(s)
                            : QStringLiteral("Synced %1 todo(s), %2 pomodoro(s)").arg(t).arg(s);
    } else {
        result.message = zh ? QStringLiteral("已是最新") : QStringLiteral("Up to date");
    }
    co_return result;
}

QCoro::Task<void> SupabaseSyncService::backfill(bool tags) {
    const QString key = QLatin1String(tags ? kTagsBackfillKey : kRepeatBackfillKey);
    std::exception_ptr failure;
    try {
        if (co_await m_settings->getString(key) == std::optional<QString>(QStringLiteral("1")))
            co_return;
        const int n = tags ? co_await m_tasks->clearSyncedAtWhereTagsPresent()
                           : co_await m_tasks->clearSyncedAtWhereRepeatPresent();
        qDebug().noquote() << (tags ? QStringLiteral("tags-backfill: cleared syncedAt on %1 local tasks with tags")
                                    : QStringLiteral("repeat-backfill: cleared syncedAt on %1 local tasks with repeat config"))
                                      .arg(n);
        co_await m_settings->setString(key, QStringLiteral("1"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(tags ? QStringLiteral("tags-backfill failed: ") : QStringLiteral("repeat-backfill failed: "), failure,
                   tags ? QStringLiteral("tagsBackfill") : QStringLiteral("repeatBackfill"));
}

// --- Pull ----------------------------------------------------------------------------------------

QCoro::Task<void> SupabaseSyncService::useCursorsOf(QString userId) {
    const QString userKey = QLatin1String(kCursorUserKey);
    if (co_await m_settings->getString(userKey) == std::optional<QString>(userId))
        co_return;
    // Cursors of another user (or of unknown origin) would hide this user's older rows.
    for (const char *key : {kTaskCursorKey, kSessionCursorKey, kAttributionCursorKey})
        co_await m_settings->setString(QLatin1String(key), QString());
    co_await m_settings->setString(userKey, userId);
}

QCoro::Task<std::optional<QDateTime>> SupabaseSyncService::getCursor(QString key) {
    const std::optional<QString> text = co_await m_settings->getString(key);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return parseTime(QJsonValue(*text));
}

QCoro::Task<SupabaseSyncService::PullCounts> SupabaseSyncService::pull(QString userId) {
    co_await useCursorsOf(userId);
    PullCounts counts;
    counts.tasks = co_await pullTable(Table::tasks, userId);
    counts.sessions = co_await pullTable(Table::sessions, userId);
    std::exception_ptr failure;
    try {
        co_await pullTable(Table::attributions, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("attributions pull failed (remote table missing?): "), failure,
                   QStringLiteral("pullAttributions"));
    co_return counts;
}

QCoro::Task<int> SupabaseSyncService::pullTable(Table table, QString userId) {
    const QString name = table == Table::tasks ? kTasks : table == Table::sessions ? kSessions : kAttributions;
    const QString key = QLatin1String(table == Table::tasks      ? kTaskCursorKey
                                      : table == Table::sessions ? kSessionCursorKey
                                                                 : kAttributionCursorKey);
    const std::optional<QDateTime> cursor = co_await getCursor(key);
    bool &due = m_lookBack[int(table)];
    const bool lookBack = due;
    due = false;
    TableQuery query(name);
    query.eq(QStringLiteral("user_id"), userId);
    if (cursor)
        query.gt(QStringLiteral("updated_at"),
                 formatTime(lookBack ? cursor->addDays(-kLookBackDays) : *cursor));
    query.orderBy(QStringLiteral("updated_at"), false, false);

    int beyondCursor = 0;
    std::exception_ptr failure;
    try {
        const QJsonArray rows = co_await m_client->select(query, userId);
        // The whole account may come in one answer: it is read on a worker thread, and the
        // whole page is stored in one job and one transaction.
        const QDateTime syncedAt = Clock::nowUtc();
        PulledPage page = co_await QtConcurrent::run(
            [table, rows, cursor, syncedAt] { return readPulled(table, rows, cursor, syncedAt); });
        beyondCursor = page.beyondCursor;
        const std::optional<QDateTime> newest = page.newest;
        const std::exception_ptr unreadable = page.unreadable;
        co_await applyPrepared(table, std::move(page.rows), syncedAt);
        if (unreadable)
            std::rethrow_exception(unreadable);
        // Kept as the newest time seen (not moved back by the look-back).
        if (newest && (!cursor || *newest > *cursor))
            co_await m_settings->setString(key, formatTime(*newest));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // What this pull was to fetch is fetched by the next one, look-back included.
        if (lookBack)
            due = true;
        std::rethrow_exception(failure);
    }
    co_return beyondCursor;
}

SupabaseSyncService::PulledPage SupabaseSyncService::readPulled(Table table, const QJsonArray &rows,
                                                                const std::optional<QDateTime> &cursor,
                                                                const QDateTime &syncedAt) {
    PulledPage out;
    QList<QJsonObject> page;
    page.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        std::optional<QDateTime> time;
        try {
            time = parseTime(row.value(QStringLiteral("updated_at")));
        } catch (...) {
            // The rows before this one are stored, then the pull fails here.
            out.unreadable = std::current_exception();
            break;
        }
        if (time && (!out.newest || *time > *out.newest))
            out.newest = time;
        // The run's message counts what is new since the cursor, not what the look-back
        // brings again.
        if (!cursor || (time && *time > *cursor))
            ++out.beyondCursor;
        page.append(row);
    }
    out.rows = prepareRows(table, page, syncedAt);
    return out;
}

SupabaseSyncService::PreparedRows SupabaseSyncService::prepareRows(Table table, const QList<QJsonObject> &rows,
                                                                   const QDateTime &syncedAt) {
    PreparedRows out;
    switch (table) {
    case Table::tasks:
        out.tasks = prepareAll<TasksCompanion>(rows, QStringLiteral("id"), QString(), "tasks", readTask, syncedAt);
        break;
    case Table::sessions:
        out.sessions = prepareAll<PomodoroSessionsCompanion>(rows, QStringLiteral("id"), QString(),
                                                             "pomodoro_sessions", readSession, syncedAt);
        break;
    case Table::attributions:
        out.links = prepareAll<SessionAttributionsCompanion>(rows, QStringLiteral("session_id"),
                                                             QStringLiteral("task_id"), "session_attributions",
                                                             readAttribution, syncedAt);
        break;
    }
    return out;
}

QCoro::Task<int> SupabaseSyncService::applyPage(Table table, QList<QJsonObject> rows) {
    const QDateTime syncedAt = Clock::nowUtc();
    co_return co_await applyPrepared(table, prepareRows(table, rows, syncedAt), syncedAt);
}

QCoro::Task<int> SupabaseSyncService::applyPrepared(Table table, PreparedRows rows, QDateTime syncedAt) {
    AppDatabase *db = m_tasks->dao().database();
    QPointer<SupabaseSyncService> self(this);
    remoteapply::Outcome out;
    switch (table) {
    case Table::tasks:
        out = co_await remoteapply::applyTasks(db, std::move(rows.tasks));
        break;
    case Table::sessions:
        out = co_await remoteapply::applySessions(db, std::move(rows.sessions), syncedAt, Clock::now());
        break;
    case Table::attributions:
        out = co_await remoteapply::applyAttributions(db, std::move(rows.links), Clock::now());
        break;
    }
    if (self) {
        if (table == Table::sessions && out.applied > 0 && m_onRemoteSessionWrite)
            m_onRemoteSessionWrite();
        // The recounts are local writes of the tasks: they start the automatic sync.
        if (!out.recountedTasks.isEmpty())
            m_tasks->publishWrite();
    }
    if (out.error)
        std::rethrow_exception(out.error);
    co_return out.applied;
}

// --- Apply rule ----------------------------------------------------------------------------------

QCoro::Task<bool> SupabaseSyncService::applyRemoteTask(QJsonObject row) {
    co_return co_await applyPage(Table::tasks, {row}) > 0;
}

QCoro::Task<bool> SupabaseSyncService::applyRemoteSession(QJsonObject row) {
    co_return co_await applyPage(Table::sessions, {row}) > 0;
}

QCoro::Task<bool> SupabaseSyncService::applyRemoteAttribution(QJsonObject row) {
    co_return co_await applyPage(Table::attributions, {row}) > 0;
}

// --- Push ----------------------------------------------------------------------------------------

// Each returned row is stored by the table's push (pushSideBySide) only while the local row is
// the one that was pushed: an edit made meanwhile stays pending and goes out with the next run.
QCoro::Task<TasksCompanion> SupabaseSyncService::pushTask(Task task, QString userId) {
    const std::optional<QJsonObject> stored =
        co_await m_client->upsert(kTasks, taskRow(task, userId), {}, userId);
    co_return readTask(stored.value_or(QJsonObject()), Clock::nowUtc());
}

QCoro::Task<PomodoroSessionsCompanion> SupabaseSyncService::pushSession(PomodoroSession session, QString userId) {
    const std::optional<QJsonObject> stored =
        co_await m_client->upsert(kSessions, sessionRow(session, userId), {}, userId);
    co_return readSession(stored.value_or(QJsonObject()), Clock::nowUtc());
}

QCoro::Task<SessionAttributionsCompanion> SupabaseSyncService::pushAttribution(SessionAttribution link,
                                                                               QString userId) {
    UpsertOptions options;
    options.onConflict = QStringLiteral("session_id,task_id");
    const std::optional<QJsonObject> stored =
        co_await m_client->upsert(kAttributions, attributionRow(link, userId), options, userId);
    co_return readAttribution(stored.value_or(QJsonObject()), Clock::nowUtc());
}

// --- Profile -------------------------------------------------------------------------------------

QCoro::Task<void> SupabaseSyncService::pullProfile() {
    const std::optional<AuthUser> user = m_client->currentUser();
    if (!user)
        co_return;
    const QString userId = user->id;
    const std::optional<QJsonObject> row = co_await m_client->selectMaybeSingle(
        TableQuery(kProfiles).eq(QStringLiteral("user_id"), userId).limitTo(1), userId);
    if (!row)
        co_return;
    const std::optional<QDateTime> remote = parseTime(row->value(QStringLiteral("updated_at")));
    if (!remote)
        co_return;
    const std::optional<Profile> local = co_await m_profiles->find(userId);
    if (local && secondsOf(local->updatedAt) >= secondsOf(*remote))
        co_return;

    const QJsonValue nickname = row->value(QStringLiteral("nickname"));
    if (!nickname.isUndefined() && !nickname.isNull() && !nickname.isString())
        throw RowFormatError(QStringLiteral("user_profiles row: nickname is not text"));
    const QJsonValue country = row->value(QStringLiteral("country"));
    if (!country.isUndefined() && !country.isNull() && !country.isString())
        throw RowFormatError(QStringLiteral("user_profiles row: country is not text"));
    const QJsonValue anonymous = row->value(QStringLiteral("anonymous_in_leaderboard"));
    if (!anonymous.isUndefined() && !anonymous.isNull() && !anonymous.isBool())
        throw RowFormatError(QStringLiteral("user_profiles row: anonymous_in_leaderboard is not a boolean"));
    const QJsonValue nicknameTime = row->value(QStringLiteral("nickname_updated_at"));

    ProfilesCompanion c;
    c.userId = userId;
    c.nickname = nickname.toString();
    c.country = country.isString() ? std::optional<QString>(country.toString()) : std::nullopt;
    c.anonymousInLeaderboard = anonymous.toBool(false);
    c.nicknameUpdatedAt = parseTime(nicknameTime);
    c.createdAt = local ? local->createdAt : *remote;
    c.updatedAt = *remote;
    c.syncedAt = std::optional<QDateTime>(Clock::nowUtc());
    co_await m_profiles->applyFromRemote(c);
}

QCoro::Task<ProfilePushOutcome> SupabaseSyncService::pushProfile() {
    const std::optional<AuthUser> user = m_client->currentUser();
    if (!user)
        co_return ProfilePushOutcome::skipped;
    const QString userId = user->id;
    const std::optional<Profile> profile = co_await m_profiles->find(userId);
    if (!profile)
        co_return ProfilePushOutcome::skipped;
    if (profile->syncedAt)
        co_return ProfilePushOutcome::clean;
    const QDateTime pushTime = Clock::nowUtc();

    std::exception_ptr failure;
    bool uploaded = false;
    try {
        UpsertOptions options;
        options.returnRow = false;
        co_await m_client->upsert(kProfiles, profileRow(*profile, userId), options, userId);
        uploaded = true;
        // A change made while the upload was under way stays pending for the next push.
        co_await m_profiles->markSyncedIfUnchanged(userId, pushTime, *profile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return ProfilePushOutcome::ok;

    std::optional<BackendError> answered;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &e) {
        if (!uploaded && e.typeName() == QLatin1String("PostgrestError"))
            answered = e;
    } catch (...) {
    }
    if (answered && answered->code() == QLatin1String("23505")) {
        std::exception_ptr pullFailure;
        try {
            co_await pullProfile();
        } catch (...) {
            pullFailure = std::current_exception();
        }
        if (pullFailure)
            logFailure(QStringLiteral("pushProfile: post-conflict pull failed: "), pullFailure,
                       QStringLiteral("pushProfile"));
        qDebug().noquote() << QStringLiteral("pushProfile: nickname taken (23505): ") + profile->nickname;
        co_return ProfilePushOutcome::takenConflict;
    }
    if (answered) {
        qDebug().noquote() << QStringLiteral("pushProfile ") + answered->typeName() + QLatin1Char(' ') +
                                  answered->code() + QStringLiteral(": ") + answered->message() +
                                  QStringLiteral("\n#0 SupabaseSyncService.pushProfile");
        co_return ProfilePushOutcome::error;
    }
    logFailure(QStringLiteral("pushProfile error: "), failure, QStringLiteral("pushProfile"));
    co_return ProfilePushOutcome::error;
}

// --- Realtime ------------------------------------------------------------------------------------

void SupabaseSyncService::startRealtime(const QString &userId) {
    if (m_channel)
        m_channel->unsubscribe();
    m_channel = nullptr;
    m_channelJoined = false;
    // A new channel (at start, after a sign-in) is caught up by the run that comes with it, which
    // looks back once; its first join asks for no run of its own. Only a channel that was joined
    // and then lost asks for one.
    m_channelLost = false;
    setLookBackDue();
    RealtimeChannel *channel = m_client->realtime()->channel(QStringLiteral("sync:") + userId);
    connect(channel, &RealtimeChannel::stateChanged, this, [this, channel](RealtimeChannel::State state) {
        if (channel != m_channel)
            return;
        switch (state) {
        case RealtimeChannel::State::joined:
            m_channelJoined = true;
            if (m_channelLost) {
                // Back after a drop: catch up on what went by without the channel.
                m_channelLost = false;
                setLookBackDue();
                emit runWanted();
            }
            break;
        case RealtimeChannel::State::errored:
            m_channelLost = true;
            m_channelJoined = false;
            break;
        case RealtimeChannel::State::joining:
            if (m_channelJoined)
                m_channelLost = true;
            m_channelJoined = false;
            break;
        default:
            break;
        }
    });
    const QList<QPair<Table, QString>> tables{{Table::tasks, kTasks}, {Table::sessions, kSessions},
                                              {Table::attributions, kAttributions}};
    for (const auto &entry : tables) {
        const Table table = entry.first;
        const QString &name = entry.second;
        QPointer<SupabaseSyncService> self(this);
        channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), name,
                                   [self, table](const RealtimeChange &change) {
                                       // A delete carries an empty record: nothing to apply.
                                       if (!self || change.record.isEmpty())
                                           return;
                                       self->applyRealtime(table, change.record);
                                   });
    }
    channel->subscribe();
    m_channel = channel;
}

void SupabaseSyncService::stopRealtime() {
    // Not a lost channel: the next one starts with a look-back of its own.
    if (m_channel)
        m_channel->unsubscribe();
    m_channel = nullptr;
    m_channelJoined = false;
}

QCoro::Task<void> SupabaseSyncService::applyRealtime(Table table, QJsonObject record) {
    const QString name = table == Table::tasks ? kTasks : table == Table::sessions ? kSessions : kAttributions;
    QPointer<SupabaseSyncService> self(this);
    std::exception_ptr failure;
    try {
        co_await applyPage(table, {record});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A record that cannot be applied is dropped; a later pull brings the row again.
    if (failure)
        logFailure(QStringLiteral("Realtime apply failed (%1): ").arg(name), failure, QStringLiteral("realtime"));
    emit realtimeHandled(name);
}
