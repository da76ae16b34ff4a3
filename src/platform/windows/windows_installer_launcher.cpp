#include "platform/windows/windows_installer_launcher.h"

#include "platform/windows/installer_process.h"
#include "platform/windows/qt_glue.h"

namespace mondrivak::platform {

WindowsInstallerLauncher::WindowsInstallerLauncher(std::function<void()> handOver)
    : m_handOver(std::move(handOver)) {}

QString WindowsInstallerLauncher::packageFileName() const {
    return QStringLiteral("mondrivak-companion-setup.msi");
}

void WindowsInstallerLauncher::launch(const QString& packagePath) {
    translated([&] {
        const std::wstring msiexec = systemMsiexec();
        startDetached(msiexec, installerCommandLine(msiexec, toWide(packagePath)));
    });
    m_handOver();
}

std::unique_ptr<InstallerLauncher> makeInstallerLauncher(std::function<void()> handOver) {
    return std::make_unique<WindowsInstallerLauncher>(std::move(handOver));
}

} // namespace mondrivak::platform
