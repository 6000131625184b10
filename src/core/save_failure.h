#pragma once

#include <QString>

#include <exception>
#include <optional>

class AppLocalizations;

namespace QCoro {
template <typename T> class Task;
}

// What a user is told when a change could not be stored: one short line in the user's language
// naming the cause (another program holds the file, a full disk, a read-only file, a disk error,
// the file removed or replaced under the running app).
enum class SaveFailureKind { busy, full, readOnly, moved, disk, other };

// The kind of a store failure; none for an error that is not the store's (a refused argument,
// a bug), which is only logged.
std::optional<SaveFailureKind> saveFailureKind(const std::exception_ptr &error);
QString saveFailureText(const AppLocalizations &texts, SaveFailureKind kind);

// The one way a write that the user started is run: it is awaited, and a failure is logged
// after `what` (e.g. "Timer start failed: ...") and, when it is the store's, shown at the bottom
// of the window in the user's language. True when the write succeeded. A caller that does not
// wait for the outcome drops the task; the write still runs to its end.
QCoro::Task<bool> runReportingFailure(QCoro::Task<void> write, QString what);
