#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace mondrivak {

// One origin with any path below it. Matched on the parsed URL (scheme, host, port), never on
// the text, so "https://portal.example@evil.example/" and "https://portal.example.evil.example/"
// are other hosts.
struct UrlOrigin {
    QString scheme;
    QString host;
    // Explicit: a URL without a port has the scheme's default one.
    int port = -1;

    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute http or https URL; nothing for anything else.
std::optional<UrlOrigin> originOf(const QUrl& url);

// "localhost" or an address of this machine's loopback interface.
bool isLoopbackHost(const QString& host);

// The rule for the addresses fixed at build time: https anywhere; plain http only to a loopback
// host, and only in a development build.
bool isSecureOrLocalAddress(const QUrl& url, bool developmentBuild);

// The token may reach the portal only: its base address is an origin without path, query or
// user part, by the rule above.
bool isAllowedPortalBaseUrl(const QString& baseUrl, bool developmentBuild);

// Where the HTTP transport may send requests: the portal, and in a development build also the
// development portal on http://localhost:3000.
class HttpScope {
public:
    HttpScope() = default;
    explicit HttpScope(QList<UrlOrigin> allowed);

    static HttpScope forPortal(const UrlOrigin& portal, bool developmentBuild);

    bool admits(const QUrl& url) const;
    bool admits(const QString& url) const;
    const QList<UrlOrigin>& allowed() const { return m_allowed; }

    // The failure text for a request outside the scope.
    static QString refusal(const QUrl& url);

private:
    QList<UrlOrigin> m_allowed;
};

// What the URL opener may hand to the system: mailto:, tel:, and http: or https: with a host.
// A file: URL, a bare path or any other scheme is refused.
class OpenerScope {
public:
    bool admits(const QUrl& url) const;
    bool admits(const QString& url) const;

    static QString refusal(const QUrl& url);
};

} // namespace mondrivak
