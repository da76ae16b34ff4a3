/*
 * Starts the install of a package and then gives control to the callback that the factory passed
 * in. Paths are built as Qt strings with native separators and become wide strings only at the
 * call to startInstall.
 */
#include "platform/windows/windows_installer_launcher.h"

#include "platform/windows/install_waiter.h"
#include "platform/windows/installer_process.h"
#include "platform/windows/qt_glue.h"

#include <QCoreApplication>
#include <QDir>
#include <windows.h>

namespace mondrivak::platform {

WindowsInstallerLauncher::WindowsInstallerLauncher(std::function<void()> handOver)
    : m_handOver(std::move(handOver)) {}

QString WindowsInstallerLauncher::packageFileName() const {
    return QStringLiteral("mondrivak-companion-setup.msi");
}

void WindowsInstallerLauncher::launch(const QString& packagePath) {
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString waiter = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                           u'\\' + fromWide(std::wstring(waiterFileName));
    translated([&] {
        startInstall(systemMsiexec(), toWide(packagePath), toWide(waiter), toWide(program),
                     GetCurrentProcess());
    });
    // An exception that leaves the call above skips this, so the program then keeps running.
    m_handOver();
}

std::unique_ptr<InstallerLauncher> makeInstallerLauncher(std::function<void()> handOver) {
    return std::make_unique<WindowsInstallerLauncher>(std::move(handOver));
}

} // namespace mondrivak::platform
