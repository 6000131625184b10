// The local data is the user's alone: the app's folder is owner-only (0700), the database and
// its journal owner-only (0600) whatever the umask, and a folder and files left readable by an
// earlier version are tightened when the database opens. The session file stays 0600, and the
// session and sign-in files left readable are tightened at start, when they are first opened.
#include "data/local/app_database.h"
#include "data/sync/pending_sign_in.h"
#include "data/sync/session_store.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

int modeOf(const QString &path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void writeFile(const QString &path, int mode) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ::umask(022); }

    void newDatabaseIsOwnerOnly() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("share/quillmere"));
        const QString file = folder + QStringLiteral("/quillmere_db.sqlite");
        AppDatabase db(file);
        await(db.customStatement(QStringLiteral("INSERT INTO settings (key, value) VALUES ('a', 'b')")));
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(file), 0600);

        // The journal SQLite keeps while a write is under way gets the file's mode.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE settings SET value = 'c';", nullptr, nullptr, nullptr),
            SQLITE_OK);
        const int journal = modeOf(file + QStringLiteral("-journal"));
        sqlite3_exec(raw, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        QCOMPARE(journal, 0600);
        await(db.close());
    }

    void readableFolderAndFilesAreTightened() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("quillmere"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        const QString file = folder + QStringLiteral("/quillmere_db.sqlite");
        {
            AppDatabase first(file);
            await(first.customSelect(QStringLiteral("SELECT 1")));
            await(first.close());
        }
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        // An empty journal left behind (not a hot one: nothing to roll back).
        writeFile(file + QStringLiteral("-journal"), 0664);

        AppDatabase db(file);
        const auto rows = await(db.customSelect(QStringLiteral("SELECT count(*) AS n FROM settings")));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(file + QStringLiteral("-journal")), 0600);
        await(db.close());
    }

    void sessionFileIsOwnerOnly() {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("new/backend_session"));
        KeychainSessionStore store(path, false);
        await(store.save(QByteArray("{}")));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(root.filePath(QStringLiteral("new"))), 0700);
        QCOMPARE(await(store.load()), std::optional<QByteArray>(QByteArray("{}")));
    }

    void readableSessionAndSignInFilesAreTightened() {
        QTemporaryDir root;
        const QString session = root.filePath(QStringLiteral("backend_session"));
        const QString mark = root.filePath(QStringLiteral("pending_sign_in"));
        writeFile(session, 0644);
        writeFile(mark, 0644);
        KeychainSessionStore store(session, false);
        PendingSignIn pending(mark);
        QCOMPARE(modeOf(session), 0600);
        QCOMPARE(modeOf(mark), 0600);
        // Only the mode changes: both files are still there for their readers.
        QVERIFY(QFile::exists(session));
        QVERIFY(QFile::exists(mark));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
