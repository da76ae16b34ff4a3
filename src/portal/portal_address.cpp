#include "portal/portal_address.h"

#include "portal/wire_records.h"

#include <QHostAddress>
#include <QUrl>

namespace mondrivak {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isLoopbackHttpOrigin(const QUrl& url) {
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

} // namespace

bool isDevelopmentBuild() {
#ifdef MONDRIVAK_DEVELOPMENT_BUILD
    return true;
#else
    return false;
#endif
}

QString portalBaseUrl() {
    return QStringLiteral(MONDRIVAK_PORTAL_BASE_URL);
}

bool isAllowedPortalBaseUrl(const QString& baseUrl, bool developmentBuild) {
    if (hasControlCharacters(baseUrl))
        return false;
    const QUrl url(baseUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return developmentBuild && isLoopbackHttpOrigin(url);
}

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
    return isLoopbackHttpOrigin(portal) && sameOrigin(parsed, portal);
}

} // namespace mondrivak
