// Start-up benchmark: process start to first frame, and peak memory, of the app beside two floors
// of the same window size, median of 7 runs each, interleaved (app, bare window, text floor):
//   - the bare window: an empty Qt Quick window;
//   - the text floor: a window that draws what any program showing the app's first frame must
//     draw, and no more: a text field, a list of five short mixed Chinese and Latin lines
//     (regular and bold, in Inter with the Chinese faces found through fontconfig) and a bottom
//     bar of three buttons.
// Both floors are this program (linked like the app) started with --bare or --text.
//
//   bench_startup [path/to/quillmere] [runs]
//
// Two run kinds: an empty database (a first start), and the demo data (the filled task tab as the
// first frame). Each start gets a fresh temporary HOME; the demo runs find the demo database
// there, seeded once beforehand by the app's own demo mode, as the app's own file. The app runs
// with QLM_BENCH_FIRST_FRAME=1, which makes it print one line at its first frame and quit.
// QT_QPA_PLATFORM defaults to offscreen.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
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

// The text floor's window: the app's first-frame text and controls, in plain Qt Quick.
constexpr const char *kTextFloorQml = R"(
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
Window {
    width: 360; height: 700; visible: true; title: "text"; color: "#FAF6F0"
    T.TextField {
        id: field
        x: 12; y: 8; width: 300; height: 44
        leftPadding: 14; rightPadding: 14
        font.pixelSize: 14
        placeholderText: "添加一个土豆 Add a todo"
        placeholderTextColor: "#8A7E70"
        color: "#2A211B"
        background: Rectangle { radius: 12; color: "#FAF6F0"; border.width: 1; border.color: "#E7DED2" }
    }
    ListView {
        y: 60; width: parent.width; height: 560
        model: ["买菜 Buy vegetables", "#工作 写周报 Weekly report", "读书 Read 30 pages",
                "#学习 Qt 复习 Review", "跑步 Run 5 km"]
        delegate: Item {
            required property int index
            required property string modelData
            width: ListView.view.width; height: 44
            Text {
                x: 48; anchors.verticalCenter: parent.verticalCenter
                text: parent.modelData
                font.pixelSize: 14
                font.bold: parent.index % 2 === 1
                color: "#2A211B"
            }
        }
    }
    Row {
        anchors.bottom: parent.bottom; width: parent.width; height: 64
        Repeater {
            model: ["土豆 Todos", "番茄 Focus", "仓库 History"]
            T.Button {
                required property string modelData
                width: 120; height: 64
                contentItem: Text {
                    text: parent.modelData
                    font.pixelSize: 11; font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    color: "#8A7E70"
                }
                background: Rectangle { color: "#FAF6F0" }
            }
        }
    }
}
)";

// `--bare`: the empty window; `--text`: the text floor.
int runFloorWindow(int argc, char *argv[], bool withText) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    if (withText) {
        QFont font;
        font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC")});
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
    QQmlApplicationEngine engine;
    engine.loadData(withText
                        ? QByteArray(kTextFloorQml)
                        : QByteArray("import QtQuick\nimport QtQuick.Window\n"
                                     "Window { width: 360; height: 700; visible: true; title: \"bare\" }"));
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
        std::fprintf(stderr, "demo seeding: %s (exit %d)\n", qPrintable(process.errorString()),
                     process.exitCode());
        return std::nullopt;
    }
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.dir().dirName() != QLatin1String("demo") ||
            file.fileName().endsWith(QLatin1String("-wal")) ||
            file.fileName().endsWith(QLatin1String("-shm")) ||
            file.fileName().endsWith(QLatin1String("-journal")))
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
            if (QFileInfo::exists(database->source + suffix) &&
                !QFile::copy(database->source + suffix, target + suffix))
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
    if (argc > 1 && (qstrcmp(argv[1], "--bare") == 0 || qstrcmp(argv[1], "--text") == 0))
        return runFloorWindow(argc, argv, qstrcmp(argv[1], "--text") == 0);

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
    const std::optional<SeededFile> demo =
        seedHome.isValid() ? seedDemoDatabase(appPath, seedHome) : std::nullopt;
    if (!demo) {
        std::fprintf(stderr, "the demo database could not be seeded\n");
        return 1;
    }

    std::printf("start-up, median of %d (QT_QPA_PLATFORM=%s)\n", runs,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))));
    std::printf("%-24s %14s %14s\n", "", "first frame", "peak RSS");
    for (const bool withDemo : {false, true}) {
        // app, bare window, text floor
        std::vector<double> ms[3];
        std::vector<qint64> rss[3];
        for (int i = 0; i < runs; ++i) {
            const std::optional<Sample> samples[3] = {
                runOnce(appPath, {}, withDemo ? demo : std::nullopt),
                runOnce(app.applicationFilePath(), {QStringLiteral("--bare")}),
                runOnce(app.applicationFilePath(), {QStringLiteral("--text")})};
            for (int k = 0; k < 3; ++k) {
                if (!samples[k]) {
                    std::fprintf(stderr, "run %d: %s did not report its first frame\n", i + 1,
                                 k == 0   ? "app"
                                 : k == 1 ? "bare window"
                                          : "text floor");
                    return 1;
                }
                ms[k].push_back(samples[k]->ms);
                rss[k].push_back(samples[k]->rssKib);
            }
        }
        double medMs[3], medRss[3];
        for (int k = 0; k < 3; ++k) {
            medMs[k] = median(ms[k]);
            medRss[k] = double(median(rss[k])) / 1024.0;
        }
        const char *label = withDemo ? "demo data" : "empty database";
        std::printf("%-24s %11.1f ms %10.1f MiB\n", QByteArray("app, ").append(label).constData(), medMs[0],
                    medRss[0]);
        std::printf("%-24s %11.1f ms %10.1f MiB\n", "bare window", medMs[1], medRss[1]);
        std::printf("%-24s %13.2fx %13.2fx\n", "ratio", medMs[0] / medMs[1], medRss[0] / medRss[1]);
        std::printf("%-24s %11.1f ms %10.1f MiB\n", "text floor", medMs[2], medRss[2]);
        std::printf("ratio vs text floor %.2fx %.2fx\n", medMs[0] / medMs[2], medRss[0] / medRss[2]);
    }
    return 0;
}
