/*
 * Loads the leaderboard through four remote procedures, groups their JSON answers by window kind
 * and offers the result to QML. load() needs a backend and a signed-in user, reuses the
 * process-wide snapshot while it is fresh, and otherwise makes the calls and passes the answers to
 * groupLeaderboard, which reads them object by object through RowReader. watch() and invalidate()
 * start run(), which awaits load(), stores the outcome in m_state and emits changed(); a
 * generation number stops an outdated run from publishing. rowsFor, metaFor, pointsFor and
 * countriesFor then convert parts of m_state. A forced reload has to clear the cache before it
 * invalidates.
 */
#include "features/history/leaderboard_provider.h"

#include "core/error_text.h"
#include "core/raw_json.h"
#include "core/supabase_service.h"
#include "data/sync/backend_client.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtDebug>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// Reads one object of a procedure's answer by the wire types of its keys.
class RowReader {
public:
    RowReader(const RawJson &object, const QString &name, qsizetype index)
        : o(object), m_name(name), m_index(index) {}

    // A missing key and a null both fail here, while an empty string passes.
    QString text(const QString &key) const {
        const RawJson *v = o.member(key);
        if (!v || v->kind != RawJson::Kind::string)
            wrong(key, v, "text");
        return v->string;
    }
    std::optional<QString> textOrNull(const QString &key) const {
        const RawJson *v = o.member(key);
        if (!v || v->kind == RawJson::Kind::null)
            return std::nullopt;
        if (v->kind != RawJson::Kind::string)
            wrong(key, v, "text or null");
        return v->string;
    }
    // Null is refused before integerOf, which dereferences `v` and so must not be given a null
    // pointer.
    int integer(const QString &key) const {
        const RawJson *v = o.member(key);
        if (!v || v->kind == RawJson::Kind::null)
            wrong(key, v, "integer");
        return integerOf(key, v);
    }
    std::optional<int> integerOrNull(const QString &key) const {
        const RawJson *v = o.member(key);
        if (!v || v->kind == RawJson::Kind::null)
            return std::nullopt;
        return integerOf(key, v);
    }
    // A number is its value; anything else is read as text, which gives 0 when it is no number.
    double loose(const QString &key) const {
        const RawJson *v = o.member(key);
        if (v && v->kind == RawJson::Kind::number)
            return v->number.toDouble();
        QString textForm;
        if (v && v->kind == RawJson::Kind::string)
            textForm = v->string;
        else if (v && v->kind == RawJson::Kind::boolean)
            textForm = v->boolean ? QStringLiteral("true") : QStringLiteral("false");
        bool ok = false;
        const double d = textForm.trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0.0;
    }

private:
    // Both references are borrowed from forEachObject, so a reader must not be kept after the
    // callback it was handed to returns.
    const RawJson &o;
    const QString &m_name;
    qsizetype m_index;

    // The range is tested on the 64-bit value before the cast: 3000000000 fits a qint64 but not an
    // int, and is reported as an error instead of being narrowed to another number.
    int integerOf(const QString &key, const RawJson *v) const {
        const std::optional<qint64> n = v->wholeNumber();
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
            wrong(key, v, "integer");
        return int(*n);
    }
    // Being noreturn, this lets the callers use `v` right after their test without an else branch.
    // A rank sent as text gives, for example: leaderboard_top[3]: rank must be integer, got "7".
    [[noreturn]] void wrong(const QString &key, const RawJson *v, const char *want) const {
        QString got = QStringLiteral("nothing");
        if (v)
            got = v->kind == RawJson::Kind::number   ? QString::fromLatin1(v->number)
                  : v->kind == RawJson::Kind::string ? QStringLiteral("\"%1\"").arg(v->string)
                                                     : v->typeName();
        // The last three texts go into a single arg() call, so a "%4" inside a received value is
        // not taken for a placeholder.
        throw LeaderboardFormatError(QStringLiteral("%1[%2]: %3 must be %4, got %5")
                                         .arg(m_name)
                                         .arg(m_index)
                                         .arg(key, QLatin1String(want), got)
                                         .toStdString());
    }
};

