#pragma once

#include "foundation/clock.h"

#include <QtGlobal>
#include <functional>

namespace mondrivak {

inline constexpr qint64 syncTickMs = 600 * 1000;

// Pulses every 600 s on the clock, the first pulse 600 s after start. Each period begins when
// the previous pulse has been delivered; missed pulses are not caught up.
class SyncTicker {
public:
    SyncTicker(Clock& clock, std::function<void()> pulse);
    SyncTicker(const SyncTicker&) = delete;
    SyncTicker& operator=(const SyncTicker&) = delete;
    ~SyncTicker();

    void start();

private:
    void arm();

    Clock& m_clock;
    std::function<void()> m_pulse;
    Clock::Cancel m_cancel;
};

} // namespace mondrivak
