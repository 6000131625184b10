#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Owner-only access for the app's local data: the tasks, sessions and sign-in state are nobody
// else's business on a shared machine. Where the platform has no owner permissions these do
// nothing.
namespace privatefiles {

// Creates the directory (and missing parents) and makes the directory itself owner-only (0700);
// an existing one is tightened when the user owns it. False when it cannot be created.
bool makePrivateDirectory(const QString &path);

// Takes group and other permissions away from an existing file the user owns (0644 -> 0600).
void tightenFile(const QString &path);

// Creates an empty owner-only file (0600) unless the path exists; false when that fails.
bool createPrivateFile(const QString &path);

// Replaces the file's content in one step, as an owner-only file (its directory made private
// first); false when that fails.
bool writePrivateFile(const QString &path, const QByteArray &data);

// Whether a symbolic link at the path is read through.
enum class Links { follow, refuse };

// The bytes of the regular file at the path, read without ever waiting on it: a FIFO, a device,
// a directory or a file larger than maxBytes in its place counts as no file (a user can put
// anything there, and opening a FIFO to read waits for a writer for ever). None when there is no
// such file or it cannot be read.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, Links links = Links::follow);

// The database file and the journal files SQLite keeps beside it, each tightened when present.
void tightenDatabaseFiles(const QString &databasePath);

// The first of the database file and its journal files that is there but is no regular file (a
// FIFO, on which SQLite would wait for ever, a folder, a device); empty when there is none.
QString nonRegularDatabaseFile(const QString &databasePath);

} // namespace privatefiles
