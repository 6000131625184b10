#pragma once

#include <QString>
#include <QTemporaryDir>

// A private home for one test: HOME and the XDG folders point into a temporary folder, and
// QStandardPaths is in test mode, so nothing touches the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    // A fresh database file path inside this home.
    QString databasePath(const QString &name = QStringLiteral("test_db.sqlite")) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
