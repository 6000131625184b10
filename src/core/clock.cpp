/*
 * Answers "now" from a replaceable function held behind a mutex, or from the system clock while
 * that function is empty.
 */
#include "core/clock.h"

#include "core/local_zone.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &sourceMutex() {
    static QMutex m;
    return m;
}

Clock::Source &currentSource() {
    static Clock::Source source;
    return source;
}

} // namespace

QDateTime Clock::now() {
    Source source;
    {
        QMutexLocker lock(&sourceMutex());
        // The function is copied under the lock and called after its release, so a source may
        // itself call setSource() without a deadlock.
        source = currentSource();
    }
    if (!source) {
        // A pinned zone follows a change of the system zone only through refresh().
        LocalZone::refresh();
        return QDateTime::currentDateTime();
    }
    return source().toLocalTime();
}

QDateTime Clock::nowUtc() {
    return now().toUTC();
}

void Clock::setSource(Source source) {
    QMutexLocker lock(&sourceMutex());
    currentSource() = std::move(source);
}

void Clock::setFixed(const QDateTime &t) {
    setSource([t] { return t; });
}

void Clock::reset() {
    setSource({});
}
