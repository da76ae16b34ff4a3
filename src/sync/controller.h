#pragma once

#include "addon_data/addon_bundle.h"
#include "foundation/abort.h"
#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/ports.h"
#include "portal/portal_client.h"
#include "sync/app_state.h"
#include "sync/persisted_state.h"
#include "sync/scheduler.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace mondrivak {

// Everything outside the controller, each of which must outlive it.
struct ControllerDeps {
    FileSystemPort& fs;
    // A portal client sending the token, or none for an absent token (device linking).
    std::function<PortalClientPtr(std::optional<QString> token)> makePortal;
    KeychainPort& keychain;
    StoragePort& storage; // state.json
    // The usable game roots: the registry's and the given ones, each granted to file access.
    std::function<QCoro::Task<QStringList>(QStringList manualRoots)> resolveRoots;
    AddonBundle bundle;
    Clock& clock;
    std::function<QCoro::Task<>(QString url)> openUrl;
    // Waits: true after the time, false when the signal fired.
    std::function<QCoro::Task<bool>(qint64 ms, AbortSignalPtr signal)> sleep;
    QString deviceLabel;
};

// The settings members that one change replaces; those left empty keep their value.
struct SettingsChange {
    std::optional<QStringList> manualRoots;
    std::optional<Record> addonOverrides;
    std::optional<bool> trayHintShown;
    std::optional<bool> autostartApplied;
};

// Holds the program's state and carries out every operation that changes it. All of it runs on
// the one main thread.
class Controller {
public:
    using Listener = std::function<void()>;
    using Snapshot = std::shared_ptr<const AppState>;

    explicit Controller(ControllerDeps deps);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    ~Controller();

    // The same snapshot until the next change.
    Snapshot getState() const { return m_state; }
    // Listeners are called synchronously after every change, in the order they subscribed.
    // The result removes the listener.
    std::function<void()> subscribe(Listener listener);

    // Loads state.json and the token, publishes them and starts the first round.
    QCoro::Task<> start();
    // A background request for a round (tick, saved-variables change, retry).
    void trigger();
    // The user's request for a round.
    void syncNow();
    // Ends once no round runs; from the call on no round starts until resumeSync().
    QCoro::Task<> pauseSync();
    void resumeSync();

    QCoro::Task<> link();
    void cancelLink();
    QCoro::Task<> unlink();

    QCoro::Task<> updateSettings(SettingsChange change);
    QCoro::Task<> setAddonEnabled(QString path, bool enabled);
    QCoro::Task<bool> addRoot(QString path);
    QCoro::Task<> removeRoot(QString path);
    // `name` is "trayHintShown" or "autostartApplied".
    QCoro::Task<> setFlag(QString name);

    // The shell's word on the desktop's notification area, published when it changes.
    void setNotificationArea(bool available);

    // "<installation>/WTF/Account" for each installation of the last round.
    QStringList watchedFolders() const;

    // A round runs, its closing save included.
    bool isRoundRunning() const { return m_scheduler->isRunning(); }
    // Consecutive rounds that ended `network`.
    int failures() const { return m_failures; }

private:
    QCoro::Task<> round();
    QCoro::Task<> runRound();
    QCoro::Task<> save();
    void set(const std::function<void(AppState&)>& change);
    void mergeLines(const std::vector<ActivityEntry>& lines);

    ControllerDeps m_deps;
    Snapshot m_state = std::make_shared<const AppState>();
    PersistedState m_persisted = defaultPersistedState();
    std::optional<QString> m_token;
    std::vector<std::pair<quint64, std::shared_ptr<Listener>>> m_listeners;
    quint64 m_nextListener = 0;
    std::unique_ptr<SyncScheduler> m_scheduler;
    int m_failures = 0;
    Clock::Cancel m_cancelRetry;
    AbortSignalPtr m_linkAbort;
    QSet<QString> m_ongoing;
    AsyncLock m_saveLock;
    // Triggers before start() has loaded the state and the token would sync on defaults.
    bool m_started = false;
};

} // namespace mondrivak
