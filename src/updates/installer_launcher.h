#pragma once

#include <QString>
#include <memory>

namespace mondrivak {

// Starts a verified update package. Where it succeeds on Windows the program's process ends
// and it does not return.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Fails with Error where no installer can ever be started, so that nothing is downloaded
    // in vain.
    virtual void checkInstallable() const {}
    // The file name under which the package is saved before it is started.
    virtual QString packageFileName() const = 0;
    // Fails with Error when the installer cannot be started.
    virtual void launch(const QString& packagePath) = 0;
};

// The launcher of the running platform: on Windows the installer in passive mode followed by
// the end of the process; elsewhere one that is never installable and fails with a clear text,
// since there is no installer to start.
std::unique_ptr<InstallerLauncher> makeInstallerLauncher();

} // namespace mondrivak
