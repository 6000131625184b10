/*
 * Turns compile-time macros into strings, with fallbacks for those the build leaves undefined, and
 * joins a checked web base URL with a path.
 */
#include "core/build_info.h"

#include <QUrl>

#ifndef QLM_BUILD_NUMBER
#define QLM_BUILD_NUMBER "0"
#endif
#ifndef QLM_DOWNLOAD_URL
#define QLM_DOWNLOAD_URL ""
#endif
#ifndef QLM_SITE_URL
#define QLM_SITE_URL ""
#endif

namespace BuildInfo {

QString buildNumberText() { return QStringLiteral(QLM_BUILD_NUMBER); }
QString downloadBaseUrl() { return QStringLiteral(QLM_DOWNLOAD_URL); }
QString siteBaseUrl() { return QStringLiteral(QLM_SITE_URL); }

QString joinUrl(const QString &base, const QString &path) {
    QString trimmed = base.trimmed();
    // A base made only of slashes ends up empty and gives an empty result.
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so a base starting with HTTPS passes too.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return trimmed + path;
}

} // namespace BuildInfo
