/*
 * Stores the app's names and window icon in Qt's static application properties; the names can be
 * set before an application object exists, the window icon cannot.
 */
#include "core/app_identity.h"

#include "core/app_icons/app_icon_image.h"

#include <QCoreApplication>
#include <QGuiApplication>

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillmere.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
}

void setApplicationDesktopIdentity() {
    QGuiApplication::setDesktopFileName(appIconName());
    QGuiApplication::setWindowIcon(appIcon());
}