// Hands each object of a procedure's answer to `each` as it is read, so that a long answer is never
// held whole.
void forEachObject(const QString &name, const QByteArray &text,
                   const std::function<void(const RowReader &)> &each) {
    // Parser errors are rethrown as LeaderboardFormatError, so that unreadable JSON and a wrongly
    // typed field reach the caller as the same type.
    try {
        qsizetype index = 0;
        const bool isList = forEachRawJsonItem(text, [&](RawJson &&item) {
            if (item.kind != RawJson::Kind::object)
                throw LeaderboardFormatError(
                    QStringLiteral("%1[%2]: not an object").arg(name).arg(index).toStdString());
            // The index moves on only after an object; since a non-object throws, it equals the
            // position in the list and can be quoted in errors.
            each(RowReader(item, name, index++));
        });
        // The text is parsed a second time just to name its type in the message, a cost paid only
        // on this failing path.
        if (!isList)
            throw LeaderboardFormatError(QStringLiteral("%1: the result is a %2, not a list")
                                             .arg(name, parseRawJson(text).typeName())
                                             .toStdString());
    } catch (const RawJsonError &e) {
        throw LeaderboardFormatError(e.what());
    }
}

// Appends to a window's list while the window and the list have room.
template <typename T>
void appendBounded(KindMap<QList<T>> &map, const QString &kind, const T &value, int limit) {
    // Nothing sorts here: the first `limit` values of a kind are kept in the order of the answer.
    // A null slot means that the kind is new and the map already holds its full number of kinds,
    // so the value is dropped.
    QList<T> *list = map.boundedSlot(kind, kLeaderboardWindowKindLimit);
    if (list && list->size() < limit)
        list->append(value);
}

// The user id is stored beside the snapshot because the snapshot itself does not say whose rank it
// holds; load() compares it before reuse.
struct CachedSnapshot {
    LeaderboardSnapshot snapshot;
    QString userId;
};

// A function-local static is built on first use, so it does not depend on the order in which
// global objects are initialised.
std::optional<CachedSnapshot> &cache() {
    static std::optional<CachedSnapshot> value;
    return value;
}

