#pragma once

#include "platform/installer_launcher.h"

namespace mondrivak::platform {

// Runs a Windows Installer package with the system's msiexec in passive mode (progress shown,
// nothing asked), then asks the application to quit with status 0: the installer replaces the
// program's files, so the program leaves through its normal exit path and holds none of them.
class WindowsInstallerLauncher final : public InstallerLauncher {
public:
    QString packageFileName() const override;
    void launch(const QString& packagePath) override;
};

} // namespace mondrivak::platform
