/*
 * Points the process environment at a temporary folder and puts HOME back when the object is
 * destroyed.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QStandardPaths>

// The old HOME is saved in the initializer list, before the body overwrites it.
TempHome::TempHome() : m_oldHome(qgetenv("HOME")) {
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

TempHome::~TempHome() { qputenv("HOME", m_oldHome); }

QString TempHome::databasePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
