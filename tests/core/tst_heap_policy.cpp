#include "core/heap_policy.h"
#include "data/local/app_database.h"
#include "features/history/history_loader.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Resident memory of this process, in MiB.
double rssMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

constexpr int kBurstMiB = 48;

// What a large load does on a thread: many small blocks (rows and their texts), written, then
// all freed.
void allocateAndFreeBurst() {
    std::vector<char *> blocks;
    blocks.reserve(kBurstMiB * 1024 * 1024 / 200);
    for (int i = 0; i < kBurstMiB * 1024 * 1024 / 200; ++i) {
        char *p = static_cast<char *>(std::malloc(200));
        p[0] = char(i);
        p[199] = char(i);
        blocks.push_back(p);
    }
    for (char *p : blocks)
        std::free(p);
}

// Before the burst, as happens after a first large load: one large block, mapped on its own, is
// freed. By default that lets a thread's heap keep a burst's size free at its end for good.
void freeOneLargeBlock() {
    char *big = static_cast<char *>(std::malloc(30 * 1024 * 1024));
    big[0] = 1;
    std::free(big);
}

} // namespace

class TstHeapPolicy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#if !defined(__GLIBC__)
        QSKIP("the heap's thresholds are glibc's");
#endif
        // As main does.
        HeapPolicy::fixThresholds();
    }

    // A thread that built and freed a large load gives its heap back once the history's quiet
    // moment comes, not only the free pages inside its heap.
    void freedLoadGoesBackToTheSystem() {
        freeOneLargeBlock();
        const double before = rssMiB();
        double afterBurst = 0, afterGivingBack = 0;
        std::thread worker([&] {
            allocateAndFreeBurst();
            afterBurst = rssMiB();
            returnFreedHeap();
            afterGivingBack = rssMiB();
        });
        worker.join();
        // Nothing was given back while the work went on: the next load reuses the pages.
        QVERIFY2(afterBurst > before + kBurstMiB / 2, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterBurst)));
        QVERIFY2(afterGivingBack < before + 8,
                 qPrintable(QStringLiteral("%1 -> %2 -> %3 MiB").arg(before).arg(afterBurst).arg(afterGivingBack)));
    }

    // The database worker, which builds the rows of every read, gives its heap back by itself
    // once no job has come for a while.
    void idleDatabaseWorkerGivesItsHeapBack() {
        TempHome home;
        AppDatabase db(home.databasePath());
        freeOneLargeBlock();
        const double before = rssMiB();
        double afterBurst = 0;
        testsupport::await(db.run([&](SqlExecutor &) {
            allocateAndFreeBurst();
            afterBurst = rssMiB();
        }));
        QVERIFY2(afterBurst > before + kBurstMiB / 2, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterBurst)));
        QTRY_VERIFY2_WITH_TIMEOUT(rssMiB() < before + 8,
                                  qPrintable(QStringLiteral("%1 -> %2 -> %3 MiB").arg(before).arg(afterBurst).arg(rssMiB())),
                                  15000);
    }
};

QTEST_GUILESS_MAIN(TstHeapPolicy)
#include "tst_heap_policy.moc"
