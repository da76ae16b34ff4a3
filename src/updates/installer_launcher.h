#pragma once

#include "platform/installer_launcher.h"

#include <functional>
#include <memory>

namespace mondrivak {

// The launcher of the running platform: on Windows the installer in passive mode followed by
// `handOver`, which ends the program; none elsewhere, where the system's package manager
// updates the program.
std::unique_ptr<platform::InstallerLauncher> makeInstallerLauncher(std::function<void()> handOver);

} // namespace mondrivak
