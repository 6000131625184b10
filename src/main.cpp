#include "core/app_identity.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {
QCoro::Task<void> openDatabase(AppDatabase *db) {
    try {
        co_await db->customSelect(QStringLiteral("SELECT 1"));
    } catch (const DatabaseException &e) {
        qWarning().noquote() << "Database open failed: " + e.message();
    }
}

// QLM_BENCH_FIRST_FRAME=1 (bench/bench_startup): print the time to the first frame and the peak
// memory, then quit.
void installBenchFirstFrameHook(QQmlApplicationEngine *engine, const QElapsedTimer *sinceStart) {
    if (qEnvironmentVariable("QLM_BENCH_FIRST_FRAME") != QLatin1String("1") ||
        engine->rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!window)
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [sinceStart] {
            QFile status(QStringLiteral("/proc/self/status"));
            QByteArray peak = "0";
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        peak = line.mid(6).trimmed().split(' ').constFirst();
            std::printf("first-frame ms=%lld peak-rss-kib=%s\n", qint64(sinceStart->elapsed()),
                        peak.constData());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
}
}  // namespace

int main(int argc, char *argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // GStreamer plays our bells; the ffmpeg backend crashes on machines without an audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    setApplicationIdentity();

    AppDatabase db(AppDatabase::defaultFilePath());
    openDatabase(&db);

    Theme::installApplicationFont();
    Strings strings;
    QQmlApplicationEngine engine;
    Strings::install(&engine, &strings);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
    installBenchFirstFrameHook(&engine, &sinceStart);
    return app.exec();
}
