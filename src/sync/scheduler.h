#pragma once

#include "foundation/clock.h"
#include "foundation/completion.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace mondrivak {

// The least time from the start of one round to the start of a round asked for by a background
// source.
inline constexpr qint64 syncMinGapMs = 20000;

// Turns requests for a round into rounds: never two at once, requests during a round collapse
// into one more, background requests keep the minimum gap, the user's requests never wait for
// it, and an update install can hold everything.
class SyncScheduler {
public:
    // Performs one round; expected to handle its own failures.
    using PerformRound = std::function<QCoro::Task<>()>;

    SyncScheduler(PerformRound performRound, Clock& clock, qint64 minGap);
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;
    ~SyncScheduler();

    // Returns at once; a round that starts now has run up to its first wait.
    void trigger(bool manual = false);
    // Holds synchronisation. The result ends when the round running now ends (at once when none
    // runs).
    Completion<> pause();
    // Ends the hold and replays the trigger that came during it.
    void resume();
    // Ends the scheduler for good; a running round finishes.
    void stop();

    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }

private:
    struct Queued {
        bool manual = false;
    };

    void startRound();
    QCoro::Task<> runRound();
    void queue(bool manual);
    void cancelTimer();

    PerformRound m_performRound;
    Clock& m_clock;
    qint64 m_minGap;
    bool m_running = false;
    std::optional<Queued> m_queued;
    std::optional<qint64> m_lastStart;
    Clock::Cancel m_cancelTimer;
    bool m_paused = false;
    std::vector<Completion<>> m_pauseWaits;
    bool m_stopped = false;
    // Tells a round still in flight that its scheduler is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

std::unique_ptr<SyncScheduler> makeScheduler(SyncScheduler::PerformRound performRound, Clock& clock,
                                             qint64 minGap = syncMinGapMs);

} // namespace mondrivak
