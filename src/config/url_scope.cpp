/*
 * Decides which addresses the program may contact or hand to the system. Text is first parsed
 * strictly into a QUrl, and originOf() reduces a web address to scheme, host and port, on which
 * both scopes and the portal check rely. The refusal texts are built apart from the checks, so a
 * caller asks admits() first and refusal() after a no.
 */
#include "config/url_scope.h"

#include "config/texts.h"

#include <QHostAddress>

namespace mondrivak {

namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

int defaultPort(const QString& scheme) {
    return scheme == u"https" ? 443 : 80;
}

// Strict mode turns malformed text into an invalid URL instead of repairing it, and originOf()
// then refuses it.
QUrl parseStrict(const QString& text) {
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

std::optional<UrlOrigin> originOf(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (!isWebScheme(scheme) || url.host().isEmpty())
        return std::nullopt;
    // A missing port becomes the scheme's default, so an https address without a port and one with
    // port 443 give equal origins.
    return UrlOrigin{scheme, url.host().toLower(), url.port(defaultPort(scheme))};
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Host names are not looked up: text that is no literal IP address leaves this null and does
    // not count as loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureOrLocalAddress(const QUrl& url, bool developmentBuild) {
    if (url.scheme() == u"https")
        return true;
    return developmentBuild && url.scheme() == u"http" && isLoopbackHost(url.host());
}

bool isAllowedPortalBaseUrl(const QString& baseUrl, bool developmentBuild) {
    const QUrl url = parseStrict(baseUrl);
    // Even a lone trailing slash is a non-empty path and refuses the address.
    return originOf(url) && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           url.userInfo().isEmpty() && isSecureOrLocalAddress(url, developmentBuild);
}

HttpScope::HttpScope(QList<UrlOrigin> allowed)
    : m_allowed(std::move(allowed)) {}

HttpScope HttpScope::forPortal(const UrlOrigin& portal, bool developmentBuild) {
    QList<UrlOrigin> allowed{portal};
    if (developmentBuild)
        allowed.append(UrlOrigin{QStringLiteral("http"), QStringLiteral("localhost"), 3000});
    return HttpScope(std::move(allowed));
}

bool HttpScope::admits(const QUrl& url) const {
    const auto origin = originOf(url);
    return origin && m_allowed.contains(*origin);
}

bool HttpScope::admits(const QString& url) const {
    return admits(parseStrict(url));
}

QString HttpScope::refusal(const QUrl& url) {
    return configTexts::addressRefused(url.toDisplayString());
}

bool OpenerScope::admits(const QUrl& url) const {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // These schemes carry their target in the path and have no host, so originOf() would refuse
    // them.
    if (scheme == u"mailto" || scheme == u"tel")
        return !url.path().isEmpty();
    return originOf(url).has_value();
}

bool OpenerScope::admits(const QString& url) const {
    return admits(parseStrict(url));
}

QString OpenerScope::refusal(const QUrl& url) {
    return configTexts::addressRefused(url.toDisplayString());
}

} // namespace mondrivak
