#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace mondrivak::platform {

// Starts a verified update package.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // The file name under which the package is saved before it is started.
    virtual QString packageFileName() const = 0;
    // Fails with Error when the installer cannot be started. Where an installer was started, the
    // program has been handed over to it by the time this returns: nothing of the program runs
    // any more but its end with status 0.
    virtual void launch(const QString& packagePath) = 0;
};

// The launcher of the running system: on Windows the installer in passive mode followed by
// `handOver`, which ends the program; none elsewhere, where the system's package manager
// updates the program.
std::unique_ptr<InstallerLauncher> makeInstallerLauncher(std::function<void()> handOver);

} // namespace mondrivak::platform
