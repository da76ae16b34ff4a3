/*
 * Chooses the launcher at compile time, so only one branch of makeInstallerLauncher is built.
 */
#include "updates/installer_launcher.h"

#ifdef Q_OS_WIN
#include "platform/windows/windows_installer_launcher.h"
#endif

namespace mondrivak {

std::unique_ptr<platform::InstallerLauncher> makeInstallerLauncher(std::function<void()> handOver) {
#ifdef Q_OS_WIN
    return std::make_unique<platform::WindowsInstallerLauncher>(std::move(handOver));
#else
    Q_UNUSED(handOver);
    // Callers must expect null here; `handOver` is dropped without being called.
    return nullptr;
#endif
}

} // namespace mondrivak
