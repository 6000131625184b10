#include "data/local/query_watcher.h"

#include <QtDebug>

QueryWatcherBase::QueryWatcherBase(AppDatabase *db, QSet<QString> tables, QObject *parent)
    : QObject(parent), m_tables(std::move(tables)) {
    connect(db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString> &changed) {
        if (changed.intersects(m_tables))
            requestRun();
    });
}

void QueryWatcherBase::requestRun() {
    if (m_running) {
        m_dirty = true;
        return;
    }
    runLoop();
}

QCoro::Task<void> QueryWatcherBase::runLoop() {
    QPointer<QueryWatcherBase> self = this;
    m_running = true;
    do {
        m_dirty = false;
        QString error;
        try {
            co_await runOnce();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!error.isEmpty())
            emit failed(error);
    } while (self && m_dirty);
    if (self)
        m_running = false;
}
