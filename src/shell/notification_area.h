#pragma once

#include "foundation/clock.h"

#include <functional>
#include <map>

namespace mondrivak {

// Whether the desktop has a notification area where the tray icon can show, asked again each
// time it matters: a panel can start, or go away, while the program runs. Some desktops have
// none at all; there the window must stay reachable as an ordinary window.
class NotificationArea {
public:
    using Probe = std::function<bool()>;

    // How often a wait asks again: quick enough that a panel that comes up ends the wait at once.
    static constexpr qint64 waitPollMs = 250;
    // How often a watch asks again: a hint on the page may lag by that much.
    static constexpr qint64 watchPollMs = 2000;

    // Asks the system's own answer (the one that decides whether the tray icon shows).
    explicit NotificationArea(Clock& clock);
    NotificationArea(Clock& clock, Probe probe);
    NotificationArea(const NotificationArea&) = delete;
    NotificationArea& operator=(const NotificationArea&) = delete;
    ~NotificationArea();

    // Whether there is one now; a watcher hears of an answer that differs from the last it got.
    bool isAvailable();

    // Calls `changed` with the answer now, then with each new answer, until the result is called.
    // One watcher at a time: a new one replaces the last, whose result then does nothing.
    std::function<void()> watch(std::function<void(bool available)> changed);

    // Calls `done(true)` once there is one (at once when there is one now), or `done(false)` when
    // `timeoutMs` has passed without one. Waits are independent of each other; the pending ones
    // end unanswered with this object.
    void waitFor(qint64 timeoutMs, std::function<void(bool found)> done);

private:
    void pollWait(quint64 id, qint64 leftMs, std::function<void(bool)> done);
    void armWatch();

    Clock& m_clock;
    Probe m_probe;
    std::function<void(bool)> m_watcher;
    quint64 m_watchGeneration = 0;
    bool m_lastTold = false;
    Clock::Cancel m_watchTimer;
    quint64 m_nextWait = 0;
    std::map<quint64, Clock::Cancel> m_waits;
};

} // namespace mondrivak
