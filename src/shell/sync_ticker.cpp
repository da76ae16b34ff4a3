#include "shell/sync_ticker.h"

namespace mondrivak {

SyncTicker::SyncTicker(Clock& clock, std::function<void()> pulse)
    : m_clock(clock)
    , m_pulse(std::move(pulse)) {}

SyncTicker::~SyncTicker() {
    if (m_cancel)
        m_cancel();
}

void SyncTicker::start() {
    if (!m_cancel)
        arm();
}

void SyncTicker::arm() {
    m_cancel = m_clock.setTimer(
        [this] {
            try {
                m_pulse();
            } catch (...) {
                // A lost pulse is made up by the next one.
            }
            arm();
        },
        syncTickMs);
}

} // namespace mondrivak
