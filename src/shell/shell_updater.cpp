#include "shell/shell_updater.h"

#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "platform/installer_launcher.h"
#include "shell/texts.h"
#include "updates/native_updater.h"
#include "updates/updater_port.h"
#include "updates/updater_service.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QUrl>

namespace mondrivak {

namespace {

// Stands in for the updater where the program does not update itself: every check finds no
// update, and nothing is asked of the network.
class NoUpdates final : public UpdaterPort {
public:
    QCoro::Task<std::optional<PendingUpdate>> check() override { co_return std::nullopt; }
};

// Stands in for the updater where none can be made: every check fails with the reason.
class UnavailableUpdater final : public UpdaterPort {
public:
    explicit UnavailableUpdater(QString reason)
        : m_reason(std::move(reason)) {}
    QCoro::Task<std::optional<PendingUpdate>> check() override {
        throw Error(m_reason);
        co_return std::nullopt;
    }

private:
    QString m_reason;
};

} // namespace

ShellUpdater::ShellUpdater(const QString& endpoint, const QString& publicKey,
                           const QString& version, Clock& clock, bool developmentBuild,
                           std::function<void()> handOver)
    : m_launcher(platform::makeInstallerLauncher(std::move(handOver))) {
    // No installer to start (a Linux package comes from the system's package manager, which
    // updates it): no update could be offered, so none is looked for.
    if (!m_launcher) {
        m_port = std::make_unique<NoUpdates>();
        return;
    }
    m_network = std::make_unique<QNetworkAccessManager>();
    try {
        if (endpoint.isEmpty())
            throw Error(shellTexts::noUpdateEndpoint);
        const QString workRoot = QDir::tempPath();
        m_service =
            std::make_unique<UpdaterService>(UpdaterSettings{QUrl(endpoint), publicKey}, version,
                                             *m_network, clock, *m_launcher, workRoot);
        m_port = nativeUpdater(*m_service);
        // The packages of earlier updates, whose installers have started since. Only the
        // instance that runs gets here: a later start that hands over to it never removes the
        // package of an update that the running instance is about to start.
        auto scope = std::make_shared<FileScope>();
        scope->grant(workRoot);
        m_packageFiles = std::make_unique<NativeFileSystem>(std::move(scope));
        m_service->removeLeftoverPackages(*m_packageFiles);
    } catch (const Error& error) {
        if (!developmentBuild)
            throw;
        m_port = std::make_unique<UnavailableUpdater>(error.text());
    }
}

ShellUpdater::~ShellUpdater() = default;

} // namespace mondrivak
