#pragma once

#include <QByteArray>
#include <QString>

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

// The database file and the journal files SQLite keeps beside it, each tightened when present.
void tightenDatabaseFiles(const QString &databasePath);

} // namespace privatefiles
