#pragma once

#include <QString>

// Values fixed when the app is built (CMake cache entries of the same purpose). Empty texts
// switch the feature that needs them off.
namespace BuildInfo {

// The build number as configured, decimal text; "0" in a developer build.
QString buildNumberText();
// Base URL of the download host that publishes "/latest/manifest.json"; empty: no update check.
QString downloadBaseUrl();
// Base URL of the product web site (sign-in page, download pages); empty: none.
QString siteBaseUrl();

// `base` without its trailing slashes, followed by `path` (which starts with "/"); none when
// base is empty or not an http(s) URL with a host.
QString joinUrl(const QString &base, const QString &path);

} // namespace BuildInfo
