#include "core/local_zone.h"

#include <QMutex>
#include <QMutexLocker>

#include <ctime>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QByteArray kDefaultZoneFile = QByteArrayLiteral("/etc/localtime");

// The identity and version of a zone file (following symbolic links, so a re-pointed link counts).
struct FileStamp {
    bool seen = false;
    quint64 dev = 0, ino = 0, size = 0;
    qint64 mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QByteArray &path) {
    FileStamp f;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        f.seen = true;
        f.dev = quint64(st.st_dev);
        f.ino = quint64(st.st_ino);
        f.size = quint64(st.st_size);
        f.mtimeSec = qint64(st.st_mtim.tv_sec);
        f.mtimeNsec = qint64(st.st_mtim.tv_nsec);
    }
#else
    Q_UNUSED(path);
#endif
    return f;
}

struct ZoneState {
    QMutex mutex;
    QByteArray pinnedTz; // the TZ value set by pinSystemZone; empty when not pinned
    QByteArray zoneFile;
    bool known = false;
    bool tzSet = false;
    QByteArray tz;
    FileStamp file;
    quint64 changes = 0;
};

ZoneState &zoneState() {
    static ZoneState s;
    return s;
}

} // namespace

namespace LocalZone {

void pinSystemZone(const QByteArray &zoneFile) {
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    ZoneState &s = zoneState();
    QMutexLocker lock(&s.mutex);
    s.zoneFile = zoneFile;
    s.pinnedTz = ':' + zoneFile;
    qputenv("TZ", s.pinnedTz);
    tzset();
    s.known = true;
    s.tzSet = true;
    s.tz = s.pinnedTz;
    s.file = stampOf(zoneFile);
}

quint64 refresh() {
    ZoneState &s = zoneState();
    QMutexLocker lock(&s.mutex);
    const bool tzSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray tz = qgetenv("TZ");
    const bool pinned = tzSet && !s.pinnedTz.isEmpty() && tz == s.pinnedTz;
    FileStamp file;
    if (!tzSet)
        file = stampOf(kDefaultZoneFile);
    else if (pinned)
        file = stampOf(s.zoneFile);
    if (s.known && tzSet == s.tzSet && tz == s.tz && file == s.file)
        return s.changes;
    const bool first = !s.known;
    s.known = true;
    s.tzSet = tzSet;
    s.tz = tz;
    s.file = file;
    if (first)
        return s.changes;
    if (pinned) {
        // The C library reads a zone file again only when TZ names another one: let it read the
        // default, then name the pinned file again (which it now reads afresh, or already has).
        qunsetenv("TZ");
        tzset();
        qputenv("TZ", s.pinnedTz);
        tzset();
    }
    return ++s.changes;
}

} // namespace LocalZone