// For the log only: two windows with 100 and 3 rows read {day: 100, week: 3}.
QString countsText(const KindMap<QList<LeaderboardRow>> &rows) {
    QStringList parts;
    for (const auto &e : rows.entries)
        parts << QStringLiteral("%1: %2").arg(e.first).arg(e.second.size());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// The base class is initialised before m_reason, so the message has read `reason` by the time it
// is moved from.
LeaderboardUnavailable::LeaderboardUnavailable(QString reason)
    : std::runtime_error(QStringLiteral("Leaderboard unavailable (%1)").arg(reason).toStdString()),
      m_reason(std::move(reason)) {}

const QStringList &leaderboardWindowKinds() {
    static const QStringList kinds = {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                      QStringLiteral("year"), QStringLiteral("all")};
    return kinds;
}

LeaderboardSnapshot groupLeaderboard(const QByteArray &top, const QByteArray &meta,
                                     const QByteArray &distribution, const QByteArray &countries,
                                     const QDateTime &fetchedAt) {
    LeaderboardSnapshot s;
    // Creating the known kinds first fixes their order and takes their places before unknown kinds
    // in the answer can use up the limit. Only `rows` is prepared this way; in the other maps a
    // kind the answer lacks has no entry, and find() gives null.
    for (const QString &kind : leaderboardWindowKinds())
        s.rows.slot(kind);

    // The fields are read before the row is appended, and a bad one throws out of
    // groupLeaderboard: one unreadable object fails the whole load rather than leaving a partial
    // snapshot.
    forEachObject(QStringLiteral("leaderboard_top"), top, [&](const RowReader &r) {
        const QString kind = r.text(QStringLiteral("window_kind"));
        LeaderboardRow row;
        row.rank = r.integer(QStringLiteral("rank"));
        row.userId = r.text(QStringLiteral("user_id"));
        // A missing or null nickname becomes an empty string, whereas the country stays an empty
        // optional until rowsFor converts it.
        row.nickname = r.textOrNull(QStringLiteral("nickname")).value_or(QString());
        row.country = r.textOrNull(QStringLiteral("country"));
        row.pomodoros = r.integer(QStringLiteral("pomodoros"));
        row.avgPerDay = r.loose(QStringLiteral("avg_per_day"));
        appendBounded(s.rows, kind, row, kLeaderboardRowsPerWindow);
    });

    forEachObject(QStringLiteral("leaderboard_meta"), meta, [&](const RowReader &r) {
        const QString kind = r.text(QStringLiteral("window_kind"));
        LeaderboardMeta m;
        m.totalUsers = r.integerOrNull(QStringLiteral("total_users")).value_or(0);
        r.textOrNull(QStringLiteral("my_user_id")); // type-tested only
        // The rank stays optional because 0 would look like a place on the board, while missing
        // totals can be shown as 0.
        m.myRank = r.integerOrNull(QStringLiteral("my_rank"));
        m.myPomodoros = r.integerOrNull(QStringLiteral("my_pomodoros")).value_or(0);
        // A second object for the same kind replaces the first, unlike the lists, which grow.
        if (LeaderboardMeta *slot = s.meta.boundedSlot(kind, kLeaderboardWindowKindLimit))
            *slot = m;
    });

    forEachObject(QStringLiteral("pomodoro_distribution"), distribution, [&](const RowReader &r) {
        const QString kind = r.text(QStringLiteral("window_kind"));
        DistributionPoint p;
        p.pomodoros = r.integer(QStringLiteral("pomodoros"));
        p.userCount = r.integerOrNull(QStringLiteral("user_count")).value_or(0);
        appendBounded(s.distribution, kind, p, kLeaderboardPointsPerWindow);
    });

    forEachObject(QStringLiteral("top_countries"), countries, [&](const RowReader &r) {
        const QString kind = r.text(QStringLiteral("window_kind"));
        CountryRank c;
        c.country = r.text(QStringLiteral("country"));
        c.userCount = r.integer(QStringLiteral("user_count"));
        c.totalPomodoros = r.integer(QStringLiteral("total_pomodoros"));
        c.avgPomodoros = r.loose(QStringLiteral("avg_pomodoros"));
        appendBounded(s.countries, kind, c, kLeaderboardRowsPerWindow);
    });
    s.fetchedAt = fetchedAt;
    return s;
}

// The offset belongs to the moment `when`, so it follows daylight saving time; UTC-3:30 is -12600
// seconds and gives -210.
int leaderboardTzOffsetMinutes(const QDateTime &when) {
    return when.toLocalTime().offsetFromUtc() / 60;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The process's backend client as the leaderboard sees it.
class ClientLeaderboardBackend final : public LeaderboardBackend {
public:
    // The client is borrowed, not owned, and has to outlive this adapter.
    explicit ClientLeaderboardBackend(BackendClient *client) : m_client(client) {}
    std::optional<QString> signedInUserId() const override {
        const std::optional<AuthUser> user = m_client->currentUser();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    }
    QCoro::Task<QByteArray> rpcText(QString name, QJsonObject params, QString userId) override {
        return m_client->rpcText(std::move(name), std::move(params), std::move(userId));
    }

private:
    BackendClient *m_client;
};

} // namespace

std::unique_ptr<LeaderboardBackend> leaderboardBackendOf(BackendClient *client) {
    return std::make_unique<ClientLeaderboardBackend>(client);
}

LeaderboardProvider::LeaderboardProvider(QObject *parent) : QObject(parent) {
    // Without a backend client (local-only builds) the leaderboard counts as not configured.
    m_backendSource = []() -> LeaderboardBackend * {
        BackendClient *client = supabaseService().client();
        if (!client)
            return nullptr;
        // The adapter is kept between calls and rebuilt only when the client pointer differs, so
        // callers receive a borrowed pointer and must not delete it.
        static std::unique_ptr<LeaderboardBackend> adapter;
        static BackendClient *adapted = nullptr;
        if (adapted != client) {
            adapter = leaderboardBackendOf(client);
            adapted = client;
        }
        return adapter.get();
    };
}

LeaderboardProvider &LeaderboardProvider::instance() {
    static LeaderboardProvider *provider = new LeaderboardProvider(); // app-wide, never disposed
    return *provider;
}

LeaderboardProvider *LeaderboardProvider::create(QQmlEngine *, QJSEngine *) {
    // QML must not delete the singleton, which C++ code also reaches through instance(); the
    // ownership is set before the pointer is handed over.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

// The source is asked again on every backend() call, so a client that appears later is picked up.
// An empty function counts as no backend.
void LeaderboardProvider::setBackendSource(std::function<LeaderboardBackend *()> source) {
    m_backendSource = std::move(source);
}

void LeaderboardProvider::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

// Cache age, fetch time and time zone offset in load() all come from here, so a clock that is set
// governs the three together.
QDateTime LeaderboardProvider::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

LeaderboardBackend *LeaderboardProvider::backend() const {
    return m_backendSource ? m_backendSource() : nullptr;
}

// Read live from the backend, not from the snapshot; no backend and no signed-in user both give an
// empty string.
QString LeaderboardProvider::myUserId() const {
    LeaderboardBackend *b = backend();
    return b ? b->signedInUserId().value_or(QString()) : QString();
}

void LeaderboardProvider::clearCache() {
    cache().reset();
}

// Hands out a copy without the age and user tests that load() makes.
std::optional<LeaderboardSnapshot> LeaderboardProvider::cachedSnapshot() {
    return cache() ? std::optional<LeaderboardSnapshot>(cache()->snapshot) : std::nullopt;
}

// As this is a coroutine, the exceptions below reach the caller when it awaits the task, not at
// the call. With a fresh cache it finishes without suspending, so run() can publish before watch()
// or invalidate() has returned.
QCoro::Task<LeaderboardSnapshot> LeaderboardProvider::load() {
    LeaderboardBackend *client = backend();
    if (!client) {
        qDebug().noquote() << QStringLiteral("[lb] supabase client is null — not configured");
        throw LeaderboardUnavailable(QStringLiteral("not_configured"));
    }
    const std::optional<QString> user = client->signedInUserId();
    if (!user) {
        qDebug().noquote() << "[lb] no signed-in user";
        throw LeaderboardUnavailable(QStringLiteral("not_signed_in"));
    }
    // A snapshot is reused only for the user who loaded it: another account must not see the
    // previous user's rank.
    if (cache() && cache()->userId == *user) {
        const qint64 ageMs = cache()->snapshot.fetchedAt.msecsTo(now());
        // The limit is 300000 ms: a snapshot aged 299999 ms is reused, one aged exactly 300000 ms
        // is loaded again.
        if (ageMs < kCacheSeconds * 1000) {
            qDebug().noquote() << QStringLiteral("[lb] returning cached snapshot, age=%1s").arg(ageMs / 1000);
            // A copy: co_return moves from the value it is given.
            LeaderboardSnapshot copy = cache()->snapshot;
            co_return copy;
        }
    }
    const int tz = leaderboardTzOffsetMinutes(now());
    const QJsonObject params{{QStringLiteral("tz_offset_minutes"), tz}};
    qDebug().noquote() << QStringLiteral("[lb] calling 4 RPCs tz=%1 user=%2").arg(tz).arg(*user);

    std::exception_ptr failure;
    try {
        // The four calls start at once (coroutine tasks run eagerly); each is awaited with its own
        // error handling, so none is left running unobserved when another fails.
        QCoro::Task<QByteArray> calls[] = {
            client->rpcText(QStringLiteral("leaderboard_top"), params, *user),
            client->rpcText(QStringLiteral("leaderboard_meta"), params, *user),
            client->rpcText(QStringLiteral("pomodoro_distribution"), params, *user),
            client->rpcText(QStringLiteral("top_countries"), params, *user)};
        QByteArray answers[4];
        // The answers are awaited in order and stay at the index of their call, which the
        // groupLeaderboard arguments rely on.
        for (int i = 0; i < 4; ++i) {
            try {
                answers[i] = co_await std::move(calls[i]);
            } catch (...) {
                // Only the first failure is kept and reported; later ones are caught and dropped
                // so that the loop still awaits the remaining calls.
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // A session that ended while the calls ran: its result is not kept.
        if (!failure && client->signedInUserId() != user)
            throw LeaderboardUnavailable(QStringLiteral("not_signed_in"));
        // No await stands between the session check and the store into the cache, so the snapshot
        // is filed under the user just checked.
        if (!failure) {
            LeaderboardSnapshot s =
                groupLeaderboard(answers[0], answers[1], answers[2], answers[3], QDateTime());
            qDebug().noquote() << QStringLiteral("[lb] grouped: rows=%1 meta=%2 dist=%3 countries=%4")
                                      .arg(countsText(s.rows))
                                      .arg(s.meta.size())
                                      .arg(s.distribution.size())
                                      .arg(s.countries.size());
            // The time is set after grouping, so the 300 seconds start once the snapshot is
            // complete. Grouping itself was given an invalid date as a placeholder.
            s.fetchedAt = now();
            // The cache takes a copy first, because the co_return below may move from `s`.
            cache() = CachedSnapshot{s, *user};
            co_return s;
        }
    } catch (...) {
        // `failure` is still empty when this is reached: the steps that throw after the loop run
        // only without one. Call failures and these errors thus share the log line below.
        failure = std::current_exception();
    }
    qDebug().noquote() << "[lb] RPC failed: " + exceptionText(failure) +
                              QStringLiteral("\n#0 leaderboardProvider");
    // Rethrowing the stored exception keeps its type, so a caller can still tell
    // LeaderboardUnavailable from a format error.
    std::rethrow_exception(failure);
}

// A failed first load leaves m_started set, so watching again does not retry; invalidate() does.
void LeaderboardProvider::watch() {
    if (m_started)
        return;
    // Set before run(), which may emit changed() during this call; a handler that calls watch()
    // again then returns at once.
    m_started = true;
    run(++m_generation);
}

// Callers drop the returned task, so failures of load() are caught here and turned into state. If
// run 1 is still waiting when invalidate() starts run 2, then 1 != 2 once it resumes, and it
// leaves without touching m_state or emitting.
QCoro::Task<void> LeaderboardProvider::run(int generation) {
    try {
        LeaderboardSnapshot s = co_await load();
        if (generation != m_generation)
            co_return;
        m_state = AsyncValue<LeaderboardSnapshot>::data(std::move(s));
    } catch (...) {
        if (generation != m_generation)
            co_return;
        const std::exception_ptr e = std::current_exception();
        // A failure is derived from the present state, whereas a success replaces it.
        m_state = m_state.failed(e, exceptionText(e));
    }
    emit changed();
}

// This does not empty the cache: while the snapshot is fresh, the new run gets the same one back.
// invalidateLeaderboardCache() is the way to force new calls.
void LeaderboardProvider::invalidate() {
    m_started = true;
    m_state = m_state.reloading();
    // Announced before run() so that views see the reloading state even when the load ends within
    // this call.
    emit changed();
    run(++m_generation);
}

// Raising the generation makes a load still under way discard its result, and clearing m_started
// lets the next watch() load again. The backend source and the clock stay as set.
void LeaderboardProvider::reset() {
    clearCache();
    ++m_generation;
    m_started = false;
    m_state = {};
    emit changed();
}

void LeaderboardProvider::refresh() {
    invalidateLeaderboardCache(*this);
}

// No snapshot and an unknown kind both give an empty list. The map keys are what QML reads by
// name, so renaming one means changing its users too.
QVariantList LeaderboardProvider::rowsFor(const QString &kind) const {
    QVariantList out;
    if (!m_state.value)
        return out;
    if (const auto *rows = m_state.value->rows.find(kind))
        for (const LeaderboardRow &r : *rows)
            out.append(QVariantMap{{QStringLiteral("rank"), r.rank},
                                   {QStringLiteral("userId"), r.userId},
                                   {QStringLiteral("nickname"), r.nickname},
                                   {QStringLiteral("country"), r.country.value_or(QString())},
                                   {QStringLiteral("pomodoros"), r.pomodoros},
                                   {QStringLiteral("avgPerDay"), r.avgPerDay}});
    return out;
}

QVariantMap LeaderboardProvider::metaFor(const QString &kind) const {
    if (!m_state.value)
        return {};
    const LeaderboardMeta *m = m_state.value->meta.find(kind);
    if (!m)
        return {};
    // Without a rank the key is still present but holds an invalid QVariant, which
    // LeaderboardFormat::rankLine tests for.
    return QVariantMap{{QStringLiteral("totalUsers"), m->totalUsers},
                       {QStringLiteral("myRank"), m->myRank ? QVariant(*m->myRank) : QVariant()},
                       {QStringLiteral("myPomodoros"), m->myPomodoros}};
}

QVariantList LeaderboardProvider::pointsFor(const QString &kind) const {
    QVariantList out;
    if (!m_state.value)
        return out;
    if (const auto *points = m_state.value->distribution.find(kind))
        for (const DistributionPoint &p : *points)
            out.append(QVariantMap{{QStringLiteral("pomodoros"), p.pomodoros},
                                   {QStringLiteral("userCount"), p.userCount}});
    return out;
}

QVariantList LeaderboardProvider::countriesFor(const QString &kind) const {
    QVariantList out;
    if (!m_state.value)
        return out;
    if (const auto *countries = m_state.value->countries.find(kind))
        for (const CountryRank &c : *countries)
            out.append(QVariantMap{{QStringLiteral("country"), c.country},
                                   {QStringLiteral("userCount"), c.userCount},
                                   {QStringLiteral("totalPomodoros"), c.totalPomodoros},
                                   {QStringLiteral("avgPomodoros"), c.avgPomodoros}});
    return out;
}

// The cache has to go first: invalidate() starts load() at once, and that would return the old
// snapshot if it were still there.
void invalidateLeaderboardCache(LeaderboardProvider &provider) {
    LeaderboardProvider::clearCache();
    provider.invalidate();
}
