/*
 * Edits focus sessions in the local table and announces local changes. The methods that edit one
 * session fill a companion with just the columns to write, empty `syncedAt` so that the row counts
 * as not yet uploaded, and hand it to `updateAndPublish` or `endAndPublish`, which await the DAO
 * and then queue `writes()`. Columns left unassigned in a companion stay as they are, while an
 * assigned empty optional stores null. Reads go straight to the DAO, and `applyFromRemote`
 * bypasses the publishing helpers.
 */
#include "data/repositories/pomodoro_repository.h"

#include "core/clock.h"
#include "data/sync/auth_service.h"

#include <QUuid>

// Each coroutine copies what it needs before its first suspension and reaches the repository
// afterwards only through a guarded pointer: the repository may be gone when a statement ends
// (the container is being disposed), and then nothing is published.

PomodoroRepository::PomodoroRepository(AppDatabase *db, AuthService *auth, QObject *parent)
    : QObject(parent), m_dao(db), m_auth(auth) {}

// `m_auth` is a guarded pointer, so a missing or already destroyed service reads as nobody signed
// in.
std::optional<QString> PomodoroRepository::userId() const {
    if (!m_auth)
        return std::nullopt;
    return m_auth->current().userId();
}

// `this` is the context object of the queued call: if the repository is destroyed before the event
// loop gets there, Qt drops the call instead of emitting from a dead object.
void PomodoroRepository::publishWrite() {
    QMetaObject::invokeMethod(
        this, [this] { emit writes(); }, Qt::QueuedConnection);
}

QCoro::Task<QString> PomodoroRepository::startSession(int plannedMinutes, std::optional<QString> taskId,
                                                      QString type, BaseDao::Alongside alongside) {
    const PomodoroDao dao = m_dao;
    QPointer<PomodoroRepository> self(this);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One clock reading fills all three time stamps of the insert, so a new row carries exactly
    // equal values.
    const QDateTime now = Clock::now();
    PomodoroSessionsCompanion c =
        pomodoroSessionsCompanionInsert(id, type, now, plannedMinutes, QStringLiteral("running"), now, now);
    c.taskId = taskId;
    c.note = std::optional<QString>();
    c.endedAt = std::optional<QDateTime>();
    // Read before the first suspension, so the owner is whoever was signed in when the session
    // started, even if the account changes during the write.
    c.userId = userId();
    c.deletedAt = std::optional<QDateTime>();
    c.syncedAt = std::optional<QDateTime>();
    co_await dao.upsert(c, std::move(alongside));
    if (self)
        self->publishWrite();
    co_return id;
}

QCoro::Task<void> PomodoroRepository::updateAndPublish(QString sessionId, PomodoroSessionsCompanion changes) {
    const PomodoroDao dao = m_dao;
    QPointer<PomodoroRepository> self(this);
    // A missing row changes nothing but still counts as a write.
    co_await dao.updateEntry(sessionId, changes);
    // Reached only when the write succeeded: an exception leaves through `co_await` and skips the
    // event.
    if (self)
        self->publishWrite();
}

QCoro::Task<void> PomodoroRepository::endAndPublish(QString sessionId, PomodoroSessionsCompanion changes,
                                                    BaseDao::Alongside alongside) {
    const PomodoroDao dao = m_dao;
    QPointer<PomodoroRepository> self(this);
    co_await dao.endEntry(sessionId, changes, std::move(alongside));
    if (self)
        self->publishWrite();
}

QCoro::Task<void> PomodoroRepository::completeSession(QString sessionId, std::optional<QDateTime> endedAt,
                                                       BaseDao::Alongside alongside) {
    const QDateTime now = Clock::now();
    PomodoroSessionsCompanion c;
    c.status = QStringLiteral("completed");
    // A given end time moves only `endedAt`. For a period that ended at 10:25 and is completed at
    // 10:40, `endedAt` is 10:25 and `updatedAt` 10:40.
    c.endedAt = std::optional<QDateTime>(endedAt.value_or(now));
    c.note = std::optional<QString>();
    c.updatedAt = now;
    c.syncedAt = std::optional<QDateTime>();
    // This method is no coroutine itself. The companion goes by value into the frame of
    // `endAndPublish`, so the local may go out of scope while the write is still pending.
    return endAndPublish(sessionId, c, std::move(alongside));
}

QCoro::Task<void> PomodoroRepository::abandonSession(QString sessionId, BaseDao::Alongside alongside) {
    const QDateTime now = Clock::now();
    PomodoroSessionsCompanion c;
    c.status = QStringLiteral("abandoned");
    c.endedAt = std::optional<QDateTime>(now);
    c.updatedAt = now;
    c.syncedAt = std::optional<QDateTime>();
    return endAndPublish(sessionId, c, std::move(alongside));
}

// Both columns are assigned on every call, so a caller changing one must pass the current value of
// the other. Note comes before task, and as both have the same type, swapped arguments still
// compile.
QCoro::Task<void> PomodoroRepository::attribute(QString sessionId, std::optional<QString> note,
                                                std::optional<QString> taskId) {
    PomodoroSessionsCompanion c;
    c.taskId = taskId;
    c.note = note;
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return updateAndPublish(sessionId, c);
}

QCoro::Task<void> PomodoroRepository::updateNote(QString sessionId, std::optional<QString> note) {
    PomodoroSessionsCompanion c;
    c.note = note;
    c.updatedAt = Clock::now();
    c.syncedAt = std::optional<QDateTime>();
    return updateAndPublish(sessionId, c);
}

QCoro::Task<void> PomodoroRepository::deleteMany(QStringList sessionIds) {
    if (sessionIds.isEmpty())
        co_return;
    const PomodoroDao dao = m_dao;
    QPointer<PomodoroRepository> self(this);
    co_await dao.softDeleteMany(sessionIds);
    if (self)
        self->publishWrite();
}

QCoro::Task<void> PomodoroRepository::claimOrphans(QString userId) {
    const PomodoroDao dao = m_dao;
    QPointer<PomodoroRepository> self(this);
    // The row count decides here, unlike in the other writes, so a call that finds nothing to
    // claim causes no event.
    const int changed = co_await dao.claimOrphans(userId);
    if (changed > 0 && self)
        self->publishWrite();
}

QCoro::Task<int> PomodoroRepository::countCompletedWork() const {
    return m_dao.countCompletedWork(userId());
}

QCoro::Task<int> PomodoroRepository::countCompletedWorkToday() const {
    return m_dao.countCompletedWorkToday(userId());
}

QCoro::Task<QList<PomodoroSession>> PomodoroRepository::getCompletedWorkByDateRange(QDateTime start,
                                                                                    QDateTime end) const {
    return m_dao.getCompletedWorkByDateRange(start, end, userId());
}

QCoro::Task<CompletedWorkLinks> PomodoroRepository::getCompletedWorkLinksByDateRange(QDateTime start,
                                                                                     QDateTime end) const {
    return m_dao.getCompletedWorkLinksByDateRange(start, end, userId());
}

// Looks up by id alone, without the user scope that the completed-work reads pass.
QCoro::Task<std::optional<PomodoroSession>> PomodoroRepository::getById(QString sessionId) const {
    return m_dao.getById(sessionId);
}

QCoro::Task<QList<PomodoroSession>> PomodoroRepository::getPendingSync() const {
    return m_dao.getPendingSync();
}

QCoro::Task<void> PomodoroRepository::applyFromRemote(PomodoroSessionsCompanion changes) const {
    return m_dao.upsert(changes);
}
