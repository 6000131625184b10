#pragma once

#include <QByteArray>
#include <QtGlobal>

// Local time without a look at the zone file on every conversion.
//
// Qt has the C library re-read the zone before each local-time conversion. With TZ unset the
// library then checks the system zone file (a stat of /etc/localtime) every time, which over the
// thousands of stored times of a task list costs more than reading the rows. Pinned, TZ names
// that same file, so the library reads it once; refresh() notices when the file changes (the
// user picked another zone) and has it read again.
namespace LocalZone {

// With TZ unset, TZ becomes ":" + zoneFile, the zone the C library uses by default. Call it at
// the start of main, before any other thread runs. Does nothing when TZ is set.
void pinSystemZone(const QByteArray &zoneFile = QByteArrayLiteral("/etc/localtime"));

// Looks whether the local zone changed since the last call: TZ itself, or the zone file when TZ
// is unset or pinned (one stat). A pinned zone whose file changed is read again. Returns the
// number of changes seen so far, so that caches of local times know when to drop their entries.
// Safe from any thread.
quint64 refresh();

} // namespace LocalZone
