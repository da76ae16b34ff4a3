#pragma once

#include "foundation/clock.h"
#include "foundation/file_scope.h"
#include "shell/app_events.h"
#include "shell/commands.h"
#include "shell/credential_entry.h"
#include "shell/notification_area.h"
#include "shell/shell_config.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace mondrivak {

class SingleInstanceGuard;
class StartWithSystemService;
class SyncTicker;
class ShellUpdater;
class UpdaterPort;
class WindowHost;
enum class PageCommand;

// The running program, wired in one place: the single-instance guard, the native services (file
// scope, credential, start with the system, tray tooltip, game roots), the commands, the window's
// host, the tray icon, the notification area, the ticker, the updater, and the controller and
// update controller whose snapshots the page receives. Everything here lives on the main thread.
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(ShellConfig config, QStringList arguments, QString workingDirectory);
    ~Shell() override;

    // Claims the single instance and adds the commands. False when another instance runs and
    // this start has been handed over to it. Throws Error on a failure.
    bool startServices();
    // Starts the controller, the update controller over the updater, the event handlers, the
    // watchers and the tooltip, once the setup step has run; a failure is kept and given to the
    // page when it asks for its snapshots.
    void startControllers();

    const ShellConfig& config() const { return m_config; }
    const QStringList& arguments() const { return m_arguments; }
    QString appVersion() const { return m_config.version; }
    // The per-user application data folder; absent when the system names none.
    std::optional<QString> appDataFolder() const;
    // The folder of the resources installed beside the program.
    QString resourceFolder() const;

    // The window `main`, whose process runs while it shows.
    WindowHost& window() const { return *m_window; }
    QSystemTrayIcon* findTrayIcon(const QString& id) const;
    // The shell keeps the icon under its id until the process ends.
    void addTrayIcon(const QString& id, QSystemTrayIcon* icon);
    // Replaces the tooltip of the tray icon `main-tray`, cut to the limit; nothing before the
    // icon exists.
    void setTrayTooltip(const QString& text);

    AppEvents& events() { return m_events; }
    Clock& clock() { return *m_clock; }
    NotificationArea& notificationArea() { return m_notificationArea; }
    CommandTable& commands() { return m_commands; }

    void registerStartWithSystem(const QStringList& launchArguments);

    // Makes the updater service from the context's update settings; throws when it cannot be
    // made (in a development build without an update key the updater only reports that).
    void registerUpdater();
    // The updater, once registered.
    UpdaterPort& updater() const;

    void startTicker(std::function<void()> pulse);

    // Opens a web, mail or phone address with the system's handler; anything else is refused.
    bool openExternal(const QUrl& url) const;

    // Ends the event loop; the process then ends with the status.
    void exitApp(int status);
    // Ends the event loop with the status once the round in progress has ended with its save;
    // no round starts meanwhile.
    void exitAfterRound(int status);

private:
    void addCommands();
    CommandTable::Handler pageCommand(PageCommand command);
    QCoro::Task<> runBootstrap();
    // The controllers once start-up has made them; fails with start-up's failure.
    QCoro::Task<> ready();
    void pushAppState();
    void pushUpdateState();
    QCoro::Task<> endAfterRound(int status);
    // Once the installer of an update has started: the program ends with status 0, and nothing
    // else of it runs meanwhile.
    void handOverToInstaller();

    // The controller and the update controller with what they run on.
    struct Controllers;

    ShellConfig m_config;
    BaseFolders m_folders;
    QStringList m_arguments;
    QString m_workingDirectory;
    std::unique_ptr<Clock> m_clock;
    NotificationArea m_notificationArea;
    // Ends the controller's watch on the notification area.
    std::function<void()> m_stopAreaWatch;
    AppEvents m_events;
    CommandTable m_commands;
    std::shared_ptr<FileScope> m_scope;
    std::shared_ptr<TokenCredential> m_credential;
    std::unique_ptr<StartWithSystemService> m_startWithSystem;
    std::unique_ptr<SyncTicker> m_ticker;
    std::unique_ptr<ShellUpdater> m_updater;
    SingleInstanceGuard* m_guard = nullptr;
    WindowHost* m_window = nullptr;
    QHash<QString, QSystemTrayIcon*> m_trayIcons;
    std::unique_ptr<Controllers> m_controllers;
};

} // namespace mondrivak
