#include "core/app_identity.h"

#include <QCoreApplication>

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillmere.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
}
