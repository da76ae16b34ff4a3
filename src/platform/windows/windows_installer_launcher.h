#pragma once

#include "platform/installer_launcher.h"

#include <functional>

namespace mondrivak::platform {

// Runs a Windows Installer package with the system's msiexec in passive mode (progress shown,
// nothing asked), with the update's waiter beside it (install_waiter.h), which starts this
// program again should the install not succeed; then hands the program over: the installer
// replaces the program's files, so the program ends at once with status 0 and holds none of them.
class WindowsInstallerLauncher final : public InstallerLauncher {
public:
    explicit WindowsInstallerLauncher(std::function<void()> handOver);
    QString packageFileName() const override;
    void launch(const QString& packagePath) override;

private:
    std::function<void()> m_handOver;
};

} // namespace mondrivak::platform
