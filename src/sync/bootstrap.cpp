/*
 * Assembles the running program: run() asks the platform for its paths and version, builds the
 * storage and the Controller on them, connects the tick and manual events, starts the controller
 * and then settles autostart and the update check. From then on the controller's notifications
 * drive the rest through onStateChange(). The end of a round brings the folder watchers in line
 * with the installations found, and a changed summary goes to the tray. A watcher that sees the
 * addon's saved variables change asks the controller for another round, which closes the loop.
 */
#include "sync/bootstrap.h"

#include "addon_data/addon_layout.h"
#include "foundation/abort.h"
#include "foundation/paths.h"
#include "portal/device_label.h"
#include "sync/folder_watcher.h"
#include "sync/status_texts.h"

#include <QDateTime>
#include <QRegularExpression>

namespace mondrivak {

namespace {

// Runs a task to its end without anyone waiting for it, dropping its failure.
QCoro::Task<> detached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

// Both closures share one holder of the watcher, because std::function needs copyable captures and
// a unique_ptr is not copyable. stop() empties the holder and so destroys the watcher even while
// copies of the closures remain; a later check() finds it empty and does nothing. The clock is
// kept by reference and must outlive the returned function.
WatchFolder makeFolderWatch(Clock& clock) {
    return [&clock](QString folder, qint64 debounceMs, std::function<void(QStringList)> handler) {
        auto watcher = std::make_shared<std::unique_ptr<FolderWatcher>>(
            std::make_unique<FolderWatcher>(folder, clock, debounceMs, std::move(handler)));
        return FolderWatch{[watcher] { watcher->reset(); },
                           [watcher] {
                               if (*watcher)
                                   (*watcher)->check();
                           }};
    };
}

// The names are escaped, so the dot is literal, and the pattern is tied to the end of the path:
// "D:\G\savedvariables\MONDRIVAK.LUA" matches, "D:/G/SavedVariables/Mondrivak.lua.bak" does not.
bool isSavedVariablesPath(const QString& path) {
    static const QRegularExpression pattern(
        QStringLiteral(R"([/\\])") + QRegularExpression::escape(savedVariablesFolderName) +
            QStringLiteral(R"([/\\])") + QRegularExpression::escape(savedVariablesName) + u'$',
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}

Bootstrap::Bootstrap(BootstrapPorts ports)
    : m_ports(std::move(ports)) {
    if (!m_ports.watchFolder)
        m_ports.watchFolder = makeFolderWatch(m_ports.clock);
}

Bootstrap::~Bootstrap() {
    *m_alive = false;
    // Watches are stopped while the controller still exists, since their handlers hold a plain
    // pointer to it.
    for (const FolderWatch& watch : std::as_const(m_watchers))
        watch.stop();
}

QCoro::Task<> Bootstrap::run() {
    const QString dataFolder = co_await m_ports.appDataFolder();
    const QString addonResource = QStringLiteral("addon/Mondrivak");
    const QString addonFolder = co_await m_ports.resourcePath(addonResource);
    const QString version = co_await m_ports.appVersion();

    // The controller keeps a reference to this storage, so it is made first and, being the earlier
    // member, destroyed later.
    m_storage = makeFileStorage(
        m_ports.fs, joinPath({normalizePath(dataFolder), QStringLiteral("state.json")}));
    Clock& clock = m_ports.clock;
    ControllerDeps deps{
        m_ports.fs,
        m_ports.makePortal,
        m_ports.keychain,
        *m_storage,
        m_ports.resolveRoots,
        AddonBundle{normalizePath(addonFolder), version},
        clock,
        m_ports.openUrl,
        [&clock](qint64 ms, AbortSignalPtr signal) {
            return abortableSleep(clock, ms, std::move(signal));
        },
        // Computed once: every link of this run carries the date of the start.
        formatDeviceLabel(QDateTime::fromMSecsSinceEpoch(clock.now())),
    };
    m_controller = std::make_unique<Controller>(std::move(deps));
    // The watchers and the tooltip hear of each change before the window does.
    m_controller->subscribe([this] { onStateChange(); });
    if (m_ports.makeUpdates)
        m_updates = m_ports.makeUpdates(*m_controller);

    // The handlers capture plain pointers, and `updates` stays null without an update side. A tick
    // that arrives before start() has finished is harmless: the controller ignores triggers until
    // its state is loaded.
    Controller* controller = m_controller.get();
    UpdateHooks* updates = m_updates.get();
    auto onTick = [controller, updates] {
        controller->trigger();
        if (updates)
            updates->onTick();
    };
    co_await m_ports.listenAppEvent(syncTickEvent, std::move(onTick));
    auto onManual = [controller] { controller->syncNow(); };
    co_await m_ports.listenAppEvent(syncManualEvent, std::move(onManual));

    co_await m_controller->start();

    // Has to follow start(): the flag is read from the loaded settings, and loading replaces the
    // settings whole, so a flag set earlier would be lost.
    const bool appliedBefore = m_controller->getState()->settings.autostartApplied;
    const bool enabledNow = co_await m_ports.applyAutostart(appliedBefore);
    if (enabledNow) {
        const QString flag = QStringLiteral("autostartApplied");
        co_await m_controller->setFlag(flag);
    }

    if (m_updates)
        m_updates->check(false);
}

void Bootstrap::onStateChange() {
    const auto state = m_controller->getState();
    // The watchers follow the installations of each round that has just ended.
    if (m_wasSyncing && !state->syncing)
        refreshWatchers();
    m_wasSyncing = state->syncing;

    const QString tooltip = trayTooltip(*state);
    if (tooltip != m_lastTooltip) {
        m_lastTooltip = tooltip;
        sendTooltip(tooltip);
    }
}

void Bootstrap::sendTooltip(QString text) {
    detached(m_ports.setTrayTooltip(std::move(text)));
}

QCoro::Task<> Bootstrap::refreshWatchers() {
    if (m_refreshing || !m_controller)
        co_return;
    m_refreshing = true;
    const auto alive = m_alive;
    const QStringList wanted = m_controller->watchedFolders();
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value().stop();
        it = m_watchers.erase(it);
    }
    Controller* controller = m_controller.get();
    for (const QString& folder : wanted) {
        try {
            // Some changes raise no notice that reaches a watch (a drive mounted again).
            if (const auto kept = m_watchers.constFind(folder); kept != m_watchers.cend()) {
                kept->check();
                continue;
            }
            const bool present = co_await m_ports.fs.exists(folder);
            // Bootstrap may have been destroyed during the wait. The local copy of the flag is
            // still valid then, while the members are not, so it is read before touching them.
            if (!*alive)
                co_return;
            if (!present)
                continue;
            auto onChange = [controller](const QStringList& paths) {
                if (std::any_of(paths.begin(), paths.end(), isSavedVariablesPath))
                    controller->trigger();
            };
            m_watchers.insert(folder, m_ports.watchFolder(folder, folderWatchDebounceMs, onChange));
        } catch (...) {
            // Skipped; the refresh after the next round tries again.
        }
    }
    m_refreshing = false;
}

} // namespace mondrivak
