#include "data/local/query_watcher.h"

#include <QtDebug>

#include <algorithm>

QueryWatcherBase::QueryWatcherBase(AppDatabase *db, QSet<QString> tables, QObject *parent)
    : QObject(parent), m_tables(std::move(tables)) {
    m_clock.start();
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, [this] { runLoop(); });
    connect(db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString> &changed) {
        if (changed.intersects(m_tables))
            requestRun();
    });
}

qint64 QueryWatcherBase::waitBeforeNextRun() const {
    if (m_lastStartMs < 0)
        return 0;
    const qint64 now = m_clock.elapsed();
    const qint64 lastDuration = m_lastEndMs - m_lastStartMs;
    const qint64 earliest = std::max(m_lastStartMs + m_minIntervalMs, m_lastEndMs + lastDuration);
    return std::max<qint64>(0, earliest - now);
}

void QueryWatcherBase::requestRun() {
    // A run under way reads again after it ends; a run already waiting will see this change.
    if (m_running) {
        m_dirty = true;
        return;
    }
    if (m_delay.isActive())
        return;
    scheduleRun();
}

void QueryWatcherBase::scheduleRun() {
    // The first run starts here and now. Every later one, even one that may start at once, waits
    // for the events already queued: the writer whose change this is resumes first and hands the
    // database its next statement (the next page of a pull, its cursor) before this re-read of
    // the whole query.
    if (m_lastStartMs < 0)
        runLoop();
    else
        m_delay.start(int(waitBeforeNextRun()));
}

QCoro::Task<void> QueryWatcherBase::runLoop() {
    QPointer<QueryWatcherBase> self = this;
    m_running = true;
    m_dirty = false;
    m_lastStartMs = m_clock.elapsed();
    ++m_runCount;
    QString error;
    try {
        co_await runOnce();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_lastEndMs = m_clock.elapsed();
    m_running = false;
    if (!error.isEmpty())
        emit failed(error);
    // Changes seen during the run are read by the next one.
    if (self && m_dirty) {
        m_dirty = false;
        scheduleRun();
    }
}
