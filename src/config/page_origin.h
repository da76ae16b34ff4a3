#pragma once

#include <QString>
#include <QUrl>

namespace mondrivak {

// The shell serves the embedded page under its own URL scheme, "mondrivak://app/…"; the scheme
// must be registered (host syntax, no port) before the application object exists.
QString pageScheme();
QString pageHost();

// The URL of a page file: pageUrl("/index.html") is "mondrivak://app/index.html".
QUrl pageUrl(const QString& path);

// Whether the URL belongs to the program's own page origin (scheme and host, no port, no user
// part); the path plays no part.
bool isOwnPageUrl(const QUrl& url);

} // namespace mondrivak
