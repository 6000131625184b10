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

} // namespace

std::optional<SaveFailureKind> saveFailureKind(const std::exception_ptr &error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException &e) {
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
    case SaveFailureKind::disk:
        return texts.saveFailedDisk();
    case SaveFailureKind::other:
        break;
    }
    return texts.saveFailedOther();
}

void reportSaveFailure(const std::exception_ptr &error) {
    const std::optional<SaveFailureKind> kind = saveFailureKind(error);
    if (!kind)
        return;
    NotificationService &service = notificationService();
    MessageArea *area = service.messengerKey.messageArea();
    if (!area)
        return;
    const QString code =
        service.languageCode == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("zh");
    const auto texts = appStringsFor(code);
    area->showWrappingMessage(saveFailureText(*texts, *kind).toHtmlEscaped(), kSaveFailureMessageMs);
}

void runReportingFailure(QCoro::Task<void> task, QString what) {
    [](QCoro::Task<void> t, QString w) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            qWarning().noquote() << w + QStringLiteral(" failed: ") + exceptionText(std::current_exception());
            reportSaveFailure(std::current_exception());
        }
    }(std::move(task), std::move(what));
}
