/*
 * Assembles the read-only context the shell starts with from the page table and the build
 * settings. The helpers in the unnamed namespace each check one group of settings and throw an
 * Error on a bad value, so a caller gets either a complete context or none.
 */
#include "config/app_context.h"

#include "config/texts.h"
#include "config/window_icon.h"
#include "foundation/error.h"
#include "foundation/texts.h"

#include <QRegularExpression>
#include <QUrl>

namespace mondrivak {

namespace {

UrlOrigin portalOrigin(const BuildSettings& settings) {
    if (!isAllowedPortalBaseUrl(settings.portalBaseUrl, settings.developmentBuild))
        throw Error(configTexts::invalidPortalAddress(settings.portalBaseUrl));
    // The result is dereferenced unchecked, so the check above must refuse every address that has
    // no origin.
    return *originOf(QUrl(settings.portalBaseUrl, QUrl::StrictMode));
}

QString manifestEndpoint(const BuildSettings& settings) {
    const QUrl url(settings.updateManifestUrl, QUrl::StrictMode);
    // Three conditions must hold: the address has an origin, carries no user name or password, and
    // passes the secure-or-local rule, which depends on whether this is a development build.
    if (!originOf(url) || !url.userInfo().isEmpty() ||
        !isSecureOrLocalAddress(url, settings.developmentBuild))
        throw Error(configTexts::invalidUpdateAddress(settings.updateManifestUrl));
    return settings.updateManifestUrl;
}

AppIdentity identity(const BuildSettings& settings) {
    const auto parsed = parseSemanticVersion(settings.version);
    if (!parsed)
        throw Error(foundationTexts::invalidVersion(settings.version));
    // At least two dot-separated parts of lower-case letters, digits and hyphens:
    // "org.example.app" matches, while "app" and "Org.example" do not.
    static const QRegularExpression reverseDomain(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"));
    if (!reverseDomain.match(settings.applicationIdentifier).hasMatch())
        throw Error(configTexts::invalidApplicationIdentifier(settings.applicationIdentifier));
    return {productName(), settings.version, *parsed, settings.applicationIdentifier};
}

} // namespace

QString productName() {
    return QStringLiteral("Mondrivak Companion");
}

MainWindowSettings mainWindowSettings() {
    MainWindowSettings window;
    window.label = mainWindowLabel();
    window.page = QStringLiteral("index.html");
    window.title = productName();
    window.width = 420.0;
    window.height = 560.0;
    window.resizable = false;
    window.maximizable = false;
    window.minimizable = true;
    window.closable = true;
    window.visible = true;
    return window;
}

AppContext build_app_context(EmbeddedAssetTable pages) {
    return build_app_context(std::move(pages), compiledBuildSettings());
}

AppContext build_app_context(EmbeddedAssetTable pages, const BuildSettings& settings) {
    AppContext context;
    // Checked first, so a bad version or identifier is reported before a bad update address, and
    // that before a bad portal address.
    context.identity = identity(settings);
    context.window = mainWindowSettings();
    context.security = pageSecurityPolicy();
    context.updates = UpdateSettings{
        {manifestEndpoint(settings)}, settings.updatePublicKey, true, QStringLiteral("passive")};
    context.access = AccessAuthority{
        AccessControlTable::forMainWindow(),
        HttpScope::forPortal(portalOrigin(settings), settings.developmentBuild), OpenerScope{}};
    // Moves only the table's views; the entries and hashes they point to must outlive the context.
    context.pages = std::move(pages);
    context.defaultWindowIcon = loadDefaultWindowIcon();
    return context;
}

} // namespace mondrivak
