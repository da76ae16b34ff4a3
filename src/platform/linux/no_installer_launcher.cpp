#include "platform/installer_launcher.h"

namespace mondrivak::platform {

// A Linux package is updated by the system's package manager: the program starts no installer.
std::unique_ptr<InstallerLauncher> makeInstallerLauncher(std::function<void()>) {
    return nullptr;
}

} // namespace mondrivak::platform
