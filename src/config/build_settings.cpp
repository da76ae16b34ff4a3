/*
 * Copies the values the build defined as macros into a BuildSettings, without checking them;
 * build_app_context does that when it uses them.
 */
#include "config/build_settings.h"

#include "config/build_settings_values.h"

namespace mondrivak {

BuildSettings compiledBuildSettings() {
    BuildSettings settings;
    settings.version = QStringLiteral(MONDRIVAK_VALUE_VERSION);
    settings.applicationIdentifier = QStringLiteral(MONDRIVAK_VALUE_APP_IDENTIFIER);
    settings.portalBaseUrl = QStringLiteral(MONDRIVAK_VALUE_PORTAL_BASE_URL);
    settings.updateManifestUrl = QStringLiteral(MONDRIVAK_VALUE_UPDATE_MANIFEST_URL);
    settings.updatePublicKey = QStringLiteral(MONDRIVAK_VALUE_UPDATE_PUBLIC_KEY);
#ifdef MONDRIVAK_DEVELOPMENT_BUILD
    // Without the macro the field keeps its default, false.
    settings.developmentBuild = true;
#endif
    return settings;
}

} // namespace mondrivak
