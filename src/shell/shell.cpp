#include "shell/shell.h"

#include "config/build_settings.h"
#include "shell/handlers.h"
#include "shell/shell_updater.h"
#include "shell/single_instance.h"
#include "shell/sync_ticker.h"
#include "shell/window_host.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace mondrivak {

Shell::Shell(ShellConfig config, QStringList arguments, QString workingDirectory)
    : m_config(std::move(config))
    , m_folders(standardBaseFolders(m_config.applicationId))
    , m_arguments(std::move(arguments))
    , m_workingDirectory(std::move(workingDirectory))
    , m_clock(std::make_unique<SystemClock>())
    , m_scope(makeFileScope(m_folders))
    , m_credential(std::make_shared<TokenCredential>(m_config.applicationId)) {
    m_window = new WindowHost({m_config.windowProgram, m_config.windowGraceMs,
                               [this](const QUrl& url) { openExternal(url); }},
                              m_commands, m_config.context->access.table, this);
}

Shell::~Shell() {
    m_ticker.reset();
    m_updater.reset();
    for (QSystemTrayIcon* icon : std::as_const(m_trayIcons))
        delete icon;
}

bool Shell::startServices() {
    m_guard = new SingleInstanceGuard(
        m_config.applicationId,
        [this](QStringList arguments, QString workingDirectory) {
            handle_second_instance(*this, arguments, workingDirectory);
        },
        this);
    if (!m_guard->claim(m_arguments, m_workingDirectory))
        return false;

    return true;
}

std::optional<QString> Shell::appDataFolder() const {
    if (m_folders.data.isEmpty())
        return std::nullopt;
    return QDir::fromNativeSeparators(m_folders.data);
}

QString Shell::resourceFolder() const {
    return QDir::fromNativeSeparators(m_folders.resource);
}

QSystemTrayIcon* Shell::findTrayIcon(const QString& id) const {
    return m_trayIcons.value(id);
}

void Shell::addTrayIcon(const QString& id, QSystemTrayIcon* icon) {
    m_trayIcons.insert(id, icon);
}

void Shell::registerStartWithSystem(const QStringList& launchArguments) {
    m_startWithSystem = std::make_unique<platform::StartWithSystem>(
        m_config.productName, QCoreApplication::applicationFilePath(), launchArguments);
}

void Shell::registerUpdater() {
    const UpdateSettings& settings = m_config.context->updates;
    m_updater = std::make_unique<ShellUpdater>(
        settings.manifestEndpoints.isEmpty() ? QString() : settings.manifestEndpoints.constFirst(),
        settings.publicKey, m_config.version, *m_clock, compiledBuildSettings().developmentBuild);
}

UpdaterPort& Shell::updater() const {
    return m_updater->port();
}

void Shell::startTicker(std::function<void()> pulse) {
    m_ticker = std::make_unique<SyncTicker>(*m_clock, std::move(pulse));
    m_ticker->start();
}

bool Shell::openExternal(const QUrl& url) const {
    if (!m_config.context->access.opener.admits(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void Shell::exitApp(int status) {
    QCoreApplication::exit(status);
}

} // namespace mondrivak
