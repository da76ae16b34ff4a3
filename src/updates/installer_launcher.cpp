#include "updates/installer_launcher.h"

#include "foundation/error.h"
#include "updates/texts.h"

#ifdef Q_OS_WIN
#include "platform/windows/windows_installer_launcher.h"
#endif

namespace mondrivak {

namespace {

class NoInstallerLauncher final : public platform::InstallerLauncher {
public:
    QString packageFileName() const override {
        return QStringLiteral("mondrivak-companion-update");
    }
    void checkInstallable() const override { throw Error(updateTexts::noInstaller); }
    void launch(const QString&) override { checkInstallable(); }
};

} // namespace

std::unique_ptr<platform::InstallerLauncher> makeInstallerLauncher() {
#ifdef Q_OS_WIN
    return std::make_unique<platform::WindowsInstallerLauncher>();
#else
    return std::make_unique<NoInstallerLauncher>();
#endif
}

} // namespace mondrivak
