/*
 * Takes the process-wide backend service from unconfigured to configured and checks what the
 * sign-in state, the prewarm request and the application container make of each state. The two
 * tests share that one service and depend on their order: the first expects no client, and the
 * second sets one up that stays for the rest of the process.
 */
#include "core/providers.h"
#include "core/supabase_service.h"
#include "data/sync/pending_sign_in.h"
#include "data/sync/supabase_sync_service.h"
#include "support/log_capture.h"
#include "support/sync_fixture.h"
#include "support/temp_home.h"

#include <QFile>

using namespace synctest;

// The process-wide service: not configured in test builds, then set up over the stand-in.
class TestSupabaseService : public QObject {
    Q_OBJECT
private slots:
    // Has to run before the service is configured. Qt Test runs the slots in declaration order, so
    // this one must stay first.
    void withoutConfigurationRunsLocalOnly() {
        LogCapture log;
        await(supabaseService().init());
        QCOMPARE(log.lines.count(QStringLiteral("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.")), 1);
        QVERIFY(!supabaseService().initialized());
        QVERIFY(!supabaseService().client());
        AuthService auth;
        QCOMPARE(auth.current(), (AuthStateSnapshot{false, std::nullopt}));
        // Signing out without a client must still complete, since callers do not check for a
        // configuration first.
        await(auth.signOut());
        log.lines.clear();
        await(supabaseService().prewarm());
        // Without a client, prewarm returns without logging even a failure.
        QVERIFY(log.lines.isEmpty());
        TempHome home;
        AppContainer::Options options;
        options.databasePath = home.databasePath();
        AppContainer container(options);
        QVERIFY(container.syncServiceProvider()->isNoop());
    }

    void configuredServiceFollowsTheClient() {
        StandInBackend backend;
        QVERIFY(backend.start());
        const QString userId = backend.createUser(QStringLiteral("a@example.com"));
        await(supabaseService().initWith(configFor(backend)));
        QVERIFY(supabaseService().initialized());
        AuthService auth;
        QCOMPARE(auth.current(), (AuthStateSnapshot{true, std::nullopt}));

        LogCapture log;
        await(supabaseService().prewarm());
        QVERIFY(log.anyContains(QStringLiteral("Supabase prewarm completed in ")));
        const auto warm = backend.requestsTo(QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(warm.size(), 1);
        // Prewarming needs a round trip and no data, so it asks for one column of at most one row.
        QCOMPARE(warm.first().rawQuery, QByteArray("select=id&limit=1"));
        backend.failNext(QStringLiteral("/rest/v1/tasks"), 503);
        // A failed prewarm ends up in the log and is not thrown; an exception out of await would
        // fail the test here.
        await(supabaseService().prewarm());
        QVERIFY(log.anyContains(QStringLiteral("Supabase prewarm failed (")));

        QSignalSpy snapshots(&auth, &AuthService::stateChanged);
        await(supabaseService().client()->getSessionFromUrl(StandInBackend::callbackUrl(backend.createSession(userId))));
        // One sign-in gives exactly one snapshot. The sign-out below brings the count to 2.
        QCOMPARE(snapshots.count(), 1);
        QCOMPARE(snapshots.at(0).at(0).value<AuthStateSnapshot>().userId(), std::optional<QString>(userId));
        QCOMPARE(auth.current().userId(), std::optional<QString>(userId));

        // The container now synchronises through the backend.
        TempHome home;
        {
            // The container lives only in this block, so it is gone before the sign-out and before
            // its home directory is removed.
            AppContainer::Options options;
        options.databasePath = home.databasePath();
        AppContainer container(options);
            QVERIFY(qobject_cast<SupabaseSyncService *>(container.syncServiceProvider()));
            container.autoSyncTriggerProvider();
            QVERIFY(container.autoSyncActive());
        }

        // A sign-in started before signing out does not complete afterwards, here or after a restart.
        const std::shared_ptr<PendingSignIn> mark = supabaseService().pendingSignIn();
        // The mark is kept in a file as well as in memory, which is how it outlives a restart.
        // Signing out has to clear both.
        mark->begin();
        QVERIFY(QFile::exists(mark->filePath()));
        await(auth.signOut());
        QVERIFY(!mark->isPending());
        QVERIFY(!QFile::exists(mark->filePath()));
        QCOMPARE(snapshots.count(), 2);
        QVERIFY(!snapshots.at(1).at(0).value<AuthStateSnapshot>().signedIn());
        // Covers the lines captured since the log was set up, including those of the failed
        // prewarm, where a request's details might slip in.
        for (const QString &line : log.lines)
            QVERIFY(!line.contains(backend.anonKey()));
    }
};

QTEST_GUILESS_MAIN(TestSupabaseService)
#include "tst_supabase_service.moc"
