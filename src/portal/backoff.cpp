/*
 * Looks up a retry delay by failure count; 3 failures read index 2, 120000 ms.
 */
#include "portal/backoff.h"

#include <algorithm>

namespace mondrivak {

qint64 backoffDelay(int failures) {
    const int position = std::clamp(failures, 1, int(backoffTable.size()));
    return backoffTable[std::size_t(position - 1)];
}

} // namespace mondrivak
