#pragma once

#include "data/local/app_database.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

// A query that re-runs when writes mark one of its tables as changed. It runs once at
// construction; `updated` is emitted after every run (the first included), `failed` when a run
// fails.
//
// A burst of changes costs one run, not one per change: a run starts at most once per
// minInterval (a frame by default) and, when the query is slow, only after a pause as long as
// its last run, so that a writer doing one row at a time is not held up behind a re-read of the
// whole query after each of its rows. A change is never lost: every change is followed by a run
// that starts after it, so the last value is always the query's result after the last change.
class QueryWatcherBase : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMinIntervalMs = 16;

    QueryWatcherBase(AppDatabase *db, QSet<QString> tables, QObject *parent);

    // The shortest time between the starts of two runs.
    void setMinInterval(int ms) { m_minIntervalMs = ms; }
    int minInterval() const { return m_minIntervalMs; }
    // Runs so far, the first included (for diagnostics and tests).
    int runCount() const { return m_runCount; }

signals:
    void updated();
    void failed(const QString &message);

protected:
    void requestRun();
    virtual QCoro::Task<void> runOnce() = 0;

private:
    QCoro::Task<void> runLoop();
    // How long the next run has to wait from now; 0: it may start at once.
    qint64 waitBeforeNextRun() const;
    void scheduleRun();

    QSet<QString> m_tables;
    bool m_running = false;
    bool m_dirty = false;
    int m_minIntervalMs = kDefaultMinIntervalMs;
    int m_runCount = 0;
    QElapsedTimer m_clock;
    qint64 m_lastStartMs = -1;
    qint64 m_lastEndMs = -1;
    QTimer m_delay;
};

template <typename T> class QueryWatcher : public QueryWatcherBase {
public:
    using Query = std::function<QCoro::Task<T>()>;

    QueryWatcher(AppDatabase *db, QSet<QString> tables, Query query, QObject *parent = nullptr)
        : QueryWatcherBase(db, std::move(tables), parent), m_query(std::move(query)) {
        requestRun();
    }

    bool hasValue() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    // Calls f with every new value (also the current one, if there is one already).
    QMetaObject::Connection onValue(QObject *context, std::function<void(const T &)> f) {
        if (m_value)
            f(*m_value);
        return QObject::connect(this, &QueryWatcherBase::updated, context, [this, f] { f(*m_value); });
    }

protected:
    QCoro::Task<void> runOnce() override {
        QPointer<QueryWatcherBase> self = this;
        T v = co_await m_query();
        if (!self)
            co_return;
        m_value = std::move(v);
        emit updated();
    }

private:
    Query m_query;
    std::optional<T> m_value;
};
