#pragma once

#include "foundation/clock.h"
#include "foundation/ports.h"
#include "portal/portal_client.h"
#include "sync/controller.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The application-wide events that trigger rounds: the ticker's, every 600 s, and the tray's
// "Sincronizza ora".
inline const QString syncTickEvent = QStringLiteral("sync:tick");
inline const QString syncManualEvent = QStringLiteral("sync:manual");

// What the self-update side does at start-up and on each tick; made by the shell with the
// controller (the update controller sits above this layer).
class UpdateHooks {
public:
    virtual ~UpdateHooks() = default;
    virtual void onTick() = 0;
    // Starts a check without waiting for it; never fails.
    virtual void check(bool manual) = 0;
};

// What a watch of a folder gives its keeper.
struct FolderWatch {
    // Ends the watch.
    std::function<void()> stop;
    // Makes sure that it watches what is now at the folder's path, and renews itself where not;
    // does not wait.
    std::function<void()> check;
};

// A recursive watch of a folder that reports the changed paths after the debounce. May fail.
using WatchFolder = std::function<FolderWatch(QString folder, qint64 debounceMs,
                                              std::function<void(QStringList paths)> handler)>;

// The watch over the program's own FolderWatcher.
WatchFolder makeFolderWatch(Clock& clock);

// A change of the addon's saved variables: ".../SavedVariables/Mondrivak.lua", either separator,
// any letter case.
bool isSavedVariablesPath(const QString& path);

// What the shell supplies to start the page's logic; everything referenced outlives Bootstrap.
struct BootstrapPorts {
    FileSystemPort& fs;
    KeychainPort& keychain;
    Clock& clock;
    // Applies the start-with-the-system policy, told whether it ran at an earlier start; true
    // when it has run now for the first time. Never fails.
    std::function<QCoro::Task<bool>(bool appliedBefore)> applyAutostart;
    std::function<QCoro::Task<QString>()> appDataFolder;
    // The absolute path of a file or folder among the program's resources.
    std::function<QCoro::Task<QString>(QString relative)> resourcePath;
    std::function<QCoro::Task<QString>()> appVersion;
    std::function<PortalClientPtr(std::optional<QString> token)> makePortal;
    std::function<QCoro::Task<QStringList>(QStringList manualRoots)> resolveRoots;
    std::function<QCoro::Task<>(QString url)> openUrl;
    // Registers a handler of an application-wide event (syncTickEvent, syncManualEvent).
    std::function<QCoro::Task<>(QString event, std::function<void()> handler)> listenAppEvent;
    std::function<QCoro::Task<>(QString text)> setTrayTooltip;
    // Optional: the update side, made once the controller exists.
    std::function<std::shared_ptr<UpdateHooks>(Controller& controller)> makeUpdates;
    // Optional: the folder watch; the program's own watcher on `clock` when empty.
    WatchFolder watchFolder;
};

// The page's start-up and everything it keeps alive: the controller, the event handlers, the
// folder watchers and the tray tooltip. Lives as long as the page; what run() has done stays
// done when a later step fails.
class Bootstrap {
public:
    explicit Bootstrap(BootstrapPorts ports);
    Bootstrap(const Bootstrap&) = delete;
    Bootstrap& operator=(const Bootstrap&) = delete;
    ~Bootstrap();

    // Builds the controller, registers the events, subscribes the watchers and the tooltip,
    // starts the controller, applies the start-with-the-system policy and asks for a silent
    // update check. Fails with the failure of a platform query, an event registration, the
    // controller's start or the save of the autostart flag.
    QCoro::Task<> run();

    // Null before run() has made it.
    Controller* controller() const { return m_controller.get(); }
    UpdateHooks* updates() const { return m_updates.get(); }

    QStringList watchedFolders() const { return m_watchers.keys(); }
    // The watchers are being brought in line after a round.
    bool isRefreshingWatchers() const { return m_refreshing; }

private:
    void onStateChange();
    // Brings the watchers in line with the controller's installations and checks each one it
    // keeps. Never fails; a call while one runs returns at once.
    QCoro::Task<> refreshWatchers();
    void sendTooltip(QString text);

    BootstrapPorts m_ports;
    std::unique_ptr<StoragePort> m_storage;
    std::unique_ptr<Controller> m_controller;
    std::shared_ptr<UpdateHooks> m_updates;
    QHash<QString, FolderWatch> m_watchers;
    bool m_refreshing = false;
    bool m_wasSyncing = false;
    QString m_lastTooltip;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace mondrivak
