#include "core/tray_icon_service.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <coroutine>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using Click = TrayIconService::Platform::Click;

namespace {

// Stands in for the system tray: records every call in order, and refuses images that are not
// among the application's assets, as the real tray does.
class FakeTray final : public TrayIconService::Platform {
public:
    QString unavailable; // empty: a tray host exists
    QStringList failing; // asset paths whose image cannot be shown
    QStringList calls;
    QList<TrayIconService::MenuItem> menu;
    std::function<void(Click)> onClick;

    QStringList icons() const {
        QStringList names;
        for (const QString &call : calls)
            if (call.startsWith(QLatin1String("icon ")))
                names.append(call.mid(5));
        return names;
    }

    QString unavailableReason() override { return unavailable; }
    void show() override { calls.append(QStringLiteral("show")); }
    void setIcon(const QString &assetPath) override {
        if (failing.contains(assetPath) || !QFile::exists(QStringLiteral(":/") + assetPath))
            throw std::runtime_error("cannot read " + assetPath.toStdString());
        calls.append(QStringLiteral("icon ") +
                     assetPath.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0));
    }
    void setToolTip(const QString &text) override { calls.append(QStringLiteral("tooltip ") + text); }
    void setContextMenu(const QList<TrayIconService::MenuItem> &items) override {
        calls.append(QStringLiteral("menu"));
        menu = items;
    }
    void setClickHandler(std::function<void(Click)> handler) override { onClick = std::move(handler); }
};

// Time for the completion flash that passes only when the test says so, one sleeper at a time.
class FakeClock {
public:
    QList<std::chrono::milliseconds> requested;

    struct Sleeper {
        FakeClock *clock;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->m_waiting.append(handle); }
        void await_resume() const noexcept {}
    };
    Sleeper sleep(std::chrono::milliseconds duration) {
        requested.append(duration);
        return Sleeper{this};
    }

    // Ends the oldest sleep still running.
    bool fireNext() {
        if (m_waiting.isEmpty())
            return false;
        m_waiting.takeFirst().resume();
        return true;
    }
    void fireAll() {
        while (fireNext()) {
        }
    }
    qsizetype waiting() const { return m_waiting.size(); }

private:
    QList<std::coroutine_handle<>> m_waiting;
};

QCoro::Task<> fakeSleep(FakeClock *clock, std::chrono::milliseconds duration) {
    co_await clock->sleep(duration);
}

// A service over a fake tray and a fake clock.
struct Fixture {
    FakeClock clock;
    FakeTray *tray = nullptr;
    std::unique_ptr<TrayIconService> service;

    explicit Fixture(const QString &unavailable = {}) {
        auto fake = std::make_unique<FakeTray>();
        fake->unavailable = unavailable;
        tray = fake.get();
        FakeClock *c = &clock;
        service = std::make_unique<TrayIconService>(
            std::move(fake), [c](std::chrono::milliseconds d) { return fakeSleep(c, d); });
    }
    ~Fixture() {
        // Let the sleeps still running finish, after the service, so no coroutine is left hanging.
        service.reset();
        clock.fireAll();
    }

    void init() { service->init(); }
};

} // namespace

class TestTrayIconService : public QObject {
    Q_OBJECT

private slots:
    void imagesExist();
    void progressSteps_data();
    void progressSteps();
    void periodSetsEachStepOnce();
    void sameStepSetsOnce();
    void idle();
    void flashThenCurrentState_data();
    void flashThenCurrentState();
    void newFlashReplacesRunningOne();
    void notInitialised();
    void noTrayHost();
    void systemTrayOffscreen();
    void failingImageIsLogged();
    void tooltipMenuAndClicks();
};

