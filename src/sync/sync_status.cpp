/*
 * Maps each SyncStatus to a fixed text through one switch without a default, so that a compiler
 * which warns about unhandled enumerators can point at a missing case.
 */
#include "sync/sync_status.h"

namespace mondrivak {

QString syncStatusText(SyncStatus status) {
    switch (status) {
    case SyncStatus::Starting:
        return QStringLiteral("starting");
    case SyncStatus::Ok:
        return QStringLiteral("ok");
    case SyncStatus::Unlinked:
        return QStringLiteral("unlinked");
    case SyncStatus::Network:
        return QStringLiteral("network");
    case SyncStatus::RateLimited:
        return QStringLiteral("rate-limited");
    case SyncStatus::Revoked:
        return QStringLiteral("revoked");
    case SyncStatus::Forbidden:
        return QStringLiteral("forbidden");
    case SyncStatus::Outdated:
        return QStringLiteral("outdated");
    }
    // Reached only by a value that is none of the enumerators; the result is then a null QString.
    return {};
}

} // namespace mondrivak
