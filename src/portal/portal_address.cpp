/*
 * Decides whether a verification address may be opened, by text checks, a strict parse, then the
 * scheme and, in development builds, the origin.
 */
#include "portal/portal_address.h"

#include "config/url_scope.h"
#include "portal/wire_records.h"

#include <QUrl>

namespace mondrivak {

namespace {

bool isLoopbackHttpOrigin(const QUrl& url) {
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // A missing port compares as -1, so a spelled-out port 80 differs from none.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

} // namespace

bool isOpenableVerificationUrl(const QString& url, const QString& portalOrigin,
                               bool developmentBuild) {
    if (url.isEmpty() || hasControlCharacters(url))
        return false;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;
    if (parsed.scheme() == QLatin1String("https"))
        return true;
    if (!developmentBuild)
        return false;
    const QUrl portal(portalOrigin, QUrl::StrictMode);
    // Testing the portal alone for loopback is enough, since equal origins share scheme and host.
    return isLoopbackHttpOrigin(portal) && sameOrigin(parsed, portal);
}

} // namespace mondrivak
