#pragma once

#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace mondrivak {

class Clock;
class FileSystemPort;
class UpdaterPort;
class UpdaterService;

namespace platform {
class InstallerLauncher;
}

// The updater service with what it runs on, registered by the setup step.
class ShellUpdater {
public:
    // Where no installer can be started, every check finds no update. Otherwise throws Error when
    // the service cannot be made from the settings, except in a development build, where a
    // missing update key only makes every check fail with the reason. Once an installer has
    // started, `handOver` ends the program. A service made starts removing the packages that
    // earlier updates left in the temporary folder.
    ShellUpdater(const QString& endpoint, const QString& publicKey, const QString& version,
                 Clock& clock, bool developmentBuild, std::function<void()> handOver);
    ShellUpdater(const ShellUpdater&) = delete;
    ShellUpdater& operator=(const ShellUpdater&) = delete;
    ~ShellUpdater();

    UpdaterPort& port() const { return *m_port; }
    // Whether the program updates itself here: false where no installer can be started, and
    // then nothing may offer a check or say that the running version is the latest.
    bool updatesItself() const { return m_launcher != nullptr; }

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<platform::InstallerLauncher> m_launcher;
    // The update packages' folder, to the updater service alone.
    std::unique_ptr<FileSystemPort> m_packageFiles;
    std::unique_ptr<UpdaterService> m_service;
    std::unique_ptr<UpdaterPort> m_port;
};

} // namespace mondrivak
