#pragma once

#include "core/async_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

struct LeaderboardRow {
    int rank = 0;
    QString userId;
    QString nickname;
    std::optional<QString> country;
    int pomodoros = 0;
    double avgPerDay = 0;
    bool operator==(const LeaderboardRow &) const = default;
};

struct LeaderboardMeta {
    int totalUsers = 0;
    std::optional<int> myRank;
    int myPomodoros = 0;
    bool operator==(const LeaderboardMeta &) const = default;
};

struct DistributionPoint {
    int pomodoros = 0;
    int userCount = 0;
    bool operator==(const DistributionPoint &) const = default;
};

struct CountryRank {
    QString country;
    int userCount = 0;
    int totalPomodoros = 0;
    double avgPomodoros = 0;
    bool operator==(const CountryRank &) const = default;
};

// A map from window kind to value that keeps its keys in insertion order.
template <typename T> struct KindMap {
    QList<QPair<QString, T>> entries;

    const T *find(const QString &kind) const {
        for (const auto &e : entries)
            if (e.first == kind)
                return &e.second;
        return nullptr;
    }
    T &slot(const QString &kind) { return *boundedSlot(kind, std::numeric_limits<qsizetype>::max()); }
    // The slot of a kind, created while the map holds fewer than `limit` kinds; none past that.
    T *boundedSlot(const QString &kind, qsizetype limit) {
        for (auto &e : entries)
            if (e.first == kind)
                return &e.second;
        if (entries.size() >= limit)
            return nullptr;
        entries.append({kind, T{}});
        return &entries.last().second;
    }
    QStringList kinds() const {
        QStringList out;
        for (const auto &e : entries)
            out << e.first;
        return out;
    }
    qsizetype size() const { return entries.size(); }
    bool operator==(const KindMap &) const = default;
};

// The leaderboard results grouped by window kind ("day", "week", "month", "year", "all").
struct LeaderboardSnapshot {
    KindMap<QList<LeaderboardRow>> rows; // always the five kinds first, then any others
    KindMap<LeaderboardMeta> meta;
    KindMap<QList<DistributionPoint>> distribution;
    KindMap<QList<CountryRank>> countries;
    QDateTime fetchedAt;
};

// A load that cannot start: reason "not_configured" or "not_signed_in".
class LeaderboardUnavailable : public std::runtime_error {
public:
    explicit LeaderboardUnavailable(QString reason);
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A result the leaderboard cannot read (not a list, an element not an object, a wrong type).
class LeaderboardFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the leaderboard needs of the backend client: who is signed in, and the raw JSON text of a
// remote procedure's answer (kept as text so that integer values can be told from 3.0). A call is
// made for `userId` and fails, unsent, once that user's session is gone.
class LeaderboardBackend {
public:
    virtual ~LeaderboardBackend() = default;
    virtual std::optional<QString> signedInUserId() const = 0;
    virtual QCoro::Task<QByteArray> rpcText(QString name, QJsonObject params, QString userId) = 0;
};

class BackendClient;
// The leaderboard's view of a backend client.
std::unique_ptr<LeaderboardBackend> leaderboardBackendOf(BackendClient *client);

// The window kinds in display order.
const QStringList &leaderboardWindowKinds();

// What a load keeps of the backend's answers: the board shows a top list, a chart and a country
// card, while an answer can hold any number of objects, and keeping them all held the window for
// good. Objects past these counts are still read and type-tested, then dropped.
inline constexpr int kLeaderboardRowsPerWindow = 100;    // ranking rows, and countries
inline constexpr int kLeaderboardPointsPerWindow = 1000; // distribution bars
inline constexpr int kLeaderboardWindowKindLimit = 16;   // the five shown, and a few others

// Groups the four procedures' raw answers, reading each one object at a time; throws
// LeaderboardFormatError.
LeaderboardSnapshot groupLeaderboard(const QByteArray &top, const QByteArray &meta,
                                     const QByteArray &distribution, const QByteArray &countries,
                                     const QDateTime &fetchedAt);

// The local offset from UTC in whole minutes at `when`, cut toward zero (UTC+8 gives 480).
int leaderboardTzOffsetMinutes(const QDateTime &when);

// The app-wide leaderboard state: loads when first watched and again after each invalidation, keeping
// the previous snapshot or error while it reloads. The last snapshot is kept process-wide and reused
// for 300 seconds, for the user who loaded it only.
class LeaderboardProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QDateTime fetchedAt READ fetchedAt NOTIFY changed)
    Q_PROPERTY(QString myUserId READ myUserId NOTIFY changed)
public:
    static constexpr qint64 kCacheSeconds = 300;

    static LeaderboardProvider &instance();
    static LeaderboardProvider *create(QQmlEngine *, QJSEngine *);

    // Where the backend comes from (none: not configured). Defaults to the process's backend client.
    void setBackendSource(std::function<LeaderboardBackend *()> source);
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    const AsyncValue<LeaderboardSnapshot> &state() const { return m_state; }
    // Starts the first load unless one ran already.
    Q_INVOKABLE void watch();
    // One load: the provider's body. Throws LeaderboardUnavailable or the failure of a call.
    QCoro::Task<LeaderboardSnapshot> load();
    // Reloads, keeping the current value until the reload ends.
    void invalidate();
    // Forgets everything, the process-wide cache too (for tests).
    void reset();

    static void clearCache();
    static std::optional<LeaderboardSnapshot> cachedSnapshot();

    bool loading() const { return m_state.isLoading(); }
    bool hasSnapshot() const { return m_state.hasValue(); }
    bool hasError() const { return m_state.hasError(); }
    QString errorText() const { return m_state.errorText; }
    QDateTime fetchedAt() const { return m_state.value ? m_state.value->fetchedAt : QDateTime(); }
    QString myUserId() const;

    // The snapshot's entries of one window, as QML values.
    Q_INVOKABLE QVariantList rowsFor(const QString &kind) const;
    Q_INVOKABLE QVariantMap metaFor(const QString &kind) const; // empty without meta
    Q_INVOKABLE QVariantList pointsFor(const QString &kind) const;
    Q_INVOKABLE QVariantList countriesFor(const QString &kind) const;
    // The refresh and Retry buttons.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    explicit LeaderboardProvider(QObject *parent = nullptr);
    QCoro::Task<void> run(int generation);
    LeaderboardBackend *backend() const;

    std::function<LeaderboardBackend *()> m_backendSource;
    std::function<QDateTime()> m_clock;
    AsyncValue<LeaderboardSnapshot> m_state;
    bool m_started = false;
    int m_generation = 0;
};

// Clears the cache, then reloads every watcher of the provider.
void invalidateLeaderboardCache(LeaderboardProvider &provider);
