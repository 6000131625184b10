#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// The statements a store ran, in order, from any thread (fed from SqlExecutor's trace).
struct StatementLog {
    QMutex mutex;
    QStringList statements;
    void add(const QString &sql) {
        QMutexLocker lock(&mutex);
        statements << sql;
    }
    QStringList all() {
        QMutexLocker lock(&mutex);
        return statements;
    }
};
