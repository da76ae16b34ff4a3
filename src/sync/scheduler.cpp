#include "sync/scheduler.h"

namespace mondrivak {

SyncScheduler::SyncScheduler(PerformRound performRound, Clock& clock, qint64 minGap)
    : m_performRound(std::move(performRound))
    , m_clock(clock)
    , m_minGap(minGap) {}

SyncScheduler::~SyncScheduler() {
    *m_alive = false;
    cancelTimer();
}

void SyncScheduler::trigger(bool manual) {
    if (m_stopped)
        return;
    if (m_running || m_paused) {
        queue(manual);
        return;
    }
    qint64 rest = 0;
    if (m_lastStart) {
        // Capped at the gap itself: a system clock set backwards would otherwise put the next
        // start off by as long as it was set back.
        rest = qMin(*m_lastStart + m_minGap - m_clock.now(), m_minGap);
    }
    if (manual || rest <= 0) {
        startRound();
        return;
    }
    if (m_cancelTimer)
        return;
    m_cancelTimer = m_clock.setTimer(
        [this] {
            m_cancelTimer = nullptr;
            startRound();
        },
        rest);
}

Completion<> SyncScheduler::pause() {
    m_paused = true;
    if (m_cancelTimer) {
        cancelTimer();
        queue(false);
    }
    Completion<> wait;
    if (m_running)
        m_pauseWaits.push_back(wait);
    else
        wait.complete();
    return wait;
}

void SyncScheduler::resume() {
    if (!m_paused)
        return;
    m_paused = false;
    if (!m_queued)
        return;
    const bool manual = m_queued->manual;
    m_queued.reset();
    trigger(manual);
}

void SyncScheduler::stop() {
    m_stopped = true;
    cancelTimer();
    m_queued.reset();
}

void SyncScheduler::queue(bool manual) {
    const bool sticky = m_queued && m_queued->manual;
    m_queued = Queued{manual || sticky};
}

void SyncScheduler::cancelTimer() {
    if (!m_cancelTimer)
        return;
    auto cancel = std::move(m_cancelTimer);
    m_cancelTimer = nullptr;
    cancel();
}

void SyncScheduler::startRound() {
    cancelTimer();
    m_running = true;
    m_lastStart = m_clock.now();
    // Runs up to the round's first wait before returning; the task carries on by itself.
    runRound();
}

QCoro::Task<> SyncScheduler::runRound() {
    const auto alive = m_alive;
    try {
        co_await m_performRound();
    } catch (...) {
        // The round reports its own failures; a stray one must not leave the scheduler running.
    }
    if (!*alive)
        co_return;
    m_running = false;
    // Every wait handed out during this round ends with it, also when resume() came first.
    auto waits = std::move(m_pauseWaits);
    m_pauseWaits.clear();
    for (auto& wait : waits)
        wait.complete();
    if (!*alive || m_paused || m_stopped || !m_queued)
        co_return;
    const bool manual = m_queued->manual;
    m_queued.reset();
    trigger(manual);
}

std::unique_ptr<SyncScheduler> makeScheduler(SyncScheduler::PerformRound performRound, Clock& clock,
                                             qint64 minGap) {
    return std::make_unique<SyncScheduler>(std::move(performRound), clock, minGap);
}

} // namespace mondrivak
