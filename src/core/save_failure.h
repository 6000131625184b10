#pragma once

#include <QString>

#include <exception>
#include <optional>

class AppLocalizations;

// What a user is told when a change could not be stored: one short line in the user's language
// naming the cause (another program holds the file, a full disk, a read-only file, a disk error).
enum class SaveFailureKind { busy, full, readOnly, disk, other };

// The kind of a store failure; none for an error that is not the store's (a refused argument,
// a bug), which the caller only logs.
std::optional<SaveFailureKind> saveFailureKind(const std::exception_ptr &error);
QString saveFailureText(const AppLocalizations &texts, SaveFailureKind kind);

// Shows the failure at the bottom of the window, in the reminder service's language, when it is
// the store's; does nothing otherwise. Callers log the error themselves, as before.
void reportSaveFailure(const std::exception_ptr &error);

namespace QCoro {
template <typename T> class Task;
}

// Runs a write that a screen starts without waiting for it: a failure is logged after `what`
// (e.g. "Timer start failed: ...") and, when it is the store's, shown to the user.
void runReportingFailure(QCoro::Task<void> task, QString what);
