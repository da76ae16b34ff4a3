#include "config/build_settings.h"
#include "config/url_scope.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(HttpScope, AdmitsOnlyTheConfiguredOriginsStructurally) {
    const HttpScope release = HttpScope::forPortal(
        {QStringLiteral("https"), QStringLiteral("portal.example"), 443}, false);
    const HttpScope development = HttpScope::forPortal(
        {QStringLiteral("https"), QStringLiteral("portal.example"), 443}, true);

    const struct {
        const char* url;
        bool inRelease;
        bool inDevelopment;
    } cases[] = {
        {"https://portal.example/api/addon/v1/feed", true, true},
        {"https://portal.example", true, true},
        {"https://PORTAL.example:443/x?y=1#z", true, true},
        {"https://user@portal.example/x", true, true},
        {"http://portal.example/x", false, false},
        {"https://portal.example:8443/x", false, false},
        {"https://portal.example@evil.example/", false, false},
        {"https://portal.example.evil.example/", false, false},
        {"https://evil.example/portal.example/", false, false},
        {"https://evil.example/?u=https://portal.example/", false, false},
        {"https://portal.examplex/", false, false},
        {"https://xportal.example/", false, false},
        {"https://portal.example./", false, false},
        {"wss://portal.example/", false, false},
        {"//portal.example/x", false, false},
        {"/api/addon/v1/feed", false, false},
        {"", false, false},
        {"http://localhost:3000/api/addon/v1/feed", false, true},
        {"http://LOCALHOST:3000/", false, true},
        {"http://localhost/", false, false},
        {"http://localhost:3001/", false, false},
        {"https://localhost:3000/", false, false},
        {"http://localhost:3000@evil.example/", false, false},
        {"http://localhost.evil.example:3000/", false, false},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(release.admits(url), c.inRelease) << c.url;
        EXPECT_EQ(development.admits(url), c.inDevelopment) << c.url;
        EXPECT_EQ(release.admits(QUrl(url)), c.inRelease) << c.url;
    }
    EXPECT_FALSE(HttpScope().admits(QStringLiteral("https://portal.example/")));
}

TEST(HttpScope, OriginsFillInTheDefaultPort) {
    EXPECT_EQ(originOf(QUrl(QStringLiteral("https://Portal.Example/a"))),
              (UrlOrigin{QStringLiteral("https"), QStringLiteral("portal.example"), 443}));
    EXPECT_EQ(originOf(QUrl(QStringLiteral("http://127.0.0.1:3000"))),
              (UrlOrigin{QStringLiteral("http"), QStringLiteral("127.0.0.1"), 3000}));
    EXPECT_EQ(originOf(QUrl(QStringLiteral("http://h"))),
              (UrlOrigin{QStringLiteral("http"), QStringLiteral("h"), 80}));
    EXPECT_FALSE(originOf(QUrl(QStringLiteral("ftp://h/"))));
    EXPECT_FALSE(originOf(QUrl(QStringLiteral("https:///path"))));
}

TEST(PortalBaseUrl, HttpsOriginsOnlyWithLoopbackHttpInDevelopment) {
    const struct {
        const char* url;
        bool release;
        bool development;
    } table[] = {
        {"https://portal.example", true, true},
        {"https://portal.example:8443", true, true},
        {"http://127.0.0.1:3000", false, true},
        {"http://[::1]:3000", false, true},
        {"http://localhost:3000", false, true},
        {"http://LOCALHOST:3000", false, true},
        {"http://127.0.0.2:3000", false, true},
        {"http://127.1:3000", false, true},
        {"http://portal.example", false, false},
        {"http://10.0.0.5:3000", false, false},
        {"https://portal.example/", false, false},
        {"https://portal.example/api", false, false},
        {"https://portal.example?x=1", false, false},
        {"https://user@portal.example", false, false},
        {"ftp://127.0.0.1", false, false},
        {"https://", false, false},
        {"", false, false},
        {"https://portal.example\r\nX: y", false, false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(isAllowedPortalBaseUrl(row.url, false), row.release) << row.url;
        EXPECT_EQ(isAllowedPortalBaseUrl(row.url, true), row.development) << row.url;
    }
}

TEST(PortalBaseUrl, TheBuildSettingIsAllowed) {
    const BuildSettings settings = compiledBuildSettings();
    EXPECT_TRUE(isAllowedPortalBaseUrl(settings.portalBaseUrl, settings.developmentBuild))
        << settings.portalBaseUrl.toStdString();
}

TEST(OpenerScope, OpensOnlyMailPhoneAndWebAddresses) {
    const OpenerScope opener;
    const std::pair<const char*, bool> cases[] = {
        {"https://portal.example/device?code=ABCD", true},
        {"http://portal.example/", true},
        {"mailto:someone@example.org", true},
        {"tel:+390000000", true},
        {"HTTPS://portal.example/", true},
        {"file:///etc/passwd", false},
        {"file://server/share", false},
        {"/etc/passwd", false},
        {"C:/Windows/system32/calc.exe", false},
        {"C:\\Windows", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"ms-settings:", false},
        {"https:", false},
        {"https:relative", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [url, admitted] : cases)
        EXPECT_EQ(opener.admits(QString::fromUtf8(url)), admitted) << url;
}
