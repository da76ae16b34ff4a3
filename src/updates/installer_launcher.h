#pragma once

#include "platform/installer_launcher.h"

#include <memory>

namespace mondrivak {

// The launcher of the running platform: on Windows the installer in passive mode followed by
// the program's orderly end; none elsewhere, where the system's package manager updates the
// program.
std::unique_ptr<platform::InstallerLauncher> makeInstallerLauncher();

} // namespace mondrivak
