#pragma once

#include <QtGlobal>
#include <array>

namespace mondrivak {

// Retry delays after consecutive failed rounds, in milliseconds; the last one is the cap.
inline constexpr std::array<qint64, 6> backoffTable{30000, 60000, 120000, 240000, 480000, 600000};

// The delay after `failures` consecutive failures (counted with the latest one), clamped to the
// table: 0 or 1 give the first entry, 6 or more the last.
qint64 backoffDelay(int failures);

} // namespace mondrivak
