#pragma once

#include "platform/installer_launcher.h"

#include <memory>

namespace mondrivak {

// The launcher of the running platform: on Windows the installer in passive mode followed by
// the program's orderly end; elsewhere one that fails with a clear text, since there is no
// installer to start.
std::unique_ptr<platform::InstallerLauncher> makeInstallerLauncher();

} // namespace mondrivak
