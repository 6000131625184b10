#pragma once

#include "data/local/app_database.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

// A query that re-runs whenever a write marks one of its tables as changed. It runs once at
// construction; `updated` is emitted after every run (the first included), `failed` when a run
// fails. Changes that arrive while a run is under way cause exactly one more run after it.
class QueryWatcherBase : public QObject {
    Q_OBJECT
public:
    QueryWatcherBase(AppDatabase *db, QSet<QString> tables, QObject *parent);

signals:
    void updated();
    void failed(const QString &message);

protected:
    void requestRun();
    virtual QCoro::Task<void> runOnce() = 0;

private:
    QCoro::Task<void> runLoop();
    QSet<QString> m_tables;
    bool m_running = false;
    bool m_dirty = false;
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
