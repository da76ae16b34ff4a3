#pragma once

#include <QString>

namespace mondrivak {

// How the last round ended; Starting only until the first status is set.
enum class SyncStatus {
    Starting,
    Ok,
    Unlinked,
    Network,
    RateLimited,
    Revoked,
    Forbidden,
    Outdated
};

// The status as its lower-case text ("rate-limited").
QString syncStatusText(SyncStatus status);

} // namespace mondrivak
