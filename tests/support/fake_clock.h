#pragma once

#include "foundation/clock.h"

#include <map>
#include <utility>

namespace mondrivak::test {

// Virtual time: timers fire only when the test advances the clock, in due order (ties in the
// order they were set), each seeing now() at its due time.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 start = 1'700'000'000'000)
        : m_now(start) {}

    qint64 now() const override { return m_now; }
    Cancel setTimer(Action action, qint64 ms) override;

    // Moves time forward by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Sets the wall clock without firing anything (a clock set back or forward by the system).
    void jump(qint64 to) { m_now = to; }
    std::size_t pendingTimers() const { return m_timers.size(); }
    // Due time of the earliest pending timer, or -1.
    qint64 nextDue() const { return m_timers.empty() ? -1 : m_timers.begin()->first.first; }

private:
    qint64 m_now;
    quint64 m_sequence = 0;
    std::map<std::pair<qint64, quint64>, Action> m_timers;
};

} // namespace mondrivak::test
