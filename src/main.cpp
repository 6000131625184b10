#include "core/app_identity.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "data/local/app_database.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {
QCoro::Task<void> openDatabase(AppDatabase *db) {
    try {
        co_await db->customSelect(QStringLiteral("SELECT 1"));
    } catch (const DatabaseException &e) {
        qWarning().noquote() << "Database open failed: " + e.message();
    }
}
}  // namespace

int main(int argc, char *argv[]) {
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
    return app.exec();
}
