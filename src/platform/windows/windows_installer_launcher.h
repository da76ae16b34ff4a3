#pragma once

#include "updates/installer_launcher.h"

namespace mondrivak {

// Runs a Windows Installer package with the system's msiexec in passive mode (progress shown,
// nothing asked) and then ends the program with status 0, leaving the rest to the installer.
class WindowsInstallerLauncher final : public InstallerLauncher {
public:
    QString packageFileName() const override;
    void launch(const QString& packagePath) override;
};

} // namespace mondrivak
