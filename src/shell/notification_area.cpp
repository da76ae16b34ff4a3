/*
 * Polls a probe for the notification area and tells a watcher and any pending waits. isAvailable
 * is the common path: the watch timer, the waits and outside callers go through it, so a change
 * found by one of them reaches the watcher. The timer callbacks set the next timer themselves
 * while there is more to ask.
 */
#include "shell/notification_area.h"

#include <QSystemTrayIcon>

namespace mondrivak {

NotificationArea::NotificationArea(Clock& clock)
    : NotificationArea(clock, &QSystemTrayIcon::isSystemTrayAvailable) {}

NotificationArea::NotificationArea(Clock& clock, Probe probe)
    : m_clock(clock)
    , m_probe(std::move(probe)) {}

// Pending timer callbacks hold `this`, so they are cancelled before the members go.
NotificationArea::~NotificationArea() {
    if (m_watchTimer)
        m_watchTimer();
    for (const auto& [id, cancel] : m_waits)
        cancel();
}

bool NotificationArea::isAvailable() {
    const bool available = m_probe();
    if (m_watcher && available != m_lastTold) {
        // Recorded before the call, so a watcher that itself calls isAvailable is not told the
        // same answer twice.
        m_lastTold = available;
        // The watcher may stop watching while it is told.
        const auto watcher = m_watcher;
        watcher(available);
    }
    return available;
}

std::function<void()> NotificationArea::watch(std::function<void(bool available)> changed) {
    if (m_watchTimer)
        m_watchTimer();
    m_watcher = std::move(changed);
    // A stop function from an earlier watch carries an older number and so cannot end this one.
    const quint64 generation = ++m_watchGeneration;
    m_lastTold = m_probe();
    const auto watcher = m_watcher;
    watcher(m_lastTold);
    if (m_watcher)
        armWatch();
    return [this, generation] {
        if (generation != m_watchGeneration)
            return;
        m_watcher = {};
        if (m_watchTimer)
            std::exchange(m_watchTimer, {})();
    };
}

void NotificationArea::armWatch() {
    m_watchTimer = m_clock.setTimer(
        [this] {
            // This timer is spent, so its handle is cleared first. A handle present afterwards
            // means the watcher began a new watch, which already has its own timer.
            m_watchTimer = {};
            isAvailable();
            if (m_watcher && !m_watchTimer)
                armWatch();
        },
        watchPollMs);
}

void NotificationArea::waitFor(qint64 timeoutMs, std::function<void(bool found)> done) {
    pollWait(++m_nextWait, timeoutMs, std::move(done));
}

void NotificationArea::pollWait(quint64 id, qint64 leftMs, std::function<void(bool)> done) {
    m_waits.erase(id);
    if (isAvailable()) {
        done(true);
        return;
    }
    if (leftMs <= 0) {
        done(false);
        return;
    }
    // Counted down in steps rather than read off the wall clock, which the system may set.
    const qint64 step = qMin(leftMs, waitPollMs);
    // With 600 ms to wait and a poll of 250, the steps are 250, 250 and 100, so the probe runs at
    // about 0, 250, 500 and 600 ms.
    m_waits[id] = m_clock.setTimer(
        [this, id, left = leftMs - step, done = std::move(done)]() mutable {
            pollWait(id, left, std::move(done));
        },
        step);
}

} // namespace mondrivak
