#include "core/home_widget_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <stdexcept>

QString HomeWidgetStore::defaultFilePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return {};
    return QDir(dir).filePath(QString::fromLatin1(kFileName));
}

HomeWidgetStore::HomeWidgetStore(QString filePath) : m_filePath(std::move(filePath)) {}

QHash<QString, QString> HomeWidgetStore::readAll() const {
    QHash<QString, QString> values;
    QFile file(m_filePath);
    if (m_filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return values;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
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
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + m_filePath + ": " + file.errorString()).toStdString());
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit())
        throw std::runtime_error(("cannot write " + m_filePath + ": " + file.errorString()).toStdString());
}

void HomeWidgetStore::updateWidget(const QString &name) {
    qDebug().noquote() << QStringLiteral("Home widget refresh: ") + name;
}
