// The local data is the user's alone: the app's folder is owner-only (0700), the database and
// its journal owner-only (0600) whatever the umask, and a folder and files left readable by an
// earlier version are tightened when the database opens. The session file stays 0600, and the
// session and sign-in files left readable are tightened at start, when they are first opened.
#include "data/local/app_database.h"
#include "data/local/private_files.h"
#include "data/sync/pending_sign_in.h"
#include "data/sync/session_store.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // Only a regular file of a sane size is read; whatever else a user puts in a file's place (a
    // FIFO, which would hold a reader for ever, a folder, a huge file) counts as no file.
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("junk");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a huge file") << QStringLiteral("huge");
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, junk);
        QTemporaryDir root;
        const QString session = root.filePath(QStringLiteral("backend_session"));
        const QString mark = root.filePath(QStringLiteral("pending_sign_in"));
        for (const QString &path : {session, mark}) {
            if (junk == QLatin1String("fifo")) {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (junk == QLatin1String("folder")) {
                QVERIFY(QDir().mkdir(path));
            } else {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.resize(2 << 20));
            }
            QCOMPARE(privatefiles::readRegularFile(path, 1 << 20), std::nullopt);
        }
        KeychainSessionStore store(session, false);
        QCOMPARE(await(store.load()), std::nullopt);
        QVERIFY(!PendingSignIn(mark).isPending());
        if (junk != QLatin1String("folder")) {
            // The next save replaces the junk with a file of its own.
            await(store.save(QByteArray("{}")));
            QCOMPARE(await(store.load()), std::optional<QByteArray>(QByteArray("{}")));
        }
    }

    // A FIFO in the place of the database or of a journal beside it: the opening fails at once
    // (SQLite itself would wait on it for ever), and the FIFO is left as it is.
    void databaseOpenRefusesAFifo_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the file") << QString();
        QTest::newRow("its journal") << QStringLiteral("-journal");
        QTest::newRow("its log") << QStringLiteral("-wal");
    }
    void databaseOpenRefusesAFifo() {
        QFETCH(QString, suffix);
        QTemporaryDir root;
        const QString file = root.filePath(QStringLiteral("quillmere_db.sqlite"));
        QCOMPARE(::mkfifo(QFile::encodeName(file + suffix).constData(), 0600), 0);
        AppDatabase db(file);
        try {
            await(db.customStatement(QStringLiteral("SELECT 1")));
            QFAIL("the database opened");
        } catch (const SqliteException &e) {
            QCOMPARE(e.code(), SQLITE_CANTOPEN);
            QVERIFY2(e.message().contains(QStringLiteral("is not a regular file")), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo(file + suffix).isFile());
        await(db.close());
    }

    void regularFilesAreReadWhole() {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("file"));
        const QString link = root.filePath(QStringLiteral("link"));
        QVERIFY(privatefiles::writePrivateFile(path, "abc"));
        QVERIFY(QFile::link(path, link));
        QCOMPARE(privatefiles::readRegularFile(path, 3), std::optional<QByteArray>("abc"));
        QCOMPARE(privatefiles::readRegularFile(path, 2), std::nullopt);
        QCOMPARE(privatefiles::readRegularFile(link, 3), std::optional<QByteArray>("abc"));
        QCOMPARE(privatefiles::readRegularFile(link, 3, privatefiles::Links::refuse), std::nullopt);
        QCOMPARE(privatefiles::readRegularFile(root.filePath(QStringLiteral("missing")), 3), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
