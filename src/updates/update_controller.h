#pragma once

#include "updates/update_state.h"
#include "updates/updater_port.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// Every 36th tick (one every 600 seconds: six hours) makes a silent check.
inline constexpr qint64 updateCheckEveryTicks = 36;

// Keeps what the program knows about its own updates and installs one on request, with
// synchronisation held meanwhile. Everything runs on the one main thread.
class UpdateController {
public:
    using Listener = std::function<void()>;
    using Unsubscribe = std::function<void()>;

    // Both must outlive the controller.
    UpdateController(UpdaterPort& port, SyncPauser& sync);
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;
    ~UpdateController();

    // The same snapshot until the next change.
    std::shared_ptr<const UpdateState> getState() const { return m_state; }
    // The listener is called without arguments after every change, in the order of
    // subscription; the returned function removes it again.
    Unsubscribe subscribe(Listener listener);

    // Counts a tick; every 36th starts a silent check and does not wait for it.
    void onTick();
    // Asks the port; `manual` for the player's request. Never fails.
    QCoro::Task<> check(bool manual);
    // Puts off the offered update, or dismisses a failure.
    void hide();
    // Installs the pending update with synchronisation paused. Never fails.
    QCoro::Task<> install();

    qint64 ticks() const { return m_ticks; }
    bool hasPending() const { return m_pending.has_value(); }

private:
    void set(UpdateState state);
    void applyAnswer(std::optional<PendingUpdate> answer, bool manual);
    void applyFailure(const std::exception_ptr& error, bool manual);
    void reportProgress(quint64 attempt, const QString& version, qint64 downloaded,
                        std::optional<qint64> total);

    UpdaterPort& m_port;
    SyncPauser& m_sync;
    std::shared_ptr<const UpdateState> m_state;
    std::map<quint64, Listener> m_listeners;
    quint64 m_nextListener = 0;
    qint64 m_ticks = 0;
    std::optional<PendingUpdate> m_pending;
    // Guards a running install whatever the state shows.
    bool m_installing = false;
    quint64 m_installAttempt = 0;
    // Tells operations still waiting that the controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The download's share in whole percent, halves rounded up and at most 100; none without a
// total.
std::optional<int> downloadPercent(qint64 downloaded, std::optional<qint64> total);

} // namespace mondrivak
