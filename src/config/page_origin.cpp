/*
 * Builds and recognises addresses of the embedded page's origin.
 */
#include "config/page_origin.h"

namespace mondrivak {

QString pageScheme() {
    return QStringLiteral("mondrivak");
}

QString pageHost() {
    return QStringLiteral("app");
}

QUrl pageUrl(const QString& path) {
    QUrl url;
    url.setScheme(pageScheme());
    url.setHost(pageHost());
    // "index.html" and "/index.html" give the same URL; a URL with a host is invalid if its path
    // lacks the leading slash.
    url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    return url;
}

bool isOwnPageUrl(const QUrl& url) {
    return url.isValid() && url.scheme() == pageScheme() && url.host() == pageHost() &&
           url.port() == -1 && url.userInfo().isEmpty();
}

} // namespace mondrivak