// Every image the service can ask for ships with the app, at a size for tray hosts.
void TestTrayIconService::imagesExist() {
    QStringList names{QStringLiteral("idle"), QStringLiteral("work_12"), QStringLiteral("break_12")};
    for (int step = 0; step < 12; ++step) {
        names.append(QStringLiteral("work_%1").arg(step, 2, 10, QLatin1Char('0')));
        names.append(QStringLiteral("break_%1").arg(step, 2, 10, QLatin1Char('0')));
    }
    QSet<QByteArray> distinct;
    for (const QString &name : names) {
        const QString path = QStringLiteral(":/assets/tray/%1.png").arg(name);
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // corners stay clear for the panel
        image = image.convertToFormat(QImage::Format_ARGB32);
        distinct.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(distinct.size(), names.size());
}

void TestTrayIconService::progressSteps_data() {
    QTest::addColumn<bool>("work");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("image");
    QTest::newRow("start") << true << 0.0 << "work_00";
    QTest::newRow("just under half a step") << true << 1.0 / 24 - 1e-9 << "work_00";
    QTest::newRow("half a step") << true << 1.0 / 24 << "work_01";
    QTest::newRow("one minute of 24") << true << 60.0 / 1440.0 << "work_01";
    QTest::newRow("middle") << true << 0.5 << "work_06";
    QTest::newRow("0.99") << true << 0.99 << "work_11";
    QTest::newRow("end") << true << 1.0 << "work_11";
    QTest::newRow("below 0") << true << -0.3 << "work_00";
    QTest::newRow("above 1") << true << 1.7 << "work_11";
    QTest::newRow("not a number") << true << std::nan("") << "work_00";
    QTest::newRow("break start") << false << 0.0 << "break_00";
    QTest::newRow("break half a step") << false << 1.0 / 24 << "break_01";
    QTest::newRow("break 0.99") << false << 0.99 << "break_11";
    QTest::newRow("break end") << false << 1.0 << "break_11";
}

void TestTrayIconService::progressSteps() {
    QFETCH(bool, work);
    QFETCH(double, progress);
    QFETCH(QString, image);
    Fixture f;
    f.init();
    if (work)
        f.service->update(progress);
    else
        f.service->setBreak(progress);
    QCOMPARE(f.tray->icons(), QStringList({QStringLiteral("idle"), image}));
}

// A period ticked second by second shows the twelve steps in order, each set once, the last one up
// to the end.
void TestTrayIconService::periodSetsEachStepOnce() {
    Fixture f;
    f.init();
    const int total = 25 * 60;
    for (int remaining = total; remaining >= 1; --remaining)
        f.service->update(double(total - remaining) / total);
    QStringList expected{QStringLiteral("idle")};
    for (int step = 0; step < 12; ++step)
        expected.append(QStringLiteral("work_%1").arg(step, 2, 10, QLatin1Char('0')));
    QCOMPARE(f.tray->icons(), expected);
}

void TestTrayIconService::sameStepSetsOnce() {
    Fixture f;
    f.init();
    f.service->update(0.0);
    f.service->update(0.01);
    f.service->update(0.04); // paused: the same progress again
    f.service->update(0.04);
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_00"}));

    // The same step in the other phase is another image.
    f.service->setBreak(0.0);
    f.service->setBreak(0.02);
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_00", "break_00"}));
}

void TestTrayIconService::idle() {
    Fixture f;
    f.init();
    QCOMPARE(f.tray->calls, QStringList({"icon idle", "show"}));
    f.service->setIdle(); // already idle
    QCOMPARE(f.tray->icons(), QStringList({"idle"}));

    f.service->update(0.3);
    f.service->setIdle();
    f.service->setIdle();
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_04", "idle"}));

    // Back to the same step after idle sets it again.
    f.service->update(0.3);
    QCOMPARE(f.tray->icons().last(), QStringLiteral("work_04"));
}

// The completion image stays for two seconds whatever the timer does meanwhile; then the image of
// the state the timer is in by then.
void TestTrayIconService::flashThenCurrentState_data() {
    QTest::addColumn<bool>("workEnded");
    QTest::addColumn<QString>("flashImage");
    QTest::addColumn<QString>("after"); // what the timer is doing when the flash ends
    QTest::addColumn<QString>("image");
    QTest::newRow("work ended, break waits") << true << "work_12"
                                             << "idle"
                                             << "idle";
    QTest::newRow("work ended, break started") << true << "work_12"
                                               << "break"
                                               << "break_00";
    QTest::newRow("break ended, work waits") << false << "break_12"
                                             << "idle"
                                             << "idle";
    QTest::newRow("break ended, work started") << false << "break_12"
                                               << "work"
                                               << "work_00";
}

void TestTrayIconService::flashThenCurrentState() {
    QFETCH(bool, workEnded);
    QFETCH(QString, flashImage);
    QFETCH(QString, after);
    QFETCH(QString, image);
    Fixture f;
    f.init();
    f.service->update(0.97);

    int finished = 0;
    TrayIconService *service = f.service.get();
    QCoro::Task<> flash = f.service->flashCompletion(
        [&finished, service, after] {
            ++finished;
            if (after == QLatin1String("idle"))
                service->setIdle();
            else if (after == QLatin1String("break"))
                service->setBreak(2.0 / 300);
            else
                service->update(2.0 / 1500);
        },
        workEnded);
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_11", flashImage}));
    QCOMPARE(f.clock.requested, QList<std::chrono::milliseconds>{2000ms});

    // Meanwhile the timer moves on; the flash holds.
    f.service->setIdle();
    f.service->setBreak(0.0);
    f.service->update(0.5);
    QCOMPARE(f.tray->icons().last(), flashImage);
    QCOMPARE(finished, 0);
    QVERIFY(!flash.isReady());

    QVERIFY(f.clock.fireNext());
    QCOMPARE(finished, 1);
    QVERIFY(flash.isReady());
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_11", flashImage, image}));
}

// A completion during a flash restarts it with the new image and a fresh two seconds; the replaced
// flash's callback never runs, but its task still ends.
void TestTrayIconService::newFlashReplacesRunningOne() {
    Fixture f;
    f.init();
    QStringList finished;
    QCoro::Task<> first = f.service->flashCompletion([&] { finished.append("first"); }, true);
    QCoro::Task<> second = f.service->flashCompletion([&] { finished.append("second"); }, false);
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_12", "break_12"}));

    QVERIFY(f.clock.fireNext()); // the first flash's two seconds are over
    QVERIFY(first.isReady());
    QVERIFY(!second.isReady());
    QVERIFY(finished.isEmpty());
    f.service->setIdle(); // still flashing
    QCOMPARE(f.tray->icons().last(), QStringLiteral("break_12"));

    QVERIFY(f.clock.fireNext());
    QVERIFY(second.isReady());
    QCOMPARE(finished, QStringList({"second"}));
    f.service->setIdle(); // the flash is over: idle is set even though idle was shown before
    QCOMPARE(f.tray->icons().last(), QStringLiteral("idle"));
}

// A demo run never calls init: the tray is never touched and flash callbacks never run.
void TestTrayIconService::notInitialised() {
    Fixture f;
    f.service->update(0.5);
    f.service->setBreak(0.5);
    f.service->setIdle();
    bool finished = false;
    QCoro::Task<> flash = f.service->flashCompletion([&] { finished = true; }, true);
    QVERIFY(flash.isReady());
    QCOMPARE(f.clock.waiting(), 0);
    QVERIFY(!finished);
    QVERIFY(f.tray->calls.isEmpty());
    QVERIFY(!f.service->isEnabled());
}

void TestTrayIconService::noTrayHost() {
    Fixture f(QStringLiteral("no tray here"));
    f.service->setContextMenu({{QStringLiteral("Show"), [] {}}});
    QTest::ignoreMessage(QtDebugMsg, "Tray init skipped: no tray here");
    f.init();
    f.service->setToolTip(QStringLiteral("Quillmere"));
    QVERIFY(!f.service->isEnabled());

    bool finished = false;
    f.service->update(0.5);
    f.service->setIdle();
    QVERIFY(f.service->flashCompletion([&] { finished = true; }, false).isReady());
    QVERIFY(!finished);
    QVERIFY(f.tray->calls.isEmpty());
}

// Offscreen there is no tray host: the real service says why and then stays out of the way.
void TestTrayIconService::systemTrayOffscreen() {
    TrayIconService service;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Tray init skipped: .+")));
    service.init();
    QVERIFY(!service.isEnabled());
    service.setContextMenu({{QStringLiteral("Quit"), [] {}}});
    service.setToolTip(QStringLiteral("Quillmere"));
    service.update(0.5);
    service.setBreak(0.5);
    service.setIdle();
    bool finished = false;
    QVERIFY(service.flashCompletion([&] { finished = true; }, true).isReady());
    QVERIFY(!finished);
}

// An image that cannot be shown is logged and otherwise ignored: the step counts as shown, so the
// tray is not asked again every tick.
void TestTrayIconService::failingImageIsLogged() {
    Fixture f;
    f.tray->failing.append(QStringLiteral("assets/tray/work_03.png"));
    f.init();
    QTest::ignoreMessage(QtWarningMsg,
                         "TrayIconService: setIcon work_03 failed: cannot read assets/tray/work_03.png");
    f.service->update(0.25);
    f.service->update(0.26);
    f.service->update(0.34);
    QCOMPARE(f.tray->icons(), QStringList({"idle", "work_04"}));
}

void TestTrayIconService::tooltipMenuAndClicks() {
    Fixture f;
    int shown = 0;
    f.service->setContextMenu({{QStringLiteral("Show"), [&] { ++shown; }}, {QStringLiteral("Quit"), {}}});
    f.init();
    f.service->setToolTip(QStringLiteral("Quillmere"));
    QCOMPARE(f.tray->calls, QStringList({"menu", "icon idle", "show", "tooltip Quillmere"}));
    QCOMPARE(f.tray->menu.size(), 2);
    QCOMPARE(f.tray->menu.at(0).label, QStringLiteral("Show"));
    f.tray->menu.at(0).action();
    QCOMPARE(shown, 1);

    QSignalSpy clicked(f.service.get(), &TrayIconService::clicked);
    QSignalSpy rightClicked(f.service.get(), &TrayIconService::rightClicked);
    f.tray->onClick(Click::Primary);
    f.tray->onClick(Click::Context);
    f.tray->onClick(Click::Primary);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(rightClicked.count(), 1);
}

QTEST_MAIN(TestTrayIconService)
#include "tst_tray_icon_service.moc"
