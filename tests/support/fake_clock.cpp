/*
 * Keeps timers sorted by due time and sequence number, so advance can take the earliest until none
 * is due.
 */
#include "support/fake_clock.h"

namespace mondrivak::test {

Clock::Cancel FakeClock::setTimer(Action action, qint64 ms) {
    const auto key = std::make_pair(m_now + qMax<qint64>(ms, 0), ++m_sequence);
    m_timers.emplace(key, std::move(action));
    return [this, key] { m_timers.erase(key); };
}

void FakeClock::advance(qint64 ms) {
    const qint64 end = m_now + ms;
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        // Extracted before it runs, so its action may set or cancel timers.
        auto node = m_timers.extract(m_timers.begin());
        m_now = node.key().first;
        node.mapped()();
    }
    m_now = end;
}

} // namespace mondrivak::test
