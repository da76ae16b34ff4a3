#pragma once

#include <QString>

namespace mondrivak {

// The values fixed when the program was built (CMake cache variables). Start-up reads them once
// through compiledBuildSettings(); tests hand build_app_context other values.
struct BuildSettings {
    QString version;
    QString applicationIdentifier;
    // The portal's origin, "https://host[:port]"; http on loopback in a development build.
    QString portalBaseUrl;
    QString updateManifestUrl;
    // Base64 of the two-line public-key file that update signatures are checked against.
    QString updatePublicKey;
    bool developmentBuild = false;
};

BuildSettings compiledBuildSettings();

} // namespace mondrivak
