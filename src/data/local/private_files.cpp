/*
 * Creates, writes, reads and tightens files and directories, limiting access to their owner where
 * the platform supports it. writePrivateFile first prepares the directory through
 * makePrivateDirectory and then replaces the file as a whole; readRegularFile refuses anything but
 * a regular file within a size limit. The database helpers cover the database file and its
 * companions. Failures show in return values, except that tightening is silent about them.
 */
#include "data/local/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace privatefiles {

namespace {

#ifdef Q_OS_UNIX
// Clears the group and other bits of a path the user owns; a link is left alone.
void dropOthersAccess(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
        return;
    const mode_t mode = st.st_mode & 07777;
    // Mode 0644 shares 044 with the mask 077 and becomes 0600; 0600 has nothing to clear and needs
    // no call.
    if (mode & 077)
        ::chmod(native.constData(), mode & 0700);
}
#endif

} // namespace

bool makePrivateDirectory(const QString &path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute)) {
        // Only the last directory is made private; missing parents get the default permissions.
        const QString parent = QFileInfo(absolute).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
#ifdef Q_OS_UNIX
        // Created owner-only at once, never briefly open to others.
        if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
            return false;
#else
        if (!QDir().mkdir(absolute))
            return false;
#endif
    }
#ifdef Q_OS_UNIX
    dropOthersAccess(absolute);
#endif
    // False when the path exists as something other than a directory.
    return QFileInfo(absolute).isDir();
}

void tightenFile(const QString &path) {
#ifdef Q_OS_UNIX
    dropOthersAccess(path);
#else
    Q_UNUSED(path);
#endif
}

bool createPrivateFile(const QString &path) {
#ifdef Q_OS_UNIX
    // O_EXCL leaves an existing file's content and permissions as they are; that case counts as
    // success below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
#else
    QFile file(path);
    return file.exists() || file.open(QIODevice::WriteOnly);
#endif
}

bool writePrivateFile(const QString &path, const QByteArray &data) {
    if (!makePrivateDirectory(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only before the first byte is written.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.setPermissions(ownerOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    // Until the commit replaces it, an earlier file stays intact. False can also mean that the new
    // content is in place but its permissions could not be set.
    return file.commit() && QFile::setPermissions(path, ownerOnly);
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, Links links) {
#ifdef Q_OS_UNIX
    // O_NONBLOCK: an open for reading of a FIFO returns at once instead of waiting for a writer;
    // it changes nothing for a regular file.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QFile file;
    // Checked on the open descriptor, so what is tested is what is read. The open comes last:
    // reaching the close below means that `file` never took over the descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    const QFileInfo info(path);
    if ((links == Links::refuse && info.isSymLink()) || !info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    // The file may have grown since it was looked at.
    QByteArray bytes = file.read(maxBytes + 1);
    // With a limit of 100, a file of 100 bytes passes, while a longer one yields 101 and is
    // refused.
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

namespace {

const char *const kDatabaseSuffixes[] = {"", "-journal", "-wal", "-shm"};

} // namespace

void tightenDatabaseFiles(const QString &databasePath) {
    for (const char *suffix : kDatabaseSuffixes)
        tightenFile(databasePath + QLatin1String(suffix));
}

QString nonRegularDatabaseFile(const QString &databasePath) {
    for (const char *suffix : kDatabaseSuffixes) {
        // isFile follows links, so a link to a regular file passes; a missing file is skipped.
        const QFileInfo info(databasePath + QLatin1String(suffix));
        if (info.exists() && !info.isFile())
            return info.filePath();
    }
    return {};
}

} // namespace privatefiles
