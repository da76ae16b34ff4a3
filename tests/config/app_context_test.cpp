/*
 * Checks how build_app_context turns the settings of a build into the context the program starts
 * with: its identity, its update source and the origins that HTTP requests may reach.
 * releaseSettings supplies a valid set, which tests alter to get a development build or a single
 * faulty value. A faulty value throws an Error, so no context comes about. The last test uses the
 * settings compiled into the build itself, and part of what it expects depends on whether that is
 * a development build.
 */
#include "config/app_context.h"
#include "config/page_origin.h"
#include "foundation/error.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// The fault cases rely on the values here being valid together. If one were not, they would still
// throw, but for the wrong reason.
BuildSettings releaseSettings() {
    BuildSettings settings;
    settings.version = QStringLiteral("0.2.1");
    settings.applicationIdentifier = QStringLiteral("com.mondrivak.companion");
    settings.portalBaseUrl = QStringLiteral("https://portal.mondrivak.example");
    settings.updateManifestUrl =
        QStringLiteral("https://updates.mondrivak.example/companion/latest.json");
    settings.updatePublicKey = QStringLiteral("a2V5");
    settings.developmentBuild = false;
    return settings;
}

} // namespace

// The program's name, its window and the commands it grants are checked on the program itself
// (shell.Program…), the page's policy by the page's tests, which serve the page through this
// context (tests/page/page_answers.cpp).
TEST(AppContext, TakesTheBuildsSettings) {
    const AppContext context = build_app_context(EmbeddedAssetTable(), releaseSettings());

    EXPECT_EQ(context.identity.version, QStringLiteral("0.2.1"));
    // The version is kept as text and also parsed into 0, 2 and 1, with the two remaining parts
    // empty.
    EXPECT_EQ(context.identity.parsedVersion, (SemanticVersion{0, 2, 1, {}, {}}));
    EXPECT_EQ(
        context.updates.manifestEndpoints,
        QStringList{QStringLiteral("https://updates.mondrivak.example/companion/latest.json")});
    EXPECT_EQ(context.updates.publicKey, QStringLiteral("a2V5"));
    // The portal address is reduced to an origin. It names no port, so 443 follows from https. The
    // host of the update address is not in this list.
    EXPECT_EQ(context.access.http.allowed(),
              (QList<UrlOrigin>{
                  {QStringLiteral("https"), QStringLiteral("portal.mondrivak.example"), 443}}));
    EXPECT_TRUE(context.defaultWindowIcon);
}

TEST(AppContext, DevelopmentBuildReachesTheLocalPortal) {
    BuildSettings settings = releaseSettings();
    // This flag is what admits plain http to a loopback host; the same portal address is refused
    // below with the flag off.
    settings.developmentBuild = true;
    settings.portalBaseUrl = QStringLiteral("http://127.0.0.1:3000");
    settings.updateManifestUrl = QStringLiteral("http://127.0.0.1:3000/companion/latest.json");
    const AppContext context = build_app_context(EmbeddedAssetTable(), settings);
    EXPECT_EQ(context.access.http.allowed(),
              (QList<UrlOrigin>{{QStringLiteral("http"), QStringLiteral("127.0.0.1"), 3000},
                                {QStringLiteral("http"), QStringLiteral("localhost"), 3000}}));
}

TEST(AppContext, FaultyFixedValuesStopTheStart) {
    const struct {
        const char* what;
        // A plain function pointer is enough as long as the lambdas capture nothing.
        void (*change)(BuildSettings&);
    } cases[] = {
        {"short version", [](BuildSettings& s) { s.version = QStringLiteral("0.2"); }},
        {"prefixed version", [](BuildSettings& s) { s.version = QStringLiteral("v0.2.1"); }},
        {"plain http portal",
         [](BuildSettings& s) { s.portalBaseUrl = QStringLiteral("http://portal.example"); }},
        {"portal with user part",
         [](BuildSettings& s) {
             // What stands before the @ is user information, so the host of this address is
             // evil.example.
             s.portalBaseUrl = QStringLiteral("https://portal.example@evil.example");
         }},
        {"portal with path",
         [](BuildSettings& s) { s.portalBaseUrl = QStringLiteral("https://portal.example/api"); }},
        // The portal client would refuse it: every request would fail.
        {"portal with a trailing slash",
         [](BuildSettings& s) { s.portalBaseUrl = QStringLiteral("https://portal.example/"); }},
        {"no portal", [](BuildSettings& s) { s.portalBaseUrl.clear(); }},
        {"loopback http outside development",
         [](BuildSettings& s) { s.portalBaseUrl = QStringLiteral("http://127.0.0.1:3000"); }},
        {"plain http updates",
         [](BuildSettings& s) {
             s.updateManifestUrl = QStringLiteral("http://updates.example/companion/latest.json");
         }},
        {"identifier", [](BuildSettings& s) { s.applicationIdentifier = QStringLiteral("app"); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh valid set, so the throw can only come from its own change.
        BuildSettings settings = releaseSettings();
        c.change(settings);
        EXPECT_THROW(build_app_context(EmbeddedAssetTable(), settings), Error) << c.what;
    }
}

TEST(AppContext, CompiledSettingsMakeAValidContext) {
    const BuildSettings settings = compiledBuildSettings();
    // The expected version is written out here and below, so it has to change together with the
    // version of the build.
    EXPECT_EQ(settings.version, QStringLiteral("0.2.1"));
    const AppContext context = build_app_context(EmbeddedAssetTable(), settings);
    EXPECT_EQ(context.identity.version, QStringLiteral("0.2.1"));
#ifdef MONDRIVAK_DEVELOPMENT_BUILD
    EXPECT_TRUE(settings.developmentBuild);
    EXPECT_TRUE(context.access.http.admits(QStringLiteral("http://localhost:3000/x")));
#else
    EXPECT_FALSE(context.access.http.admits(QStringLiteral("http://localhost:3000/x")));
#endif
    // The portal address ends without a slash, as the context demands, so the joined address has
    // just one at that place.
    EXPECT_TRUE(
        context.access.http.admits(settings.portalBaseUrl + QStringLiteral("/api/addon/v1/feed")));
}
