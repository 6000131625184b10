#include "core/home_widget_store.h"

#include "data/local/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::runtime_error writeError(const QString &path, const QString &reason) {
    return std::runtime_error(("cannot write " + path + ": " + reason).toStdString());
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Replaces the file at `path` by `bytes`: written to a new owner-only file in the same folder,
// flushed to disk, then renamed over `path`. The rename replaces whatever entry has that name (a
// symbolic link included) and never writes through it; a reader sees the old file or the new one.
void replaceFile(const QString &path, const QByteArray &bytes) {
    const QFileInfo info(path);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    // QTemporaryFile makes a fresh name (O_EXCL), readable and writable by the owner only.
    if (!file.open())
        throw writeError(path, file.errorString());
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        throw writeError(path, errnoText());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw writeError(path, file.errorString());
    if (::fsync(file.handle()) != 0)
        throw writeError(path, errnoText());
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw writeError(path, errnoText());
    file.setAutoRemove(false);
}

} // namespace

QString HomeWidgetStore::defaultFilePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return {};
    return QDir(dir).filePath(QString::fromLatin1(kFileName));
}

HomeWidgetStore::HomeWidgetStore(QString filePath) : m_filePath(std::move(filePath)) {}

QHash<QString, QString> HomeWidgetStore::readAll() const {
    QHash<QString, QString> values;
    // A link in the store's place is no store (the next write replaces the link itself), nor is
    // anything else that is not a plain file of a sane size.
    const std::optional<QByteArray> bytes =
        m_filePath.isEmpty()
            ? std::nullopt
            : privatefiles::readRegularFile(m_filePath, kMaxFileBytes, privatefiles::Links::refuse);
    if (!bytes)
        return values;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            values.insert(it.key(), it.value().toString());
    return values;
}

std::optional<QString> HomeWidgetStore::getWidgetData(const QString &key) const {
    const QHash<QString, QString> values = readAll();
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

void HomeWidgetStore::saveWidgetData(const QList<std::pair<QString, QString>> &entries) {
    if (m_filePath.isEmpty())
        throw std::runtime_error("the home widget store has no file location");
    QJsonObject object;
    const QHash<QString, QString> old = readAll();
    for (auto it = old.begin(); it != old.end(); ++it)
        object.insert(it.key(), it.value());
    for (const auto &[key, value] : entries)
        object.insert(key, value);

    const QString dir = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("cannot create " + dir).toStdString());
    replaceFile(m_filePath, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void HomeWidgetStore::updateWidget(const QString &name) {
    qDebug().noquote() << QStringLiteral("Home widget refresh: ") + name;
}
