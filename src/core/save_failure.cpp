#include "core/save_failure.h"

#include "core/error_text.h"
#include "core/notification_service.h"
#include "core/strings.h"
#include "data/local/sql_types.h"

#include <QCoroTask>
#include <QtDebug>

#include <sqlite3.h>

#include <optional>

namespace {

constexpr int kSaveFailureMessageMs = 6000;

// Shows the failure at the bottom of the window, in the reminder service's language, when it is
// the store's.
void showSaveFailure(const std::exception_ptr &error) {
    const std::optional<SaveFailureKind> kind = saveFailureKind(error);
    if (!kind)
        return;
    const QString code = notificationService().languageCode == QLatin1String("en") ? QStringLiteral("en")
                                                                                   : QStringLiteral("zh");
    showWindowMessage(saveFailureText(*appStringsFor(code), *kind), kSaveFailureMessageMs);
}

} // namespace

std::optional<SaveFailureKind> saveFailureKind(const std::exception_ptr &error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException &e) {
        // The file this connection opened was deleted or another took its place: every later
        // write fails the same way, so saying "read-only" would send the user the wrong way.
        if (e.code() == SQLITE_READONLY_DBMOVED)
            return SaveFailureKind::moved;
        switch (e.code() & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return SaveFailureKind::busy;
        case SQLITE_FULL:
            return SaveFailureKind::full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return SaveFailureKind::readOnly;
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return SaveFailureKind::disk;
        default:
            return SaveFailureKind::other;
        }
    } catch (const InvalidDataException &) {
        return std::nullopt; // refused before any SQL ran: a caller's fault, not the store's
    } catch (const DatabaseException &) {
        return SaveFailureKind::other;
    } catch (...) {
        return std::nullopt;
    }
}

QString saveFailureText(const AppLocalizations &texts, SaveFailureKind kind) {
    switch (kind) {
    case SaveFailureKind::busy:
        return texts.saveFailedBusy();
    case SaveFailureKind::full:
        return texts.saveFailedFull();
    case SaveFailureKind::readOnly:
        return texts.saveFailedReadOnly();
    case SaveFailureKind::moved:
        return texts.saveFailedMoved();
    case SaveFailureKind::disk:
        return texts.saveFailedDisk();
    case SaveFailureKind::other:
        break;
    }
    return texts.saveFailedOther();
}

QCoro::Task<bool> runReportingFailure(QCoro::Task<void> write, QString what) {
    try {
        co_await std::move(write);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qWarning().noquote() << what + QStringLiteral(" failed: ") + exceptionText(error);
        showSaveFailure(error);
        co_return false;
    }
    co_return true;
}
