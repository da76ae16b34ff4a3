#pragma once

#include <QString>

namespace mondrivak {

// Whether this is a development build, which may talk to the development portal over plain
// HTTP on a loopback address.
bool isDevelopmentBuild();

// The portal's origin as set at build time ("https://host[:port]", no path, no trailing "/").
QString portalBaseUrl();

// The token may reach the portal only: an https origin without path, query or user part; in a
// development build also an http origin on a loopback address.
bool isAllowedPortalBaseUrl(const QString& baseUrl, bool developmentBuild);

// Whether a verification address from the network may be opened in the browser: an absolute
// https URL without control characters, or in a development build an address on the given
// portal's own loopback origin.
bool isOpenableVerificationUrl(const QString& url, const QString& portalOrigin,
                               bool developmentBuild);

} // namespace mondrivak
