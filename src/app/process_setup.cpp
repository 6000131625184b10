/*
 * Pins the time zone, sets a multimedia backend unless the environment names one, and adds the
 * resource root to an engine's import path.
 */
#include "app/process_setup.h"

#include "core/local_zone.h"

#include <QQmlEngine>
#include <QString>

void prepareProcessEnvironment() {
    LocalZone::pinSystemZone();
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

void prepareQmlEngine(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}
