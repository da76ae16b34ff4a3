#include "platform/windows/windows_installer_launcher.h"

#include "platform/windows/installer_process.h"
#include "platform/windows/qt_glue.h"

#include <QCoreApplication>

namespace mondrivak::platform {

QString WindowsInstallerLauncher::packageFileName() const {
    return QStringLiteral("mondrivak-companion-setup.msi");
}

void WindowsInstallerLauncher::launch(const QString& packagePath) {
    translated([&] {
        const std::wstring msiexec = systemMsiexec();
        startDetached(msiexec, installerCommandLine(msiexec, toWide(packagePath)));
    });
    // The event loop ends once this call has returned; the program then closes down as it does
    // for "Esci", never from inside the loop.
    QCoreApplication::exit(0);
}

} // namespace mondrivak::platform
