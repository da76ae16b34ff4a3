#pragma once

#include "config/access_control.h"
#include "config/build_settings.h"
#include "config/embedded_assets.h"
#include "config/security_policy.h"
#include "foundation/semantic_version.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

struct AppIdentity {
    QString productName;
    // What app_version answers and the version marker stores.
    QString version;
    SemanticVersion parsedVersion;
    // Reverse-domain: names the data folder, the single-instance objects and the credential.
    QString applicationIdentifier;
};

// The program's one window. Settings not listed keep Qt's defaults (decorated, in the taskbar,
// placed by the system, not on top).
struct MainWindowSettings {
    QString label;
    // A path inside the embedded page files, served under the page origin (pageUrl).
    QString page;
    QString title;
    double width = 0;
    double height = 0;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
};

// What the updater is registered with.
struct UpdateSettings {
    QStringList manifestEndpoints;
    // Base64 of the two-line public-key file.
    QString publicKey;
    // An update whose signature does not name the version it was signed for is refused.
    bool requireSignedVersion = true;
    QString windowsInstallMode;
};

// Everything the shell starts with, built once before any window exists; read-only afterwards.
struct AppContext {
    AppIdentity identity;
    MainWindowSettings window;
    SecurityPolicy security;
    UpdateSettings updates;
    // RGBA; absent when the program's icon could not be loaded.
    std::optional<QImage> defaultWindowIcon;
    EmbeddedAssetTable pages;
    AccessAuthority access;
};

QString productName();
MainWindowSettings mainWindowSettings();

// Builds the context from the page table and the build settings. A fixed value that does not
// parse (the version, the portal or update address, the identifier) throws an Error: start-up
// then ends with the fatal exit status before anything of the shell exists.
AppContext build_app_context(EmbeddedAssetTable pages);
AppContext build_app_context(EmbeddedAssetTable pages, const BuildSettings& settings);

} // namespace mondrivak
