// Start-up benchmark: process start to first frame, and peak memory, of the app beside a bare
// Qt Quick window of the same size (the floor), median of 7 runs each, interleaved.
//
//   bench_startup [path/to/quillmere] [runs]
//
// Two runs, each beside the bare window: an empty database (a first start), and the demo data
// (the filled task tab as the first frame). Each start gets a fresh temporary HOME; the demo runs
// find the demo database there, seeded once beforehand by the app's own demo mode, as the app's
// own file. The app runs with QLM_BENCH_FIRST_FRAME=1, which makes it print one line at its first
// frame and quit. The bare window is this program started with --bare. QT_QPA_PLATFORM defaults
// to offscreen.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample {
    double ms = 0;     // process start to first frame, seen from here
    qint64 rssKib = 0; // peak resident memory at the first frame, reported by the child
};

QByteArray peakRssKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst();
    return "0";
}

int runBareWindow(int argc, char *argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Window\n"
                    "Window { width: 360; height: 700; visible: true; title: \"bare\" }");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            std::printf("first-frame ms=%lld peak-rss-kib=%s\n", qint64(sinceStart.elapsed()),
                        peakRssKib().constData());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
    return app.exec();
}

void setHome(QProcessEnvironment &env, const QTemporaryDir &home) {
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
}

// A database file and where it goes below a HOME.
struct SeededFile {
    QString source;
    QString relativePath;
};

// Runs the app once in demo mode and returns its demo database, which lies in "demo/" beside
// where the app keeps its own file.
std::optional<SeededFile> seedDemoDatabase(const QString &program, const QTemporaryDir &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    setHome(env, home);
    env.insert(QStringLiteral("QLM_SEED_DEMO"), QStringLiteral("1"));
    env.insert(QStringLiteral("QLM_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "demo seeding: %s (exit %d)\n", qPrintable(process.errorString()), process.exitCode());
        return std::nullopt;
    }
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.dir().dirName() != QLatin1String("demo") || file.fileName().endsWith(QLatin1String("-wal")) ||
            file.fileName().endsWith(QLatin1String("-shm")) || file.fileName().endsWith(QLatin1String("-journal")))
            continue;
        QDir appDir = file.dir();
        appDir.cdUp();
        return SeededFile{file.absoluteFilePath(),
                          QDir(home.path()).relativeFilePath(appDir.filePath(file.fileName()))};
    }
    return std::nullopt;
}

std::optional<Sample> runOnce(const QString &program, const QStringList &arguments,
                              const std::optional<SeededFile> &database = std::nullopt) {
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    if (database) {
        const QString target = home.filePath(database->relativePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The file with its write-ahead log, if the seeding left one.
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            if (QFileInfo::exists(database->source + suffix) && !QFile::copy(database->source + suffix, target + suffix))
                return std::nullopt;
    }
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    setHome(env, home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QLM_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;

    static const QRegularExpression pattern(QStringLiteral(R"(first-frame ms=(\d+) peak-rss-kib=(\d+))"));
    QByteArray output;
    std::optional<Sample> sample;
    while (!sample && clock.elapsed() < 20000) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
        output += process.readAllStandardOutput();
        const auto match = pattern.match(QString::fromUtf8(output));
        if (match.hasMatch())
            sample = Sample{double(clock.nsecsElapsed()) / 1e6, match.captured(2).toLongLong()};
    }
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return sample;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString appPath = args.size() > 1
                          ? args.at(1)
                          : QDir(app.applicationDirPath()).filePath(QStringLiteral("../src/quillmere"));
    appPath = QFileInfo(appPath).absoluteFilePath();
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 7;
    if (!QFileInfo(appPath).isExecutable()) {
        std::fprintf(stderr, "usage: bench_startup [path/to/quillmere] [runs]\nnot executable: %s\n",
                     qPrintable(appPath));
        return 2;
    }

    QTemporaryDir seedHome;
    const std::optional<SeededFile> demo = seedHome.isValid() ? seedDemoDatabase(appPath, seedHome) : std::nullopt;
    if (!demo) {
        std::fprintf(stderr, "the demo database could not be seeded\n");
        return 1;
    }

    std::printf("start-up, median of %d (QT_QPA_PLATFORM=%s)\n", runs,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))));
    std::printf("%-24s %14s %14s\n", "", "first frame", "peak RSS");
    for (const bool withDemo : {false, true}) {
        std::vector<double> appMs, bareMs;
        std::vector<qint64> appRss, bareRss;
        for (int i = 0; i < runs; ++i) {
            const auto a = runOnce(appPath, {}, withDemo ? demo : std::nullopt);
            const auto b = runOnce(app.applicationFilePath(), {QStringLiteral("--bare")});
            if (!a || !b) {
                std::fprintf(stderr, "run %d: %s did not report its first frame\n", i + 1,
                             !a ? "app" : "bare window");
                return 1;
            }
            appMs.push_back(a->ms);
            appRss.push_back(a->rssKib);
            bareMs.push_back(b->ms);
            bareRss.push_back(b->rssKib);
        }
        const double aMs = median(appMs), bMs = median(bareMs);
        const double aRss = double(median(appRss)) / 1024.0, bRss = double(median(bareRss)) / 1024.0;
        const char *label = withDemo ? "demo data" : "empty database";
        std::printf("%-24s %11.1f ms %10.1f MiB\n", QByteArray("app, ").append(label).constData(), aMs, aRss);
        std::printf("%-24s %11.1f ms %10.1f MiB\n", "bare window", bMs, bRss);
        std::printf("%-24s %13.2fx %13.2fx\n", "ratio", aMs / bMs, aRss / bRss);
    }
    return 0;
}
